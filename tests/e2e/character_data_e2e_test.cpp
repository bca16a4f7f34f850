// Character data end to end: corvane-devserver and corvane-agent as
// processes, a game folder with two accounts holding the file the addon's
// fake game writes. Each file goes up once after the settle time, not again
// until it changes, and again after it changes; the server's hourly limit
// holds the next send as its Retry-After says; with sharing off nothing goes
// up. These run in real time: the settle time is 5 s.
#include <gtest/gtest.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <set>

#include "agent/base/sha256.h"
#include "tests/support/addon_saved_variables.h"
#include "tests/support/game_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/upload_stack.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

struct KeptFile {
    std::string user_id;
    std::string sha256;
};

int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class CharacterDataEndToEnd : public ::testing::Test {
protected:
    testing::TempDir dir;
    testing::UploadStack stack{{CORVANE_AGENT_PATH, CORVANE_DEVSERVER_PATH, CORVANE_REPLAY_PATH},
                               dir.path(),
                               {"--character-uploads-per-hour", "3"}};
    std::string saved = testing::addon_saved_variables();

    std::filesystem::path account_file(const std::string& account) const {
        return stack.logs().parent_path() / "WTF" / "Account" / account / "SavedVariables" / "Corvane.lua";
    }

    void write_account(const std::string& account, const std::string& bytes) {
        testing::write_file(account_file(account), bytes);
    }

    testing::RunResult agent(const std::vector<std::string>& arguments) {
        return testing::run_program(CORVANE_AGENT_PATH, arguments, stack.agent_env());
    }

    // What the server keeps, by sha256 of the bytes.
    std::map<std::string, KeptFile> kept() {
        const auto answer = nlohmann::json::parse(stack.control("GET", "/dev/character-data").body);
        std::map<std::string, KeptFile> files;
        for (const auto& file : answer.at("files")) {
            files[file.at("file_id")] = KeptFile{file.at("user_id"), file.at("sha256")};
        }
        return files;
    }

    std::set<std::string> kept_hashes() {
        std::set<std::string> hashes;
        for (const auto& [id, file] : kept()) hashes.insert(file.sha256);
        return hashes;
    }
};

TEST_F(CharacterDataEndToEnd, FilesGoUpWhenTheyChangeWithinTheHourlyLimitAndNotWhileSharingIsOff) {
    ASSERT_FALSE(saved.empty());
    const std::string first = saved;
    const std::string second = saved + "OtherDB = nil\r\n";
    write_account("12345678#1", first);
    write_account("87654321#2", second);
    const auto shared = agent({"characters", "share", "on"});
    ASSERT_EQ(shared.status, 0) << shared.err;
    EXPECT_EQ(shared.out, "sharing character data turned on\n");

    const auto started = std::chrono::steady_clock::now();
    stack.start_agent();
    ASSERT_TRUE(stack.wait_until([&] { return kept().size() == 2; }, 60s)) << stack.agent_log();
    EXPECT_GE(std::chrono::steady_clock::now() - started, 5s) << "sent before the settle time";
    EXPECT_EQ(kept_hashes(), (std::set<std::string>{sha256_hex(first), sha256_hex(second)}));
    for (const auto& [id, file] : kept()) {
        const auto bytes = stack.control("GET", "/dev/character-data/" + file.user_id + "/" + id).body;
        EXPECT_TRUE(bytes == first || bytes == second) << "not byte for byte";
    }

    // Unchanged: not sent again.
    stack.wait_until([] { return false; }, 7s);
    EXPECT_EQ(count_of(stack.agent_log(), "character data sent: "), 2) << stack.agent_log();

    // Changed: sent again, under the same id.
    const std::string changed = first + "-- played again\r\n";
    write_account("12345678#1", changed);
    ASSERT_TRUE(stack.wait_until([&] { return kept_hashes().count(sha256_hex(changed)) == 1; }, 60s))
        << stack.agent_log();
    EXPECT_EQ(kept().size(), 2u);

    // The fourth upload in the hour is refused with Retry-After: the agent holds it.
    const std::string changed_second = second + "-- played again\r\n";
    write_account("87654321#2", changed_second);
    ASSERT_TRUE(stack.wait_until(
        [&] {
            return stack.agent_log().find("character data not sent: too many uploads this hour: trying again in ") !=
                   std::string::npos;
        },
        60s))
        << stack.agent_log();
    EXPECT_NE(stack.agent_log().find("trying again in 60 minutes; retrying"), std::string::npos) << stack.agent_log();
    stack.wait_until([] { return false; }, 7s);
    EXPECT_EQ(kept_hashes().count(sha256_hex(changed_second)), 0u);
    EXPECT_EQ(count_of(stack.server().err(), "PUT /v1/agent/character-data/"), 4) << "asked again within the wait";

    // The status says what went up and what waits.
    const auto status = agent({"characters", "status", "--json"});
    ASSERT_EQ(status.status, 0) << status.err;
    const auto report = nlohmann::json::parse(status.out);
    ASSERT_EQ(report.at("account_files").size(), 2u);
    EXPECT_TRUE(report.at("account_files")[0].at("waits").is_null());
    EXPECT_FALSE(report.at("account_files")[1].at("waits").is_null());

    // Sharing off: nothing goes up, even after a restart and a change.
    stack.end_agent(SIGTERM);
    ASSERT_EQ(agent({"characters", "share", "off"}).status, 0);
    write_account("12345678#1", changed + "-- and again\r\n");
    stack.start_agent();
    stack.wait_until([] { return false; }, 8s);
    EXPECT_EQ(kept_hashes().count(sha256_hex(changed + "-- and again\r\n")), 0u);
    EXPECT_EQ(stack.agent_log().find("account 12345678"), std::string::npos) << "an account's name in the log";
    EXPECT_EQ(stack.agent_log().find("87654321"), std::string::npos) << "an account's name in the log";
}

}  // namespace
}  // namespace corvane
