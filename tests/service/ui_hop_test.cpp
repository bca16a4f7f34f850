#include "agent/service/ui_hop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/service/service_fixture.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;

// What a front end's UI thread has drawn.
struct Drawn {
    std::vector<bool> setup_check_on;
    std::vector<bool> ended;
    std::vector<std::thread::id> threads;
};

ServiceStatus status_with_setup_check(bool on) {
    ServiceStatus status;
    status.setup_check_on = on;
    return status;
}

struct Hop {
    std::atomic<int> wakes{0};
    std::shared_ptr<TaskQueue> ui = std::make_shared<TaskQueue>([this] { ++wakes; });
    Drawn drawn;
    std::shared_ptr<UiHop> hop = UiHop::create(
        ui,
        [this](const ServiceStatus& s) {
            drawn.setup_check_on.push_back(s.setup_check_on);
            drawn.threads.push_back(std::this_thread::get_id());
        },
        [this](bool faulted) { drawn.ended.push_back(faulted); });
};

TEST(UiHop, KeepsOnlyTheLatestStatusWithOneHopPending) {
    Hop h;
    auto on_status = h.hop->status_callback();
    std::thread service([&] {
        for (int i = 0; i < 100; ++i) on_status(status_with_setup_check(i % 2 == 0));
        on_status(status_with_setup_check(true));
    });
    service.join();
    EXPECT_EQ(h.wakes.load(), 1);
    EXPECT_EQ(h.ui->run_pending(), 1u);
    EXPECT_EQ(h.drawn.setup_check_on, std::vector<bool>{true});
    EXPECT_EQ(h.drawn.threads, std::vector<std::thread::id>{std::this_thread::get_id()});

    // Once drawn, the next status hops again; nothing is drawn twice.
    on_status(status_with_setup_check(false));
    EXPECT_EQ(h.ui->run_pending(), 1u);
    EXPECT_EQ(h.ui->run_pending(), 0u);
    EXPECT_EQ(h.drawn.setup_check_on, (std::vector<bool>{true, false}));
}

TEST(UiHop, TheEndComesAfterTheLastStatusAndOnce) {
    Hop h;
    h.hop->status_callback()(status_with_setup_check(true));
    h.hop->ended_callback()(true);
    h.hop->ended_callback()(true);
    h.ui->run_pending();
    EXPECT_EQ(h.drawn.setup_check_on, std::vector<bool>{true});
    EXPECT_EQ(h.drawn.ended, std::vector<bool>{true});
    h.ui->run_pending();
    EXPECT_EQ(h.drawn.ended, std::vector<bool>{true});
}

class UiHopService : public testing::ServiceFixture {};

// The whole contract with a running service: statuses and the end arrive on
// the thread that runs the loop, the last status is the service's final one.
TEST_F(UiHopService, ARunningServiceIsDrawnOnTheLoopsThread) {
    Hop h;
    auto handle = ServiceHandle::spawn(config(), h.hop->status_callback(), h.hop->ended_callback());
    ASSERT_TRUE(handle);
    ASSERT_TRUE((*handle)->send(command::SetSetupCheck{true}));
    ASSERT_TRUE((*handle)->stop(20s));
    while (h.drawn.ended.empty()) {
        ASSERT_TRUE(h.ui->wait(20s));
        h.ui->run_pending();
    }
    EXPECT_EQ(h.drawn.ended, std::vector<bool>{false});
    ASSERT_FALSE(h.drawn.setup_check_on.empty());
    EXPECT_TRUE(h.drawn.setup_check_on.back());
    for (const auto& id : h.drawn.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

// stop() gives up after its time and leaves the thread behind; the callbacks
// own what they touch, so the thread ends later without the handle.
TEST_F(UiHopService, AStopThatGivesUpLeavesTheThreadToEndOnItsOwn) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    {
        auto handle = ServiceHandle::spawn(
            config(),
            [release](ServiceStatus) {
                while (!release->load()) std::this_thread::sleep_for(1ms);
            },
            [ended](bool) { ended->store(true); });
        ASSERT_TRUE(handle);
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_FALSE((*handle)->stop(100ms));
        EXPECT_GE(std::chrono::steady_clock::now() - asked, 100ms);
        EXPECT_FALSE((*handle)->ended());
    }
    release->store(true);
    for (int i = 0; i < 2000 && !ended->load(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(ended->load());
}

}  // namespace
}  // namespace corvane
