// The client of the Corvane API server: one operation per endpoint, each
// giving its answer record or an ApiError. Nothing here logs, retries or
// sleeps; callers decide. The token goes only into the authorization
// header, never into an error text.
//
// Built from the server address (trailing "/" removed), a time limit for each
// whole call and the front end's kind for the user agent. Copies share one
// connection pool, and every operation may be called from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "agent/api/api_error.h"
#include "agent/api/api_records.h"
#include "agent/api/http_client.h"
#include "agent/api/user_agent.h"
#include "agent/base/clock.h"
#include "agent/base/result.h"

namespace corvane {

template <class T>
using ApiResult = Result<T, ApiError>;

class ApiClient {
public:
    // root_certificates: PEM text to trust instead of the built-in roots (tests only).
    // stop_asked: see HttpClient::Options.
    ApiClient(std::string_view server, Duration time_limit, FrontEnd front_end, std::string root_certificates = {},
              std::function<bool()> stop_asked = {});

    const std::string& base() const { return base_; }
    // The HTTP client under the API calls, with the same time limit and user
    // agent, for the requests an upload makes to its log processor.
    const std::shared_ptr<const HttpClient>& http() const { return http_; }

    ApiResult<LoginStarted> start_sign_in(const std::string& device_name) const;
    ApiResult<TokenPoll> poll_token(const std::string& device_code) const;
    ApiResult<AgentMe> me(const std::string& token) const;
    ApiResult<void> log_out(const std::string& token) const;
    ApiResult<AgentSession> open_live_session(const std::string& token) const;
    ApiResult<UploadPass> renew_pass(const std::string& token, const std::string& session_id) const;
    // visibility: "party", "private" or "public"
    ApiResult<BackfillSession> open_backfill_session(const std::string& token, const std::string& visibility) const;
    ApiResult<CharacterDataAnswer> store_character_data(const std::string& token, const std::string& file_id,
                                                        const std::string& compressed) const;

private:
    struct Call;
    struct Answer;
    Result<Answer, ApiError> send(const Call& call) const;

    std::string base_;
    std::shared_ptr<const HttpClient> http_;
};

}  // namespace corvane
