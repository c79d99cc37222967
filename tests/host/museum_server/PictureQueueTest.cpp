// The bounded scaling queue and the per-address write limit, checked directly: jobs that block
// until the test lets them go, and a clock the test moves.

#include "host/museum-server/ClientRateLimiter.h"
#include "host/museum-server/PictureQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace museum_test {
namespace {

using museum::ClientRateLimiter;
using museum::PictureQueue;
using namespace std::chrono_literals;

// Jobs that hold their place until Open.
class PictureQueueGate {
public:
    // Returns at once when the gate is already open, since the flag is never set back: a job that
    // starts after Open runs straight through.
    void Pass() {
        std::unique_lock lock(mutex);
        // The condition keeps a spurious wake-up from letting a job out early.
        opened.wait(lock, [this] { return open; });
    }
    void Open() {
        {
            // The flag changes under the mutex, so a job between testing it and going to sleep
            // cannot miss the notification.
            std::lock_guard lock(mutex);
            open = true;
        }
        // Several jobs may be blocked in Pass, so one notification would not be enough.
        opened.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

// Polls `done` for at most 5 s: the threads reach their place in their own time.
template <typename Condition>
bool PictureQueueEventually(Condition done) {
    // 500 pauses of 10 ms make the 5 s. A condition that already holds costs no sleep.
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(10ms);
    return done();
}

TEST(PictureQueueTest, TwoRunTwoWaitAndTheNextIsBusy) {
    // Two places to run, two to wait, and a deadline long enough that the waiting jobs don't time
    // out during the checks.
    PictureQueue queue(2, 2, 5s);
    PictureQueueGate gate;
    std::atomic<int> ran{0};
    // Sized before the threads start, so the vector never reallocates under them. Each thread
    // writes its own element, and the test reads them after the joins, so no lock is needed.
    std::vector<PictureQueue::Outcome> outcomes(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // The index is captured by value, as the loop goes on changing it while the threads run.
        threads.emplace_back([&, i] {
            outcomes[static_cast<std::size_t>(i)] = queue.Run([&] {
                ++ran;
                gate.Pass();
            });
        });
    }
    ASSERT_TRUE(PictureQueueEventually([&] { return queue.Running() == 2 && queue.Waiting() == 2; }))
        << queue.Running() << " running, " << queue.Waiting() << " waiting";
    EXPECT_EQ(ran.load(), 2) << "only two at once";
    bool ranBusy = false;
    // All four places are taken and the gate is still shut, so this fifth call must come back
    // without running its job, or the test thread would be held up.
    EXPECT_EQ(queue.Run([&] { ranBusy = true; }), PictureQueue::Outcome::Busy);
    EXPECT_FALSE(ranBusy);
    // The two running jobs finish, and the two waiting ones then find the gate open.
    gate.Open();
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(ran.load(), 4) << "the waiting jobs ran once places came free";
    for (auto outcome : outcomes) EXPECT_EQ(outcome, PictureQueue::Outcome::Done);
    EXPECT_EQ(queue.Running(), 0u);
    EXPECT_EQ(queue.Run([] {}), PictureQueue::Outcome::Done);
}

TEST(PictureQueueTest, AWaitingJobGivesUpAtItsDeadline) {
    PictureQueue queue(1, 1, 50ms);
    PictureQueueGate gate;
    std::thread holder([&] { queue.Run([&] { gate.Pass(); }); });
    ASSERT_TRUE(PictureQueueEventually([&] { return queue.Running() == 1; }));
    bool ran = false;
    // The gate stays shut until this call has returned, so the one running place cannot come free
    // and the 50 ms deadline is the way out.
    EXPECT_EQ(queue.Run([&] { ran = true; }), PictureQueue::Outcome::TimedOut);
    EXPECT_FALSE(ran);
    EXPECT_EQ(queue.Waiting(), 0u) << "a job that gave up holds no waiting place";
    // The gate must open before the join, or the holder would never end.
    gate.Open();
    holder.join();
}

TEST(PictureQueueTest, NoWaitingPlacesMeansBusyAtOnceAndAThrowingJobFreesItsPlace) {
    PictureQueue queue(1, 0, 5s);
    PictureQueueGate gate;
    std::thread holder([&] { queue.Run([&] { gate.Pass(); }); });
    ASSERT_TRUE(PictureQueueEventually([&] { return queue.Running() == 1; }));
    // With no waiting place the 5 s deadline plays no part: the answer is Busy, not TimedOut.
    EXPECT_EQ(queue.Run([] {}), PictureQueue::Outcome::Busy);
    gate.Open();
    holder.join();
    // The exception reaches the caller of Run. There is a single place, so if the throw had kept
    // it, the last call below would be Busy instead of Done.
    EXPECT_THROW(queue.Run([] { throw std::runtime_error("scaling failed"); }), std::runtime_error);
    EXPECT_EQ(queue.Running(), 0u);
    EXPECT_EQ(queue.Run([] {}), PictureQueue::Outcome::Done);
}

TEST(ClientRateLimiterTest, TheBurstPassesThenTheRateAndEachAddressHasItsOwn) {
    // 60 a minute refills one write a second, and a new address starts with all 3 writes of its
    // burst.
    ClientRateLimiter limiter({.perMinute = 60, .burst = 3, .maxClients = 100});
    const auto start = ClientRateLimiter::Clock::time_point{} + 1h;
    // An empty result lets the write go; a value is a refusal.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(limiter.Take("10.0.0.1", start)) << "write " << i + 1 << " of the burst";
    auto refusal = limiter.Take("10.0.0.1", start);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->retryAfter.count(), 1) << "one write a second";
    EXPECT_TRUE(refusal->first);
    EXPECT_FALSE(limiter.Take("10.0.0.2", start)) << "another address is not held back";
    // Half a second has brought back half a write, which is not enough.
    auto again = limiter.Take("10.0.0.1", start + 500ms);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->first) << "the same run of refusals";
    // Refusals cost nothing: 1.1 writes have come back since the start, and this one leaves 0.1.
    // At 1200 ms there are 0.2, so the next is refused.
    EXPECT_FALSE(limiter.Take("10.0.0.1", start + 1100ms)) << "a second later one more may go";
    auto afterWrite = limiter.Take("10.0.0.1", start + 1200ms);
    ASSERT_TRUE(afterWrite);
    EXPECT_TRUE(afterWrite->first) << "a new run after a write";
    // A long pause fills the bucket to the burst, not beyond.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(limiter.Take("10.0.0.1", start + 1h));
    // An hour would bring 3600 writes, but the burst of 3 is the ceiling, so the fourth at the
    // same instant is refused.
    EXPECT_TRUE(limiter.Take("10.0.0.1", start + 1h));
}

TEST(ClientRateLimiterTest, MemoryIsBoundedByForgettingIdleAddressesFirst) {
    ClientRateLimiter limiter({.perMinute = 60, .burst = 2, .maxClients = 3});
    const auto start = ClientRateLimiter::Clock::time_point{} + 1h;
    // The two calls use up the whole burst at 10.5 s, so at 11 s this address has half a write
    // back and is still short of one.
    EXPECT_FALSE(limiter.Take("busy", start + 10500ms));
    EXPECT_FALSE(limiter.Take("busy", start + 10500ms));
    EXPECT_FALSE(limiter.Take("idle-1", start));
    EXPECT_FALSE(limiter.Take("idle-2", start));
    EXPECT_EQ(limiter.TrackedClients(), 3u);
    // The idle ones have filled up again by then: they are forgotten, the busy one is kept.
    EXPECT_FALSE(limiter.Take("new", start + 11s));
    // The two left are the busy address and the new one.
    EXPECT_EQ(limiter.TrackedClients(), 2u);
    EXPECT_TRUE(limiter.Take("busy", start + 11s)) << "the busy address is still held back";
    // When every tracked address is busy the one seen longest ago goes.
    for (const char* address : {"a", "b", "c", "d", "e"}) EXPECT_FALSE(limiter.Take(address, start + 11s));
    EXPECT_LE(limiter.TrackedClients(), 3u);
}

TEST(ClientRateLimiterTest, ARateOfZeroLimitsNothing) {
    ClientRateLimiter limiter({.perMinute = 0, .burst = 1, .maxClients = 1});
    // A burst of 1 would refuse the second call if the limit were on.
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(limiter.Take("10.0.0.1"));
    // With the limit off no address is remembered, so maxClients is never reached.
    EXPECT_EQ(limiter.TrackedClients(), 0u);
}

}  // namespace
}  // namespace museum_test
