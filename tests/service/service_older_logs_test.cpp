// The older-logs upload inside the service: listing on the player's word,
// a run started, polled while its thread works and collected when it ends,
// and the refusals the service says itself.
#include <gtest/gtest.h>

#include <thread>

#include "agent/api/api_client.h"
#include "agent/config/credentials.h"
#include "agent/service/service.h"
#include "tests/service/service_fixture.h"
#include "tests/support/dev_server_peer.h"
#include "tests/support/game_folder.h"
#include "tests/upload/live_upload_fixture.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Notes = std::vector<std::string>;

class ServiceOlderLogs : public testing::ServiceFixture {
protected:
    testing::DevServerPeer server{testing::options_on(clock, testing::Approval::Automatic)};
    ApiClient client{server.address(), 10s, FrontEnd::Cli};
    const std::filesystem::path log = dir / "saved" / "WoWCombatLog-010224_201500.txt";
    const std::string text = testing::version_line + testing::damage_lines(200000);

    ServiceOlderLogs() {
        clock->set_wall(std::chrono::system_clock::now());
        testing::write_file(log, text);
        testing::set_modified(log, clock->wall() - std::chrono::hours(24 * 30));
    }

    void sign_in() {
        auto started = client.start_sign_in("Workstation");
        const auto signed_in = std::get<SignedIn>(client.poll_token(started->device_code).value());
        ASSERT_TRUE(save_credentials(CredentialsFolder{dir / "agent"},
                                     {client.base(), signed_in.token, signed_in.user, signed_in.device_name, 7}));
    }

    std::unique_ptr<Service> started_service() {
        ServiceConfig c = config();
        c.server = server.address();
        // The logs folder is looked at seldom here, so that the only short
        // wait a step can give is the run's own poll.
        c.poll_interval = std::chrono::seconds(10);
        auto service = std::make_unique<Service>(std::move(c));
        service->start();
        return service;
    }

    bool noted(const Notes& notes, std::string_view text) {
        return std::any_of(notes.begin(), notes.end(), [&](const auto& n) { return n.find(text) != std::string::npos; });
    }
};

TEST_F(ServiceOlderLogs, NotSignedInNothingStarts) {
    auto service = started_service();
    take_notes();
    service->handle(command::UploadOlderLogs{{log}, false, Visibility::Party});
    EXPECT_EQ(take_notes(), (Notes{"uploading older logs: not signed in"}));
    EXPECT_FALSE(service->status().older_logs.run);
    EXPECT_FALSE(service->status().older_logs.listed);
}

TEST_F(ServiceOlderLogs, ARunGoesUpOnItsThreadAndTheListingFollows) {
    sign_in();
    auto service = started_service();
    service->step();
    service->handle(command::ListOlderLogs{{log}});
    auto status = service->status().older_logs;
    ASSERT_TRUE(status.listed);
    ASSERT_EQ(status.listing.size(), 1u);
    EXPECT_TRUE(status.listing[0].can_go());
    EXPECT_EQ(status.listing[0].source, LogSource::Chosen);
    take_notes();

    service->handle(command::UploadOlderLogs{{log}, false, Visibility::Public});
    // While it runs, the service is due every 200 ms and never waits on the run.
    EXPECT_LE(service->step(), 200ms);
    for (int i = 0; i < 3000 && service->status().older_logs.run && is_running(service->status().older_logs.run->status);
         ++i) {
        std::this_thread::sleep_for(5ms);
        clock->advance(service->step());
    }
    status = service->status().older_logs;
    ASSERT_TRUE(status.run);
    ASSERT_TRUE(std::holds_alternative<backfill_status::Finished>(status.run->status));
    EXPECT_EQ(status.run->uploaded_count(), 1u);
    EXPECT_EQ(status.run->uploaded_bytes(), text.size());
    EXPECT_EQ(status.run->visibility, "public");
    const Notes notes = take_notes();
    EXPECT_EQ(notes.front(), "uploading older logs: 1 picked");
    EXPECT_TRUE(noted(notes, "uploading older logs into a new session")) << ::testing::PrintToString(notes);
    EXPECT_TRUE(noted(notes, "uploaded 1 older log(s) into session")) << ::testing::PrintToString(notes);
    // Listed again once the run ended.
    EXPECT_EQ(status.listing.at(0).state.kind, OlderLogStateKind::UploadedOlder);
    EXPECT_GT(service->step(), 200ms);

    service->handle(command::Quit{});
}

}  // namespace
}  // namespace corvane
