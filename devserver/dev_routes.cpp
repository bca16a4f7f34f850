// The control API under /dev/, for tests and scripts: answer a sign-in code
// as a person would, end or expire tokens, end sessions, inject faults, look
// at what the server holds, fetch the log processor's files byte for byte and
// finish them. It asks for no password, so it answers only
// clients on this machine, even when the server listens more widely.
#include <fmt/format.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "agent/base/time_text.h"
#include "devserver/crypto.h"
#include "devserver/routes.h"
#include "devserver/server_state.h"
#include "platform/read_file.h"

namespace corvane::devserver {

namespace {

using Request = httplib::Request;
using Response = httplib::Response;

// Lists every device code with its stored state. expired is computed against the current time and
// is true from expires_ms onward, so the stored state and expiry are reported separately.
void list_codes(ServerState& state, const Request&, Response& response) {
    auto tx = state.store.begin();
    const auto codes = Store::device_codes(tx);
    tx.commit();
    const std::int64_t now = state.now_ms();
    Json list = Json::array();
    for (const auto& code : codes) {
        list.push_back(Json{{"user_code", code.user_code},
                            {"device_name", code.device_name},
                            {"state", code.state},
                            {"expired", now >= code.expires_ms}});
    }
    answer_json(response, 200, Json{{"codes", list}});
}

// POST /dev/codes/{user code}/{approve|deny|expire}; approve may name the account.
void answer_code(ServerState& state, const Request& request, Response& response) {
    // matches[1] and [2] are the route's two regex groups. The pattern admits only approve, deny
    // and expire, so the final else handles expire.
    const std::string user_code = request.matches[1];
    const std::string action = request.matches[2];
    std::string display_name = state.options.display_name;
    // A body is optional, but when present it must be a JSON object; json_object_body answers the
    // error itself when it isn't. A display_name that isn't a string is ignored, and the server's
    // default name is used.
    if (!request.body.empty()) {
        auto body = json_object_body(request, response);
        if (!body) return;
        if (const auto name = body->find("display_name"); name != body->end() && name->is_string()) {
            display_name = name->get<std::string>();
        }
    }
    auto tx = state.store.begin();
    auto code = Store::device_code_by_user_code(tx, user_code);
    if (!code) return answer_detail(response, 404, "no such code");
    if (action == "approve") {
        code->state = "approved";
        // The approving account is the one Store::account_named gives for the display name, and
        // its id is tied to the code.
        code->user_id = Store::account_named(tx, display_name).id;
    } else if (action == "deny") {
        code->state = "denied";
    } else {
        // Expiring sets expires_ms to now, which list_codes already counts as expired because it
        // tests now >= expires_ms.
        code->expires_ms = state.now_ms();
    }
    Store::update_device_code(tx, *code);
    tx.commit();
    answer_json(response, 200, Json{{"user_code", code->user_code}, {"state", code->state}});
}

// POST /dev/tokens/{revoke|expire} with {"token": "..."} for one, or {"all": true}.
void change_tokens(ServerState& state, const Request& request, Response& response) {
    auto body = json_object_body(request, response);
    if (!body) return;
    std::optional<std::string> token_hash;
    if (const auto token = body->find("token"); token != body->end() && token->is_string()) {
        // Tokens are looked up by their SHA-256 hex, so the given token is hashed before it
        // reaches the store.
        token_hash = sha256_hex(token->get<std::string>());
    } else if (const auto all = body->find("all"); all == body->end() || *all != true) {
        return answer_detail(response, 400, "name a token, or say all: true");
    }
    auto tx = state.store.begin();
    // The route's group picks revoke or expire, and the answer reports how many tokens the store
    // changed.
    const std::int64_t changed = request.matches[1] == "revoke" ? Store::revoke_tokens(tx, token_hash)
                                                                : Store::expire_tokens(tx, token_hash, state.now_ms());
    tx.commit();
    answer_json(response, 200, Json{{"changed", changed}});
}

void end_session(ServerState& state, const Request& request, Response& response) {
    auto tx = state.store.begin();
    const bool ended = Store::end_session(tx, request.matches[1]);
    tx.commit();
    if (!ended) return answer_detail(response, 404, "no such open session");
    answer_json(response, 200, Json{{"ended", true}});
}

// POST /dev/faults: {"path", "method"?, "count"?, "status"?, "body"?, "retry_after"?, "delay_ms"?, "drop"?}
void add_fault(ServerState& state, const Request& request, Response& response) {
    auto body = json_object_body(request, response);
    if (!body) return;
    Fault fault;
    // path is required and every field must have the right JSON type. at() on a missing path, or
    // get or value on a wrong type, throws, and the error becomes a 400 with the library's
    // message.
    try {
        fault.path = body->at("path").get<std::string>();
        if (body->contains("method")) fault.method = body->at("method").get<std::string>();
        // count defaults to 1 and delay_ms to 0. A body given as a JSON value rather than a string
        // is stored as its serialized text.
        fault.remaining = body->value("count", 1);
        if (body->contains("status")) fault.status = body->at("status").get<int>();
        if (body->contains("body")) {
            const Json& given = body->at("body");
            fault.body = given.is_string() ? given.get<std::string>() : json_wire_text(given);
        }
        if (body->contains("retry_after")) fault.retry_after = body->at("retry_after").get<std::string>();
        fault.delay = std::chrono::milliseconds(body->value("delay_ms", 0));
        fault.drop = body->value("drop", false);
    } catch (const nlohmann::json::exception& error) {
        return answer_detail(response, 400, json_error_text(error));
    }
    // A fault must fire at least once and do something: {"path": "/x"}, or a delay_ms of 0 alone,
    // is refused, while {"path": "/x", "delay_ms": 500} is accepted.
    if (fault.remaining < 1 || (!fault.status && !fault.drop && fault.delay.count() <= 0)) {
        return answer_detail(response, 400, "a fault needs a count of 1 or more and a status, a delay or drop");
    }
    // Checked only when a status is given, so a drop-only or delay-only fault needs none.
    if (fault.status && (*fault.status < 100 || *fault.status > 599)) {
        return answer_detail(response, 400, "status should be from 100 to 599");
    }
    state.faults.add(std::move(fault));
    answer_json(response, 200, Json{{"added", true}});
}

void list_faults(ServerState& state, const Request&, Response& response) {
    Json list = Json::array();
    // Only the path, the method (null when none was given) and the remaining count are listed, not
    // what the fault does.
    for (const auto& fault : state.faults.list()) {
        list.push_back(Json{{"path", fault.path},
                            {"method", fault.method ? Json(*fault.method) : Json(nullptr)},
                            {"count", fault.remaining}});
    }
    answer_json(response, 200, Json{{"faults", list}});
}

void list_character_data(ServerState& state, const Request&, Response& response) {
    auto tx = state.store.begin();
    const auto files = Store::character_files(tx);
    tx.commit();
    Json list = Json::array();
    for (const auto& file : files) {
        list.push_back(Json{{"user_id", file.user_id},
                            {"file_id", file.file_id},
                            {"sha256", file.sha256},
                            {"size", file.size},
                            {"received_at", rfc3339_utc(WallTime{} + std::chrono::milliseconds(file.received_ms))}});
    }
    answer_json(response, 200, Json{{"files", list}});
}

// The bytes of one account file as the agent sent them, after decompression.
void download_character_file(ServerState& state, const Request& request, Response& response) {
    auto tx = state.store.begin();
    // The two groups are the account's user id and the file id.
    const auto file = Store::character_file(tx, request.matches[1], request.matches[2]);
    tx.commit();
    if (!file) return answer_detail(response, 404, "no character data is kept under this account and file id");
    response.status = 200;
    response.set_content(file->bytes, "application/octet-stream");
}

void list_processor_sessions(ServerState& state, const Request&, Response& response) {
    Json list = Json::array();
    for (const auto& session : state.processor.sessions()) {
        list.push_back(Json{{"session", session},
                            {"files", processor_files_json(state.processor.files(session, state.now_ms()))}});
    }
    answer_json(response, 200, Json{{"sessions", list}});
}

void list_processor_files(ServerState& state, const Request& request, Response& response) {
    answer_json(response, 200,
                Json{{"files", processor_files_json(state.processor.files(request.matches[1], state.now_ms()))}});
}

// The file's bytes as they are on disk, read in pieces: a log may be large.
void download_processor_file(ServerState& state, const Request& request, Response& response) {
    const auto path = state.processor.file_path(request.matches[1], request.matches[2]);
    if (!path) return answer_detail(response, 404, "the processor has no such file");
    auto opened = platform::ReadFile::open(*path);
    if (!opened) return answer_detail(response, 500, opened.error().text);
    const auto facts = opened->facts();
    if (!facts) return answer_detail(response, 500, facts.error().text);
    // The content provider runs after this handler returns, so the open file is shared into it and
    // stays open for as long as httplib keeps the provider.
    auto file = std::make_shared<platform::ReadFile>(std::move(opened.value()));
    response.status = 200;
    // The length is the size read at open time, so bytes a growing log gains later aren't sent.
    response.set_content_provider(facts->size, "application/octet-stream",
                                  [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                      // Each call reads at most 1 MiB at the requested offset. A
                                      // read of zero bytes returns false to httplib, which stops
                                      // the transfer.
                                      std::string buffer(std::min<size_t>(length, 1024 * 1024), '\0');
                                      const auto read = file->read_at(offset, buffer.data(), buffer.size());
                                      if (read.count == 0) return false;
                                      return sink.write(buffer.data(), read.count);
                                  });
}

void finish_processor_file(ServerState& state, const Request& request, Response& response) {
    // The answer carries the file's name, size and finished flag as finish returns them.
    const auto file = state.processor.finish(request.matches[1], request.matches[2], state.now_ms());
    if (!file) return answer_detail(response, 404, "the processor has no such file");
    answer_json(response, 200, Json{{"name", file->name}, {"bytes", file->bytes}, {"finished", file->finished}});
}

bool from_this_machine(const Request& request) {
    const std::string& peer = request.remote_addr;
    return peer.starts_with("127.") || peer == "::1" || peer.starts_with("::ffff:127.");
}

}  // namespace

void add_dev_routes(Routes& routes, ServerState& state) {
    // Wraps each handler so the loopback check runs first. It takes a plain function pointer, so
    // only captureless lambdas, such as the one for DELETE /dev/faults, can be passed.
    const auto with = [&state](void (*handler)(ServerState&, const Request&, Response&)) {
        return [&state, handler](const Request& request, Response& response) {
            if (!from_this_machine(request)) {
                return answer_detail(response, 403, "the control API answers only clients on this machine");
            }
            handler(state, request, response);
        };
    };
    routes.get("/dev/codes", with(list_codes));
    // Each ([^/]+) group matches one path segment and reaches the handler as request.matches[1] or
    // [2].
    routes.post(R"(/dev/codes/([^/]+)/(approve|deny|expire))", with(answer_code));
    routes.post(R"(/dev/tokens/(revoke|expire))", with(change_tokens));
    routes.post(R"(/dev/sessions/([^/]+)/end)", with(end_session));
    routes.get("/dev/faults", with(list_faults));
    routes.post("/dev/faults", with(add_fault));
    // DELETE clears the whole fault list.
    routes.del("/dev/faults", with([](ServerState& state, const Request&, Response& response) {
                   state.faults.clear();
                   answer_json(response, 200, Json{{"cleared", true}});
               }));
    routes.get("/dev/character-data", with(list_character_data));
    routes.get(R"(/dev/character-data/([^/]+)/([^/]+))", with(download_character_file));
    routes.get("/dev/processor/sessions", with(list_processor_sessions));
    routes.get(R"(/dev/processor/sessions/([^/]+))", with(list_processor_files));
    routes.get(R"(/dev/processor/sessions/([^/]+)/files/([^/]+))", with(download_processor_file));
    routes.post(R"(/dev/processor/sessions/([^/]+)/files/([^/]+)/finish)", with(finish_processor_file));
}

}  // namespace corvane::devserver
