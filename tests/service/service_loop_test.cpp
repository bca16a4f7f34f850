/*
 * Drives the service's command loop in two ways: run_service on the test thread, reading a channel
 * whose commands are all queued and whose sender is dropped first, and ServiceHandle::spawn, which
 * runs the loop on its own thread and ends either through the handle or by a fault. Statuses go to
 * a callback and notes to the fixture. The settings file shows which commands were applied. The
 * tests check that commands run in order, that Quit drops what follows, that stop returns in time
 * with no fault, and that a throwing game search is reported as a fault.
 */
#include <gtest/gtest.h>

#include "agent/config/settings.h"
#include "agent/service/service.h"
#include "agent/service/service_thread.h"
#include "tests/service/service_fixture.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Notes = std::vector<std::string>;

class ServiceLoop : public testing::ServiceFixture {
protected:
    // Every status the loop reports, in order; run_with's callback fills it on this same thread,
    // so it needs no lock.
    std::vector<ServiceStatus> statuses;

    // Runs the loop to its end on this thread with the commands already queued.
    void run_with(std::vector<ServiceCommand> commands) {
        auto [sender, receiver] = make_channel<ServiceCommand>();
        for (auto& c : commands) sender.send(std::move(c));
        { auto gone = std::move(sender); }
        run_service(config(), std::move(receiver), [this](ServiceStatus s) { statuses.push_back(std::move(s)); });
    }
};

TEST_F(ServiceLoop, HandlesCommandsInOrderAndQuitsWhenTheLastSenderGoes) {
    run_with({command::SetUploading{false}, command::SetArchiving{true}, command::SetUploading{true}});
    EXPECT_EQ(take_notes(), (Notes{"World of Warcraft not found", "uploading turned off", "archiving old logs turned on",
                                   "uploading turned on", "quitting"}));
    // Only archiving is left in the file: uploading was turned off and then back on, and that
    // leaves no field for it.
    EXPECT_EQ(testing::read_file(settings_file()), "{\n  \"archive_after_minutes\": 720\n}\n");
    // The first status at start, and a final one because archiving changed it.
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_FALSE(statuses.front().archiving_on);
    EXPECT_TRUE(statuses.back().archiving_on);
}

TEST_F(ServiceLoop, NothingAfterQuitIsHandled) {
    run_with({command::Quit{}, command::SignOut{}, command::SetUploading{false}});
    EXPECT_EQ(take_notes(), (Notes{"World of Warcraft not found", "quitting"}));
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
    // Nothing changed, so no final status beyond the first.
    EXPECT_EQ(statuses.size(), 1u);
}

TEST_F(ServiceLoop, AHandleStopsTheServiceInTime) {
    std::mutex mutex;
    std::vector<ServiceStatus> seen;
    // Stays -1 until the end callback runs, then is 0 for a clean end or 1 for a fault; it is
    // atomic because the service thread writes it.
    std::atomic<int> ended{-1};
    auto handle = ServiceHandle::spawn(
        config(),
        [&](ServiceStatus s) {
            // The service thread calls this while the test thread reads seen after stop, so both
            // sides take the mutex.
            std::lock_guard lock(mutex);
            seen.push_back(std::move(s));
        },
        [&](bool faulted) { ended = faulted ? 1 : 0; });
    ASSERT_TRUE(handle);
    EXPECT_TRUE((*handle)->send(command::SetSetupCheck{true}));
    EXPECT_TRUE((*handle)->stop(2s));
    EXPECT_EQ(ended.load(), 0);
    // After stop, send returns false, since the service no longer takes commands.
    EXPECT_FALSE((*handle)->send(command::SetSetupCheck{false}));
    std::lock_guard lock(mutex);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back().setup_check_on);
}

TEST_F(ServiceLoop, AFaultEndsTheServiceThreadAndIsReported) {
    auto faulty = config();
    faulty.find_game_folder = []() -> GameSearchResult { throw std::runtime_error("the disk went away"); };
    std::atomic<int> ended{-1};
    // The status callback is nullptr because this test only watches the end callback.
    auto handle = ServiceHandle::spawn(std::move(faulty), nullptr, [&](bool faulted) { ended = faulted ? 1 : 0; });
    ASSERT_TRUE(handle);
    // Waits up to about two seconds (200 tries of 10 ms) for the service thread to report its end.
    for (int i = 0; i < 200 && ended.load() < 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ended.load(), 1);
    EXPECT_EQ(take_notes(), Notes{"panic: the disk went away (in the service)"});
}

}  // namespace
}  // namespace corvane
