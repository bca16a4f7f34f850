/*
 * Checks state_line's one-line summary of a ServiceStatus against a table of cases. Each case sets
 * the sign-in, live-upload and logs-folder states and an optional problem, then expects the exact
 * text. The expected lines show the order of the parts: sign-in, then uploading, then logs folder,
 * then any problem, joined by "; ".
 */
#include "agent/service/state_line.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(StateLine, SumsUpTheStatus) {
    struct Case {
        SignInStatus sign_in;
        LiveUploadStatus upload;
        LogsFolderStatus::State folder;
        std::optional<Problem> problem;
        const char* line;
    };
    using K = Problem::Kind;
    // The Expired reason prints its own sentence, while a reason made with with_message prints the
    // generic "a sign-in failed" rather than its message. SignedInAs with false adds "(not checked
    // yet)", and a Problem of kind Other points up with "(above)".
    const Case cases[] = {
        {sign_in_status::Checking{}, live_upload_status::WaitingForLog{}, LogsFolderStatus::State::FoundWithLog, {},
         "state: checking the sign-in; uploading waiting; logs folder found"},
        {sign_in_status::SignedOut{}, live_upload_status::Off{}, LogsFolderStatus::State::NotFound, {},
         "state: signed out; uploading off; logs folder not found"},
        {sign_in_status::SignedOut{SignOutReason{SignOutReason::Kind::Expired, ""}}, live_upload_status::Off{},
         LogsFolderStatus::State::FoundNoLogYet, {},
         "state: signed out (Sign-in expired. Try again); uploading off; logs folder no combat log yet"},
        {sign_in_status::SignedOut{SignOutReason::with_message("a secret detail")}, live_upload_status::Off{},
         LogsFolderStatus::State::NotFound, Problem{K::SiteNotTold, "x"},
         "state: signed out (a sign-in failed); uploading off; logs folder not found; the server wasn't told of the sign-out"},
        {sign_in_status::SigningIn{"ABCD-EFGH", "https://x"}, live_upload_status::Off{},
         LogsFolderStatus::State::FoundWithLog, Problem{K::Other, "x"},
         "state: signing in; uploading off; logs folder found; a problem (above)"},
        {sign_in_status::SignedInAs{"Aldryr", true}, live_upload_status::Sending{"WoWCombatLog.txt", 5},
         LogsFolderStatus::State::FoundWithLog, {}, "state: signed in; uploading sending WoWCombatLog.txt; logs folder found"},
        {sign_in_status::SignedInAs{"Aldryr", false}, live_upload_status::Retrying{"x"},
         LogsFolderStatus::State::FoundWithLog, Problem{K::ServerUnreachable, "x"},
         "state: signed in (not checked yet); uploading retrying; logs folder found; the server can't be reached"},
    };
    // Each case starts from a default ServiceStatus, so every field the table doesn't set keeps
    // its default.
    for (const auto& c : cases) {
        ServiceStatus status;
        status.sign_in = c.sign_in;
        status.live_upload = c.upload;
        status.logs_folder.state = c.folder;
        status.problem = c.problem;
        EXPECT_EQ(state_line(status), c.line);
    }
}

}  // namespace
}  // namespace corvane
