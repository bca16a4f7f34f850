/*
 * Tests the channel from make_channel, a Sender and Receiver pair whose senders can be copied and
 * whose receive calls return either an item, ChannelTimedOut or ChannelClosed. Items from every
 * sender come out in the order they were sent, and an empty channel with a live sender reads as a
 * time-out. The channel reads as closed only after every sender is gone and every queued item has
 * been taken. A waker from the receiver ends one wait as a time-out without sending anything, and
 * send returns false once the receiver is gone.
 */
#include "agent/base/channel.h"
#include "agent/base/clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvane {
namespace {

using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderAcrossSenders) {
    auto [sender, receiver] = make_channel<int>();
    // The copy feeds the same queue, so the three items interleave in send order: 1, 2, 3.
    Sender<int> other = sender;
    sender.send(1);
    other.send(2);
    sender.send(3);
    for (int expected : {1, 2, 3}) {
        auto outcome = receiver.try_receive();
        ASSERT_TRUE(std::holds_alternative<int>(outcome));
        EXPECT_EQ(std::get<int>(outcome), expected);
    }
    // Both senders are still alive, so an empty queue is a time-out, not a close.
    EXPECT_TRUE(std::holds_alternative<ChannelTimedOut>(receiver.try_receive()));
}

TEST(Channel, ClosesWhenTheLastSenderGoesAfterItsItems) {
    auto [sender, receiver] = make_channel<int>();
    {
        Sender<int> copy = sender;
        // The moved-from sender no longer counts; the channel closes only when copy and moved both
        // leave the block.
        Sender<int> moved = std::move(sender);
        copy.send(7);
    }
    auto first = receiver.receive_for(1s);
    ASSERT_TRUE(std::holds_alternative<int>(first));
    // The close is reported only after the queued 7 was taken.
    EXPECT_TRUE(std::holds_alternative<ChannelClosed>(receiver.receive_for(1s)));
}

TEST(Channel, WakesAWaitingReceiverWhenClosedFromAnotherThread) {
    auto [sender, receiver] = make_channel<int>();
    // The thread holds the only sender, so the channel closes when gone is destroyed about 20 ms
    // later.
    std::thread dropper([s = std::move(sender)]() mutable {
        std::this_thread::sleep_for(20ms);
        Sender<int> gone = std::move(s);
    });
    // An unbounded wait must still end when the channel closes.
    EXPECT_TRUE(std::holds_alternative<ChannelClosed>(receiver.receive_for(Duration::max())));
    dropper.join();
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
    auto [sender, receiver] = make_channel<int>();
    { auto gone = std::move(receiver); }
    EXPECT_FALSE(sender.send(1));
}

TEST(Channel, TimesOutWhenNothingComes) {
    auto [sender, receiver] = make_channel<int>();
    // The sender still lives, so the wait ends by its time limit.
    EXPECT_TRUE(std::holds_alternative<ChannelTimedOut>(receiver.receive_for(10ms)));
}

TEST(Channel, AWakerEndsAWaitWithoutSendingOrKeepingTheChannelOpen) {
    auto [sender, receiver] = make_channel<int>();
    const auto wake = receiver.waker();
    // From another thread, during an unbounded wait.
    std::thread waker([&] { wake(); });
    // The wake may run before or after the wait begins; either way the wait ends, as
    // ChannelTimedOut.
    EXPECT_TRUE(std::holds_alternative<ChannelTimedOut>(receiver.receive_for(Duration::max())));
    waker.join();
    // A wake-up is taken once; items and the channel's end still come through.
    wake();
    sender.send(7);
    // A pending wake-up from the call above doesn't hide the queued 7: the item comes back first.
    auto first = receiver.receive_for(1s);
    ASSERT_TRUE(std::holds_alternative<int>(first));
    EXPECT_EQ(std::get<int>(first), 7);
    EXPECT_TRUE(std::holds_alternative<ChannelTimedOut>(receiver.receive_for(10ms)));
    { auto gone = std::move(sender); }
    // Once no sender is left, even an unbounded wait returns ChannelClosed.
    EXPECT_TRUE(std::holds_alternative<ChannelClosed>(receiver.receive_for(Duration::max())));
    { auto gone = std::move(receiver); }
    wake();  // the receiver is gone: nothing happens
}

}  // namespace
}  // namespace corvane
