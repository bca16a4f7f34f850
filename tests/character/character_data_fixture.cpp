/*
 * Sets up CharacterDataFixture: SetUp signs in against the dev server and builds the
 * CharacterDataUpload part, and pass() drives it. The part's host callbacks capture this and read
 * sharing, credentials, logs_known and game.logs at each call and push into notes and
 * refused_tokens, so a test steers the part by assigning those fields. kept and kept_bytes read
 * back what the server stored through its /dev endpoints, and state_text reads the part's state
 * file in config. TearDown destroys the part before checking that no note holds the token.
 */
#include "tests/character/character_data_fixture.h"

#include <nlohmann/json.hpp>
#include <thread>

#include "agent/character/character_data_state.h"

namespace corvane::testing {

void CharacterDataFixture::SetUp() {
    // The config folder exists before the part that is given it is made.
    std::filesystem::create_directories(config);
    credentials = sign_in();
    part = make_part();
}

void CharacterDataFixture::TearDown() {
    // The part's callbacks point into this fixture, so it goes first and can add no note while
    // they are checked.
    part.reset();
    // The token is never in a note.
    if (!credentials) return;
    for (const auto& note : notes) EXPECT_EQ(note.find(credentials->token), std::string::npos) << note;
}

// Device sign-in: start, approve the user code on the server as "Aldryr", then poll with the
// device code; value() and std::get throw unless the poll produced SignedIn, failing the set-up.
Credentials CharacterDataFixture::sign_in() {
    auto started = client.start_sign_in("Workstation");
    server.approve(started->user_code, "Aldryr");
    const auto signed_in = std::get<SignedIn>(client.poll_token(started->device_code).value());
    return Credentials{client.base(), signed_in.token, signed_in.user, signed_in.device_name, 7};
}

std::unique_ptr<CharacterDataUpload> CharacterDataFixture::make_part() {
    CharacterDataUpload::Host host{
        [this]() -> std::optional<std::filesystem::path> {
            // With logs_known false the part is told that no logs folder is known.
            if (!logs_known) return std::nullopt;
            return game.logs;
        },
        [this] { return sharing; },
        [this] { return credentials; },
        [this](const std::string& note) { notes.push_back(note); },
        [this](const std::string& token) { refused_tokens.push_back(token); },
    };
    // The 5 seconds matches the wait the tests use before a changed file goes up.
    return std::make_unique<CharacterDataUpload>(
        CharacterDataUpload::Options{client, config, std::chrono::seconds(5), clock}, std::move(host));
}

std::filesystem::path CharacterDataFixture::account_file(const std::filesystem::path& account) const {
    return game.retail / "WTF" / "Account" / account / "SavedVariables" / "Corvane.lua";
}

void CharacterDataFixture::write_account(const std::filesystem::path& account, const std::string& bytes) {
    // Shared by every test in the process, so stamps only grow: the third write overall gets the
    // wall time plus 3 s.
    static int writes = 0;
    write_file(account_file(account), bytes);
    // File times on a fast disk may repeat; each write gets a time of its own.
    set_modified(account_file(account), clock->wall() + std::chrono::seconds(++writes));
}

void CharacterDataFixture::pass() {
    // Sends run on real sockets, so this waits in real time, at most 60 s, with 2 ms naps between
    // checks; the ASSERT ends pass() on a stuck send.
    part->step(clock->now());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (part->sending()) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit) << "a send didn't end";
        // due equal to now means the part has work now, such as collecting a finished send;
        // otherwise the send is still in flight.
        if (part->due(clock->now()) == clock->now()) {
            part->step(clock->now());
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

std::vector<CharacterDataFixture::Kept> CharacterDataFixture::kept() {
    // at() throws if the server's answer lacks a field, failing the test.
    const auto answer = nlohmann::json::parse(server.call("GET", "/dev/character-data").body);
    std::vector<Kept> files;
    for (const auto& file : answer.at("files")) {
        files.push_back({file.at("user_id"), file.at("file_id"), file.at("sha256"), file.at("size")});
    }
    return files;
}

std::string CharacterDataFixture::kept_bytes(const Kept& file) {
    // A stored file is addressed by its user id and then its file id.
    const auto answer = server.call("GET", "/dev/character-data/" + file.user_id + "/" + file.file_id);
    EXPECT_EQ(answer.status, 200);
    return answer.body;
}

std::string CharacterDataFixture::state_text() const { return read_file(character_data_state_path(config)); }

}  // namespace corvane::testing
