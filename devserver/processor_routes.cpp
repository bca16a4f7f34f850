// The log processor's upload protocol, on the same server as the API (its
// address is the sessions' processor_url): the session listing, and pieces of
// a file uploaded at an offset with a gzip body. Every request carries the
// session's upload pass as a bearer token; the pass is checked here with the
// server's signing secret, and must be the session's own.
#include <fmt/format.h>
#include <httplib.h>

#include <charconv>
#include <nlohmann/json.hpp>

#include "agent/base/text.h"
#include "devserver/request_body.h"
#include "devserver/routes.h"
#include "devserver/server_state.h"

namespace corvane::devserver {

namespace {

using Request = httplib::Request;
using Response = httplib::Response;

void answer_error(Response& response, int status, const std::string& error) {
    answer_json(response, status, Json{{"error", error}});
}

// Whether the request carries a pass for this session; a 401 answer is set when not.
bool pass_admits(const ServerState& state, const Request& request, Response& response, const std::string& session) {
    const auto refuse = [&](const std::string& why) {
        response.set_header("WWW-Authenticate", "Bearer");
        answer_json(response, 401, Json{{"pass", why}});
        return false;
    };
    const std::string header = request.get_header_value("Authorization");
    if (!starts_with_ignoring_case(header, "Bearer ")) {
        return refuse("no upload pass: send the session's pass as a bearer token");
    }
    auto claims = state.passes.check(trim(std::string_view(header).substr(7)), state.now_ms() / 1000);
    if (!claims) return refuse(claims.error().text);
    if (claims->session_id != session) return refuse("the upload pass is for another session");
    return true;
}

std::optional<std::uint64_t> byte_offset(const std::string& text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void list_files(ServerState& state, const Request& request, Response& response) {
    const std::string session = request.matches[1];
    if (!is_session_id(session)) return answer_error(response, 404, "no such session");
    if (!pass_admits(state, request, response, session)) return;
    answer_json(response, 200, Json{{"files", processor_files_json(state.processor.files(session, state.now_ms()))}});
}

void upload(ServerState& state, const Request& request, Response& response, const httplib::ContentReader& reader) {
    // The body is read first, whatever the answer, so that the connection
    // stays usable; only a piece over the limit (a gzip bomb, say) or a body
    // that can't be decoded ends it.
    const std::size_t limit = state.options.piece_limit;
    const ReadBody body = read_body(request, reader, limit, response);
    const bool read = body.outcome == ReadBody::Outcome::Read;
    const bool gzip = body.gzip;
    if (body.outcome == ReadBody::Outcome::TooBig) {
        return answer_error(response, 413, fmt::format("a piece may hold at most {} bytes", limit));
    }
    if (!read && gzip) return answer_error(response, 400, "the body isn't valid gzip");

    const std::string session = request.matches[1];
    if (!is_session_id(session)) return answer_error(response, 404, "no such session");
    if (!pass_admits(state, request, response, session)) return;
    if (!read || !gzip) return answer_error(response, 415, "send each piece gzip-compressed (content-encoding gzip)");
    const auto offset = byte_offset(request.get_param_value("offset"));
    if (!offset) return answer_error(response, 400, "offset should be the piece's first byte, a whole number");
    const std::string name = request.matches[2];
    if (!is_plain_file_name(name)) {
        return answer_error(response, 400, "the name should be a plain file name, without folders");
    }

    auto outcome = state.processor.append(session, name, *offset, body.bytes, state.now_ms());
    if (!outcome) return answer_error(response, 500, outcome.error().text);
    const std::uint64_t held = outcome->bytes;
    const auto refuse = [&](bool differs, bool finished, const std::string& why) {
        answer_json(response, 409, Json{{"bytes", held}, {"differs", differs}, {"finished", finished}, {"error", why}});
    };
    switch (outcome->kind) {
        case PieceOutcome::Kind::Held:
            return answer_json(response, 200, Json{{"bytes", held}});
        case PieceOutcome::Kind::Elsewhere:
            return refuse(false, false, fmt::format("{} holds {} bytes: send from there", name, held));
        case PieceOutcome::Kind::Differs:
            return refuse(true, false, fmt::format("{} holds other bytes at offset {}", name, *offset));
        case PieceOutcome::Kind::Finished:
            return refuse(false, true, fmt::format("{} is finished: it takes nothing more", name));
    }
}

}  // namespace

Json processor_files_json(const std::vector<ProcessorFile>& files) {
    Json list = Json::array();
    for (const auto& file : files) {
        list.push_back(Json{{"name", file.name},
                            {"bytes", file.bytes},
                            {"finished", file.finished},
                            {"error", file.error ? Json(*file.error) : Json(nullptr)}});
    }
    return list;
}

void add_processor_routes(Routes& routes, ServerState& state) {
    routes.get(R"(/processor/v1/sessions/([^/]+))",
               [&state](const Request& request, Response& response) { list_files(state, request, response); });
    routes.post_reading(R"(/processor/v1/sessions/([^/]+)/files/([^/]+))",
                        [&state](const Request& request, Response& response, const httplib::ContentReader& reader) {
                            upload(state, request, response, reader);
                        });
}

}  // namespace corvane::devserver
