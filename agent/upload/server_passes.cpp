/*
 * Reads a pass's lifetime from its claims and keeps the upload's current session, processor
 * address and pass. get opens a session when none is held and otherwise renews once less than the
 * renewal margin is left. renew falls back to a new session on 404 and keeps a still-running pass
 * on other failures. resume leaves a zero lifetime so the next get renews at once.
 */
#include "agent/upload/server_passes.h"

#include <nlohmann/json.hpp>

#include "agent/base/base64url.h"
#include "agent/base/json_text.h"
#include "agent/config/server_address.h"

namespace corvane {

namespace {

constexpr Duration default_lifetime = std::chrono::seconds(3600);

std::optional<std::uint64_t> whole_seconds(const Json& object, const char* key) {
    const auto found = object.find(key);
    // Floats and other types give nothing, so the caller falls back to the default lifetime.
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    if (found->is_number_unsigned()) return found->get<std::uint64_t>();
    const auto value = found->get<std::int64_t>();
    // Negative claims are rejected rather than wrapped to huge unsigned values.
    if (value < 0) return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

}  // namespace

Duration pass_lifetime(std::string_view pass) {
    const auto dot = pass.find('.');
    // A pass without a dot has no readable claims part and gets 3600 s.
    if (dot == std::string_view::npos) return default_lifetime;
    const auto claims_text = from_base64url(pass.substr(0, dot));
    if (!claims_text) return default_lifetime;
    auto claims = parse_json(*claims_text);
    if (!claims || !claims->is_object()) return default_lifetime;
    const auto issued = whole_seconds(*claims, "iat");
    const auto expires = whole_seconds(*claims, "exp");
    // For example, iat 1000 and exp 4600 give 3600 s, while exp equal to or before iat falls back
    // to the default.
    if (!issued || !expires || *expires <= *issued) return default_lifetime;
    // Lifetimes beyond a century are as good as endless, and fit a Duration.
    constexpr std::uint64_t longest = 100ULL * 366 * 24 * 3600;
    return std::chrono::seconds(std::min(*expires - *issued, longest));
}

ServerPasses::ServerPasses(ApiClient client, Secret token, const Clock& clock, Options options)
    : client_(std::move(client)), token_(std::move(token)), clock_(clock), options_(std::move(options)) {}

void ServerPasses::take_pass(std::string pass) {
    // The lifetime is read from the text before it moves into the Secret.
    lifetime_ = pass_lifetime(pass);
    pass_ = Secret(std::move(pass));
    fetched_ = clock_.wall();
}

// A wall clock that went backwards makes the pass look new, never older.
Duration ServerPasses::pass_age() const {
    return std::max(Duration::zero(), std::chrono::duration_cast<Duration>(clock_.wall() - fetched_));
}

ApiResult<void> ServerPasses::get() {
    if (!session_) return new_session();
    // For example, a 3600 s lifetime at age 3200 leaves 400 s, over the 300 s margin, so the pass
    // is kept; at age 3400 it is renewed.
    if (lifetime_ - pass_age() > renewal_margin) return {};
    return renew();
}

ApiResult<void> ServerPasses::renew() {
    if (!session_) return new_session();
    auto renewed = client_.renew_pass(token_.reveal(), *session_);
    if (renewed) {
        take_pass(std::move(renewed->pass));
        return {};
    }
    const ApiError& error = renewed.error();
    if (error.kind == ApiError::Kind::Refused && error.status == 404) return new_session();
    // A resumed session has a zero lifetime, so any renewal failure there is returned.
    if (error.kind != ApiError::Kind::NotSignedIn && pass_age() < lifetime_) return {};
    return fail(error);
}

void ServerPasses::resume(std::string session, std::string processor) {
    session_ = std::move(session);
    processor_ = base_address(processor);
    // An empty pass and zero lifetime make the first get call renew.
    pass_ = Secret(std::string());
    lifetime_ = Duration::zero();
}

ApiResult<void> ServerPasses::new_session() {
    std::string session_id;
    std::string processor_url;
    std::string pass;
    // A visibility makes every session a backfill session; the visibility and dashboard fields are
    // only set on this branch.
    if (options_.visibility) {
        auto opened = client_.open_backfill_session(token_.reveal(), *options_.visibility);
        if (!opened) return fail(opened.error());
        session_id = std::move(opened->session_id);
        processor_url = std::move(opened->processor_url);
        pass = std::move(opened->pass);
        session_visibility_ = std::move(opened->visibility);
        dashboard_url_ = std::move(opened->dashboard_url);
    } else {
        auto opened = client_.open_live_session(token_.reveal());
        if (!opened) return fail(opened.error());
        session_id = std::move(opened->session_id);
        processor_url = std::move(opened->processor_url);
        pass = std::move(opened->pass);
    }
    session_ = std::move(session_id);
    // The override replaces the server's address, and base_address is applied to whichever one is
    // used.
    processor_ = base_address(options_.processor_override ? *options_.processor_override : processor_url);
    take_pass(std::move(pass));
    return {};
}

}  // namespace corvane
