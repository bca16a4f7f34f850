/*
 * Builds the one-line state summary by rendering four pieces of a ServiceStatus, each with its own
 * helper, and joining them into a fixed sentence. The pieces are the sign-in, the live upload, the
 * logs folder and the problem.
 */
#include "agent/service/state_line.h"

#include <fmt/format.h>

#include "agent/base/text.h"

namespace corvane {

namespace {

std::string sign_in_part(const SignInStatus& sign_in) {
    if (std::holds_alternative<sign_in_status::Checking>(sign_in)) return "checking the sign-in";
    if (std::holds_alternative<sign_in_status::SigningIn>(sign_in)) return "signing in";
    if (const auto* signed_in = std::get_if<sign_in_status::SignedInAs>(&sign_in)) {
        return signed_in->confirmed ? "signed in" : "signed in (not checked yet)";
    }
    const auto& reason = std::get<sign_in_status::SignedOut>(sign_in).reason;
    // A sign-out with no reason is the plain, ordinary case.
    if (!reason) return "signed out";
    // A free message may hold anything; the fixed reasons are safe to repeat.
    if (reason->kind == SignOutReason::Kind::Message) return "signed out (a sign-in failed)";
    // Only fixed reasons reach this line, with their text in brackets.
    return fmt::format("signed out ({})", reason->text());
}

std::string upload_part(const LiveUploadStatus& upload) {
    if (std::holds_alternative<live_upload_status::Off>(upload)) return "off";
    if (std::holds_alternative<live_upload_status::Retrying>(upload)) return "retrying";
    if (const auto* sending = std::get_if<live_upload_status::Sending>(&upload)) {
        return fmt::format("sending {}", sending->log_name);
    }
    // Any upload state other than Off, Retrying and Sending reads as "waiting".
    return "waiting";
}

std::string folder_part(const LogsFolderStatus& folder) {
    switch (folder.state) {
        case LogsFolderStatus::State::FoundWithLog: return "found";
        case LogsFolderStatus::State::FoundNoLogYet: return "no combat log yet";
        case LogsFolderStatus::State::NotFound: return "not found";
    }
    // This is reached only for a value outside the listed states; it is read as not found.
    return "not found";
}

std::string problem_part(const std::optional<Problem>& problem) {
    // With no problem, the empty string leaves the line ending at the folder piece.
    if (!problem) return "";
    switch (problem->kind) {
        case Problem::Kind::ServerUnreachable: return "; the server can't be reached";
        case Problem::Kind::SiteNotTold: return "; the server wasn't told of the sign-out";
        case Problem::Kind::Other: return "; a problem (above)";
    }
    return "";
}

}  // namespace

// For example, a status that is unconfirmed, retrying, has no log yet and cannot reach the server
// gives "state: signed in (not checked yet); uploading retrying; logs folder no combat log yet;
// the server can't be reached".
std::string state_line(const ServiceStatus& status) {
    return fmt::format("state: {}; uploading {}; logs folder {}{}", sign_in_part(status.sign_in),
                       upload_part(status.live_upload), folder_part(status.logs_folder), problem_part(status.problem));
}

}  // namespace corvane
