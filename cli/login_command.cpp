/*
 * Signs this computer in by the device flow. The command checks for an existing sign-in, shows the
 * code and address, and can open the browser. It then polls the server at the interval it asks for
 * until approval, denial, expiry or Ctrl-C. The shared Stop is written by the signal listener and
 * read by the poll loop and by the API client's cancel check. Once new credentials are saved, the
 * sign-in they replaced is ended on the server.
 */
#include "cli/login_command.h"

#include <fmt/format.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "agent/config/credentials.h"
#include "agent/login/device_name.h"
#include "agent/login/sign_in_flow.h"
#include "platform/console_control.h"
#include "platform/open_address.h"

namespace corvane::cli {

namespace {

// Limit on each request to the server, not on the whole sign-in.
constexpr auto request_time_limit = std::chrono::seconds(10);
// Floor on the wait before a retry, so a zero or tiny wait from the server can't make the loop
// spin.
constexpr Duration shortest_retry = std::chrono::seconds(1);

// Ctrl-C, a termination request or Ctrl-Break: heard on the listener's
// thread, it ends a wait between polls and a request in flight.
struct Stop {
    std::mutex mutex;
    std::condition_variable asked;
    bool stopped = false;

    bool requested() {
        std::lock_guard lock(mutex);
        return stopped;
    }

    // Waits for the time given; false when asked to stop meanwhile.
    bool wait(Duration time) {
        std::unique_lock lock(mutex);
        const auto stop_asked = [&] { return stopped; };
        // A wait this long or longer returns only when stop is asked, so it always gives false.
        if (time >= unbounded_wait) {
            asked.wait(lock, stop_asked);
            return false;
        }
        // wait_for with the predicate returns true when stop was asked, so this returns true only
        // when the full time passed.
        return !asked.wait_for(lock, time, stop_asked);
    }
};

int exit_status_of(const LoginError& error) {
    switch (error.kind) {
        case LoginError::Kind::Denied: return exit_denied;
        case LoginError::Kind::Expired: return exit_expired;
        case LoginError::Kind::Api: return exit_failed;
    }
    return exit_failed;
}

// After a new sign-in is kept, the one it replaced is ended on the server,
// so a token nobody keeps any more stops working.
void end_replaced(const CliContext& context, const ApiClient& client, const std::optional<Credentials>& replaced) {
    if (!replaced) return;
    // An old token the server already treats as signed out is not reported.
    if (auto ended = client.log_out(replaced->token); !ended && ended.error().kind != ApiError::Kind::NotSignedIn) {
        context.err << fmt::format("couldn't end the sign-in it replaced on the server: {}\n", ended.error().text());
    }
}

}  // namespace

int login_command(const CliContext& context, const LoginRequest& request) {
    auto stop = std::make_shared<Stop>();
    // Before any other thread starts, so that only the listener gets the signals.
    if (auto listening = platform::listen_for_end_requests([stop](int count) {
            // A second end request exits at once; the first wakes the wait and cancels the request
            // in flight.
            if (count > 1) std::_Exit(exit_cancelled);
            std::lock_guard lock(stop->mutex);
            stop->stopped = true;
            stop->asked.notify_all();
        });
        !listening) {
        context.err << fmt::format("can't listen for Ctrl-C: {}\n", listening.error().text);
    }

    const auto found = credentials_folder_or_say(context);
    if (!found) return exit_failed;
    const CredentialsFolder& folder = *found;
    const auto server = server_or_say(context);
    if (!server) return exit_failed;
    // The client checks the stop flag, which is how a request in flight ends on Ctrl-C.
    const ApiClient client(*server, request_time_limit, FrontEnd::Cli, {}, [stop] { return stop->requested(); });
    auto kept = load_credentials(folder, client.base());
    // Only a bad server address stops here. Any other load failure means the kept sign-in can't be
    // used, and signing in replaces it.
    if (!kept && kept.error().kind == CredentialsError::Kind::BadServer) {
        context.err << kept.error().text() << "\n";
        return exit_failed;
    }
    std::optional<Credentials> replaced = kept ? kept.value() : std::nullopt;
    if (replaced) {
        context.out << fmt::format("signed in here as {} already: signing in again replaces it\n",
                                   replaced->user.display_name);
    } else if (!kept) {
        context.out << fmt::format("the sign-in kept here can't be used ({}): signing in replaces it\n",
                                   kept.error().text());
    }

    const OpenAddress open = request.open_browser ? OpenAddress(platform::open_address) : OpenAddress();
    const auto cancelled = [&] {
        context.err << "sign-in cancelled\n";
        return exit_cancelled;
    };
    auto started = start_device_sign_in(client, device_name(context.env), open, context.clock->now());
    // Checked before the result, so a start cut short by Ctrl-C reports a cancel rather than an
    // error.
    if (stop->requested()) return cancelled();
    if (!started) {
        context.err << fmt::format("couldn't start signing in: {}\n", started.error().text());
        return exit_failed;
    }
    sign_in::SigningIn state = std::move(started.value());
    context.out << fmt::format("To sign in, open {} and enter the code {}\n", state.started.verification_uri,
                               state.started.user_code);
    if (!request.open_browser) {
        context.out << fmt::format("(or open {})\n", state.started.verification_uri_complete);
    } else if (state.open_error) {
        context.out << fmt::format("(or open {}: the browser didn't open, {})\n",
                                   state.started.verification_uri_complete, *state.open_error);
    } else {
        context.out << "The approval page is open in your browser.\n";
    }
    context.out << "Waiting for the approval (Ctrl-C stops)...\n" << std::flush;

    // The first poll waits the interval the server gave when the flow started.
    Duration wait = state.interval;
    for (;;) {
        if (!stop->wait(wait)) return cancelled();
        PollOutcome outcome = poll_once(client, state, context.clock->now(), context.clock->wall());
        // An approval that came back is kept: its token exists on the server by now.
        if (stop->requested() && !std::holds_alternative<poll_outcome::Approved>(outcome)) return cancelled();
        if (const auto* waiting = std::get_if<poll_outcome::Waiting>(&outcome)) {
            wait = waiting->interval;
        } else if (const auto* retry = std::get_if<poll_outcome::Retry>(&outcome)) {
            context.err << fmt::format("{}; retrying\n", retry->error.text());
            // The server's retry wait, but never under a second.
            wait = std::max(retry->wait, shortest_retry);
        } else if (const auto* approved = std::get_if<poll_outcome::Approved>(&outcome)) {
            // A new sign-in that can't be saved fails the command, and the old one is not ended.
            if (auto saved = save_credentials(folder, approved->credentials); !saved) {
                context.err << fmt::format("couldn't keep the sign-in: {}\n", saved.error().text());
                return exit_failed;
            }
            context.out << fmt::format("signed in as {} on {}\n", approved->credentials.user.display_name,
                                       approved->credentials.device_name);
            // Ended only after the new sign-in is safely on disk.
            end_replaced(context, client, replaced);
            return exit_ok;
        } else {
            const auto& error = std::get<LoginError>(outcome);
            context.err << fmt::format("corvane-agent: {}\n", error.text());
            return exit_status_of(error);
        }
    }
}

}  // namespace corvane::cli
