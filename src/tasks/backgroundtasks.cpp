/* The background task queue. Requests are found by identity in the queue or the running list
   under the one mutex, never through the caller's pointer, so a finished or unknown request is
   only "not found".

   Waits sleep on conditions. */
#include "tasks/backgroundtasks.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/threads.h"
#include "object/objects.h"
#include "tasks/taskthreads.h"

namespace {

/* A running request, with the objects it concerns read while its method-caller record was
   sure to exist: the completion frees that record before the request leaves this list. */
struct Running {
    // Stays valid while the entry exists: the worker takes the entry out before it frees the
    // request.
    t_backgroundtask *request;
    pthread_t thread;
    // Tells one run from the next. A freed request's address can be handed out again, so waits
    // compare this number and not the pointer.
    unsigned long serial;
    void *arg1;
    t_object *object;
    t_object *cobject;
};

/* The process-wide queue. Everything but the threads is guarded by `mutex`, which stays valid
   after termination so that late calls find nothing instead of crashing. */
struct Queue {
    t_systhread_mutex mutex = nullptr;
    t_systhread_cond workAvailable = nullptr; /* a request was queued, or the queue closes */
    t_systhread_cond finished = nullptr;      /* a request left the queue or the running list */
    std::deque<t_backgroundtask *> queued;
    std::vector<Running> running;
    unsigned long nextSerial = 0;
    // Set once by termination and not cleared again; from then on requests are refused and workers
    // leave their loop.
    bool exiting = false;
    t_systhread threads[BACKGROUNDTASK_THREADS] = {};
    // Counts the workers that were really created. At zero, requests are refused, since nothing
    // would run them.
    long threadCount = 0;
};

/* Never destroyed: worker threads that are still running when the process exits go on
   using it while static destructors run. */
Queue &g_queue = *new Queue;
// Set as the last step of the initialisation, so whoever reads true also finds the mutex, the
// conditions and the thread count in place.
std::atomic<bool> g_started{false};
/* Set by termination, even of a queue that never started, so that no later request starts
   the workers again at quit. */
std::atomic<bool> g_terminated{false};

// Holds the mutex for a scope. Tasks and completions run outside such a scope, which lets them
// call back into the queue.
class Locked {
public:
    Locked() { systhread_mutex_lock(g_queue.mutex); }
    ~Locked() { systhread_mutex_unlock(g_queue.mutex); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
};

// The mutex must be held. It is released during the sleep, so both lists may have changed on
// return: callers test their condition again in a loop and keep no pointer into the lists across
// the call.
void wait(t_systhread_cond cond) { systhread_cond_wait(cond, g_queue.mutex); }

// The task function is the only mark of a method call; casting `arg1` to a caller record is valid
// only when this holds.
bool isMethodCall(const t_backgroundtask *request)
{
    return request->task == reinterpret_cast<t_backgroundtask_fn>(&backgroundtask_method_caller_task);
}

/* A request that never ran: its method-caller record and the request itself go. */
void freeUnrun(t_backgroundtask *request)
{
    // Only a method call's `arg1` belongs to the queue. For other tasks it stays the business of
    // whoever queued it, and no completion is called to report the drop.
    if (isMethodCall(request))
        backgroundtask_method_caller_free(static_cast<t_backgroundtask_method_caller *>(request->arg1));
    sysmem_freeptr(request);
}

/* Under the mutex. */
bool removeQueued(t_backgroundtask *request)
{
    auto found = std::find(g_queue.queued.begin(), g_queue.queued.end(), request);
    if (found == g_queue.queued.end())
        return false;
    g_queue.queued.erase(found);
    return true;
}

/* Under the mutex. */
const Running *findRunning(const t_backgroundtask *request)
{
    // The result points into the vector, so it is good only until the mutex is released, which a
    // wait also does. Callers copy the serial out first.
    for (const Running &r : g_queue.running) {
        if (r.request == request)
            return &r;
    }
    return nullptr;
}

bool runningSerial(unsigned long serial)
{
    return std::any_of(g_queue.running.begin(), g_queue.running.end(),
                       [serial](const Running &r) { return r.serial == serial; });
}

bool onThisThread(const Running &r) { return pthread_equal(r.thread, pthread_self()); }

const t_backgroundtask_method_caller *callerOf(const t_backgroundtask *request)
{
    return isMethodCall(request) ? static_cast<const t_backgroundtask_method_caller *>(request->arg1) : nullptr;
}

/* Under the mutex: the first queued request moves to the running list. */
t_backgroundtask *takeFirst()
{
    if (g_queue.queued.empty())
        return nullptr;
    t_backgroundtask *request = g_queue.queued.front();
    g_queue.queued.pop_front();
    const t_backgroundtask_method_caller *caller = callerOf(request);
    // Both steps happen under one hold of the mutex, so no other thread sees the request in
    // neither list. The serial is incremented before use: the first request taken gets 1, the next
    // 2.
    g_queue.running.push_back({request, pthread_self(), ++g_queue.nextSerial, request->arg1,
                               caller ? caller->object : nullptr, caller ? caller->cobject : nullptr});
    std::atomic_ref<long>(request->state).store(BACKGROUNDTASK_STATE_RUNNING);
    return request;
}

/* Under the mutex, for a queued request (its record exists until it runs or is cancelled). */
bool concerns(const t_backgroundtask *request, const t_object *obj)
{
    // A plain task counts as concerning an object when that object is its first argument.
    if (request->arg1 == obj)
        return true;
    const t_backgroundtask_method_caller *caller = callerOf(request);
    return caller && (caller->object == obj || caller->cobject == obj);
}

bool concerns(const Running &r, const t_object *obj)
{
    // Entries of plain tasks hold null objects, so without the test for null a null `obj` would
    // match each of them.
    return obj && (r.arg1 == obj || r.object == obj || r.cobject == obj);
}

// The request runs later on another thread, when the sender's array may be gone, so the atoms are
// copied. An empty list gives null, and the caller then stores a count of 0.
t_atom *copyOf(long argc, const t_atom *argv)
{
    if (argc <= 0 || !argv)
        return nullptr;
    auto *copy = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>(argc) * sizeof(t_atom)));
    if (copy)
        std::copy(argv, argv + argc, copy);
    return copy;
}

} // namespace

extern "C" {

void backgroundtask_init(void)
{
    static std::once_flag once;
    // Threads that arrive during the first call wait here until it is done, so all of them return
    // to a finished queue.
    std::call_once(once, [] {
        systhread_mutex_new(&g_queue.mutex, 0);
        systhread_cond_new(&g_queue.workAvailable, 0);
        systhread_cond_new(&g_queue.finished, 0);
        // The mutex and conditions come first because a new worker locks and waits at once.
        for (t_systhread &thread : g_queue.threads) {
            long result = zov::tasks::makeThread(&backgroundtask_threadproc, nullptr, &thread);
            if (result != 0) {
                // A null slot is skipped at termination; the workers that could be created serve
                // the queue without this one.
                thread = nullptr;
                error("backgroundtask thread could not be created: %d", static_cast<int>(result));
                continue;
            }
            ++g_queue.threadCount;
        }
        g_started.store(true);
    });
}

long backgroundtask_execute(void *arg1, void *arg2, t_backgroundtask_fn task, t_backgroundtask_fn completion,
                            t_backgroundtask **request, long flags)
{
    if (request)
        *request = nullptr;
    if (!task || g_terminated.load())
        return -1;
    backgroundtask_init();
    auto *made = reinterpret_cast<t_backgroundtask *>(sysmem_newptrclear(sizeof(t_backgroundtask)));
    if (!made)
        return -1;
    made->flags = flags;
    made->state = BACKGROUNDTASK_STATE_QUEUED;
    made->arg1 = arg1;
    made->arg2 = arg2;
    made->task = task;
    made->completion = completion;
    /* The caller learns of the request before a worker can finish and free it. */
    if (request)
        *request = made;
    // On refusal the request never entered the queue, so it is still owned here and freed here.
    // `arg1` is left alone, which is why the method variant frees its own record.
    if (backgroundtask_makerequest(made) != 0) {
        if (request)
            *request = nullptr;
        sysmem_freeptr(made);
        return -1;
    }
    return 0;
}

long backgroundtask_execute_method(t_object *obj, t_symbol *message, long argc, t_atom *argv, t_object *cobj,
                                   t_symbol *cmessage, long cargc, t_atom *cargv, t_backgroundtask **request,
                                   long flags)
{
    if (request)
        *request = nullptr;
    if (!obj || !message)
        return -1;
    auto *caller = reinterpret_cast<t_backgroundtask_method_caller *>(
        sysmem_newptrclear(sizeof(t_backgroundtask_method_caller)));
    if (!caller)
        return -1;
    caller->object = obj;
    caller->message = message;
    caller->argv = copyOf(argc, argv);
    caller->argc = caller->argv ? argc : 0;
    caller->cobject = cobj;
    caller->cmessage = cmessage;
    caller->cargv = copyOf(cargc, cargv);
    caller->cargc = caller->cargv ? cargc : 0;
    // The record travels as `arg1`. Once queued it is freed either by the completion after the run
    // or by `freeUnrun` if the request is dropped.
    long result = backgroundtask_execute(caller, nullptr,
                                         reinterpret_cast<t_backgroundtask_fn>(&backgroundtask_method_caller_task),
                                         reinterpret_cast<t_backgroundtask_fn>(&backgroundtask_method_caller_complete),
                                         request, flags);
    if (result != 0)
        backgroundtask_method_caller_free(caller);
    return result;
}

void backgroundtask_method_caller_task(t_backgroundtask_method_caller *caller, void *, t_backgroundtask *)
{
    if (caller && caller->object)
        object_method_typed(caller->object, caller->message, caller->argc, caller->argv, nullptr);
}

void backgroundtask_method_caller_complete(t_backgroundtask_method_caller *caller, void *, t_backgroundtask *)
{
    if (!caller)
        return;
    // The completion message is optional and needs both an object and a name; the record is freed
    // either way.
    if (caller->cobject && caller->cmessage)
        object_method_typed(caller->cobject, caller->cmessage, caller->cargc, caller->cargv, nullptr);
    backgroundtask_method_caller_free(caller);
}

void backgroundtask_method_caller_free(t_backgroundtask_method_caller *caller)
{
    if (!caller)
        return;
    sysmem_freeptr(caller->argv);
    sysmem_freeptr(caller->cargv);
    sysmem_freeptr(caller);
}

// On -1 the request still belongs to the caller; on 0 the queue owns it and a worker may already
// have freed it.
long backgroundtask_makerequest(t_backgroundtask *request)
{
    if (!request || !g_started.load())
        return -1;
    Locked locked;
    // Tested under the mutex, so nothing can be added after termination has emptied the queue.
    if (g_queue.exiting || g_queue.threadCount == 0)
        return -1;
    g_queue.queued.push_back(request);
    // One request needs one worker, and only workers sleep on this condition, so waking a single
    // one is enough.
    systhread_cond_signal(g_queue.workAvailable);
    return 0;
}

// Takes work without waiting and returns -1 if there is none. The request is now listed as running
// on the calling thread, which has to pass it to `backgroundtask_completerequest`, or waits for it
// would not end.
long backgroundtask_getrequest(t_backgroundtask **request)
{
    if (request)
        *request = nullptr;
    if (!g_started.load())
        return -1;
    Locked locked;
    t_backgroundtask *taken = takeFirst();
    if (request)
        *request = taken;
    return taken ? 0 : -1;
}

void backgroundtask_completerequest(t_backgroundtask *request)
{
    if (!request)
        return;
    // Runs without the mutex, so other workers go on and the task may itself queue, cancel or
    // join.
    request->task(request->arg1, request->arg2, request);
    std::atomic_ref<long>(request->state).store(BACKGROUNDTASK_STATE_DONE);
    // Runs on the same thread as the task, with the request still listed as running: whoever waits
    // for the request waits for its completion too.
    if (request->completion)
        request->completion(request->arg1, request->arg2, request);
    {
        Locked locked;
        // Looked up afresh, because other workers may have added or erased entries and shifted
        // this one meanwhile.
        auto found = std::find_if(g_queue.running.begin(), g_queue.running.end(),
                                  [request](const Running &r) { return r.request == request; });
        if (found != g_queue.running.end())
            g_queue.running.erase(found);
        // Waiters on this condition look for different requests, so all are woken and each tests
        // its own.
        systhread_cond_broadcast(g_queue.finished);
    }
    sysmem_freeptr(request);
}

void *backgroundtask_threadproc(void *)
{
    for (;;) {
        t_backgroundtask *request = nullptr;
        {
            Locked locked;
            // A loop, because another worker may take the request between the signal and this
            // thread's return from the wait.
            while (!g_queue.exiting && g_queue.queued.empty())
                wait(g_queue.workAvailable);
            // Closing goes before queued work: what is left in the queue is freed by termination
            // and not run.
            if (g_queue.exiting)
                return nullptr;
            request = takeFirst();
        }
        backgroundtask_completerequest(request);
    }
}

// Returns 0 only if the request was dropped before it ran. 1 means it was not: it is unknown,
// already over, or was running and has been waited for, unless the caller is its own task.
long backgroundtask_cancel(t_backgroundtask *request)
{
    if (!request)
        return -1;
    if (!g_started.load())
        return 1;
    Locked locked;
    if (removeQueued(request)) {
        freeUnrun(request);
        // A thread joining the dropped request sleeps on this condition and would otherwise not
        // learn that it is gone.
        systhread_cond_broadcast(g_queue.finished);
        return 0;
    }
    const Running *running = findRunning(request);
    // A task that cancels its own request returns at once, since waiting for itself would not end.
    if (!running || onThisThread(*running))
        return 1;
    // Say the request runs as serial 5, ends, and its address is reused by a run with serial 6:
    // the wait for 5 still ends.
    unsigned long serial = running->serial;
    while (runningSerial(serial))
        wait(g_queue.finished);
    return 1;
}

long backgroundtask_join(t_backgroundtask *request)
{
    if (!request || !g_started.load())
        return -1;
    Locked locked;
    bool waited = false;
    for (;;) {
        bool queued = std::find(g_queue.queued.begin(), g_queue.queued.end(), request) != g_queue.queued.end();
        if (queued) {
            // Moving from the queue to the running list does not signal this condition, so the
            // thread may sleep through the request's whole run.
            wait(g_queue.finished);
            waited = true;
            continue;
        }
        const Running *running = findRunning(request);
        // In neither list: after a wait this means the request ran or was cancelled, so 0; on the
        // first look it was unknown or already over, so -1.
        if (!running)
            return waited ? 0 : -1;
        if (onThisThread(*running))
            return 0;
        unsigned long serial = running->serial;
        while (runningSerial(serial))
            wait(g_queue.finished);
        return 0;
    }
}

long backgroundtask_requestmatch_fn(t_backgroundtask *request, void *search)
{
    return request && concerns(request, static_cast<t_object *>(search)) ? 1 : 0;
}

t_linklist *backgroundtask_object_requestlist(t_object *obj)
{
    t_linklist *list = linklist_new();
    if (!list)
        return nullptr;
    // The list only refers to the requests, so freeing it does not free them.
    linklist_flags(list, OBJ_FLAG_REF);
    if (!obj || !g_started.load())
        return list;
    Locked locked;
    for (t_backgroundtask *request : g_queue.queued) {
        if (backgroundtask_requestmatch_fn(request, obj))
            linklist_append(list, request);
    }
    // Matched through the objects copied at the start of the run, as the caller record may already
    // be freed by the completion.
    for (const Running &r : g_queue.running) {
        if (concerns(r, obj))
            linklist_append(list, r.request);
    }
    // Once the mutex is released a worker may finish and free any listed request, so the entries
    // serve as identities for cancel or join and should not be read through.
    return list;
}

void backgroundtask_purge_object(t_object *obj)
{
    if (!obj || !g_started.load())
        return;
    Locked locked;
    // Collected first, because erasing from the deque would invalidate the iterators of the loop
    // over it.
    std::vector<t_backgroundtask *> unrun;
    for (t_backgroundtask *request : g_queue.queued) {
        if (concerns(request, obj))
            unrun.push_back(request);
    }
    for (t_backgroundtask *request : unrun) {
        removeQueued(request);
        freeUnrun(request);
    }
    if (!unrun.empty())
        systhread_cond_broadcast(g_queue.finished);
    // The serials are noted before the first wait, which lets the running list change. With 4 and
    // 7 noted, 7 may end during the wait for 4, and its loop then does not wait at all. Requests
    // started later are not waited for.
    std::vector<unsigned long> serials;
    for (const Running &r : g_queue.running) {
        // A task may purge the object it works for: its own run is left out, as it could not end
        // while waiting here.
        if (concerns(r, obj) && !onThisThread(r))
            serials.push_back(r.serial);
    }
    for (unsigned long serial : serials) {
        while (runningSerial(serial))
            wait(g_queue.finished);
    }
}

void backgroundtask_join_object(t_object *obj)
{
    if (!obj || !g_started.load())
        return;
    Locked locked;
    auto pending = [obj] {
        bool queued = std::any_of(g_queue.queued.begin(), g_queue.queued.end(),
                                  [obj](t_backgroundtask *request) { return concerns(request, obj); });
        return queued || std::any_of(g_queue.running.begin(), g_queue.running.end(), [obj](const Running &r) {
                   return concerns(r, obj) && !onThisThread(r);
               });
    };
    // Both lists are searched again after each wake, so requests queued for the object during the
    // wait are waited for as well, unlike in the purge.
    while (pending())
        wait(g_queue.finished);
}

void backgroundtask_terminate(void)
{
    // Comes before the other steps, so new requests are already refused while the queue is being
    // closed.
    g_terminated.store(true);
    if (!g_started.load())
        return;
    {
        Locked locked;
        // A later call returns here without waiting for the workers; the first call does the
        // joining.
        if (g_queue.exiting)
            return;
        g_queue.exiting = true;
        for (t_backgroundtask *request : g_queue.queued)
            freeUnrun(request);
        g_queue.queued.clear();
        // Idle workers must all wake to see the closing flag, or the joins below would wait for
        // sleeping threads. Threads joining a dropped request are woken by the next line.
        systhread_cond_broadcast(g_queue.workAvailable);
        systhread_cond_broadcast(g_queue.finished);
    }
    /* A worker that terminates the queue from its own task cannot wait for itself; it ends
       when that task returns. */
    for (t_systhread &thread : g_queue.threads) {
        // Done with the mutex released, since a busy worker needs it to take its request off the
        // running list before it can end. A task already running is thus allowed to finish.
        if (thread && thread != systhread_self())
            systhread_join(thread, nullptr);
        thread = nullptr;
    }
    Locked locked;
    g_queue.threadCount = 0;
}

} // extern "C"
