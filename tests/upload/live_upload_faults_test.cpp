// The live upload when things go wrong: the processor's 409 answers, passes
// it refuses, a session the server ended, failing and dropped requests with
// their back-off and notes, a refused sign-in, and a log that goes away or
// is overtaken while the upload is behind it. Faults come from the
// devserver's fault injection; the clock is the test's.
#include <gtest/gtest.h>

#include "agent/logs/log_key.h"
#include "tests/support/this_system.h"
#include "tests/upload/live_upload_fixture.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::append;
using testing::damage_lines;
using testing::version_line;
namespace fs = std::filesystem;

class LiveUploadFaults : public testing::LiveUploadFixture {
protected:
    const std::string name = log.filename().string();
    std::string content;
    std::string session;

    // A log of the given size, already up whole, with the upload idle.
    std::unique_ptr<LiveUpload> uploaded(std::size_t size) {
        content = version_line + damage_lines(size);
        testing::write_file(log, content);
        written_ago(5s);
        auto upload = start_upload();
        run(*upload);
        session = live_session();
        EXPECT_TRUE(held(session, name) == content);
        take_notes();
        return upload;
    }

    std::string upload_path() const { return "/processor/v1/sessions/" + session + "/files/" + name; }

    // The next n uploads of the log are answered so.
    void answer_uploads(int status, const std::string& body, int count = 1) {
        server.fault(fmt::format(R"({{"path": "{}*", "method": "POST", "status": {}, "body": {}, "count": {}}})",
                                 upload_path(), status, body, count));
    }

    std::string more(std::size_t size, int first) {
        const std::string bytes = damage_lines(size, first);
        append(log, bytes);
        content += bytes;
        return bytes;
    }
};

TEST_F(LiveUploadFaults, AProcessorThatHoldsLessIsSentTheRestAgain) {
    auto upload = uploaded(5000);
    more(3000, 100000);
    answer_uploads(409, R"({"bytes": 1000})");
    // Reads the new bytes and sends them: 409, back to byte 1000.
    EXPECT_EQ(step(*upload), StepOutcome(upload_outcome::Again{}));
    EXPECT_EQ(upload->current()->acknowledged, 1000u);
    EXPECT_EQ(upload->current()->sent_to, 1000u);
    EXPECT_FALSE(upload->events_queued());
    run(*upload);
    EXPECT_TRUE(held(session, name) == content);
    EXPECT_TRUE(take_notes().empty());
}

// The processor can't hold bytes it never received: an answer beyond what
// was sent is its fault. Its listing says where it really stands, and the
// log goes on from there byte for byte, under the same name.
TEST_F(LiveUploadFaults, AnAnswerBeyondWhatWasSentNeverCountsBytesAsSent) {
    auto upload = uploaded(5000);
    struct Case {
        const char* name;
        int status;
        std::function<std::uint64_t()> claimed;
    };
    const Case cases[] = {
        {"a 409 far beyond", 409, [] { return 5'000'000; }},
        {"a 200 beyond the piece", 200, [&] { return content.size() + 100'000; }},
    };
    int first = 100000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        more(3000, first);
        const std::uint64_t sent = content.size();
        first += 100000;
        const std::uint64_t claimed = c.claimed();
        answer_uploads(c.status, fmt::format(R"({{"bytes": {}}})", claimed));
        run(*upload);
        EXPECT_TRUE(held(session, name) == content);
        const auto notes = take_notes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_TRUE(notes[0].starts_with("uploading to ")) << notes[0];
        EXPECT_TRUE(notes[0].ends_with(
            fmt::format(": the processor says it holds {} bytes, more than the {} sent: asking it where {} stands",
                        claimed, sent, name)))
            << notes[0];
    }
}

// When its listing says so too, nothing it says of that copy can be
// believed: the log goes up again, whole, under the next name.
TEST_F(LiveUploadFaults, AProcessorWhoseListingClaimsTooMuchGetsTheLogAgainUnderR2) {
    auto upload = uploaded(5000);
    more(3000, 100000);
    answer_uploads(409, R"({"bytes": 5000000})");
    server.fault(fmt::format(R"({{"path": "/processor/v1/sessions/{}", "method": "GET", "status": 200,
                                  "body": {{"files": [{{"name": "{}", "bytes": 5000000}}]}}}})",
                             session, name));
    run(*upload);
    const std::string r2 = "WoWCombatLog-121426_201500.r2.txt";
    EXPECT_TRUE(held(session, r2) == content);
    const auto notes = take_notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1],
              fmt::format("the processor's {} can't be trusted: uploading {} again as {}", name, log.string(), r2));
}

TEST_F(LiveUploadFaults, ADifferentCopyAtTheProcessorSendsTheLogAgainUnderR2ThenR3) {
    auto upload = uploaded(2 * 1048576);
    more(3000, 100000);
    answer_uploads(409, R"({"differs": true})");
    run(*upload);
    const std::string r2 = "WoWCombatLog-121426_201500.r2.txt";
    EXPECT_EQ(take_notes(), std::vector<std::string>{"the processor has a different " + name + ": uploading " +
                                                     log.string() + " again as " + r2});
    EXPECT_TRUE(held(session, r2) == content);

    more(3000, 200000);
    server.fault(fmt::format(R"({{"path": "/processor/v1/sessions/{}/files/{}*", "method": "POST", "status": 409,
                                  "body": {{"differs": true}}}})",
                             session, r2));
    run(*upload);
    const std::string r3 = "WoWCombatLog-121426_201500.r3.txt";
    EXPECT_EQ(take_notes(), std::vector<std::string>{"the processor has a different " + r2 + ": uploading " +
                                                     log.string() + " again as " + r3});
    EXPECT_TRUE(held(session, r3) == content);

    // uploads.json knows each name, and only the last as holding the log whole.
    stop(*upload);
    if (testing::under_wine()) GTEST_SKIP() << testing::no_log_key_under_wine;
    const auto names = read_names_file(config / "uploads.json").value().uploads;
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0].stored, std::nullopt);
    EXPECT_EQ(names[1].stored, std::nullopt);
    EXPECT_EQ(names[2].name, r3);
    EXPECT_EQ(names[2].stored, content.size());
}

TEST_F(LiveUploadFaults, AFollowedLogThatDiffersIsFollowedAfreshFromTheNextLine) {
    const std::string before = version_line + damage_lines(100000);
    testing::write_file(log, before);
    written_ago(30min);
    auto upload = start_upload();
    run(*upload);
    session = live_session();
    const std::string first = damage_lines(2000, 100000);
    append(log, first);
    run(*upload);
    take_notes();
    const std::string followed =
        fmt::format("WoWCombatLog-121426_201500.f{}-{}.txt", before.size(), version_line.size());
    ASSERT_TRUE(held(session, followed) == version_line + first);

    // The processor stands mid-line when it says its copy differs.
    const std::string second = damage_lines(2000, 200000);
    append(log, second);
    server.fault(fmt::format(R"({{"path": "/processor/v1/sessions/{}/files/{}*", "method": "POST", "status": 409,
                                  "body": {{"differs": true}}}})",
                             session, followed));
    run(*upload);
    const std::uint64_t from = before.size() + first.size();
    const std::string afresh = fmt::format("WoWCombatLog-121426_201500.f{}-{}.txt", from, version_line.size());
    EXPECT_EQ(take_notes(),
              std::vector<std::string>{fmt::format("the processor has a different {}: uploading {} from byte {} as {}",
                                                   followed, log.string(), from, afresh)});
    EXPECT_TRUE(held(session, afresh) == version_line + second);
}

TEST_F(LiveUploadFaults, ALogTheProcessorFinishedIsSkipped) {
    auto upload = uploaded(5000);
    more(3000, 100000);
    answer_uploads(409, R"({"finished": true})");
    run(*upload);
    EXPECT_EQ(take_notes(),
              std::vector<std::string>{"the processor has " + name + " as finished: skipping the rest of it"});
    const auto before = held(session, name);
    more(3000, 200000);
    run(*upload);
    EXPECT_TRUE(held(session, name) == before);
    // Skipped, but what went up still shows.
    EXPECT_TRUE(upload->current()->skip);
    EXPECT_GT(upload->current()->acknowledged, 0u);
}

TEST_F(LiveUploadFaults, APassRefusedOnceIsRenewedAndTheRequestSentAgain) {
    auto upload = uploaded(5000);
    more(3000, 100000);
    answer_uploads(401, R"({"pass": "the upload pass has run out"})");
    EXPECT_EQ(run(*upload), std::vector<StepOutcome>{upload_outcome::Idle{}});
    EXPECT_TRUE(take_notes().empty());
    EXPECT_TRUE(held(session, name) == content);

    // Refused again after renewing: the step fails and is tried again later.
    const std::uint64_t offset = content.size();
    more(3000, 200000);
    answer_uploads(401, R"({"pass": "the upload pass has run out"})", 2);
    EXPECT_EQ(run(*upload), (std::vector<StepOutcome>{upload_outcome::Wait{1s}, upload_outcome::Idle{}}));
    EXPECT_EQ(take_notes(),
              (std::vector<std::string>{fmt::format("{}{}?offset={}: the processor refused the upload pass (the "
                                                    "upload pass has run out); retrying",
                                                    server.address(), upload_path(), offset),
                                        "recovered"}));
    EXPECT_TRUE(held(session, name) == content);
}

TEST_F(LiveUploadFaults, FailuresBackOffFromOneTo30SecondsWithOneNoteAndARecovery) {
    auto upload = uploaded(5000);
    const std::uint64_t offset = content.size();
    more(3000, 100000);
    answer_uploads(503, R"({"error": "maintenance"})", 8);
    EXPECT_EQ(run(*upload),
              (std::vector<StepOutcome>{upload_outcome::Wait{1s}, upload_outcome::Wait{2s}, upload_outcome::Wait{4s},
                                        upload_outcome::Wait{8s}, upload_outcome::Wait{16s}, upload_outcome::Wait{30s},
                                        upload_outcome::Wait{30s}, upload_outcome::Wait{30s}, upload_outcome::Idle{}}));
    const auto notes = take_notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], fmt::format("uploading to {}{}?offset={}: 503 maintenance; retrying", server.address(),
                                    upload_path(), offset));
    EXPECT_EQ(notes[1], "recovered");
    EXPECT_TRUE(held(session, name) == content);
    EXPECT_EQ(upload->upload_problem(), std::nullopt);
}

TEST_F(LiveUploadFaults, ADroppedConnectionIsTriedAgain) {
    auto upload = uploaded(5000);
    more(3000, 100000);
    // libcurl sends once more on a fresh connection when a kept one dies unanswered.
    server.fault(fmt::format(R"({{"path": "{}*", "method": "POST", "drop": true, "count": 2}})", upload_path()));
    EXPECT_EQ(run(*upload), (std::vector<StepOutcome>{upload_outcome::Wait{1s}, upload_outcome::Idle{}}));
    const auto notes = take_notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_TRUE(notes[0].starts_with(server.address() + upload_path() + "?offset=")) << notes[0];
    EXPECT_TRUE(notes[0].ends_with("; retrying")) << notes[0];
    EXPECT_TRUE(held(session, name) == content);
}

TEST_F(LiveUploadFaults, ASessionTheServerEndedIsReplacedAndItsListingDecides) {
    auto upload = uploaded(5000);
    ASSERT_EQ(server.call("POST", "/dev/sessions/" + session + "/end").status, 200);
    // The pass is renewed 300 s before its hour is up: the server knows no such session.
    clock->advance(3300s);
    more(3000, 100000);
    run(*upload);
    const std::string replacement = live_session();
    EXPECT_NE(replacement, session);
    EXPECT_EQ(take_notes(), std::vector<std::string>{"uploading " + log.string()});
    EXPECT_TRUE(held(replacement, name) == content);
}

TEST_F(LiveUploadFaults, AQuietHourEndsTheSessionForTheNextLog) {
    auto upload = uploaded(5000);
    clock->advance(3600s);
    const auto next = logs / "WoWCombatLog-121426_230000.txt";
    const std::string next_content = version_line + damage_lines(4000);
    testing::write_file(next, next_content);
    run(*upload);
    // The devserver may hand out the same live session again.
    const std::string replacement = live_session();
    EXPECT_EQ(take_notes(),
              (std::vector<std::string>{"a new log after 60 minutes without uploading: session " + replacement,
                                        "uploading " + next.string()}));
    EXPECT_TRUE(held(replacement, next.filename().string()) == next_content);
}

TEST_F(LiveUploadFaults, ARefusedSignInIsReportedByEveryStep) {
    testing::write_file(log, version_line + damage_lines(5000));
    written_ago(5s);
    server.revoke(token);
    auto upload = start_upload();
    const StepOutcome refused =
        upload_outcome::SignInRefused{"not signed in to " + server.address() + ": run corvane-agent login"};
    EXPECT_EQ(step(*upload), refused);
    EXPECT_EQ(step(*upload), refused);
    EXPECT_TRUE(take_notes().empty());
}

// Once the game has begun a newer log, the follower no longer reads the old
// one; what the processor turns out to lack of it is read again from the file.
TEST_F(LiveUploadFaults, ANewerLogDoesntCostTheOldOneABackwardMove) {
    auto upload = uploaded(5000);
    more(3000, 100000);
    const auto next = logs / "WoWCombatLog-121426_230000.txt";
    const std::string next_content = version_line + damage_lines(4000);
    testing::write_file(next, next_content);
    // The old log's last bytes and the new log come in one poll; then the
    // processor turns out to hold less of the old one.
    answer_uploads(409, R"({"bytes": 0})");
    run(*upload);
    EXPECT_EQ(take_notes(), (std::vector<std::string>{"going back in " + log.string() +
                                                          " to byte 0: a newer log has started, so the rest of it is "
                                                          "read again from the file",
                                                      "uploading " + next.string()}));
    EXPECT_TRUE(held(session, name) == content);
    EXPECT_TRUE(held(session, next.filename().string()) == next_content);
}

// A file cut after the newer log began can't give its bytes again: only then
// is the rest of the old log given up, with the reason, and the newer log
// goes up whole.
TEST_F(LiveUploadFaults, AnOldLogCutAfterANewerOneBeganIsGivenUpWithTheReason) {
    auto upload = uploaded(5000);
    const std::size_t first_upload = content.size();
    more(1200000, 100000);  // two pieces
    const auto next = logs / "WoWCombatLog-121426_230000.txt";
    const std::string next_content = version_line + damage_lines(4000);
    testing::write_file(next, next_content);
    EXPECT_EQ(step(*upload), StepOutcome(upload_outcome::Again{}));  // the first piece goes up
    fs::resize_file(log, 10);
    const auto processor_had = held(session, name);
    answer_uploads(409, R"({"bytes": 0})");
    run(*upload);
    const auto notes = take_notes();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], "going back in " + log.string() +
                            " to byte 0: a newer log has started, so the rest of it is read again from the file");
    EXPECT_EQ(notes[1], fmt::format("can't go back in {}: a newer log has started, and the file can't give bytes 0 "
                                    "to {} again (it now ends before byte {}); skipping the rest of it",
                                    log.string(), first_upload, first_upload));
    EXPECT_EQ(notes[2], "uploading " + next.string());
    EXPECT_TRUE(held(session, name) == processor_had);
    EXPECT_TRUE(held(session, next.filename().string()) == next_content);
}

TEST_F(LiveUploadFaults, ALogDeletedWhileBehindResumesWhenItComesBack) {
    auto upload = uploaded(5000);
    more(3000, 100000);
    // Set aside by another program, and the processor lost what it had.
    const auto aside = dir / "aside.txt";
    answer_uploads(409, R"({"bytes": 1000})");
    EXPECT_EQ(step(*upload), StepOutcome(upload_outcome::Again{}));
    fs::rename(log, aside);
    run(*upload);
    clock->advance(LogFollower::grace);
    run(*upload);
    EXPECT_EQ(take_notes(),
              std::vector<std::string>{
                  log.string() + " was moved out of the logs folder or deleted: read up to byte 1000, and anything "
                                 "written to it after that can't be uploaded; waiting for a new log"});

    // Known again by its identity.
    if (testing::under_wine()) GTEST_SKIP() << testing::no_log_key_under_wine;
    fs::rename(aside, log);
    run(*upload);
    EXPECT_EQ(take_notes(), std::vector<std::string>{log.string() + " is back: carrying on from byte 1000"});
    EXPECT_TRUE(held(session, name) == content);
}

}  // namespace
}  // namespace corvane
