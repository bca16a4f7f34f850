// The log processor's side of an upload session, as the uploads ask it: the
// session's listing (which files it holds, how many bytes of each, which it
// has finished) and pieces of a file posted at an offset, gzip-compressed.
// Each call is one request on the upload client's HTTP client; the pass
// goes only into the authorization header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/api/http_client.h"
#include "agent/base/result.h"
#include "agent/base/secret.h"

namespace corvane {

struct ProcessorFile {
    std::string name;
    std::uint64_t bytes = 0;
    bool finished = false;
    std::optional<std::string> error;  // why the processor couldn't read it
    bool operator==(const ProcessorFile&) const = default;
};

// Whatever the processor answered; the fields its JSON body didn't give (or
// gave in another shape) are left empty.
struct ProcessorAnswer {
    long status = 0;
    std::optional<std::uint64_t> bytes;
    bool differs = false;
    bool finished = false;
    std::optional<std::string> pass_refusal;  // `pass`: why a pass was refused
    std::optional<std::string> error;         // `error`: the processor's message
    // A listing's entries, when the body is an object with a `files` list;
    // entries without a text `name` or an unsigned `bytes` are left out.
    std::optional<std::vector<ProcessorFile>> files;
};

// {processor}/v1/sessions/{session}
std::string session_url(std::string_view processor, std::string_view session);
// {processor}/v1/sessions/{session}/files/{name}?offset={offset}
std::string file_url(std::string_view processor, std::string_view session, std::string_view name, std::uint64_t offset);

// GET of a session's listing. A request that can't be sent or answered
// fails with "{url}: {error}".
Result<ProcessorAnswer> ask_for_listing(const HttpClient& http, const std::string& url, const Secret& pass);
// POST of a piece already gzip-compressed; fails as above.
Result<ProcessorAnswer> post_piece(const HttpClient& http, const std::string& url, const Secret& pass,
                                   std::string compressed);

// "{url}: the processor refused the upload pass ({reason, or ?})"
std::string pass_refused_text(const std::string& url, const ProcessorAnswer& answer);
// "{status} {error}", without a trailing space when the answer has no error text.
std::string status_text(const ProcessorAnswer& answer);

}  // namespace corvane
