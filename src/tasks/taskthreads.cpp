/* The thread maker of the tasks layer. */
#include "tasks/taskthreads.h"

#include <atomic>

namespace {

long makeSystemThread(void *(*fn)(void *), void *arg, t_systhread *thread)
{
    return systhread_create(fn, arg, 0, 0, 0, thread);
}

// Never null: it starts as the system maker and setThreadMaker puts that in place of null, so
// makeThread calls it unchecked.
std::atomic<zov::tasks::ThreadMaker> g_maker{&makeSystemThread};

} // namespace

namespace zov::tasks {

long makeThread(void *(*fn)(void *), void *arg, t_systhread *thread) { return g_maker.load()(fn, arg, thread); }

// One atomic exchange, so a concurrent replacement cannot slip in between reading the old maker
// and storing the new one.
ThreadMaker setThreadMaker(ThreadMaker maker) { return g_maker.exchange(maker ? maker : &makeSystemThread); }

} // namespace zov::tasks
