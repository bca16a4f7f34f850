// Request bodies read by the handler as they arrive, with a limit on what
// they hold once decompressed, so that a small gzip body can't fill the
// memory. A gzip body (content-encoding gzip) is taken off the connection as
// it was sent and decompressed here with libdeflate, which knows the size
// from the gzip trailer before doing any work and decompresses several times
// faster than httplib's zlib stream; other bodies are read as httplib gives
// them. When a body isn't read whole, the rest is still on the connection,
// which the answer then closes. Runs on the server's worker threads, with a
// decompressor per thread.
#pragma once

#include <cstddef>
#include <string>

namespace httplib {
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace corvane::devserver {

struct ReadBody {
    enum class Outcome { Read, TooBig, Unreadable };
    Outcome outcome = Outcome::Read;
    bool gzip = false;  // it came gzip-compressed
    std::string bytes;  // decompressed
};

ReadBody read_body(const httplib::Request& request, const httplib::ContentReader& reader, std::size_t limit,
                   httplib::Response& response);

}  // namespace corvane::devserver
