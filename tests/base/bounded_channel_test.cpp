/*
 * Tests the bounded channel built by make_bounded_channel. Values come out in send order, and
 * copies of a sender feed one channel. Once every sender is gone, receive yields nullopt; a full
 * channel makes send wait; once the receiver is gone, send returns false. Senders are copied into
 * threads or moved into short scopes, so each is dropped at a chosen moment.
 */
#include "base/bounded_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace oxle {
namespace {

using namespace std::chrono_literals;

TEST(BoundedChannel, DeliversInOrderAndEndsWhenEverySenderIsGone) {
    auto [sender, receiver] = make_bounded_channel<int>(4);
    {
        // A copy of the sender feeds the same channel; it is destroyed at the end of this block,
        // yet the channel stays open because `sender` still lives.
        ChannelSender<int> second = sender;
        EXPECT_TRUE(sender.send(1));
        EXPECT_TRUE(second.send(2));
    }
    EXPECT_TRUE(sender.send(3));
    { auto gone = std::move(sender); }
    // The last sender was moved into a scope that has ended, so it is gone; the three queued
    // values still come out before receive reports the end with nullopt.
    EXPECT_EQ(receiver.receive(), 1);
    EXPECT_EQ(receiver.receive(), 2);
    EXPECT_EQ(receiver.receive(), 3);
    EXPECT_EQ(receiver.receive(), std::nullopt);
}

TEST(BoundedChannel, SenderWaitsWhileFullAndFailsOnceTheReceiverIsGone) {
    auto ends = make_bounded_channel<int>(2);
    std::atomic<int> sent{0};
    std::atomic<bool> last_send_failed{false};
    std::thread producer([&, sender = ends.sender]() mutable {
        for (int i = 0; i < 3; ++i) {
            if (!sender.send(i)) {
                last_send_failed = true;
                return;
            }
            ++sent;
        }
        last_send_failed = !sender.send(99);
    });
    // The third value waits for room: only two fit.
    while (sent < 2) std::this_thread::sleep_for(1ms);
    // The extra wait gives a channel without a bound time to accept the third value, which the
    // check below would then catch.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(sent, 2);
    // Taking one value frees a slot, so the producer's third send can finish.
    EXPECT_EQ(ends.receiver.receive(), 0);
    while (sent < 3) std::this_thread::sleep_for(1ms);
    // The fourth send blocks on a full channel until the receiver goes away.
    { auto gone = std::move(ends.receiver); }
    // After 0 is taken, 1 and 2 fill the capacity of 2, so send(99) can only return once the
    // receiver is dropped above; it then returns false.
    producer.join();
    EXPECT_TRUE(last_send_failed);
}

TEST(BoundedChannel, ManyProducersKeepEachOwnOrder) {
    constexpr int kProducers = 4;
    constexpr int kEach = 500;
    // Capacity 16 is far below the 2000 values sent, so producers keep waiting on a full channel
    // while the main thread receives.
    auto [sender, receiver] = make_bounded_channel<std::pair<int, int>>(16);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        // Each thread captures its own sender copy; the receive loop ends only after every copy
        // and the original dropped below are destroyed.
        producers.emplace_back([p, sender]() mutable {
            for (int i = 0; i < kEach; ++i) sender.send({p, i});
        });
    }
    { auto gone = std::move(sender); }
    std::vector<int> next(kProducers, 0);
    int received = 0;
    while (auto item = receiver.receive()) {
        // Producers may interleave, but each producer p's indices must arrive as 0, 1, 2, …;
        // next[p] holds the one expected next.
        EXPECT_EQ(item->second, next[item->first]++);
        ++received;
    }
    for (std::thread& producer : producers) producer.join();
    EXPECT_EQ(received, kProducers * kEach);
}

}  // namespace
}  // namespace oxle
