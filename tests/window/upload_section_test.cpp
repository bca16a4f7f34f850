/*
 * Tests the upload section the view builder makes from a ServiceStatus and a WindowState. The
 * status picks its shape: a sign-in line before signing in, or a notice while listing or while a
 * command-line run holds the logs. Otherwise it is a carry-on offer, a running run's progress, or
 * the last run's outcome followed by the picker. The picker's blocks come in a fixed order (Choose
 * logs, checklist, note lines, tick buttons, visibility choice, Upload), and the tests index them
 * by position, so a new block shifts every index.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/window/view_builder.h"
#include "tests/window/window_fixture.h"

namespace corvane {
namespace {

using namespace corvane::testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The section's first line, and the muted listing note that follows it when the picker shows; the
// whole-list comparisons use both.
const std::string first_line =
    "Upload the logs you played before Corvane, so your history starts full. They go up into an upload of their own, "
    "never your live session, and a key Corvane has already counts once.";
const std::string lists_line =
    "Corvane lists the combat logs in your Logs folder, in Raider.IO's and Warcraft Logs' archive folders there, and "
    "in its own archive (their names, dates, and sizes, without reading them), and reads only the logs you upload.";

// The section is dereferenced unchecked, relying on the builder always adding the upload section,
// which the end of SignInComesFirst asserts.
Section upload_of(const ServiceStatus& status, const WindowState& window = {}) {
    return *view_of(status, window).section("upload");
}

// Like the fixture program's helper, plus a gzip flag; a gzip log's progress row shows only the
// bytes so far, with no fraction.
PlannedLog planned(std::string name, std::uint64_t size, PlannedLogState state, bool gzip = false) {
    PlannedLog log;
    log.path = logs_folder / name;
    log.name = std::move(name);
    log.size = size;
    log.gzip = gzip;
    log.state = std::move(state);
    return log;
}

// Before sign-in completes, the section is the first line and one status line, with no blocks.
// Signed out and signing in share the same warning.
TEST(UploadSection, SignInComesFirst) {
    const std::vector<std::pair<SignInStatus, Line>> cases{
        {sign_in_status::SignedOut{},
         {"Sign in first (in Account, above): your older logs go to your account.", Tone::Warn}},
        {sign_in_status::SigningIn{"ABCD-EFGH", ""},
         {"Sign in first (in Account, above): your older logs go to your account.", Tone::Warn}},
        {sign_in_status::Checking{}, {"Checking your sign-in…", Tone::Muted}},
    };
    for (const auto& [sign_in, line] : cases) {
        ServiceStatus status = signed_in_status();
        status.sign_in = sign_in;
        // A log is listed, so the missing picker comes from the sign-in state alone.
        status.older_logs.listing = {older_log("WoWCombatLog-090126_200000.txt", {2026, 9, 1}, 1)};
        const Section upload = upload_of(status);
        EXPECT_THAT(upload.lines, ElementsAre(Line{first_line}, line));
        EXPECT_TRUE(upload.blocks.empty());
    }
    // The welcome's card for signing in is "1. Sign in", and the line names it so.
    ServiceStatus signed_out = signed_in_status();
    signed_out.sign_in = sign_in_status::SignedOut{};
    WindowState welcome;
    welcome.welcome = true;
    EXPECT_EQ(upload_of(signed_out, welcome).lines.at(1),
              (Line{"Sign in first (in Sign in, above): your older logs go to your account.", Tone::Warn}));
    ServiceStatus status = signed_in_status();
    status.logs_folder = {LogsFolderStatus::State::NotFound, std::nullopt, std::nullopt};
    EXPECT_NE(view_of(status).section("upload"), nullptr) << "the upload section is always there";
}

TEST(UploadSection, ThePickerTicksThisSeasonsLogsAndTheChosenOnes) {
    ServiceStatus status = signed_in_status();
    // A chosen log's path lies outside the logs folder, and putting it in selection.added ticks
    // it.
    OlderLog chosen = older_log("old.txt", {2025, 3, 4}, 1'000'000, OlderLogStateKind::CanGo, LogSource::Chosen);
    chosen.path = "/mnt/backup/old.txt";
    status.older_logs.listing = {
        older_log("WoWCombatLog-081726_210000.txt", {2026, 8, 17}, 5'000'000),
        older_log("WoWCombatLog-081826_210000.txt", {2026, 8, 18}, 12'345'678),
        older_log("WoWCombatLog-091026_210000.txt.gz", {2026, 9, 10}, 2'000'000, OlderLogStateKind::UploadedLive,
                  LogSource::OwnArchive),
        older_log("WoWCombatLog-091126_210000.txt", {2026, 9, 11}, 7'000'000, OlderLogStateKind::CanGo,
                  LogSource::RaiderIoArchive),
        chosen,
    };
    WindowState window;
    window.selection.added = {chosen.path};
    const Section upload = upload_of(status, window);
    EXPECT_THAT(upload.lines, ElementsAre(Line{first_line}, Line{lists_line, Tone::Muted}));
    ASSERT_EQ(upload.blocks.size(), 6u);
    EXPECT_EQ(std::get<block::Buttons>(upload.blocks[0]).buttons,
              (std::vector<Button>{{"Choose logs…", message::ChooseLogs{}}}));
    const auto& list = std::get<block::Checklist>(upload.blocks[1]);
    EXPECT_EQ(list.empty, "No older combat logs found here. Choose logs… to pick some from anywhere.");
    // Each item is name, date with size, checked, enabled, and a ToggleLog carrying older_log_id
    // of the path. Sizes show in decimal megabytes to one place, so 12,345,678 bytes is 12.3 MB.
    // The source is added for archive and chosen logs, and an already uploaded log is unticked and
    // disabled.
    std::vector<CheckItem> expected{
        {"WoWCombatLog-081726_210000.txt", "17 Aug 2026 · 5.0 MB", false, true,
         message::ToggleLog{older_log_id(status.older_logs.listing[0].path)}},
        {"WoWCombatLog-081826_210000.txt", "18 Aug 2026 · 12.3 MB", true, true,
         message::ToggleLog{older_log_id(status.older_logs.listing[1].path)}},
        {"WoWCombatLog-091026_210000.txt.gz", "10 Sep 2026 · 2.0 MB · Corvane's archive · Already uploaded", false,
         false, message::ToggleLog{older_log_id(status.older_logs.listing[2].path)}},
        {"WoWCombatLog-091126_210000.txt", "11 Sep 2026 · 7.0 MB · Raider.IO's archive", true, true,
         message::ToggleLog{older_log_id(status.older_logs.listing[3].path)}},
        {"old.txt", "4 Mar 2025 · 1.0 MB · chosen", true, true, message::ToggleLog{older_log_id(chosen.path)}},
    };
    // The season start is the second log's date, so it and the later logs that can go up start
    // ticked, and the first does not.
    EXPECT_EQ(list.items, expected);
    EXPECT_EQ(std::get<block::Lines>(upload.blocks[2]).lines,
              (std::vector<Line>{{"Logs from this season (since 18 Aug 2026) start ticked.", Tone::Muted}}));
    EXPECT_EQ(std::get<block::Buttons>(upload.blocks[3]).buttons,
              (std::vector<Button>{{"Tick all", message::TickAll{}}, {"Untick all", message::TickNone{}}}));
    const auto& choice = std::get<block::Choice>(upload.blocks[4]);
    EXPECT_EQ(choice.label, "Who can see their keys");
    // With no visibility chosen in the window, the party option starts selected.
    EXPECT_EQ(choice.options,
              (std::vector<ChoiceOption>{
                  {"The players in each key", true, true, message::SetVisibility{Visibility::Party}},
                  {"Only me", false, true, message::SetVisibility{Visibility::Private}},
                  {"Anyone signed in to Corvane", false, true, message::SetVisibility{Visibility::Public}}}));
    // The button counts the three ticked logs: 12,345,678 + 7,000,000 + 1,000,000 = 20,345,678
    // bytes, shown as 20.3 MB.
    EXPECT_EQ(std::get<block::Buttons>(upload.blocks[5]).buttons,
              (std::vector<Button>{{"Upload 3 logs (20.3 MB)", message::UploadLogs{}, true, true}}));
}

// When no listed log can go up, the note says so and Tick all and Untick all are dropped, leaving
// five blocks. Upload then loses its count and is disabled, which buttons_of marks as "(off)".
TEST(UploadSection, NothingToTickAndNoSeasonStart) {
    ServiceStatus status = signed_in_status();
    status.older_logs.listing = {
        older_log("a.txt", {2026, 9, 1}, 1, OlderLogStateKind::UploadedOlder),
        older_log("b.txt.bak", {2026, 9, 1}, 1, OlderLogStateKind::BakCopy),
    };
    Section upload = upload_of(status);
    ASSERT_EQ(upload.blocks.size(), 5u);
    EXPECT_EQ(std::get<block::Lines>(upload.blocks[2]).lines,
              (std::vector<Line>{{"Nothing here to upload: every log listed went up already, or can't.", Tone::Muted}}));
    EXPECT_FALSE(std::get<block::Buttons>(upload.blocks[4]).buttons[0].enabled);
    EXPECT_EQ(std::get<block::Buttons>(upload.blocks[4]).buttons[0].label, "Upload");
    EXPECT_THAT(buttons_of(upload), ElementsAre("Choose logs…", "Upload (off)")) << "no Tick all / Untick all";

    // A log that can go up brings the tick buttons back. With no season start, the note asks for
    // ticking and the new log starts unticked.
    status.older_logs.listing.push_back(older_log("c.txt", {2026, 9, 1}, 1));
    status.older_logs.season_start.reset();
    upload = upload_of(status);
    EXPECT_EQ(std::get<block::Lines>(upload.blocks[2]).lines[0].text,
              "Corvane couldn't tell when the season started: tick the logs to upload.");
    EXPECT_FALSE(std::get<block::Checklist>(upload.blocks[1]).items[2].checked);

    // An empty listing keeps the checklist, whose empty text then shows, but drops the note,
    // leaving four blocks.
    status.older_logs.listing.clear();
    upload = upload_of(status);
    ASSERT_EQ(upload.blocks.size(), 4u) << "no lines block for an empty list";
    EXPECT_TRUE(std::get<block::Checklist>(upload.blocks[1]).items.empty());
}

// With listed false, only the first line and a looking notice show. With another_running, the
// command-line notice takes the picker's place.
TEST(UploadSection, ListingCommandLineRunAndCarryOn) {
    ServiceStatus status = signed_in_status();
    status.older_logs.listed = false;
    EXPECT_THAT(texts_of(upload_of(status)), ElementsAre(first_line, "Looking for older logs…"));

    status.older_logs.listed = true;
    status.older_logs.another_running = true;
    EXPECT_THAT(texts_of(upload_of(status)),
                ElementsAre(first_line, "An upload of older logs is running from the command line (corvane-agent "
                                        "backfill). Once it ends, you can upload or carry on here."));

    status.older_logs.another_running = false;
    // The offer's fields read as logs gone up and logs to go (1 and 3 here), with "private" shown
    // as "only me". Carry on and Start a new upload replace the picker.
    status.older_logs.carry_on = CarryOnOffer{"private", 1, 3};
    Section upload = upload_of(status);
    EXPECT_THAT(texts_of(upload), ElementsAre(first_line, "An upload stopped part way: 1 log went up, 3 logs still to go.",
                                              "Who can see its keys: only me."));
    EXPECT_THAT(buttons_of(upload), ElementsAre("Carry on", "Start a new upload instead"));

    // start_afresh in the window brings the picker back over a standing offer.
    WindowState afresh;
    afresh.selection.start_afresh = true;
    EXPECT_THAT(buttons_of(upload_of(status, afresh)), ElementsAre("Choose logs…", "Upload (off)"));
}

// A running run shows three blocks: status lines, one progress row per planned log, and Cancel.
// Here one of six logs is up and the passed-over log still counts among the six.
TEST(UploadSection, ARunUnderWay) {
    ServiceStatus status = signed_in_status();
    BackfillProgress run;
    run.status = backfill_status::Running{};
    run.plan = {
        planned("a", 2'000'000, planned_log_state::Uploaded{2'000'000}),
        planned("b", 4'000'000, planned_log_state::Uploading{1'000'000}),
        planned("c", 0, planned_log_state::Uploading{0}),
        planned("d", 9'000'000, planned_log_state::Uploading{3'000'000}, true),
        planned("e", 1'500'000, planned_log_state::Waiting{}),
        planned("f", 1, planned_log_state::PassedOver{PassOverReason{PassOverKind::BakCopy, ""}}),
    };
    // retrying adds the warning line under the count line.
    run.retrying = true;
    status.older_logs.run = run;
    Section upload = upload_of(status);
    ASSERT_EQ(upload.blocks.size(), 3u);
    EXPECT_EQ(std::get<block::Status>(upload.blocks[0]).lines,
              (std::vector<Line>{{"Uploading log 2 of 6…"}, {"Can't reach Corvane right now. Retrying…", Tone::Warn}}));
    // Fractions are in thousandths: 1,000,000 of 4,000,000 bytes is 250 and an uploaded log is
    // 1000. A zero-size log gives 0, while the gzip log and the logs not uploading have none.
    EXPECT_EQ(std::get<block::Progress>(upload.blocks[1]).rows,
              (std::vector<ProgressRow>{{"a", "Uploaded (2.0 MB)", 1000u, Tone::Good},
                                        {"b", "1.0 MB of 4.0 MB", 250u, Tone::Plain},
                                        {"c", "0.0 MB of 0.0 MB", 0u, Tone::Plain},
                                        {"d", "3.0 MB so far", std::nullopt, Tone::Plain},
                                        {"e", "Waiting (1.5 MB)", std::nullopt, Tone::Muted},
                                        {"f", "Passed over: a .bak copy", std::nullopt, Tone::Muted}}));
    EXPECT_EQ(std::get<block::Buttons>(upload.blocks[2]).buttons,
              (std::vector<Button>{{"Cancel", message::CancelUpload{}, false, true}}));

    struct Case {
        BackfillStatus status;
        bool carrying_on;
        bool cancelling;
        std::vector<std::string> lines;
    };
    // Planning and Starting replace the count line with their own. carrying_on changes the count
    // line's wording, and cancelling adds a stopping line and disables Cancel, as the loop checks.
    const std::vector<Case> cases{
        {backfill_status::Planning{}, false, false, {"Checking the logs picked…"}},
        {backfill_status::Starting{}, false, false, {"Starting the upload…"}},
        {backfill_status::Running{}, true, true, {"Carrying on: log 2 of 6…", "Stopping shortly…"}},
    };
    for (const auto& c : cases) {
        run.status = c.status;
        run.carrying_on = c.carrying_on;
        run.cancelling = c.cancelling;
        // retrying is cleared for each case so the retry line doesn't join the expected lines.
        run.retrying = false;
        status.older_logs.run = run;
        upload = upload_of(status);
        std::vector<std::string> lines;
        for (const auto& line : std::get<block::Status>(upload.blocks[0]).lines) lines.push_back(line.text);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(std::get<block::Buttons>(upload.blocks[2]).buttons[0].enabled, !c.cancelling);
    }
    // An empty plan still reads as log 0 of 0, with no wording of its own.
    run.plan.clear();
    run.status = backfill_status::Running{};
    run.carrying_on = false;
    status.older_logs.run = run;
    EXPECT_EQ(std::get<block::Status>(upload_of(status).blocks[0]).lines[0].text, "Uploading log 0 of 0…");
}

// Once a run has ended, the section leads with a lines block stating its outcome. In the went_up
// cases a button to the upload's page follows, and then comes the picker, which ends with the
// disabled Upload.
TEST(UploadSection, TheOutcomeOfTheLastRun) {
    // went_up makes a run with two uploaded logs, public visibility and a page address; 1,500,000
    // + 2,000,000 = 3,500,000 bytes shows as 3.5 MB. nothing makes an empty run carrying only a
    // status.
    const auto went_up = [](BackfillStatus status) {
        BackfillProgress run;
        run.status = std::move(status);
        run.plan = {planned("a", 1'500'000, planned_log_state::Uploaded{1'500'000}),
                    planned("b", 2'000'000, planned_log_state::Uploaded{2'000'000})};
        run.visibility = "public";
        run.page_address = "https://corvane.example/uploads/7";
        return run;
    };
    const auto nothing = [](BackfillStatus status) {
        BackfillProgress run;
        run.status = std::move(status);
        return run;
    };
    struct Case {
        BackfillProgress run;
        std::vector<Line> lines;
        bool page_button;
    };
    // A Finished run lists each unreadable log as a warning after the summary. Stopped{true} is
    // the sign-out stop, and a stop with nothing up only says the upload was cancelled.
    const std::vector<Case> cases{
        {nothing(backfill_status::RateLimited{}),
         {{"You've started a lot of uploads this hour. Wait a while, then try again.", Tone::Bad}}, false},
        {nothing(backfill_status::SessionRefused{"the key is unknown"}),
         {{"Corvane refused the upload: the key is unknown", Tone::Bad}}, false},
        {nothing(backfill_status::AnotherRunning{}),
         {{"Another upload of older logs is running on this computer (corvane-agent backfill). Try again once it "
           "ends.",
           Tone::Bad}},
         false},
        {nothing(backfill_status::Failed{"the disk is full"}), {{"The upload stopped: the disk is full", Tone::Bad}},
         false},
        {nothing(backfill_status::ServerSignedOut{}),
         {{"Corvane signed you out, so the upload stopped. Sign in again (in Account, above), then carry on.",
           Tone::Bad}},
         false},
        {went_up(backfill_status::Finished{{{"WoWCombatLog-1.txt", "bad gzip"}}}),
         {{"2 logs uploaded (3.5 MB). Who can see their keys: anyone signed in to Corvane.", Tone::Good},
          {"Their keys show on the upload's page as Corvane analyzes them, and in your history.", Tone::Muted},
          {"Corvane couldn't read WoWCombatLog-1.txt: bad gzip", Tone::Warn}},
         true},
        {nothing(backfill_status::Finished{}), {{"Nothing new went up: Corvane had those logs already."}}, false},
        {nothing(backfill_status::NothingToUpload{}), {{"None of the logs picked could go up.", Tone::Warn}}, false},
        {nothing(backfill_status::NothingToCarryOn{}), {{"Nothing to carry on: that upload had already finished."}},
         false},
        {nothing(backfill_status::Stopped{false}), {{"Upload cancelled."}}, false},
        {went_up(backfill_status::Stopped{false}), {{"Upload cancelled after 2 logs (3.5 MB)."}}, true},
        {went_up(backfill_status::Stopped{true}),
         {{"You signed out, so the upload stopped after 2 logs (3.5 MB). Sign in again (in Account, above), then "
           "carry on.",
           Tone::Warn}},
         true},
    };
    for (const auto& c : cases) {
        ServiceStatus status = signed_in_status();
        status.older_logs.run = c.run;
        const Section upload = upload_of(status);
        ASSERT_GE(upload.blocks.size(), 2u);
        EXPECT_EQ(std::get<block::Lines>(upload.blocks[0]).lines, c.lines);
        // The page button counts as present only if the second block is a Buttons block whose
        // first button opens the upload session, so a picker block there reads as absent.
        const auto* page = std::get_if<block::Buttons>(&upload.blocks[1]);
        EXPECT_EQ(page && page->buttons[0].message == Message(message::OpenUploadSession{}), c.page_button);
        EXPECT_EQ(buttons_of(upload).back(), "Upload (off)") << "the picker follows the outcome";
    }
}

// Passed-over logs show at most eight, after a heading with the full count, then one line for the
// rest: 11 − 8 = 3 more. With the outcome line first, that makes 1 + 1 + 8 + 1 = 11 lines.
TEST(UploadSection, ElevenPassedOverShowEightThenHowManyMore) {
    ServiceStatus status = signed_in_status();
    BackfillProgress run;
    run.status = backfill_status::Finished{};
    for (int i = 1; i <= 11; ++i) {
        run.passed_over.push_back(PassedOver{logs_folder / fmt::format("log{}.txt", i), {PassOverKind::NotACombatLog, ""}});
    }
    status.older_logs.run = run;
    const Section upload = upload_of(status);
    const auto& lines = std::get<block::Lines>(upload.blocks[0]).lines;
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[1], (Line{"Passed over (11):", Tone::Muted}));
    EXPECT_EQ(lines[2], (Line{"log1.txt: not a combat log", Tone::Muted}));
    EXPECT_EQ(lines[9], (Line{"log8.txt: not a combat log", Tone::Muted}));
    EXPECT_EQ(lines[10], (Line{"and 3 more (the log file has them all).", Tone::Muted}));
}

}  // namespace
}  // namespace corvane
