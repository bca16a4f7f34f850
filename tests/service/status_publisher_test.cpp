#include "agent/service/status_publisher.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;

ServiceStatus sending(std::uint64_t bytes) {
    ServiceStatus status;
    status.sign_in = sign_in_status::SignedInAs{"Aldryr", true};
    status.live_upload = live_upload_status::Sending{"WoWCombatLog-121426_201500.txt", bytes};
    status.activity = ActivityReport{false, false, false, bytes % 2 == 0};
    return status;
}

TEST(StatusPublisher, ProgressAloneGoesOutOnceASecondOtherChangesAtOnce) {
    std::vector<ServiceStatus> published;
    StatusPublisher publisher([&](ServiceStatus s) { published.push_back(std::move(s)); });
    ManualClock clock;
    publisher.publish(sending(0), clock.now());

    // The byte count moves several times within the second: held back, with the time left.
    clock.advance(200ms);
    EXPECT_EQ(publisher.offer(sending(100), clock.now()), std::optional<Duration>(800ms));
    clock.advance(300ms);
    EXPECT_EQ(publisher.offer(sending(201), clock.now()), std::optional<Duration>(500ms));
    EXPECT_EQ(published.size(), 1u);

    // A sign-in change in between goes out at once, progress and all.
    auto changed = sending(300);
    changed.sign_in = sign_in_status::SignedInAs{"Aldryr", false};
    EXPECT_EQ(publisher.offer(changed, clock.now()), std::nullopt);
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published.back(), changed);

    // Once the second is up the count goes out.
    clock.advance(1s);
    auto later = changed;
    std::get<live_upload_status::Sending>(later.live_upload).acknowledged = 400;
    EXPECT_EQ(publisher.offer(later, clock.now()), std::nullopt);
    EXPECT_EQ(published.size(), 3u);

    // The same status again is nothing new.
    clock.advance(5s);
    EXPECT_EQ(publisher.offer(later, clock.now()), std::nullopt);
    EXPECT_EQ(published.size(), 3u);
}

TEST(StatusPublisher, TheFinalStatusGoesOutOnlyWhenItDiffers) {
    int count = 0;
    StatusPublisher publisher([&](ServiceStatus) { ++count; });
    ManualClock clock;
    publisher.publish(sending(0), clock.now());
    publisher.publish_final(sending(0));
    EXPECT_EQ(count, 1);
    // Even a held-back progress change is in the final word.
    EXPECT_TRUE(publisher.offer(sending(5), clock.now()).has_value());
    publisher.publish_final(sending(5));
    EXPECT_EQ(count, 2);
}

TEST(StatusEquality, ProgressCountersAreIgnoredOnlyWhereAsked) {
    EXPECT_NE(sending(1), sending(2));
    EXPECT_TRUE(equal_ignoring_progress(sending(1), sending(2)));
    auto other_log = sending(1);
    std::get<live_upload_status::Sending>(other_log.live_upload).log_name = "WoWCombatLog.txt";
    EXPECT_FALSE(equal_ignoring_progress(sending(1), other_log));
}

}  // namespace
}  // namespace corvane
