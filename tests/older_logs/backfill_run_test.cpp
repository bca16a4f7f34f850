// Runs of the older-logs upload against the devserver's API and log
// processor over loopback, on real files, with a manual clock for the run's
// waits and the server's passes.
#include "agent/older_logs/backfill_run.h"

#include <gtest/gtest.h>

#include <thread>

#include "agent/base/text.h"
#include "agent/older_logs/backfill_files.h"
#include "agent/older_logs/older_logs_listing.h"
#include "platform/file_lock.h"
#include "tests/support/dev_server_peer.h"
#include "tests/support/game_folder.h"
#include "tests/support/gunzip.h"
#include "tests/support/temp_dir.h"
#include "tests/upload/live_upload_fixture.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::damage_lines;
using testing::set_modified;
using testing::version_line;
using testing::write_file;

// Checks the older-logs upload end to end against a loopback devserver peer that shares one manual
// clock with every run, so retry waits pass only when a test moves that clock. Each fixture signs
// in a workstation client through the device-code flow, then tests write real logs under a temp
// dir, build a request and drive a BackfillRun to its end by polling its progress. The notes from
// every poll are kept, both for the assertions and for TearDown, which checks that none of them
// holds the session token. Helpers read back what the server's processor holds and the state the
// run saved under the config dir.
class BackfillRunTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(std::chrono::system_clock::now());
    testing::DevServerPeer server{testing::options_on(clock, testing::Approval::Automatic)};
    ApiClient client{server.address(), backfill_request_limit, FrontEnd::Cli};
    // Members are initialized in declaration order, so this lambda can use the client and server
    // declared above it. std::get and value() throw if the poll gives anything but a signed-in
    // result, which fails the fixture before any test body runs.
    SignedIn signed_in = [this] {
        auto started = client.start_sign_in("Workstation");
        return std::get<SignedIn>(client.poll_token(started->device_code).value());
    }();
    const std::filesystem::path logs = dir / "Logs";
    const std::filesystem::path config = dir / "agent";
    // Gathers the notes from every take_progress call across all runs in a test; tests clear it
    // between runs so their checks see only the latest run.
    std::vector<std::string> notes;

    // Every run's notes must be free of the signed-in token and of the fixed text marked below,
    // whatever the test did.
    void TearDown() override {
        for (const auto& note : notes) {
            EXPECT_EQ(note.find(signed_in.token), std::string::npos) << note;
            EXPECT_EQ(note.find("eyJzaWQiOi"), std::string::npos) << note;  // a pass
        }
    }

    // A log the game finished a month ago.
    std::string old_log(const std::filesystem::path& path, std::size_t size = 300000, int first = 0) {
        const std::string text = version_line + damage_lines(size, first);
        // Paths ending in .gz get gzipped contents, others plain text. Either way the returned
        // text is the uncompressed log, which is what the processor should end up holding.
        write_file(path, path.extension() == ".gz" ? testing::gzip_of(text, 6) : text);
        // Set after the write, because writing the file resets its modified time.
        set_modified(path, clock->wall() - std::chrono::hours(24 * 30));
        return text;
    }

    BackfillRequest request(std::vector<std::filesystem::path> files, bool carry_on = false) {
        BackfillRequest made{client,  client.base(), Secret(signed_in.token), signed_in.user.id, std::nullopt,
                             config,  std::move(files), carry_on, "private"};
        // Small pieces make each log span several requests: a 300000-byte log is sent as five
        // pieces of at most 65536 bytes.
        made.piece_size = 65536;
        return made;
    }

    // Runs to the end, moving the clock along so that retry waits pass.
    BackfillProgress run(BackfillRequest made, const std::function<void(BackfillRun&, const BackfillProgress&)>& watch = {}) {
        // The run works on its own thread. This loop polls it up to 6000 times at 10 ms apart,
        // about a minute in all.
        BackfillRun started(std::move(made), clock);
        for (int i = 0; i < 6000; ++i) {
            // finished is read before the progress is taken. Once it is true, the loop joins the
            // thread and takes progress once more, so notes written after the last poll are still
            // collected.
            const bool finished = started.finished();
            auto taken = started.take_progress();
            notes.insert(notes.end(), taken.notes.begin(), taken.notes.end());
            if (finished) {
                started.join();
                auto last = started.take_progress();
                notes.insert(notes.end(), last.notes.begin(), last.notes.end());
                return last.progress;
            }
            // The watcher only ever sees progress from before the run finished, so it can still
            // stop the run.
            if (watch) watch(started, taken.progress);
            std::this_thread::sleep_for(10ms);
        }
        // Falls back to default progress so that later asserts fail rather than hang.
        ADD_FAILURE() << "the run didn't end";
        return {};
    }

    bool noted(std::string_view text) const {
        return std::any_of(notes.begin(), notes.end(), [&](const std::string& n) { return n.find(text) != std::string::npos; });
    }
    std::string all_notes() const {
        std::string text;
        for (const auto& n : notes) text += n + "\n";
        return text;
    }

    // Reads a file, by the name it was uploaded under, straight from the devserver's processor;
    // anything but 200 fails the calling test.
    std::string held(const std::string& session, const std::string& name) {
        const auto answer = server.call("GET", "/dev/processor/sessions/" + session + "/files/" + name);
        EXPECT_EQ(answer.status, 200) << name;
        return answer.body;
    }
    // Throws if the state file can't be read or holds no state, which ends the test at that point.
    BackfillState kept_state() { return read_backfill_state(backfill_state_path(config)).value().value(); }
};

TEST_F(BackfillRunTest, PlainGzipArchivedAndAddedLogsGoUpByteForByte) {
    const auto plain = logs / "WoWCombatLog-010224_201500.txt";
    const auto gzip = logs / "RaiderIOLogsArchive" / "WoWCombatLog-010124_201500.txt.gz";
    const auto archived = logs / "Corvane archive" / "WoWCombatLog-010324_201500.txt.gz";
    const auto added = dir / "elsewhere" / "WoWCombatLog.txt";
    std::map<std::string, std::string> texts{{"WoWCombatLog-010224_201500.txt", old_log(plain, 300000, 0)},
                                             {"WoWCombatLog-010124_201500.txt", old_log(gzip, 200000, 10000)},
                                             {"WoWCombatLog-010324_201500.txt", old_log(archived, 100000, 20000)},
                                             {"WoWCombatLog.txt", old_log(added, 70000, 30000)}};
    // The plain log is listed twice, yet four uploads are expected, so a repeated path is sent
    // once. The added log lies outside the logs folder.
    const auto progress = run(request({plain, gzip, archived, added, plain}));

    ASSERT_TRUE(std::holds_alternative<backfill_status::Finished>(progress.status)) << all_notes();
    EXPECT_EQ(std::get<backfill_status::Finished>(progress.status).unreadable.size(), 0u);
    EXPECT_EQ(progress.uploaded_count(), 4u);
    EXPECT_EQ(progress.visibility, "private");
    ASSERT_TRUE(progress.page_address);
    const BackfillState state = kept_state();
    EXPECT_TRUE(state.finished);
    EXPECT_EQ(state.user, signed_in.user.id);
    // The gzip logs are looked up without .gz and compared with their uncompressed text.
    for (const auto& [name, text] : texts) EXPECT_EQ(held(state.session, name), text) << name;
    EXPECT_TRUE(noted("uploading older logs: 4 to go, 0 passed over")) << all_notes();
    EXPECT_TRUE(noted("uploaded 4 older log(s) into session " + state.session)) << all_notes();
    // The added log comes last, as the fourth of four.
    EXPECT_TRUE(noted("[4/4] uploading " + path_text(std::filesystem::canonical(added)))) << all_notes();

    // The listing now says they went up; the same run again sends nothing new.
    for (const auto& log : list_older_logs(logs, {added}, config, clock->wall())) {
        EXPECT_EQ(log.state.kind, OlderLogStateKind::UploadedOlder) << log.name;
    }
    EXPECT_EQ(read_backfilled(backfilled_path(config))->size(), 4u);
}

TEST_F(BackfillRunTest, CarryingOnResendsOnlyTheOverlapBeforeWhereTheProcessorStands) {
    const auto log = logs / "WoWCombatLog-010224_201500.txt";
    const std::string text = old_log(log, 400000);
    // A first run got the log's first 100,000 bytes up, then was killed before it noted more.
    write_file(log, text.substr(0, 100000));
    set_modified(log, clock->wall() - std::chrono::hours(24 * 30));
    ASSERT_TRUE(std::holds_alternative<backfill_status::Finished>(run(request({log})).status)) << all_notes();
    BackfillState state = kept_state();
    state.finished = false;
    // Marking the state unfinished makes it look like a run killed part way, so carrying on has
    // something to resume.
    state.files.at(0).done = false;
    ASSERT_TRUE(write_backfill_state(backfill_state_path(config), state));
    write_file(log, text);
    set_modified(log, clock->wall() - std::chrono::hours(24 * 30));
    notes.clear();

    // No files are given: carrying on takes its plan from the kept state.
    const auto progress = run(request({}, true));
    ASSERT_TRUE(std::holds_alternative<backfill_status::Finished>(progress.status)) << all_notes();
    EXPECT_TRUE(progress.carrying_on);
    EXPECT_TRUE(noted("carrying on the upload that stopped part way: session " + state.session + " (private)"))
        << all_notes();
    // The run resumes one piece before where the processor stands: 100000 − 65536 = 34464, so
    // those overlapping bytes are sent again.
    EXPECT_TRUE(noted("[1/1] uploading " + path_text(std::filesystem::canonical(log)) + ", carrying on from byte 34464"))
        << all_notes();
    EXPECT_EQ(held(state.session, log.filename().string()), text);
    EXPECT_TRUE(kept_state().finished);

    // Finished: nothing is left to carry on, and asking sends nothing.
    notes.clear();
    EXPECT_TRUE(std::holds_alternative<backfill_status::NothingToCarryOn>(run(request({}, true)).status));
    EXPECT_TRUE(noted("uploading older logs: nothing to carry on"));
}

TEST_F(BackfillRunTest, ProgressOfAnotherUserOrServerIsNeverCarriedOn) {
    const auto log = logs / "WoWCombatLog-010224_201500.txt";
    old_log(log);
    // Written for the signed-in user; each variant below changes only the user or the server.
    const BackfillState base{client.base(), "s1", server.address() + "/processor", "party", std::nullopt, false,
                             {}, {path_text(log)}, signed_in.user.id};
    BackfillState other_user = base;
    other_user.user = "someone-else";
    BackfillState no_user = base;
    no_user.user.reset();
    BackfillState other_server = base;
    other_server.server = "http://127.0.0.2:1";
    // Each state is written in turn, and every one must give NothingToCarryOn with an empty plan.
    for (const auto& state : {other_user, no_user, other_server}) {
        ASSERT_TRUE(write_backfill_state(backfill_state_path(config), state));
        const auto progress = run(request({log}, true));
        EXPECT_TRUE(std::holds_alternative<backfill_status::NothingToCarryOn>(progress.status));
        EXPECT_TRUE(progress.plan.empty());
    }
    // A state file cut off mid-JSON is also treated as nothing to carry on.
    write_file(backfill_state_path(config), "{\"server\": ");
    EXPECT_TRUE(std::holds_alternative<backfill_status::NothingToCarryOn>(run(request({log}, true)).status));
    // None of the runs above sent a log to the processor.
    EXPECT_EQ(server.call("GET", "/dev/processor/sessions").body.find("WoWCombatLog"), std::string::npos);
}

TEST_F(BackfillRunTest, ARunElsewhereHoldingTheLockRefusesThisOne) {
    const auto log = logs / "WoWCombatLog-010224_201500.txt";
    old_log(log);
    // Before the config dir exists there is no lock to find.
    EXPECT_FALSE(another_backfill_runs(config));  // no lock file yet
    std::filesystem::create_directories(config);
    {
        // Holding the lock in this process stands in for a run elsewhere while this block lasts.
        auto held = platform::try_lock_file(backfill_lock_path(config));
        ASSERT_TRUE(std::holds_alternative<platform::FileLock>(held));
        EXPECT_TRUE(another_backfill_runs(config));
        const auto progress = run(request({log}));
        EXPECT_TRUE(std::holds_alternative<backfill_status::AnotherRunning>(progress.status));
        EXPECT_TRUE(noted("uploading older logs: another upload is running (corvane-agent backfill)"));
        // A refused run writes no state.
        EXPECT_FALSE(std::filesystem::exists(backfill_state_path(config)));
    }
    // Leaving the block releases the lock, so the next run goes through.
    EXPECT_FALSE(another_backfill_runs(config));
    EXPECT_TRUE(std::holds_alternative<backfill_status::Finished>(run(request({log})).status)) << all_notes();
}

TEST_F(BackfillRunTest, ACutOffGzipLogIsPassedOverAndTheRunGoesOn) {
    const auto cut = logs / "WoWCombatLog-010124_201500.txt.gz";
    const auto good = logs / "WoWCombatLog-010224_201500.txt";
    old_log(cut, 400000);
    const std::string whole = testing::read_file(cut);
    // Keeping only the first half of the compressed bytes leaves a gzip stream that ends early.
    write_file(cut, whole.substr(0, whole.size() / 2));
    set_modified(cut, clock->wall() - std::chrono::hours(24 * 30));
    const std::string text = old_log(good);
    const auto progress = run(request({cut, good}));
    ASSERT_TRUE(std::holds_alternative<backfill_status::Finished>(progress.status)) << all_notes();
    ASSERT_EQ(progress.passed_over.size(), 1u);
    EXPECT_EQ(progress.passed_over[0].reason,
              (PassOverReason{PassOverKind::Unreadable, "the gzip data ends early: the file is cut off"}));
    EXPECT_TRUE(noted("  passed over " + path_text(std::filesystem::canonical(cut)) +
                      ": couldn't be read (the gzip data ends early: the file is cut off)"))
        << all_notes();
    EXPECT_EQ(held(kept_state().session, good.filename().string()), text);
    EXPECT_TRUE(std::filesystem::exists(cut));  // the player's file is left as it was
}

TEST_F(BackfillRunTest, AProcessorHoldingOtherBytesGetsTheLogUnderAnRName) {
    const auto first = dir / "a" / "WoWCombatLog.txt";
    const auto second = dir / "b" / "WoWCombatLog.txt";
    // Uploaded alone first, so the processor holds this log under the shared name.
    old_log(first, 100000, 0);
    ASSERT_TRUE(std::holds_alternative<backfill_status::Finished>(run(request({first})).status)) << all_notes();
    // Another log of the same name, in the same session (a carried-on run that planned it).
    const std::string text = old_log(second, 150000, 50000);
    BackfillState state = kept_state();
    state.finished = false;
    // A carried-on plan with a second log of the same file name, in the session that already holds
    // the first.
    state.planned = {path_text(std::filesystem::canonical(second))};
    ASSERT_TRUE(write_backfill_state(backfill_state_path(config), state));
    notes.clear();
    ASSERT_TRUE(std::holds_alternative<backfill_status::Finished>(run(request({}, true)).status)) << all_notes();
    EXPECT_TRUE(noted("the processor has a different WoWCombatLog.txt: uploading " +
                      path_text(std::filesystem::canonical(second)) + " as WoWCombatLog.r2.txt"))
        << all_notes();
    // The processor held different bytes under WoWCombatLog.txt, so the second log went up under
    // the r2 name.
    EXPECT_EQ(held(state.session, "WoWCombatLog.r2.txt"), text);
}

TEST_F(BackfillRunTest, AStopDuringARetryWaitEndsTheRunAndKeepsItsProgress) {
    const auto log = logs / "WoWCombatLog-010224_201500.txt";
    old_log(log);
    // Every POST under the processor's session paths answers 503, up to 1000 times, so the run
    // keeps retrying.
    server.fault(R"({"path": "/processor/v1/sessions/*", "method": "POST", "count": 1000, "status": 503})");
    // The clock moves a second at a time while the run retries, well into its 30 s waits;
    // then it stands still, so that only the stop can end the wait under way.
    int moved = 0;
    const auto progress = run(request({log}), [&](BackfillRun& running, const BackfillProgress& now) {
        // The clock moves only while the run reports a retry, and stops moving after 61 steps.
        if (!now.retrying || moved > 60) return;
        clock->advance(std::chrono::seconds(1));
        // On the 61st step the run is stopped, while the clock is left still so that no wait can
        // end by itself.
        if (++moved > 60) running.stop(false);
    });
    ASSERT_TRUE(std::holds_alternative<backfill_status::Stopped>(progress.status)) << all_notes();
    EXPECT_FALSE(std::get<backfill_status::Stopped>(progress.status).signed_out);
    EXPECT_TRUE(progress.cancelling);
    EXPECT_TRUE(noted("uploading to ")) << all_notes();
    EXPECT_TRUE(noted("503")) << all_notes();
    EXPECT_TRUE(noted("the upload of older logs was stopped: it can be carried on")) << all_notes();
    // The stopped run left its state unfinished, so an offer to carry it on is made for this
    // server and user.
    EXPECT_FALSE(kept_state().finished);
    EXPECT_EQ(carry_on_offer(config, client.base(), signed_in.user.id), (CarryOnOffer{"private", 0, 1}));
}

}  // namespace
}  // namespace corvane
