// The character data upload against a real devserver: when each account file
// goes up, what the server and character-data.json keep, and how every
// answer and failure is handled.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>

#include "agent/base/sha256.h"
#include "agent/base/text.h"
#include "agent/character/account_files.h"
#include "agent/character/character_send.h"
#include "tests/character/character_data_fixture.h"
#include "tests/support/this_system.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// A name of its own so these tests are grouped apart from the fixture.
class CharacterDataUploadTest : public CharacterDataFixture {};

// Bytes the way the game writes them, with a few that aren't UTF-8 in a string.
const std::string saved_a = "\r\nCorvaneDB = {\r\n\t[\"version\"] = 1,\r\n\t[\"addon\"] = \"1.2.1\xff\xfe\",\r\n}\r\n";
// A second content, all ASCII, with a different sha256 from saved_a.
const std::string saved_b = "\r\nCorvaneDB = {\r\n\t[\"version\"] = 1,\r\n}\r\n";

int count_starting(const std::vector<std::string>& notes, const std::string& prefix) {
    return static_cast<int>(
        std::count_if(notes.begin(), notes.end(), [&](const auto& n) { return n.starts_with(prefix); }));
}

TEST_F(CharacterDataUploadTest, FilesGoUpOneAfterTheOtherOnceSettledAndAgainOnlyWhenChanged) {
    write_account("Alpha", saved_a);
    write_account("Beta", saved_b);
    // The first pass sees both files; 4 s later they haven't been quiet for 5 s, so nothing is
    // kept yet.
    pass();
    advance(4s);
    pass();
    EXPECT_TRUE(kept().empty()) << "sent before the settle time";

    advance(1s);
    // At 5 s one step starts a send on the worker, which sending() reports before pass() collects
    // it.
    part->step(clock->now());
    ASSERT_TRUE(part->sending());
    pass();
    // Alpha goes first; Beta starts only once Alpha's send is collected.
    const auto notes_now = take_notes();
    ASSERT_EQ(count_starting(notes_now, "character data sent: account file "), 2)
        << ::testing::PrintToString(notes_now);
    // The note names an account by the first 8 hex digits of its id, then the size and the first 8
    // digits of the sha256, never by folder name.
    EXPECT_TRUE(std::regex_match(notes_now[0], std::regex(R"(character data sent: account file [0-9a-f]{8} \()" +
                                                          std::to_string(saved_a.size()) + R"( bytes, sha256 )" +
                                                          sha256_hex(saved_a).substr(0, 8) + R"(\))")))
        << notes_now[0];

    const auto files = kept();
    ASSERT_EQ(files.size(), 2u);
    const auto state = nlohmann::json::parse(state_text());
    const std::string id_a = state.at("ids").at("Alpha");
    const std::string id_b = state.at("ids").at("Beta");
    // A version 4 UUID: a 4 leads the third group and 8, 9, a or b leads the fourth.
    const std::regex uuid_v4(R"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})");
    EXPECT_TRUE(std::regex_match(id_a, uuid_v4)) << id_a;
    EXPECT_TRUE(std::regex_match(id_b, uuid_v4)) << id_b;
    EXPECT_NE(id_a, id_b);
    for (const auto& file : files) {
        // The server lists files in no fixed order, so each is matched to its content by id.
        const std::string& expected = file.file_id == id_a ? saved_a : saved_b;
        EXPECT_EQ(kept_bytes(file), expected) << "not byte for byte";
        EXPECT_EQ(file.user_id, credentials->user.id);
    }
    // One record per file in "sent", each with the server address, sha256 and size.
    ASSERT_EQ(state.at("sent").size(), 2u);
    EXPECT_EQ(state.at("sent")[0].at("server"), server.address());
    EXPECT_EQ(state.at("sent")[0].at("sha256"), sha256_hex(saved_a));
    EXPECT_EQ(state.at("sent")[0].at("size"), saved_a.size());
    EXPECT_TRUE(part->status().last_upload.has_value());
    EXPECT_EQ(part->status().account_files, 2u);

    // Unchanged: nothing more goes up, however long it waits.
    for (int i = 0; i < 10; ++i) {
        advance(1s);
        pass();
    }
    EXPECT_TRUE(take_notes().empty());

    // Changed: it goes up again, 5 s after the change was seen, under the same id.
    const std::string changed = saved_a + "-- more\r\n";
    write_account("Alpha", changed);
    pass();
    advance(5s);
    pass();
    EXPECT_EQ(count_starting(take_notes(), "character data sent: account file " + id_a.substr(0, 8)), 1);
    const auto after = nlohmann::json::parse(state_text());
    ASSERT_EQ(after.at("sent").size(), 2u) << "one record per file is kept";
    // The record of the changed Alpha is replaced and now stands second in "sent", with the new
    // sha256.
    EXPECT_EQ(after.at("sent")[1].at("file_id"), id_a);
    EXPECT_EQ(after.at("sent")[1].at("sha256"), sha256_hex(changed));
}

TEST_F(CharacterDataUploadTest, AFileRewrittenEveryThreeSecondsWaitsUntilItStops) {
    // Each round writes at t, passes at t+1 s and t+3 s, then writes again at t+3 s, so the file
    // never rests 5 s.
    for (int i = 0; i < 6; ++i) {
        write_account("Alpha", saved_a + std::to_string(i));
        pass();
        advance(1s);
        pass();
        advance(2s);
        pass();
    }
    EXPECT_TRUE(kept().empty());
    // After the last write at t the loop ends at t+3 s: nothing at t+4 s, the send at t+5 s.
    advance(1s);
    pass();
    EXPECT_TRUE(kept().empty()) << "sent 4 s after the last change";
    advance(1s);
    pass();
    ASSERT_EQ(kept().size(), 1u);
    EXPECT_EQ(kept()[0].sha256, sha256_hex(saved_a + "5"));
}

TEST_F(CharacterDataUploadTest, TheSizeLimitIsEightMebibytes) {
    // Exactly character_file_limit bytes goes up; one byte more is reported as an Other problem
    // and noted once.
    write_account("Exact", std::string(character_file_limit, 'x'));
    write_account("Over", std::string(character_file_limit + 1, 'x'));
    pass();
    advance(5s);
    pass();
    ASSERT_EQ(kept().size(), 1u);
    EXPECT_EQ(kept()[0].size, character_file_limit);
    const auto status = part->status();
    ASSERT_TRUE(status.problem);
    EXPECT_EQ(status.problem->kind, CharacterDataProblem::Kind::Other);
    EXPECT_EQ(status.problem->text, "couldn't read a character data file: over 8 MB");
    EXPECT_EQ(count_starting(take_notes(), "character data: couldn't read a character data file: over 8 MB"), 1);
}

TEST_F(CharacterDataUploadTest, ARestartSendsNothingForAnUnchangedFile) {
    write_account("Alpha", saved_a);
    pass();
    advance(5s);
    pass();
    ASSERT_EQ(kept().size(), 1u);
    take_notes();

    // Assigning destroys the old part; the new one reads the state file back and finds the file's
    // sha256 already sent.
    part = make_part();
    pass();
    EXPECT_TRUE(part->status().last_upload.has_value()) << "the last upload is read back";
    advance(5s);
    pass();
    advance(5s);
    pass();
    EXPECT_TRUE(take_notes().empty());
    const auto uploads = nlohmann::json::parse(state_text()).at("sent");
    EXPECT_EQ(uploads.size(), 1u);
}

TEST_F(CharacterDataUploadTest, RefusedContentIsNotSentAgainButNewContentIs) {
    // Every upload path answers 422 with a detail that ends up in the problem text.
    server.fault(R"({"path": "/v1/agent/character-data/*", "status": 422, "body": {"detail": "not a file we know"}})");
    write_account("Alpha", saved_a);
    pass();
    advance(5s);
    pass();
    auto status = part->status();
    ASSERT_TRUE(status.problem);
    EXPECT_EQ(status.problem->kind, CharacterDataProblem::Kind::Refused);
    EXPECT_TRUE(status.problem->text.ends_with(": 422 not a file we know")) << status.problem->text;
    EXPECT_EQ(count_starting(take_notes(), "character data refused by the server: "), 1);

    // The game saves the same content again: nothing goes up and the refusal is gone.
    write_account("Alpha", saved_a);
    // The same bytes as the refused ones: no note, and the refusal problem is cleared.
    pass();
    advance(5s);
    pass();
    EXPECT_TRUE(kept().empty());
    EXPECT_FALSE(part->status().problem);
    EXPECT_TRUE(take_notes().empty());

    write_account("Alpha", saved_b);
    pass();
    advance(5s);
    pass();
    ASSERT_EQ(kept().size(), 1u);
    EXPECT_EQ(kept()[0].sha256, sha256_hex(saved_b));
}

TEST_F(CharacterDataUploadTest, TooManyUploadsHoldsTheFileForTheServersWait) {
    // Every upload answers 429 with a wait of 90 s.
    server.fault(R"({"path": "/v1/agent/character-data/*", "status": 429, "retry_after": "90"})");
    write_account("Alpha", saved_a);
    pass();
    advance(5s);
    pass();
    const auto status = part->status();
    ASSERT_TRUE(status.problem);
    EXPECT_EQ(status.problem->kind, CharacterDataProblem::Kind::Retrying);
    EXPECT_EQ(status.problem->text, "too many uploads this hour: trying again in 2 minutes");
    EXPECT_EQ(take_notes(), std::vector<std::string>{
                                "character data not sent: too many uploads this hour: trying again in 2 minutes; "
                                "retrying"});
    // The file is held for the full 90 s: nothing at 89 s, sent at 90 s, and the problem is
    // cleared.
    advance(89s);
    pass();
    EXPECT_TRUE(kept().empty());
    advance(1s);
    pass();
    EXPECT_EQ(kept().size(), 1u);
    EXPECT_FALSE(part->status().problem);
}

TEST_F(CharacterDataUploadTest, AnUnreachableServerIsRetriedAfterOneTwoAndFourSecondsAndNotedOnce) {
    // The first three uploads answer 503; the fourth reaches the real handler.
    server.fault(
        R"({"path": "/v1/agent/character-data/*", "status": 503, "count": 3, "body": {"detail": "maintenance"}})");
    write_account("Alpha", saved_a);
    pass();
    advance(5s);
    for (const auto wait : {1s, 2s, 4s}) {
        // Each pass collects one failure; the waits double from 1 s to 2 s to 4 s.
        pass();
        const auto retry_at = clock->now() + wait;
        // due is the earlier of the retry time and the next rescan.
        EXPECT_EQ(part->due(clock->now()), std::min(retry_at, clock->now() + CharacterDataUpload::rescan_interval));
        advance(wait - 1ms);
        pass();
        // One millisecond before the retry, no send has started.
        ASSERT_FALSE(part->sending());
        advance(1ms);
    }
    pass();
    EXPECT_EQ(kept().size(), 1u);
    const auto notes_now = take_notes();
    // Three failures, yet only the first is noted; the success is noted once.
    EXPECT_EQ(count_starting(notes_now, "character data not sent: "), 1) << ::testing::PrintToString(notes_now);
    EXPECT_TRUE(notes_now[0].ends_with(": 503 maintenance; retrying")) << notes_now[0];
    EXPECT_EQ(count_starting(notes_now, "character data sent: "), 1);
}

TEST_F(CharacterDataUploadTest, AnswersTheAgentCantReadAndRefusedTokens) {
    // A 200 whose body isn't JSON is treated as a refusal.
    server.fault(R"({"path": "/v1/agent/character-data/*", "status": 200, "body": "not json"})");
    write_account("Alpha", saved_a);
    pass();
    advance(5s);
    pass();
    ASSERT_TRUE(part->status().problem);
    EXPECT_EQ(part->status().problem->kind, CharacterDataProblem::Kind::Refused);
    EXPECT_NE(part->status().problem->text.find("an answer this agent can't read"), std::string::npos);

    // With the token revoked, the part hands it to the refused-token callback once.
    server.revoke(credentials->token);
    write_account("Alpha", saved_b);
    pass();
    advance(5s);
    pass();
    EXPECT_EQ(refused_tokens, std::vector<std::string>{credentials->token});
    // Until the owner has settled the sign-in, the file waits like any failed send.
    pass();
    EXPECT_EQ(refused_tokens.size(), 1u);
}

TEST_F(CharacterDataUploadTest, ADamagedStateFileStopsEverySendUntilItIsRemoved) {
    // The state file is cut off inside a string; the problem names the path but quotes none of its
    // text.
    write_file(config / "character-data.json", R"({"ids": {"Alpha": "1234"}, "sent": [{"server": "secret-ish text)");
    write_account("Alpha", saved_a);
    pass();
    advance(5s);
    pass();
    EXPECT_TRUE(kept().empty());
    const auto status = part->status();
    ASSERT_TRUE(status.problem);
    EXPECT_EQ(status.problem->kind, CharacterDataProblem::Kind::Other);
    EXPECT_TRUE(status.problem->text.starts_with((config / "character-data.json").string() + " can't be read ("));
    EXPECT_TRUE(status.problem->text.ends_with("): remove it, and the files are sent again"));
    EXPECT_EQ(status.problem->text.find("secret-ish"), std::string::npos) << "quotes what it couldn't parse";
    // Ten more seconds and another pass add no second note.
    advance(10s);
    pass();
    EXPECT_EQ(count_starting(take_notes(), "character data: "), 1) << "noted once";

    // Once the file is gone, the next pass sends and clears the problem.
    std::filesystem::remove(config / "character-data.json");
    advance(1s);
    pass();
    EXPECT_EQ(kept().size(), 1u);
    EXPECT_FALSE(part->status().problem);
}

TEST_F(CharacterDataUploadTest, NothingIsSentWhileSharingIsOffOrSignedOut) {
    write_account("Alpha", saved_a);
    // With sharing off the account files aren't watched and due() asks for no pass.
    sharing = false;
    pass();
    advance(10s);
    pass();
    EXPECT_EQ(part->status().account_files, 0u) << "not even watched";
    EXPECT_EQ(part->due(clock->now()), std::nullopt);

    // The service marks the part changed whenever the switch changes.
    sharing.reset();  // never chosen: off
    // The part reads the switch again only when marked changed.
    part->mark_changed();
    pass();
    advance(10s);
    pass();
    EXPECT_EQ(part->status().account_files, 0u);

    sharing = true;
    part->mark_changed();
    const auto signed_in = credentials;
    // Signed out, the file is watched and counted but not sent.
    credentials.reset();
    pass();
    advance(10s);
    pass();
    EXPECT_EQ(part->status().account_files, 1u) << "watched while signed out";
    EXPECT_TRUE(kept().empty());

    credentials = signed_in;
    EXPECT_EQ(part->due(clock->now()), clock->now()) << "signing in is a reason for a pass";
    pass();
    // It has long been quiet for 5 s, so one pass sends it.
    EXPECT_EQ(kept().size(), 1u) << "settled long ago";
}

TEST_F(CharacterDataUploadTest, OddAccountFolderNamesEachGetAnIdAndNeverReachTheServer) {
    if (under_wine()) GTEST_SKIP() << wine_makes_no_names_that_arent_unicode;
    // Two names that aren't Unicode: stray bytes where paths are bytes, lone
    // surrogates where they are UTF-16 (Windows).
    const auto not_unicode = [](wchar_t surrogate, const char* bytes) {
        // On Windows a lone surrogate, elsewhere stray bytes.
        return on_windows ? std::filesystem::path(std::wstring(L"bad") + surrogate) : std::filesystem::path(bytes);
    };
    const std::vector<std::filesystem::path> accounts = {"12345678#1", utf8_path("Ünïcode 名前"),
                                                         not_unicode(0xD800, "bad\xff"), not_unicode(0xDC00, "bad\xfe"),
                                                         "savedvariables"};
    // A suffix per account gives each file its own content and sha256.
    for (std::size_t i = 0; i < accounts.size(); ++i) write_account(accounts[i], saved_a + std::to_string(i));
    // A link to an account folder is not one more account.
    std::filesystem::create_directory_symlink(account_file("12345678#1").parent_path().parent_path(),
                                              game.retail / "WTF" / "Account" / "link");
    pass();
    advance(5s);
    pass();
    // Five folders and a link, yet four files are watched and four ids kept.
    EXPECT_EQ(part->status().account_files, 4u);
    ASSERT_EQ(kept().size(), 4u);
    const auto ids = nlohmann::json::parse(state_text()).at("ids");
    EXPECT_EQ(ids.size(), 4u);
    // Both names that aren't Unicode read as "bad" plus U+FFFD, so the second gets " (2)" to keep
    // ids apart.
    EXPECT_TRUE(ids.contains("bad\xef\xbf\xbd") && ids.contains("bad\xef\xbf\xbd (2)")) << ids.dump();
    // Whole names only: a note carries the first eight hex digits of an id, which may well begin "bad".
    for (const auto& note : take_notes()) {
        for (const auto& account : {"12345678#1", "Ünïcode", "bad\xef\xbf\xbd", "bad\xff", "savedvariables"}) {
            EXPECT_EQ(note.find(account), std::string::npos) << note;
        }
    }
}

TEST(CharacterSendTest, AFileChangedWhileItWasReadWaitsToSettleAgain) {
    TempDir dir;
    write_file(dir / "Corvane.lua", saved_a);
    set_modified(dir / "Corvane.lua", WallTime{} + 1000h);
    // The send is given 999 h as the file's modification time while the disk says 1000 h, so
    // send_character_file reports Changed.
    const CharacterSend send{ApiClient("http://127.0.0.1:9", 1s, FrontEnd::Cli),
                             Credentials{},
                             dir / "character-data.json",
                             dir / "Corvane.lua",
                             "Alpha",
                             WallTime{} + 999h,
                             std::nullopt,
                             system_clock()};
    EXPECT_TRUE(std::holds_alternative<send_outcome::Changed>(send_character_file(send)));
    EXPECT_FALSE(std::filesystem::exists(dir / "character-data.json")) << "no id is made for a file not sent";
}

TEST(AccountFilesTest, NoAccountFolderGivesNoFiles) {
    TempDir dir;
    GameFolder game(dir.path());
    // A game folder with no account folder, and a path that doesn't exist, both give an empty list
    // rather than failing.
    EXPECT_TRUE(list_account_files(game.logs).empty());
    EXPECT_TRUE(list_account_files(dir / "nowhere" / "Logs").empty());
}

}  // namespace
}  // namespace corvane::testing
