// The agent's API under /v1/agent/: the device-code sign-in (RFC 8628 in its
// field names, error codes and slow-down step), the account, sign-out, live
// and backfill upload sessions with signed passes, and character data.
#include <fmt/format.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "agent/base/text.h"
#include "agent/base/time_text.h"
#include "devserver/crypto.h"
#include "devserver/request_body.h"
#include "devserver/routes.h"
#include "devserver/server_state.h"

namespace corvane::devserver {

namespace {

using Request = httplib::Request;
using Response = httplib::Response;

// A poll this much earlier than the interval still counts as on time: the
// agent schedules from before its previous request went out.
constexpr std::int64_t poll_leeway_ms = 500;
// Added to a device code's interval each time it is polled too soon. The new interval is stored
// and given in the slow_down answer.
constexpr std::int64_t slow_down_step_s = 5;
// Counted in code points, not bytes, by start_sign_in.
constexpr size_t longest_device_name = 200;

// Turns milliseconds counted from WallTime's zero into RFC 3339 text in UTC, the form of every
// time in these answers.
std::string rfc3339_ms(std::int64_t ms) { return rfc3339_utc(WallTime{} + std::chrono::milliseconds(ms)); }

// Whole seconds of a duration option, as the answers and the stored interval use them.
std::int64_t seconds(std::chrono::seconds s) { return static_cast<std::int64_t>(s.count()); }

// Every OAuth-style failure of the token poll goes out as 400, with error and error_description
// fields.
void answer_oauth_error(Response& response, const std::string& code, const std::string& description) {
    answer_json(response, 400, Json{{"error", code}, {"error_description", description}});
}

// Eight letters without vowels (no words, no look-alikes), as XXXX-XXXX.
std::string make_user_code() {
    // Twenty consonants; each of the 8 random bytes picks one by its value modulo 20.
    static constexpr std::string_view letters = "BCDFGHJKLMNPQRSTVWXZ";
    const std::string random = random_bytes(8);
    std::string code;
    for (size_t i = 0; i < random.size(); ++i) {
        // The dash goes before the fifth letter, so the code reads XXXX-XXXX, nine characters in
        // all.
        if (i == 4) code += '-';
        code += letters[static_cast<unsigned char>(random[i]) % letters.size()];
    }
    return code;
}

// The checked token and its account, handed to each route that needs a signed-in caller.
struct Caller {
    Token token;
    Account account;
};

// The token's owner, or nothing with a 401 answer set.
std::optional<Caller> authorize(ServerState& state, Store::Transaction& tx, const Request& request,
                                Response& response) {
    // Every refusal is a 401 with a Bearer challenge and a detail saying which check failed.
    const auto refuse = [&](const std::string& detail) {
        response.set_header("WWW-Authenticate", "Bearer");
        answer_detail(response, 401, detail);
        return std::nullopt;
    };
    const std::string header = request.get_header_value("Authorization");
    if (!starts_with_ignoring_case(header, "Bearer ")) return refuse("sign in first: this call needs a bearer token");
    // Seven characters is the length of "Bearer "; the rest is trimmed, and only its SHA-256 is
    // looked up, since tokens are stored by hash.
    const std::string token_text(trim(std::string_view(header).substr(7)));
    auto token = Store::token(tx, sha256_hex(token_text));
    if (!token) return refuse("this sign-in isn't known here");
    if (token->revoked) return refuse("this sign-in was ended");
    // Expiry is checked after revocation, so an ended sign-in is reported as ended even once it
    // has also expired.
    const std::int64_t now = state.now_ms();
    if (token->expires_ms <= now) return refuse("this sign-in has expired");
    auto account = Store::account(tx, token->user_id);
    if (!account) return refuse("this sign-in's account is gone");
    // The use is recorded both in the transaction and in the returned copy, so me answers with
    // this request's time as last_used_at. The store keeps it only if the caller commits.
    Store::touch_token(tx, token->token_hash, now);
    token->last_used_ms = now;
    return Caller{std::move(*token), std::move(*account)};
}

Json user_json(const Account& account) { return Json{{"id", account.id}, {"display_name", account.display_name}}; }

struct IssuedPass {
    std::string pass;
    std::string expires_at;
};

// The pass is signed in whole seconds. With now_ms at 12 345 and a 300 s lifetime, now_s is 12,
// the pass runs to 312, and expires_at is the time at 312 000 ms.
IssuedPass issue_pass(const ServerState& state, const std::string& session_id) {
    const std::int64_t now_s = state.now_ms() / 1000;
    const std::int64_t expires = now_s + seconds(state.options.pass_lifetime);
    return {state.passes.sign({session_id, now_s, expires}), rfc3339_ms(expires * 1000)};
}

// Uploads are sent to this same server, under /processor.
std::string processor_address(const ServerState& state) { return state.address + "/processor"; }

void start_sign_in(ServerState& state, const Request& request, Response& response) {
    auto body = json_object_body(request, response);
    if (!body) return;
    const auto name = body->find("device_name");
    // A missing or non-text device_name is refused before anything is stored.
    if (name == body->end() || !name->is_string()) return answer_detail(response, 400, "device_name should be a text");
    const std::string device_name = name->get<std::string>();
    if (!is_valid_utf8(device_name) || code_points(device_name) > longest_device_name) {
        return answer_detail(response, 400, "device_name should be at most 200 characters of UTF-8");
    }

    // Only the hash of the device code is stored. The code itself appears only in the answer, and
    // the agent polls with it.
    const std::string device_code = random_token(32);
    const std::int64_t now = state.now_ms();
    auto tx = state.store.begin();
    DeviceCode code;
    code.code_hash = sha256_hex(device_code);
    // New user codes are drawn until one is found that no stored device code has, inside the same
    // transaction that adds it.
    do {
        code.user_code = make_user_code();
    } while (Store::device_code_by_user_code(tx, code.user_code));
    code.device_name = device_name;
    code.created_ms = now;
    code.expires_ms = now + seconds(state.options.code_lifetime) * 1000;
    code.interval_s = seconds(state.options.poll_interval);
    // With auto_approve, the code is approved for the account named by the display_name option as
    // it is made. The first poll has no earlier poll to be too soon after, so it gets a token.
    if (state.options.auto_approve) {
        code.state = "approved";
        code.user_id = Store::account_named(tx, state.options.display_name).id;
    }
    Store::add_device_code(tx, code);
    tx.commit();

    const std::string page = state.address + "/device";
    // expires_in and interval are in seconds; verification_uri_complete is the device page with
    // the user code as a query parameter.
    answer_json(response, 200,
                Json{{"device_code", device_code},
                     {"user_code", code.user_code},
                     {"verification_uri", page},
                     {"verification_uri_complete", page + "?user_code=" + code.user_code},
                     {"expires_in", seconds(state.options.code_lifetime)},
                     {"interval", code.interval_s}});
}

void poll_token(ServerState& state, const Request& request, Response& response) {
    auto body = json_object_body(request, response);
    if (!body) return;
    const auto given = body->find("device_code");
    if (given == body->end() || !given->is_string()) {
        return answer_oauth_error(response, "invalid_request", "device_code should be a text");
    }
    auto tx = state.store.begin();
    // The device code is found by its hash, the form in which it was stored.
    auto code = Store::device_code_by_hash(tx, sha256_hex(given->get<std::string>()));
    if (!code) return answer_oauth_error(response, "invalid_grant", "this device code isn't known here");
    // A code that already gave out a token can't give another.
    if (code->state == "used") {
        return answer_oauth_error(response, "invalid_grant", "this device code was used already");
    }
    const std::int64_t now = state.now_ms();
    if (now >= code->expires_ms) return answer_oauth_error(response, "expired_token", "the code expired: start again");

    // A code with no earlier poll is never too soon. With a 5 s interval the bar is 4 500 ms: a
    // poll 4 600 ms after the last one passes, while one 4 400 ms after is refused and the
    // interval becomes 10 s.
    const bool too_soon = code->last_poll_ms && now - *code->last_poll_ms < code->interval_s * 1000 - poll_leeway_ms;
    // The poll time is saved with every answer below, refused ones included, so each poll is
    // measured from the one before.
    code->last_poll_ms = now;
    if (too_soon) {
        code->interval_s += slow_down_step_s;
        Store::update_device_code(tx, *code);
        tx.commit();
        return answer_oauth_error(response, "slow_down",
                                  fmt::format("polled too often: wait {} s between polls", code->interval_s));
    }
    // Slow-down is checked before denial and pending, so a poll that comes too quickly gets
    // slow_down whatever the code's state.
    if (code->state == "denied") {
        Store::update_device_code(tx, *code);
        tx.commit();
        return answer_oauth_error(response, "access_denied", "the sign-in was denied");
    }
    if (code->state == "pending") {
        Store::update_device_code(tx, *code);
        tx.commit();
        return answer_oauth_error(response, "authorization_pending", "waiting for approval");
    }

    // Any state other than used, denied or pending reaches this point. A token is issued only if
    // the code names an account that still exists.
    auto account = code->user_id ? Store::account(tx, *code->user_id) : std::nullopt;
    if (!account) return answer_detail(response, 500, "the approved account is gone");
    // The token's text goes out once, in this answer. The store keeps its hash, with created and
    // last-used times set to now, an expiry after token_lifetime, and revoked false.
    const std::string token = "cvt_" + random_token(32);
    Store::add_token(tx, Token{sha256_hex(token), account->id, code->device_name, now, now,
                               now + seconds(state.options.token_lifetime) * 1000, false});
    // The code is marked used in the same commit as the token, so any later poll with it gets
    // invalid_grant.
    code->state = "used";
    Store::update_device_code(tx, *code);
    tx.commit();
    answer_json(response, 200,
                Json{{"token", token}, {"user", user_json(*account)}, {"device_name", code->device_name}});
}

void me(ServerState& state, const Request& request, Response& response) {
    auto tx = state.store.begin();
    auto caller = authorize(state, tx, request, response);
    if (!caller) return;
    // Committed so that the last-use time set by authorize is kept.
    tx.commit();
    answer_json(response, 200,
                Json{{"user", user_json(caller->account)},
                     {"device_name", caller->token.device_name},
                     {"created_at", rfc3339_ms(caller->token.created_ms)},
                     {"last_used_at", rfc3339_ms(caller->token.last_used_ms)},
                     {"dashboard_url", state.address + "/dashboard?account=" + caller->account.id},
                     {"season_start", state.options.season_start}});
}

void log_out(ServerState& state, const Request& request, Response& response) {
    auto tx = state.store.begin();
    auto caller = authorize(state, tx, request, response);
    if (!caller) return;
    // Revokes the caller's token by its hash; the answer is 204 with no body.
    Store::revoke_tokens(tx, caller->token.token_hash);
    tx.commit();
    response.status = 204;
}

void open_live_session(ServerState& state, const Request& request, Response& response) {
    auto tx = state.store.begin();
    auto caller = authorize(state, tx, request, response);
    if (!caller) return;
    // An open live session of this same token is resumed, and resumed says so. Otherwise a new one
    // is made with a random id, no visibility and the current start time.
    auto session = Store::open_live_session(tx, caller->token.token_hash);
    const bool resumed = session.has_value();
    if (!session) {
        session = Session{random_token(16), "live", caller->account.id, caller->token.token_hash, std::nullopt,
                          state.now_ms(),   false};
        Store::add_session(tx, *session);
    }
    tx.commit();
    // Each call hands out a fresh pass, whether the session is new or resumed.
    const IssuedPass pass = issue_pass(state, session->id);
    answer_json(response, 200,
                Json{{"session_id", session->id},
                     {"resumed", resumed},
                     {"processor_url", processor_address(state)},
                     {"pass", pass.pass},
                     {"pass_expires_at", pass.expires_at}});
}

void renew_pass(ServerState& state, const Request& request, Response& response) {
    auto tx = state.store.begin();
    auto caller = authorize(state, tx, request, response);
    if (!caller) return;
    // The session id captured by the route's pattern.
    const std::string id = request.matches[1];
    auto session = Store::session(tx, id);
    tx.commit();
    // A missing session, an ended one and another account's session all get the same 404. A
    // session opened with another token of the same account passes.
    if (!session || session->ended || session->user_id != caller->account.id) {
        return answer_detail(response, 404, "no such session: open a new one");
    }
    const IssuedPass pass = issue_pass(state, session->id);
    answer_json(response, 200,
                Json{{"session_id", session->id}, {"pass", pass.pass}, {"pass_expires_at", pass.expires_at}});
}

void open_backfill_session(ServerState& state, const Request& request, Response& response) {
    auto tx = state.store.begin();
    // The caller is checked before the body is read, so a bad token gets 401 whatever the body
    // holds.
    auto caller = authorize(state, tx, request, response);
    if (!caller) return;
    auto body = json_object_body(request, response);
    if (!body) return;
    const auto given = body->find("visibility");
    // A missing or non-text visibility becomes empty text and is refused along with unknown
    // values.
    const std::string visibility = given != body->end() && given->is_string() ? given->get<std::string>() : "";
    if (visibility != "party" && visibility != "private" && visibility != "public") {
        return answer_detail(response, 400, "visibility should be party, private or public");
    }
    // Backfill always makes a new session, with its visibility stored on it.
    Session session{random_token(16), "backfill", caller->account.id, caller->token.token_hash, visibility,
                    state.now_ms(),   false};
    Store::add_session(tx, session);
    tx.commit();
    const IssuedPass pass = issue_pass(state, session.id);
    answer_json(response, 200,
                Json{{"session_id", session.id},
                     {"processor_url", processor_address(state)},
                     {"pass", pass.pass},
                     {"pass_expires_at", pass.expires_at},
                     {"visibility", visibility},
                     {"dashboard_url", state.address + "/dashboard?session=" + session.id}});
}

// Between 1 and 64 characters, each an ASCII letter, digit or dash.
bool is_file_id(std::string_view id) {
    return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

void store_character_data(ServerState& state, const Request& request, Response& response,
                          const httplib::ContentReader& reader) {
    // httplib decompresses the body as it reads it; the header says whether the agent compressed it.
    const ReadBody body =
        read_body(request, reader, static_cast<std::size_t>(state.options.character_data_limit), response);
    // The body is read before the caller is checked, so an over-limit body gets 413 even without a
    // valid token.
    if (body.outcome == ReadBody::Outcome::TooBig) {
        return answer_detail(response, 413, fmt::format("over {} bytes", state.options.character_data_limit));
    }
    auto tx = state.store.begin();
    auto caller = authorize(state, tx, request, response);
    if (!caller) return;
    const std::string file_id = request.matches[1];
    if (!is_file_id(file_id)) return answer_detail(response, 400, "the file id should be letters, digits and -");
    // The order of checks sets the answer: a bad file id gets 400 before a body without gzip
    // encoding gets 415. Only a gzip body that failed to decode gets the 400 for invalid gzip.
    if (!body.gzip) return answer_detail(response, 415, "send the file gzip-compressed (content-encoding gzip)");
    if (body.outcome != ReadBody::Outcome::Read) return answer_detail(response, 400, "the body isn't valid gzip");
    const std::int64_t now = state.now_ms();
    constexpr std::int64_t hour_ms = 3600 * 1000;
    // Uploads are limited per account over the last hour, counted from the stored upload times.
    const auto recent = Store::character_uploads_since(tx, caller->account.id, now - hour_ms);
    if (static_cast<int>(recent.size()) >= state.options.character_uploads_per_hour) {
        // Retry-After is rounded up to whole seconds and is at least 1. If the first time in
        // recent, plus an hour, is 1 200 ms away, (1 200 + 999) / 1000 gives 2.
        const std::int64_t wait_s = std::max<std::int64_t>(1, (recent.front() + hour_ms - now + 999) / 1000);
        response.set_header("Retry-After", std::to_string(wait_s));
        return answer_detail(
            response, 429,
            fmt::format("too many uploads this hour ({} at most)", state.options.character_uploads_per_hour));
    }
    // The hash and size are of the bytes as stored, that is, after httplib decompressed them.
    CharacterFile file{
        caller->account.id, file_id, sha256_hex(body.bytes), static_cast<std::int64_t>(body.bytes.size()), now,
        body.bytes};
    // The file is kept and the upload counted in one commit, so the count matches what was stored.
    Store::keep_character_file(tx, file);
    Store::note_character_upload(tx, caller->account.id, now);
    tx.commit();
    answer_json(
        response, 200,
        Json{
            {"file_id", file.file_id}, {"sha256", file.sha256}, {"size", file.size}, {"received_at", rfc3339_ms(now)}});
}

}  // namespace

void add_api_routes(Routes& routes, ServerState& state) {
    // Wraps a handler that takes the state into the two-argument form the routes take. The state
    // is captured by reference and must outlive the routes.
    const auto with = [&state](void (*handler)(ServerState&, const Request&, Response&)) {
        return [&state, handler](const Request& request, Response& response) { handler(state, request, response); };
    };
    routes.post("/v1/agent/login", with(start_sign_in));
    routes.post("/v1/agent/token", with(poll_token));
    routes.get("/v1/agent/me", with(me));
    routes.post("/v1/agent/logout", with(log_out));
    routes.post("/v1/agent/session", with(open_live_session));
    // The capture group is the session id that renew_pass reads as matches[1].
    routes.post(R"(/v1/agent/sessions/([^/]+)/pass)", with(renew_pass));
    routes.post("/v1/agent/backfill", with(open_backfill_session));
    // Character data is a streaming PUT: the handler gets the content reader and reads the body
    // itself against the size limit.
    routes.put_reading(R"(/v1/agent/character-data/([^/]+))",
                       [&state](const Request& request, Response& response, const httplib::ContentReader& reader) {
                           store_character_data(state, request, response, reader);
                       });
}

}  // namespace corvane::devserver
