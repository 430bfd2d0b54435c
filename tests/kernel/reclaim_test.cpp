/* Retired memory is freed once, and only once, the read sections that could have reached it
   have ended; a full retired list makes the retiring thread wait rather than grow. */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kernel/reclaim.h"

namespace {

namespace reclaim = zov::reclaim;

/* Flags that threads of a test set and wait for. */
class Signals {
public:
    void set(bool Signals::*flag)
    {
        std::lock_guard<std::mutex> held(lock_);
        this->*flag = true;
        changed_.notify_all();
    }
    /* A hang guard only: every wait here ends within microseconds when the code is right. */
    bool waitFor(bool Signals::*flag)
    {
        std::unique_lock<std::mutex> held(lock_);
        return changed_.wait_for(held, std::chrono::seconds(60), [&] { return this->*flag; });
    }
    bool isSet(bool Signals::*flag)
    {
        std::lock_guard<std::mutex> held(lock_);
        return this->*flag;
    }

    bool entered = false, go = false, left = false;
    bool waiting = false, done = false;

private:
    std::mutex lock_;
    std::condition_variable changed_;
};

/* A thread that stays inside a read section until it is let go. */
class HeldReader {
public:
    HeldReader()
        : thread_([this] {
              reclaim::enter();
              signals_.set(&Signals::entered);
              signals_.waitFor(&Signals::go);
              reclaim::leave();
              signals_.set(&Signals::left);
          })
    {
        signals_.waitFor(&Signals::entered);
    }
    ~HeldReader()
    {
        letGo();
        thread_.join();
    }
    void letGo()
    {
        signals_.set(&Signals::go);
        signals_.waitFor(&Signals::left);
    }

private:
    Signals signals_;
    std::thread thread_;
};

struct Tracked {
    std::atomic<bool> freed{false};
};

void markFreed(void *memory) { static_cast<Tracked *>(memory)->freed.store(true); }

TEST(Reclaim, MemoryOutlivesExactlyTheReadersThatCouldSeeIt)
{
    Tracked before, during, after;
    reclaim::retire(&before, markFreed);
    HeldReader first; /* entered after `before` was retired: could not reach it */
    reclaim::retire(&during, markFreed);
    HeldReader second; /* entered after `during` was retired */
    reclaim::reclaimNow();
    EXPECT_TRUE(before.freed.load());
    EXPECT_FALSE(during.freed.load());

    reclaim::retire(&after, markFreed);
    first.letGo();
    reclaim::reclaimNow();
    EXPECT_TRUE(during.freed.load());
    EXPECT_FALSE(after.freed.load());

    second.letGo();
    reclaim::reclaimNow();
    EXPECT_TRUE(after.freed.load());
}

TEST(Reclaim, NestedSectionsHoldMemoryUntilTheOutermostLeaves)
{
    Tracked t;
    reclaim::enter();
    reclaim::enter();
    std::thread([&] { reclaim::retire(&t, markFreed); }).join();
    reclaim::leave();
    EXPECT_TRUE(reclaim::inside());
    std::thread([] { reclaim::reclaimNow(); }).join();
    EXPECT_FALSE(t.freed.load());
    reclaim::leave();
    EXPECT_FALSE(reclaim::inside());
    reclaim::reclaimNow();
    EXPECT_TRUE(t.freed.load());
}

Signals *g_signals = nullptr;

void noteWaiting(const void *) { g_signals->set(&Signals::waiting); }

TEST(Reclaim, SynchronizeWaitsForTheSectionsOpenAtTheCallOnly)
{
    Signals signals;
    g_signals = &signals;
    auto old = std::make_unique<HeldReader>();
    std::thread writer([&] {
        reclaim::synchronize(noteWaiting, nullptr);
        signals.set(&Signals::done);
    });
    ASSERT_TRUE(signals.waitFor(&Signals::waiting));
    HeldReader late; /* entered while the writer waits: it must not be waited for */
    EXPECT_FALSE(signals.isSet(&Signals::done));
    old.reset();
    EXPECT_TRUE(signals.waitFor(&Signals::done));
    late.letGo();
    writer.join();
    g_signals = nullptr;
}

void noteWaitingAtBound() { g_signals->set(&Signals::waiting); }

TEST(Reclaim, AFullRetiredListWaitsForTheReaderInsideUntilAnotherThreadLetsItGo)
{
    Signals signals;
    g_signals = &signals;
    reclaim::g_waitingAtBound.store(noteWaitingAtBound);
    auto reader = std::make_unique<HeldReader>();
    std::vector<Tracked> items(reclaim::kRetiredBound);
    std::thread writer([&] {
        for (Tracked &t : items)
            reclaim::retire(&t, markFreed);
        signals.set(&Signals::done);
    });
    bool sawWaiting = false, doneBeforeRelease = true, freedWhileHeld = true;
    std::thread releaser([&] {
        sawWaiting = signals.waitFor(&Signals::waiting);
        doneBeforeRelease = signals.isSet(&Signals::done);
        freedWhileHeld = false;
        for (const Tracked &t : items)
            freedWhileHeld = freedWhileHeld || t.freed.load();
        reader.reset();
    });
    releaser.join();
    writer.join();
    reclaim::g_waitingAtBound.store(nullptr);
    g_signals = nullptr;

    EXPECT_TRUE(sawWaiting);
    EXPECT_FALSE(doneBeforeRelease);
    EXPECT_FALSE(freedWhileHeld);
    reclaim::reclaimNow();
    bool allFreed = true;
    for (const Tracked &t : items)
        allFreed = allFreed && t.freed.load();
    EXPECT_TRUE(allFreed);
}

} // namespace
