// The character data upload against a devserver on loopback that shares the
// test's manual clock, over a game folder in a temp folder. Sends run on the
// part's own worker thread against the real server: the fixture waits for a
// send to end (not for any time to pass), then runs the pass that collects it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/character/character_data_upload.h"
#include "tests/support/dev_server_peer.h"
#include "tests/support/game_folder.h"
#include "tests/support/temp_dir.h"

namespace corvane::testing {

class CharacterDataFixture : public ::testing::Test {
protected:
    TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    DevServerPeer server{options_on(clock)};
    ApiClient client{server.address(), std::chrono::seconds(10), FrontEnd::Cli};
    GameFolder game{dir.path()};
    std::filesystem::path config = dir / "agent";

    std::optional<bool> sharing = true;
    std::optional<Credentials> credentials;
    bool logs_known = true;
    std::vector<std::string> notes;
    std::vector<std::string> refused_tokens;
    std::unique_ptr<CharacterDataUpload> part;

    void SetUp() override;
    void TearDown() override;

    Credentials sign_in();
    std::unique_ptr<CharacterDataUpload> make_part();

    std::filesystem::path account_file(const std::filesystem::path& account) const;
    // Writes the account's file and gives it a modification time of its own.
    void write_account(const std::filesystem::path& account, const std::string& bytes);

    // One pass now; when it started a send, waits for the send to end and
    // runs the pass that collects it, and so on while passes start sends.
    void pass();
    void advance(Duration by) { clock->advance(by); }
    std::vector<std::string> take_notes() { return std::exchange(notes, {}); }

    // What the server keeps: file ids by their sha256, and one file's bytes.
    struct Kept {
        std::string user_id;
        std::string file_id;
        std::string sha256;
        std::uint64_t size = 0;
    };
    std::vector<Kept> kept();
    std::string kept_bytes(const Kept& file);
    std::string state_text() const;
};

}  // namespace corvane::testing
