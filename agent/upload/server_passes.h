// Where the uploads get their sessions and passes: the API server opens an
// upload session (a live one, or a backfill session with a visibility for
// the older-logs upload) and hands out passes, bearer tokens for the
// session's log processor. A pass is renewed when less than the renewal
// margin of its lifetime is left; the lifetime is read from the pass itself.
//
// Owned by one upload and used on its thread only. Failures are the API
// client's errors; NotSignedIn means the server no longer takes the sign-in
// token. Neither the token nor a pass ever appears in a text (both are
// Secrets).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "agent/api/api_client.h"
#include "agent/base/clock.h"
#include "agent/base/secret.h"

namespace corvane {

// How long a pass lasts: "exp" minus "iat" of the JSON object in the pass's
// first part (base64url without padding, up to the first "."), when both are
// whole numbers of 0 or more and "exp" is the greater; else 3600 s.
Duration pass_lifetime(std::string_view pass);

class ServerPasses {
public:
    static constexpr Duration renewal_margin = std::chrono::seconds(300);

    struct Options {
        // Replaces every session's processor address (CORVANE_PROCESSOR).
        std::optional<std::string> processor_override;
        // Set for the older-logs upload: sessions are backfill sessions with this word.
        std::optional<std::string> visibility;
    };

    ServerPasses(ApiClient client, Secret token, const Clock& clock, Options options);

    // A session with a pass that has more than the renewal margin left:
    // opens a session when there is none, else renews the pass when due.
    ApiResult<void> get();
    // Renews the pass now. A session the server no longer knows (404) is
    // replaced by a new one; while the old pass still runs, a failure leaves
    // it in use.
    ApiResult<void> renew();
    // Opens a new session now, dropping the current one.
    ApiResult<void> new_session();
    // Takes up a session opened before (a stopped older-logs run carried on),
    // with no pass yet: the first get() renews one.
    void resume(std::string session, std::string processor);

    const std::optional<std::string>& session() const { return session_; }
    // The processor's address for the session, without trailing "/".
    const std::string& processor() const { return processor_; }
    const Secret& pass() const { return pass_; }
    const Secret& token() const { return token_; }
    // A backfill session's answer: its visibility word and its page.
    const std::optional<std::string>& session_visibility() const { return session_visibility_; }
    const std::optional<std::string>& dashboard_url() const { return dashboard_url_; }

private:
    void take_pass(std::string pass);
    Duration pass_age() const;

    ApiClient client_;
    Secret token_;
    const Clock& clock_;
    Options options_;
    std::optional<std::string> session_;
    std::string processor_;
    Secret pass_;
    Duration lifetime_{};
    WallTime fetched_{};
    std::optional<std::string> session_visibility_;
    std::optional<std::string> dashboard_url_;
};

}  // namespace corvane
