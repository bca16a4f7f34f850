// Character data in the service: the pass runs in the service's step while
// the player shares character data and is signed in, its state shows in the
// status, the sharing switch stops it, and a refused token signs out. The
// devserver shares the service's manual clock; only a send in flight is
// waited for, never a timer.
#include <gtest/gtest.h>

#include <thread>

#include "agent/api/api_client.h"
#include "agent/config/credentials.h"
#include "agent/service/service.h"
#include "tests/service/service_fixture.h"
#include "tests/support/dev_server_peer.h"
#include "tests/support/game_folder.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Notes = std::vector<std::string>;

class ServiceCharacterData : public testing::ServiceFixture {
protected:
    testing::DevServerPeer server{testing::options_on(clock)};
    ApiClient client{server.address(), 10s, FrontEnd::Cli};
    testing::GameFolder game{dir.path()};
    std::filesystem::path account_file =
        game.retail / "WTF" / "Account" / "12345678#1" / "SavedVariables" / "Corvane.lua";
    std::string token;

    ServiceCharacterData() { search_result = GameFound{testing::found_install(game.game), {}}; }

    ServiceConfig config() {
        ServiceConfig c = ServiceFixture::config();
        c.server = server.address();
        return c;
    }

    void keep_sign_in() {
        auto started = client.start_sign_in("Workstation");
        server.approve(started->user_code, "Aldryr");
        const auto signed_in = std::get<SignedIn>(client.poll_token(started->device_code).value());
        token = signed_in.token;
        ASSERT_TRUE(save_credentials(CredentialsFolder{dir / "agent"},
                                     Credentials{client.base(), signed_in.token, signed_in.user, "Workstation", 7}));
    }

    std::unique_ptr<Service> started() {
        auto service = std::make_unique<Service>(config());
        service->start();
        service->step();
        return service;
    }

    // Steps the service until a note starting with prefix comes, waiting in
    // real time only for the send thread; the notes so far.
    Notes step_until_note(Service& service, const std::string& prefix) {
        Notes seen;
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < limit) {
            service.step();
            for (auto& note : take_notes()) seen.push_back(std::move(note));
            for (const auto& note : seen) {
                if (note.starts_with(prefix)) return seen;
            }
            std::this_thread::sleep_for(2ms);
        }
        ADD_FAILURE() << "no note " << prefix << " in " << ::testing::PrintToString(seen);
        return seen;
    }

    std::size_t kept_files() {
        const std::string body = server.call("GET", "/dev/character-data").body;
        std::size_t count = 0;
        for (auto at = body.find("\"file_id\""); at != std::string::npos; at = body.find("\"file_id\"", at + 1))
            ++count;
        return count;
    }
};

TEST_F(ServiceCharacterData, SharingSignedInSendsAfterTheSettleTimeAndTheSwitchStopsIt) {
    keep_sign_in();
    testing::write_file(account_file, "CorvaneDB = {\r\n}\r\n");
    testing::write_file(settings_file(), "{\n  \"share_character_data\": true\n}\n");
    auto service = started();
    ASSERT_TRUE(service->status().character_data.has_value()) << "shown while the addon's state is known";
    EXPECT_EQ(service->status().character_data->account_files, 1u);
    EXPECT_EQ(service->status().character_data->sharing, true);
    EXPECT_EQ(kept_files(), 0u);

    clock->advance(5s);
    const Notes notes = step_until_note(*service, "character data sent: account file ");
    EXPECT_EQ(kept_files(), 1u);
    const auto status = service->status().character_data;
    EXPECT_TRUE(status->last_upload.has_value());
    EXPECT_EQ(status->problem, std::nullopt);

    service->handle(command::SetCharacterData{false});
    EXPECT_EQ(take_notes(), Notes{"sharing character data turned off"});
    service->step();
    EXPECT_EQ(service->status().character_data->account_files, 0u);
    EXPECT_EQ(service->status().character_data->sharing, false);
    testing::write_file(account_file, "CorvaneDB = {\r\n  [\"version\"] = 1,\r\n}\r\n");
    testing::set_modified(account_file, clock->wall() + 1h);
    for (int i = 0; i < 10; ++i) {
        clock->advance(1s);
        service->step();
    }
    EXPECT_EQ(kept_files(), 1u);
    EXPECT_TRUE(take_notes().empty());
}

// Watched, the account files cost the idle service nothing: no look of their
// own every second, and a file the game writes wakes the service, which sends
// it once it has settled.
TEST_F(ServiceCharacterData, WatchedAccountFilesWakeTheServiceAndNothingElseDoes) {
    keep_sign_in();
    testing::write_file(account_file, "CorvaneDB = {\r\n}\r\n");
    testing::write_file(settings_file(), "{\n  \"share_character_data\": true\n}\n");
    testing::WakeCounter wakes;
    Service service(watched(config(), wakes));
    service.start();
    service.step();
    clock->advance(5s);
    step_until_note(service, "character data sent: account file ");
    EXPECT_GT(service.step(), 1s) << "the account files looked at while nothing changes";

    wakes.forget();
    testing::write_file(account_file, "CorvaneDB = {\r\n  [\"version\"] = 1,\r\n}\r\n");
    testing::set_modified(account_file, clock->wall() + 1h);
    ASSERT_TRUE(wakes.wait());
    service.step();
    clock->advance(5s);
    step_until_note(service, "character data sent: account file ");
}

TEST_F(ServiceCharacterData, ATokenTheServerNoLongerTakesSignsOut) {
    keep_sign_in();
    testing::write_file(account_file, "CorvaneDB = {\r\n}\r\n");
    testing::write_file(settings_file(), "{\n  \"share_character_data\": true\n}\n");
    auto service = started();
    take_notes();
    // The token is refused from now on: the character data's send is what finds out.
    server.fault(R"({"path": "/v1/agent/character-data/*", "status": 401})");
    clock->advance(5s);
    const Notes notes = step_until_note(*service, "the sign-in was ended on the site: signed out");
    EXPECT_TRUE(std::holds_alternative<sign_in_status::SignedOut>(service->status().sign_in))
        << ::testing::PrintToString(notes);
    for (const auto& note : notes) EXPECT_EQ(note.find(token), std::string::npos) << note;
}

}  // namespace
}  // namespace corvane
