#include "kernel/reclaim.h"

#include <linux/membarrier.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace zov::reclaim {

constinit thread_local Record *t_record __attribute__((tls_model("initial-exec"))) = nullptr;
Epoch g_epoch;
std::atomic<bool> g_readersFence{false};
std::atomic<void (*)()> g_waitingAtBound{nullptr};

namespace {

/* Every record ever made, newest first; records are reused, never freed. */
std::atomic<Record *> s_records{nullptr};
bool s_membarrier = false; /* written once, under s_setup */
std::once_flag s_setup;
pthread_key_t s_exitKey;

struct Retired {
    void *memory;
    void (*release)(void *);
    uint64_t epoch;
};
std::mutex s_retiredLock;
/* Guarded by s_retiredLock; oldest first, so epochs ascend. Never destroyed: what is still
   retired at exit stays reachable, and threads still running then may retire more. */
std::vector<Retired> &s_retired = *new std::vector<Retired>;

long membarrier(int command) { return syscall(__NR_membarrier, command, 0, 0); }

bool registerMembarrier()
{
#if defined(ZOV_SANITIZED_THREAD)
    return false;
#else
    const long commands = membarrier(MEMBARRIER_CMD_QUERY);
    const long wanted = MEMBARRIER_CMD_PRIVATE_EXPEDITED | MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED;
    return commands >= 0 && (commands & wanted) == wanted &&
           membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
#endif
}

/* A thread that ends gives its record back for the next thread to take. */
void giveBack(void *memory)
{
    auto *record = static_cast<Record *>(memory);
    record->depth = 0;
    record->inside.store(0, std::memory_order_release);
    record->taken.store(false, std::memory_order_release);
    t_record = nullptr;
}

void setUp()
{
    s_membarrier = registerMembarrier();
    g_readersFence.store(!s_membarrier, std::memory_order_relaxed);
    if (pthread_key_create(&s_exitKey, giveBack) != 0)
        std::abort();
    s_retired.reserve(kRetiredBound);
}

/* The writer's half of the pairing described in reclaim.h: after it, a record the scan reads as
   outside belongs to a thread whose reads see everything unlinked before. */
void writerFence()
{
    std::call_once(s_setup, setUp);
    if (s_membarrier) {
        /* Registered at set-up, so the kernel has no reason to refuse; going on without the
           barrier would free memory under readers. */
        if (membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0)
            std::abort();
    } else {
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
}

/* The oldest epoch any section is open at, or the largest number when none is open. */
uint64_t oldestInside()
{
    uint64_t oldest = UINT64_MAX;
    for (Record *r = s_records.load(std::memory_order_acquire); r; r = r->next) {
        const uint64_t at = r->inside.load(std::memory_order_acquire);
        if (at != 0 && at < oldest)
            oldest = at;
    }
    return oldest;
}

void pauseBetweenAttempts(int attempt)
{
    if (void (*waiting)() = g_waitingAtBound.load(std::memory_order_acquire))
        waiting();
    /* A reader stays inside for a few loads, unless it was descheduled or stopped. */
    if (attempt < 64)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

} // namespace

Record *registerThread()
{
    std::call_once(s_setup, setUp);
    Record *record = nullptr;
    for (Record *r = s_records.load(std::memory_order_acquire); r && !record; r = r->next) {
        bool free = false;
        if (r->taken.compare_exchange_strong(free, true, std::memory_order_acq_rel))
            record = r;
    }
    if (!record) {
        record = new Record;
        record->taken.store(true, std::memory_order_relaxed);
        record->next = s_records.load(std::memory_order_relaxed);
        while (!s_records.compare_exchange_weak(record->next, record, std::memory_order_release,
                                                std::memory_order_relaxed)) {
        }
    }
    pthread_setspecific(s_exitKey, record);
    t_record = record;
    return record;
}

std::size_t reclaimNow()
{
    std::vector<Retired> ready;
    {
        std::lock_guard<std::mutex> held(s_retiredLock);
        if (s_retired.empty())
            return 0;
        writerFence();
        const uint64_t oldest = oldestInside();
        auto firstKept = s_retired.begin();
        while (firstKept != s_retired.end() && firstKept->epoch < oldest)
            ++firstKept;
        ready.assign(s_retired.begin(), firstKept);
        s_retired.erase(s_retired.begin(), firstKept);
    }
    for (const Retired &r : ready)
        r.release(r.memory);
    return ready.size();
}

void retire(void *memory, void (*release)(void *))
{
    std::call_once(s_setup, setUp);
    bool listed = false;
    for (int attempt = 0;; ++attempt) {
        if (!listed) {
            std::lock_guard<std::mutex> held(s_retiredLock);
            if (s_retired.size() < kRetiredBound || inside()) {
                /* The epoch moves on with the retirement: sections entered from now on cannot
                   reach the memory, and do not hold it up. */
                s_retired.push_back({memory, release, g_epoch.value.fetch_add(1, std::memory_order_seq_cst)});
                listed = true;
                if (s_retired.size() < kRetiredBound)
                    return;
            }
        }
        if (inside())
            return;
        /* Full: free what can go, then wait for the readers holding the rest. */
        const std::size_t freed = reclaimNow();
        if (freed > 0 && listed)
            return;
        if (freed == 0)
            pauseBetweenAttempts(attempt);
    }
}

void synchronize(void (*whileWaiting)(const void *), const void *arg)
{
    const uint64_t now = g_epoch.value.fetch_add(1, std::memory_order_seq_cst);
    writerFence();
    const Record *own = t_record;
    int attempt = 0;
    for (Record *r = s_records.load(std::memory_order_acquire); r; r = r->next) {
        if (r == own)
            continue;
        for (;;) {
            const uint64_t at = r->inside.load(std::memory_order_acquire);
            if (at == 0 || at > now)
                break;
            if (whileWaiting)
                whileWaiting(arg);
            if (++attempt < 64)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }
}

} // namespace zov::reclaim
