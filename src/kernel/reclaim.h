/* Reclaiming memory that lock-free readers may still be reading: the kernel's one scheme.

   Why. Look-ups in the hash table and the dictionary take no lock, so a reader may hold the
   address of a record that a writer is taking out of use at that moment. Counting readers in
   and out of each record (or each slot) made every look-up write a word that other cores also
   write, and the common case, where nothing is being freed, paid for the rare one. Here a reader
   writes only a word of its own thread, and the writer who frees pays instead.

   How. Each thread has a record of its own, registered on its first read section, with one word
   that says whether the thread is inside a read section and, if it is, the epoch it saw when it
   entered. Entering and leaving a section are a load of the epoch and a store into the thread's
   own record, with only a compiler barrier between that store and the reads that follow. A
   writer that takes something out of use first makes it unreachable, then makes every thread of
   the process pass a full memory barrier (membarrier, private expedited, registered once), and
   only then scans the records: a reader whose store the scan does not see entered after the
   barrier, so its reads cannot find what was unlinked before it. Where membarrier is missing,
   and under ThreadSanitizer (which cannot see it), readers pay a real fence instead.

   Retired memory carries the epoch it was retired in, and the retirement moves the epoch on:
   it is freed once no reader is inside a section that it entered at that epoch or before, so it
   outlives exactly the sections that could have reached it. The retired list holds at most
   kRetiredBound records: the retirement that finds it full frees what it can and, while a
   reader is still inside a section older than everything on the list, waits between attempts
   for it to leave. A reader that sleeps inside a section therefore holds up writers; memory does
   not grow. A thread never waits for its own sections: inside one it may retire past the bound.

   Sections nest; only the outermost enters and leaves. Inside a section nothing may block on
   another thread's section (no synchronize, no waiting retirement of another thread's making). */
#ifndef ZOV_KERNEL_RECLAIM_H
#define ZOV_KERNEL_RECLAIM_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kernel/sanitized.h"

namespace zov::reclaim {

/* One thread's record. Only its thread writes `inside` and `depth`; writers read `inside`. */
struct alignas(64) Record {
    std::atomic<uint64_t> inside{0}; /* the epoch at the outermost section's entry; 0 outside */
    uint32_t depth = 0;              /* sections open on the thread */
    std::atomic<bool> taken{false};  /* a live thread owns the record */
    Record *next = nullptr;          /* the next record; set before the record is published */
};

/* constinit: no dynamic initialisation, so no wrapper call on each section. */
extern constinit thread_local Record *t_record __attribute__((tls_model("initial-exec")));
/* The epoch: starts at 1, moved on by every retirement and synchronize. Alone on its line,
   which readers only load. */
struct alignas(64) Epoch {
    std::atomic<uint64_t> value{1};
};
extern Epoch g_epoch;
/* Set once, before the first record is handed out: readers fence for real. */
extern std::atomic<bool> g_readersFence;

Record *registerThread();

/* Orders the record's store before the section's reads: a compiler barrier where the writer's
   membarrier supplies the rest. */
inline void readerFence()
{
#if defined(ZOV_SANITIZED_THREAD)
    std::atomic_thread_fence(std::memory_order_seq_cst);
#else
    if (__builtin_expect(g_readersFence.load(std::memory_order_relaxed), 0))
        std::atomic_thread_fence(std::memory_order_seq_cst);
    else
        std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}

inline void enter()
{
    Record *record = t_record;
    if (__builtin_expect(!record, 0))
        record = registerThread();
    if (record->depth++ == 0) {
        record->inside.store(g_epoch.value.load(std::memory_order_acquire), std::memory_order_relaxed);
        readerFence();
    }
}

/* Only after enter on the same thread. */
inline void leave()
{
    Record *record = t_record;
    if (--record->depth == 0)
        record->inside.store(0, std::memory_order_release);
}

/* A read section for the scope. */
class ReadSection {
public:
    ReadSection() { enter(); }
    ~ReadSection() { leave(); }
    ReadSection(const ReadSection &) = delete;
    ReadSection &operator=(const ReadSection &) = delete;
};

/* Whether the calling thread is inside a read section. */
inline bool inside()
{
    const Record *record = t_record;
    return record && record->depth > 0;
}

constexpr std::size_t kRetiredBound = 4096;

/* Hands memory that readers can no longer reach to be freed by release(memory) once no read
   section that could have reached it is open. release may run on any thread that retires or
   reclaims, outside every lock of this file. */
void retire(void *memory, void (*release)(void *memory));

/* Frees what no open section can reach; never waits. Answers how many records it freed. */
std::size_t reclaimNow();

/* Returns once every read section open at the call (other than the caller's own) has left.
   whileWaiting, when given, is called with arg between looks. */
void synchronize(void (*whileWaiting)(const void *arg) = nullptr, const void *arg = nullptr);

/* Asked between a full retirement's attempts, so that a test can meet the waiting writer. */
extern std::atomic<void (*)()> g_waitingAtBound;

} // namespace zov::reclaim

#endif
