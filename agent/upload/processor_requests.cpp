/*
 * Builds session and file URLs, sends each request with the bearer pass in front of any other
 * header, and reads the processor's JSON body into a ProcessorAnswer. Reading is lenient. A body
 * that isn't a JSON object leaves only the status, a field of another type is left empty, and
 * listing entries lacking a name or unsigned byte count are dropped. Only a request that couldn't
 * be sent or answered fails, and an HTTP error status comes back as an ordinary answer.
 */
#include "agent/upload/processor_requests.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "agent/api/path_segment.h"
#include "agent/base/json_text.h"

namespace corvane {

namespace {

std::optional<std::string> text_field(const Json& object, const char* key) {
    const auto found = object.find(key);
    // A field of another type counts as absent, not as an error.
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::uint64_t> unsigned_field(const Json& object, const char* key) {
    const auto found = object.find(key);
    // Negative or fractional numbers are treated as missing, since only unsigned integers pass.
    if (found == object.end() || !found->is_number_unsigned()) return std::nullopt;
    return found->get<std::uint64_t>();
}

bool flag_field(const Json& object, const char* key) {
    const auto found = object.find(key);
    // Missing or non-boolean flags read as false.
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// The processor's texts go into notes: a pass it quotes back is hidden.
std::optional<std::string> text_field(const Json& object, const char* key, const Secret& pass) {
    auto text = text_field(object, key);
    if (text) text = without_secret(std::move(*text), pass.reveal());
    return text;
}

ProcessorAnswer read_answer(const HttpResponse& response, const Secret& pass) {
    ProcessorAnswer answer;
    answer.status = response.status;
    auto parsed = parse_json(response.body);
    // An unreadable body still yields the status, so callers can act on it alone.
    if (!parsed || !parsed->is_object()) return answer;
    const Json& body = *parsed;
    answer.bytes = unsigned_field(body, "bytes");
    answer.differs = flag_field(body, "differs");
    answer.finished = flag_field(body, "finished");
    answer.pass_refusal = text_field(body, "pass", pass);
    answer.error = text_field(body, "error", pass);
    if (const auto files = body.find("files"); files != body.end() && files->is_array()) {
        // An empty list is kept as an empty vector, which differs from a body with no files field
        // at all.
        answer.files.emplace();
        for (const Json& entry : *files) {
            if (!entry.is_object()) continue;
            auto name = text_field(entry, "name");
            const auto bytes = unsigned_field(entry, "bytes");
            if (!name || !bytes) continue;
            answer.files->push_back(
                {std::move(*name), *bytes, flag_field(entry, "finished"), text_field(entry, "error", pass)});
        }
    }
    return answer;
}

std::string bearer(const Secret& pass) { return fmt::format("Bearer {}", pass.reveal()); }

Result<ProcessorAnswer> send(const HttpClient& http, HttpRequest request, const Secret& pass) {
    // Inserted at the front, so the authorization header comes before the request's own headers.
    request.headers.insert(request.headers.begin(), {"authorization", bearer(pass)});
    auto response = http.send(request);
    // The URL prefixes the transport error; the pass appears only in the header, never in this
    // text.
    if (!response) return fail_text(fmt::format("{}: {}", request.url, response.error().text));
    return read_answer(*response, pass);
}

}  // namespace

std::string session_url(std::string_view processor, std::string_view session) {
    return fmt::format("{}/v1/sessions/{}", processor, path_segment(session));
}

std::string file_url(std::string_view processor, std::string_view session, std::string_view name,
                     std::uint64_t offset) {
    // The file name is made a path segment, and the offset goes in the query.
    return fmt::format("{}/files/{}?offset={}", session_url(processor, session), path_segment(name), offset);
}

Result<ProcessorAnswer> ask_for_listing(const HttpClient& http, const std::string& url, const Secret& pass) {
    return send(http, HttpRequest{"GET", url, {}, {}}, pass);
}

Result<ProcessorAnswer> post_piece(const HttpClient& http, const std::string& url, const Secret& pass,
                                   std::string compressed) {
    return send(http,
                HttpRequest{"POST",
                            url,
                            {{"content-encoding", "gzip"}, {"content-type", "application/octet-stream"}},
                            std::move(compressed)},
                pass);
}

std::string pass_refused_text(const std::string& url, const ProcessorAnswer& answer) {
    return fmt::format("{}: the processor refused the upload pass ({})", url, answer.pass_refusal.value_or("?"));
}

std::string status_text(const ProcessorAnswer& answer) {
    // An empty error text counts as none, giving "500" rather than "500 ".
    if (!answer.error || answer.error->empty()) return fmt::format("{}", answer.status);
    return fmt::format("{} {}", answer.status, *answer.error);
}

}  // namespace corvane
