/*
 * Turns the API server's answer bodies into records and pulls a readable message out of refusals.
 * Each read_answer specialization hands its body to read_with, which parses JSON, requires an
 * object and runs the reader for that record. Any ShapeError from a reader becomes a failed Result
 * that carries the error's text. refusal_message and oauth_error_code parse the body again on
 * their own and return a string in every case, falling back to a clipped body or to empty.
 */
#include "agent/api/api_answers.h"

#include "agent/base/json_fields.h"
#include "agent/base/text.h"

namespace corvane {

using namespace json_fields;

namespace {

// Counted in UTF-8 characters, not bytes, by first_characters.
constexpr size_t refusal_characters = 200;

// "user" must be an object with string id and display_name; a missing or mistyped field ends the
// whole read through read_with's ShapeError handler.
User user_from(const Json& object) {
    const Json& user = required_field(object, "user");
    require_object(user, "user");
    return User{required_string(user, "id"), required_string(user, "display_name")};
}

std::string bearer_token(const Json& object) {
    std::string token = required_string(object, "token");
    // The token goes into an authorization header later, so it is checked here. The error text
    // states the rule and never quotes the token.
    if (!is_bearer_token(token)) throw ShapeError{"token should be visible ASCII without spaces"};
    return token;
}

// expires_in and interval must be unsigned numbers; a negative or string value fails the read.
LoginStarted login_started(const Json& value) {
    return LoginStarted{required_string(value, "device_code"),
                        required_string(value, "user_code"),
                        required_string(value, "verification_uri"),
                        required_string(value, "verification_uri_complete"),
                        as_unsigned(required_field(value, "expires_in"), "expires_in"),
                        as_unsigned(required_field(value, "interval"), "interval")};
}

SignedIn signed_in(const Json& value) {
    return SignedIn{bearer_token(value), user_from(value), required_string(value, "device_name")};
}

// Only dashboard_url and season_start may be absent; every other key is required.
AgentMe agent_me(const Json& value) {
    return AgentMe{user_from(value),
                   required_string(value, "device_name"),
                   required_string(value, "created_at"),
                   required_string(value, "last_used_at"),
                   optional_string(value, "dashboard_url"),
                   optional_string(value, "season_start")};
}

AgentSession agent_session(const Json& value) {
    return AgentSession{required_string(value, "session_id"), as_bool(required_field(value, "resumed"), "resumed"),
                        required_string(value, "processor_url"), required_string(value, "pass"),
                        required_string(value, "pass_expires_at")};
}

BackfillSession backfill_session(const Json& value) {
    return BackfillSession{required_string(value, "session_id"), required_string(value, "processor_url"),
                           required_string(value, "pass"),       required_string(value, "pass_expires_at"),
                           required_string(value, "visibility"), required_string(value, "dashboard_url")};
}

UploadPass upload_pass(const Json& value) {
    return UploadPass{required_string(value, "session_id"), required_string(value, "pass"),
                      required_string(value, "pass_expires_at")};
}

CharacterDataStored character_data_stored(const Json& value) {
    return CharacterDataStored{required_string(value, "file_id"), required_string(value, "sha256"),
                               as_unsigned(required_field(value, "size"), "size"),
                               required_string(value, "received_at")};
}

// Parse errors come back as they are. A body that parses to a non-object, such as "[]", fails in
// require_object with a text naming "the answer". Only ShapeError is caught; other exceptions pass
// through.
template <class Record, class Reader>
Result<Record> read_with(std::string_view body, Reader reader) {
    auto parsed = parse_json(body);
    if (!parsed) return fail(parsed.error());
    try {
        require_object(parsed.value(), "the answer");
        return reader(parsed.value());
    } catch (const ShapeError& shape) {
        return fail_text(shape.text);
    }
}

// Cuts at a character's end, never inside one.
std::string first_characters(std::string_view body, size_t count) {
    // Each loop step moves past one lead byte, then skips continuation bytes (10xxxxxx, where
    // masking with 0xC0 gives 0x80). For "é!" (C3 A9 21) and a count of 1, end goes 1, then 2,
    // giving "é". A count of 0 gives "".
    const std::string text = lossy_utf8(body);
    size_t end = 0;
    for (size_t kept = 0; end < text.size() && kept < count; ++kept) {
        ++end;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    }
    return text.substr(0, end);
}

}  // namespace

template <>
Result<LoginStarted> read_answer<LoginStarted>(std::string_view body) {
    return read_with<LoginStarted>(body, login_started);
}
template <>
Result<SignedIn> read_answer<SignedIn>(std::string_view body) {
    return read_with<SignedIn>(body, signed_in);
}
template <>
Result<AgentMe> read_answer<AgentMe>(std::string_view body) {
    return read_with<AgentMe>(body, agent_me);
}
template <>
Result<AgentSession> read_answer<AgentSession>(std::string_view body) {
    return read_with<AgentSession>(body, agent_session);
}
template <>
Result<BackfillSession> read_answer<BackfillSession>(std::string_view body) {
    return read_with<BackfillSession>(body, backfill_session);
}
template <>
Result<UploadPass> read_answer<UploadPass>(std::string_view body) {
    return read_with<UploadPass>(body, upload_pass);
}
template <>
Result<CharacterDataStored> read_answer<CharacterDataStored>(std::string_view body) {
    return read_with<CharacterDataStored>(body, character_data_stored);
}

std::string refusal_message(std::string_view body) {
    // Keys are tried in this order, and a non-string value is skipped. So
    // {"detail":[…],"error":"x"} gives "x". An unparseable or non-object body falls through to its
    // first 200 characters.
    if (auto parsed = parse_json(body); parsed && parsed->is_object()) {
        for (const char* key : {"detail", "error_description", "error"}) {
            if (const auto found = parsed->find(key); found != parsed->end() && found->is_string()) {
                return found->get<std::string>();
            }
        }
    }
    return first_characters(body, refusal_characters);
}

// Empty for an unparseable body, a non-object, a missing "error" or a non-string one. poll_token
// then matches none of its codes and reports a refusal.
std::string oauth_error_code(std::string_view body) {
    auto parsed = parse_json(body);
    if (!parsed || !parsed->is_object()) return {};
    const auto found = parsed->find("error");
    return found != parsed->end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace corvane
