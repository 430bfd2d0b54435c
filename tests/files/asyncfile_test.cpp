/*
 * Tests the queue that runs file requests on a worker thread: their order, results, callbacks, and
 * what happens when the queue is full, closed or terminated. Callbacks record tags in a Journal,
 * and a Gate can hold the worker inside a callback so that a test can build up a backlog at a
 * known moment. A stalled test must call releaseWorker() before it waits for anything queued
 * behind the gate, or it would wait forever. Request records belong to the test and have to stay
 * in place until the worker has finished with them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "files/asyncfile.h"
#include "files/pathtable.h"
#include "filestest.h"

namespace {

using zovtest::real;

/* What the callbacks saw, in the order the worker ran them. */
struct Journal {
    // Guards order, which the worker appends to while the test thread may be waiting in waitFor().
    std::mutex lock;
    std::condition_variable grew;
    std::vector<int> order;
    void note(int tag)
    {
        std::lock_guard<std::mutex> hold(lock);
        order.push_back(tag);
        grew.notify_all();
    }
    // Blocks until at least count callbacks have been noted. The condition is tested under the
    // lock, so it returns at once if they have already run and ignores spurious wakeups.
    void waitFor(size_t count)
    {
        std::unique_lock<std::mutex> hold(lock);
        grew.wait(hold, [&] { return order.size() >= count; });
    }
};

// Request callbacks are plain functions without access to the fixture, so they reach the running
// test's journal through this pointer, which SetUp() sets again for each test.
Journal *journal;

// The refcon carries a small number in the pointer itself and is never dereferenced. A request
// that leaves it null notes tag 0.
void noteRefcon(t_asyncfile_params *p)
{
    journal->note(static_cast<int>(reinterpret_cast<intptr_t>(p->refcon)));
}

/* Holds the worker inside a callback until the test lets it go. */
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
};

Gate *gate;

// Runs on the worker. It announces its arrival before it sleeps, and the wait gives up the lock,
// which lets the test thread see entered and later set open.
void waitAtGate(t_asyncfile_params *)
{
    std::unique_lock<std::mutex> hold(gate->lock);
    gate->entered = true;
    gate->changed.notify_all();
    gate->changed.wait(hold, [] { return gate->open; });
}

class AsyncFile : public zovtest::FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        zovtest::makeFolders(real("/Users/someone/async"));
        ASSERT_EQ(path_getpath(path_userfolder(), "async", &folder), 0);
        journal = &notes;
        gate = &stall;
    }

    // Makes the file on disk first only when contents are given; otherwise it is up to the
    // permission whether the name can be opened. The answer stays null if creation fails, so tests
    // check it before use.
    t_asyncfile *openFile(const char *name, long permission, const std::string &contents = "")
    {
        if (!contents.empty())
            zovtest::writeFile(real("/Users/someone/async/") + name, contents);
        t_asyncfile *file = nullptr;
        EXPECT_EQ(asyncfile_create(name, folder, permission, 0x54455854u, &file, 0), 0);
        return file;
    }

    // Returns only once the worker is inside the callback of p, so everything queued afterwards
    // stays queued until releaseWorker(). It replaces the callback of p, and p must outlive the
    // stall.
    void stallWorker(t_asyncfile_params &p)
    {
        p.callback = waitAtGate;
        ASSERT_EQ(asyncfile_makerequest(&p), 0);
        std::unique_lock<std::mutex> hold(stall.lock);
        stall.changed.wait(hold, [&] { return stall.entered; });
    }

    // The gate stays open from here on, so the worker can be stalled once per test.
    void releaseWorker()
    {
        std::lock_guard<std::mutex> hold(stall.lock);
        stall.open = true;
        stall.changed.notify_all();
    }

    short folder = 0;
    Journal notes;
    Gate stall;
};

TEST_F(AsyncFile, ReadsRunInOrderWithTheirCallbacksAndTransferCounts)
{
    t_asyncfile *file = openFile("data", 1, "abcdefghij");
    ASSERT_NE(file, nullptr);
    char first[4] = {}, second[8] = {};
    t_asyncfile_params a{}, b{};
    a.file = b.file = file;
    a.buffer = first;
    a.requested = 3;
    a.position = 2;
    a.callback = b.callback = noteRefcon;
    a.refcon = reinterpret_cast<void *>(1);
    b.buffer = second;
    // Ten bytes are in the file, so a read of 8 at position 6 gets the 4 bytes "ghij".
    b.requested = 8; // only 4 bytes remain after position 6
    b.position = 6;
    b.refcon = reinterpret_cast<void *>(2);
    // Only the second read is awaited. Requests run in order, so its return also means that the
    // first is finished and that the journal can be read without its lock.
    b.flags = ASYNCFILE_FLAG_SYNCHRONOUS;
    ASSERT_EQ(asyncfile_read(&a), 0);
    ASSERT_EQ(asyncfile_read(&b), 0);
    EXPECT_EQ(notes.order, (std::vector<int>{1, 2}));
    EXPECT_EQ(std::string(first, 3), "cde");
    EXPECT_EQ(a.result, 0);
    EXPECT_EQ(a.transferred, 3u);
    EXPECT_EQ(std::string(second, b.transferred), "ghij");
    // A short read lowers the requested count as well, here from 8 to 4.
    EXPECT_EQ(b.requested, b.transferred);
    EXPECT_EQ(asyncfile_close(file), 0);
}

TEST_F(AsyncFile, SizeRequestsSeeEveryWriteQueuedBeforeThem)
{
    t_asyncfile *file = openFile("grown", 3);
    ASSERT_NE(file, nullptr);
    // The queue works on these very records, so the vector is sized once and not changed while the
    // writes are pending.
    std::vector<t_asyncfile_params> writes(50);
    const char block[100] = {};
    for (size_t i = 0; i < writes.size(); ++i) {
        writes[i].file = file;
        writes[i].buffer = const_cast<char *>(block);
        writes[i].requested = sizeof block;
        writes[i].position = i * sizeof block;
        ASSERT_EQ(asyncfile_write(&writes[i]), 0);
    }
    t_ptr_uint size = 0;
    // None of the 50 writes was awaited. The size request takes its turn behind them and so sees
    // 50 * 100 = 5000 bytes.
    EXPECT_EQ(asyncfile_geteof(file, &size), 0);
    EXPECT_EQ(size, 5000u);
    EXPECT_EQ(asyncfile_seteof(file, 1234), 0);
    EXPECT_EQ(asyncfile_geteof(file, &size), 0);
    EXPECT_EQ(size, 1234u);
    EXPECT_EQ(asyncfile_close(file), 0);
    EXPECT_EQ(zovtest::readFile(real("/Users/someone/async/grown")).size(), 1234u);
}

TEST_F(AsyncFile, ASynchronousWriteReturnsAfterItsCallbackReturned)
{
    t_asyncfile *file = openFile("sync", 2);
    ASSERT_NE(file, nullptr);
    // Static because a lambda used as a plain function pointer can capture nothing, and atomic
    // because the worker sets it. The separate assignment resets it if the test is repeated in one
    // process.
    static std::atomic<bool> callbackEnded;
    callbackEnded = false;
    t_asyncfile_params p{};
    p.file = file;
    p.buffer = const_cast<char *>("xyz");
    p.requested = 3;
    p.flags = ASYNCFILE_FLAG_SYNCHRONOUS;
    p.callback = [](t_asyncfile_params *) { callbackEnded = true; };
    ASSERT_EQ(asyncfile_write(&p), 0);
    EXPECT_TRUE(callbackEnded.load());
    EXPECT_EQ(p.transferred, 3u);
    EXPECT_EQ(asyncfile_close(file), 0);
    EXPECT_EQ(zovtest::readFile(real("/Users/someone/async/sync")), "xyz");
}

TEST_F(AsyncFile, RefusesTheRequestBeyondAFullRingWhileTheWorkerIsStalled)
{
    t_asyncfile_params hold{};
    hold.kind = ASYNCFILE_GETEOF; // no file: answers -1, then stalls in its callback
    stallWorker(hold);
    // The stalled request no longer takes up a place, so a full ring's worth of requests still
    // fits behind it.
    std::vector<t_asyncfile_params> queued(ASYNCFILE_RING_SIZE);
    for (auto &p : queued) {
        p.kind = ASYNCFILE_GETEOF;
        p.callback = noteRefcon;
        ASSERT_EQ(asyncfile_makerequest(&p), 0);
    }
    t_asyncfile_params refused{};
    refused.kind = ASYNCFILE_GETEOF;
    // With no room left the call fails at once instead of waiting, and the request is not queued.
    EXPECT_EQ(asyncfile_makerequest(&refused), -1);
    releaseWorker();
    // Waits until half the backlog has run, so that there is room for the next request, which
    // would otherwise be refused like the one above.
    notes.waitFor(ASYNCFILE_RING_SIZE / 2);
    // A synchronous request behind the backlog waits for its own turn, past a full wrap.
    t_asyncfile_params last{};
    // An unknown kind is accepted into the queue and fails only when it runs: the call returns 0
    // and the result field holds -1.
    last.kind = 99;
    last.flags = ASYNCFILE_FLAG_SYNCHRONOUS;
    ASSERT_EQ(asyncfile_makerequest(&last), 0);
    EXPECT_EQ(last.result, -1);
    EXPECT_EQ(notes.order.size(), queued.size());
    for (auto &p : queued)
        EXPECT_EQ(p.result, -1);
}

TEST_F(AsyncFile, RequestsOnAClosedFileAnswerMinusOne)
{
    t_asyncfile *file = openFile("closed", 1, "abc");
    ASSERT_NE(file, nullptr);
    t_asyncfile_params close{};
    close.file = file;
    // Closing through a bare request, not asyncfile_close(), leaves the file record allocated, so
    // the test can look at its handle and send it another read.
    close.kind = ASYNCFILE_CLOSE;
    close.flags = ASYNCFILE_FLAG_SYNCHRONOUS;
    ASSERT_EQ(asyncfile_makerequest(&close), 0);
    EXPECT_EQ(close.result, 0);
    EXPECT_EQ(file->af_handle, nullptr);
    char buffer[3];
    t_asyncfile_params read{};
    read.file = file;
    read.buffer = buffer;
    read.requested = 3;
    read.flags = ASYNCFILE_FLAG_SYNCHRONOUS;
    ASSERT_EQ(asyncfile_read(&read), 0);
    // Queueing the read succeeded; the failure shows only in the result.
    EXPECT_EQ(read.result, -1);
    // Closing a record whose file is already closed still answers 0.
    EXPECT_EQ(asyncfile_close(file), 0);
}

TEST_F(AsyncFile, CloseKeepsTheRecordForRequestsStillQueued)
{
    t_asyncfile *file = openFile("late", 1, "abc");
    ASSERT_NE(file, nullptr);
    t_asyncfile_params hold{};
    hold.kind = ASYNCFILE_GETEOF;
    stallWorker(hold);
    // Queued before a close made on another thread: it still runs on the open file.
    char buffer[3] = {};
    t_asyncfile_params before{};
    before.file = file;
    before.buffer = buffer;
    before.requested = 3;
    ASSERT_EQ(asyncfile_read(&before), 0);
    // The close has to wait for the stalled worker, so it runs on its own thread while this one
    // opens the gate. Calling it here would block before releaseWorker().
    std::thread closer([&] { asyncfile_close(file); });
    releaseWorker();
    closer.join();
    // The read was queued ahead of the close, so it is complete once the closer has been joined.
    EXPECT_EQ(before.result, 0);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

/* Inside a callback: a synchronous request is refused and a close is queued, not awaited. */
struct InsideCallback {
    t_asyncfile *file;
    // Both fields start with values other than the expected -1 and 0, so a callback that never ran
    // makes the test fail.
    t_zov_err synchronous = 0;
    t_zov_err close = 1;
};

TEST_F(AsyncFile, ACallbackNeitherWaitsForItselfNorBlocksOnClose)
{
    // Static so that the lambda below can reach it without a capture.
    static InsideCallback inside;
    inside = {};
    inside.file = openFile("inside", 1, "abc");
    ASSERT_NE(inside.file, nullptr);
    t_asyncfile_params p{};
    p.kind = ASYNCFILE_GETEOF;
    p.file = inside.file;
    p.flags = ASYNCFILE_FLAG_SYNCHRONOUS;
    p.callback = [](t_asyncfile_params *) {
        // This record lives on the callback's stack, which is enough because the request is
        // refused and not kept.
        t_asyncfile_params nested{};
        nested.kind = ASYNCFILE_GETEOF;
        nested.flags = ASYNCFILE_FLAG_SYNCHRONOUS;
        inside.synchronous = asyncfile_makerequest(&nested);
        inside.close = asyncfile_close(inside.file);
    };
    ASSERT_EQ(asyncfile_makerequest(&p), 0);
    // A size request answers in the position field: 3 bytes for "abc".
    EXPECT_EQ(p.position, 3u);
    EXPECT_EQ(inside.synchronous, -1);
    EXPECT_EQ(inside.close, 0);
    t_asyncfile_params after{};
    after.kind = ASYNCFILE_GETEOF;
    after.flags = ASYNCFILE_FLAG_SYNCHRONOUS;
    EXPECT_EQ(asyncfile_makerequest(&after), 0); // the queued close ran and freed its record
}

TEST_F(AsyncFile, TerminationRunsEveryEarlierRequestAndTheNextUseRestarts)
{
    t_asyncfile *file = openFile("ending", 3);
    ASSERT_NE(file, nullptr);
    t_asyncfile_params hold{};
    hold.kind = ASYNCFILE_GETEOF;
    stallWorker(hold);
    std::vector<t_asyncfile_params> writes(20);
    for (size_t i = 0; i < writes.size(); ++i) {
        writes[i].file = file;
        writes[i].buffer = const_cast<char *>("z");
        writes[i].requested = 1;
        // Twenty writes of one byte at positions 0 to 19 give a file of twenty z's.
        writes[i].position = i;
        writes[i].callback = noteRefcon;
        ASSERT_EQ(asyncfile_write(&writes[i]), 0);
    }
    // A full ring: the stop waits for room rather than being refused, or the quit would hang.
    std::vector<t_asyncfile_params> filler(ASYNCFILE_RING_SIZE - writes.size());
    // Together with the 20 writes these fill the ring exactly. They have no callback, so the
    // journal counts the writes alone.
    for (auto &p : filler) {
        p.kind = ASYNCFILE_GETEOF;
        ASSERT_EQ(asyncfile_makerequest(&p), 0);
    }
    // Termination blocks while the worker is stalled, so it needs its own thread to let this one
    // open the gate.
    std::thread ender(asyncfile_terminate);
    releaseWorker();
    ender.join();
    EXPECT_EQ(notes.order.size(), writes.size());
    EXPECT_EQ(zovtest::readFile(real("/Users/someone/async/ending")), std::string(20, 'z'));
    // The record outlived the worker; closing it starts a new worker that closes the file.
    EXPECT_EQ(asyncfile_close(file), 0);
    t_asyncfile_params after{};
    after.kind = ASYNCFILE_GETEOF;
    after.flags = ASYNCFILE_FLAG_SYNCHRONOUS;
    EXPECT_EQ(asyncfile_makerequest(&after), 0);
}

TEST_F(AsyncFile, CreateAnswersTheOpenErrorForBadOrMissingNames)
{
    struct Case {
        const char *name;
        long permission;
    } cases[] = {{"missing", 1}, {"..", 3}, {"a/b", 2}, {"", 1}};
    for (const Case &c : cases) {
        // Starts as a non-null value that is no real record, so finding null afterwards proves
        // that the failed call cleared it.
        t_asyncfile *file = reinterpret_cast<t_asyncfile *>(1);
        EXPECT_NE(asyncfile_create(c.name, folder, c.permission, 0, &file, 0), 0) << c.name;
        EXPECT_EQ(file, nullptr) << c.name;
    }
}

} // namespace
