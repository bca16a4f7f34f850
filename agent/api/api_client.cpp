/*
 * Calls the API server, one operation per endpoint. Each operation fills a Call. send builds the
 * HttpRequest on base_ and wraps the response in an Answer, together with the secret text to strip
 * from messages. The operation then judges the status: its success code reads a record through
 * read_answer, codes it gives a meaning of its own become variant values, and every other code
 * goes through Answer::refusal. Transport failures become Unreachable errors prefixed with the
 * url.
 */
#include "agent/api/api_client.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "agent/api/api_answers.h"
#include "agent/api/path_segment.h"
#include "agent/api/retry_after.h"
#include "agent/api/user_agent.h"
#include "agent/base/json_text.h"
#include "agent/base/secret.h"
#include "agent/config/server_address.h"

namespace corvane {

namespace {

// Upper bounds handed to retry_after_wait for the 429 answers of the token poll and of character
// data.
constexpr auto longest_token_poll_wait = std::chrono::seconds(600);
constexpr auto longest_character_data_wait = std::chrono::seconds(3600);

// Builds a one-key object, for example {"device_name": value}, as wire text.
std::string json_body(const char* key, const std::string& value) {
    Json body = Json::object();
    body[key] = value;
    return json_wire_text(body);
}

}  // namespace

// Operations fill this positionally: method, path, token, body, content_type, gzip, secret.
// Inserting a field would shift every brace list, poll_token's most of all.
struct ApiClient::Call {
    const char* method;
    std::string path;
    // Null sends no authorization header, and a 401 then counts as a plain refusal.
    const std::string* token = nullptr;
    std::string body;
    const char* content_type = nullptr;
    // Only labels the body; the caller must already have compressed it.
    bool gzip = false;
    // Kept out of refusal messages besides the token: the device code.
    const std::string* secret = nullptr;
};

struct ApiClient::Answer {
    std::string url;
    bool with_token = false;
    // The token, or else the call's other secret; empty when neither was given.
    std::string secret;
    HttpResponse response;

    long status() const { return response.status; }

    // Any status the endpoint doesn't give a meaning of its own.
    ApiError refusal(const std::string& base) const {
        const long code = response.status;
        // A 401 means a dropped token only when one was sent. NotSignedIn names the base address,
        // not the url.
        if (code == 401 && with_token) return ApiError::not_signed_in(base);
        const std::string message = without_secret(refusal_message(response.body), secret);
        if (code >= 500 && code <= 599) return ApiError::unreachable(fmt::format("{}: {} {}", url, code, message));
        return ApiError::refused(url, code, message);
    }

    template <class Record>
    ApiResult<Record> record() const {
        auto read = read_answer<Record>(response.body);
        // A success status whose body can't be read is still reported as Refused, with that
        // status, for example 200.
        if (!read) {
            return fail(ApiError::refused(
                url, response.status,
                without_secret(fmt::format("an answer this agent can't read ({})", read.error().text), secret)));
        }
        return std::move(read.value());
    }
};

// Copies of the client share one HttpClient through the shared pointer.
ApiClient::ApiClient(std::string_view server, Duration time_limit, FrontEnd front_end, std::string root_certificates,
                     std::function<bool()> stop_asked)
    : base_(base_address(server)),
      http_(std::make_shared<const HttpClient>(HttpClient::Options{
          time_limit, user_agent(front_end), std::move(root_certificates), std::move(stop_asked)})) {}

Result<ApiClient::Answer, ApiError> ApiClient::send(const Call& call) const {
    HttpRequest request;
    request.method = call.method;
    // Paths all begin with "/", so base_ is expected to have no trailing slash.
    request.url = base_ + call.path;
    if (call.token) request.headers.emplace_back("authorization", fmt::format("Bearer {}", *call.token));
    if (call.content_type) request.headers.emplace_back("content-type", call.content_type);
    if (call.gzip) request.headers.emplace_back("content-encoding", "gzip");
    request.body = call.body;

    auto response = http_->send(request);
    if (!response) return fail(ApiError::unreachable(fmt::format("{}: {}", request.url, response.error().text)));
    // The token wins when both are set; here only poll_token sets a secret, and it sends no token.
    const std::string* secret = call.token ? call.token : call.secret;
    // The secret is copied because the Call's pointers refer to the caller's arguments.
    return Answer{std::move(request.url), call.token != nullptr, secret ? *secret : std::string(),
                  std::move(response.value())};
}

ApiResult<LoginStarted> ApiClient::start_sign_in(const std::string& device_name) const {
    // No token exists yet; only 200 succeeds.
    auto answer = send({"POST", "/v1/agent/login", nullptr, json_body("device_name", device_name), "application/json"});
    if (!answer) return fail(answer.error());
    if (answer->status() != 200) return fail(answer->refusal(base_));
    return answer->record<LoginStarted>();
}

ApiResult<TokenPoll> ApiClient::poll_token(const std::string& device_code) const {
    // The device code is passed as the secret so refusal messages can't echo it; false means no
    // gzip.
    auto answer = send({"POST", "/v1/agent/token", nullptr, json_body("device_code", device_code), "application/json",
                        false, &device_code});
    if (!answer) return fail(answer.error());
    switch (answer->status()) {
        case 200: {
            auto signed_in = answer->record<SignedIn>();
            if (!signed_in) return fail(signed_in.error());
            return TokenPoll(std::move(signed_in.value()));
        }
        // RFC 8628 codes become poll states. An unknown 400 code breaks out to the generic
        // refusal.
        case 400: {
            const std::string code = oauth_error_code(answer->response.body);
            if (code == "authorization_pending") return TokenPoll(token_poll::Pending{});
            if (code == "slow_down") return TokenPoll(token_poll::SlowDown{});
            if (code == "access_denied") return TokenPoll(token_poll::AccessDenied{});
            if (code == "expired_token") return TokenPoll(token_poll::ExpiredToken{});
            break;
        }
        case 429:
            return TokenPoll(token_poll::TooManyRequests{
                retry_after_wait(answer->response.header("retry-after"), longest_token_poll_wait)});
        default: break;
    }
    return fail(answer->refusal(base_));
}

ApiResult<AgentMe> ApiClient::me(const std::string& token) const {
    auto answer = send({"GET", "/v1/agent/me", &token});
    if (!answer) return fail(answer.error());
    if (answer->status() != 200) return fail(answer->refusal(base_));
    return answer->record<AgentMe>();
}

ApiResult<void> ApiClient::log_out(const std::string& token) const {
    auto answer = send({"POST", "/v1/agent/logout", &token});
    if (!answer) return fail(answer.error());
    // Either 200 or 204 counts as done; the body isn't read.
    if (answer->status() != 200 && answer->status() != 204) return fail(answer->refusal(base_));
    return {};
}

ApiResult<AgentSession> ApiClient::open_live_session(const std::string& token) const {
    auto answer = send({"POST", "/v1/agent/session", &token});
    if (!answer) return fail(answer.error());
    if (answer->status() != 200) return fail(answer->refusal(base_));
    return answer->record<AgentSession>();
}

ApiResult<UploadPass> ApiClient::renew_pass(const std::string& token, const std::string& session_id) const {
    // path_segment keeps the session id in one path segment.
    auto answer = send({"POST", fmt::format("/v1/agent/sessions/{}/pass", path_segment(session_id)), &token});
    if (!answer) return fail(answer.error());
    if (answer->status() != 200) return fail(answer->refusal(base_));
    return answer->record<UploadPass>();
}

ApiResult<BackfillSession> ApiClient::open_backfill_session(const std::string& token,
                                                            const std::string& visibility) const {
    auto answer = send({"POST", "/v1/agent/backfill", &token, json_body("visibility", visibility), "application/json"});
    if (!answer) return fail(answer.error());
    if (answer->status() != 200) return fail(answer->refusal(base_));
    return answer->record<BackfillSession>();
}

ApiResult<CharacterDataAnswer> ApiClient::store_character_data(const std::string& token, const std::string& file_id,
                                                               const std::string& compressed) const {
    auto answer = send({"PUT", fmt::format("/v1/agent/character-data/{}", path_segment(file_id)), &token, compressed,
                        "application/octet-stream", true});
    if (!answer) return fail(answer.error());
    // 429 is checked before the 200 test, so it comes back as a wait value rather than an error.
    if (answer->status() == 429) {
        return CharacterDataAnswer(
            TooManyUploads{retry_after_wait(answer->response.header("retry-after"), longest_character_data_wait)});
    }
    if (answer->status() != 200) return fail(answer->refusal(base_));
    auto stored = answer->record<CharacterDataStored>();
    if (!stored) return fail(stored.error());
    return CharacterDataAnswer(std::move(stored.value()));
}

}  // namespace corvane
