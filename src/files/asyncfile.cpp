/* One worker thread runs queued requests in order from a 4,096-slot ring (a request beyond
   4,096 waiting is refused). Each request carries a sequence number: a synchronous caller waits
   on a condition for its own number, never on a slot a wrap may have reused; the idle worker
   waits on a condition too. A close keeps the record while requests on it remain (they answer
   -1); inside a callback a synchronous request answers -1 and a close is queued, not awaited.
   asyncfile_terminate runs every earlier request; the next use starts a new worker. Files open
   through path_opensysfile; permissions 2 and 3 create them with path_createsysfile, which
   records the type given to asyncfile_create. */

#include "files/asyncfile.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "files/fileoperations.h"
#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/memory.h"

namespace {

/* The record with what the worker keeps beside it. A close leaves the record alive while
   requests on it are still queued: they answer -1 and the last of them frees it. */
struct AsyncFileRecord {
    t_asyncfile file;
    long pending = 0;      // queued requests naming this record; guarded by Worker::lock
    bool released = false; // the owner closed it; guarded by Worker::lock
};

AsyncFileRecord *recordOf(t_asyncfile *file)
{
    return reinterpret_cast<AsyncFileRecord *>(file);
}

struct Worker {
    std::mutex lock;                // guards everything below
    std::condition_variable work;   // the idle worker waits here
    std::condition_variable done;   // synchronous callers wait here
    t_asyncfile_slot ring[ASYNCFILE_RING_SIZE]{};
    long head = 0;
    long count = 0;
    uint64_t nextSequence = 1;
    uint64_t finishedThrough = 0;   // every request up to this sequence has run
    bool initialised = false;
    bool running = false;
    bool terminating = false;
    std::thread thread;
};

Worker &worker()
{
    static Worker *w = new Worker; // outlives static destruction: a quit may come late
    return *w;
}

thread_local bool onWorkerThread = false;

void releaseIfIdle(AsyncFileRecord *record)
{
    // called with the lock held
    if (record && record->released && record->pending == 0)
        delete record;
}

/* Marks the request finished and frees a record whose last request this was. */
void finish(Worker &w, const t_asyncfile_slot &taken, t_asyncfile *file)
{
    std::lock_guard<std::mutex> hold(w.lock);
    t_asyncfile_slot &slot = w.ring[(taken.sequence - 1) % ASYNCFILE_RING_SIZE];
    if (slot.sequence == taken.sequence)
        slot.state = 0;
    w.finishedThrough = taken.sequence;
    if (file) {
        AsyncFileRecord *record = recordOf(file);
        --record->pending;
        releaseIfIdle(record);
    }
    w.done.notify_all();
}

t_zov_err runRequest(t_asyncfile_params *p)
{
    t_filehandle fh = p->file ? p->file->af_handle : nullptr;
    if (p->kind == ASYNCFILE_STOP)
        return 0;
    if (!fh)
        return -1;
    switch (p->kind) {
    case ASYNCFILE_READ:
    case ASYNCFILE_WRITE: {
        t_zov_err err = sysfile_setpos_64(fh, SYSFILE_FROMSTART, static_cast<int64_t>(p->position));
        t_ptr_uint count = p->requested;
        if (!err)
            err = p->kind == ASYNCFILE_READ ? sysfile_readnocache(fh, &count, p->buffer)
                                            : sysfile_writenocache(fh, &count, p->buffer);
        else
            count = 0;
        p->requested = p->transferred = count;
        return err;
    }
    case ASYNCFILE_CLOSE: {
        t_zov_err err = sysfile_close(fh);
        if (!err)
            p->file->af_handle = nullptr;
        return err;
    }
    case ASYNCFILE_GETEOF:
        return sysfile_geteof_64(fh, &p->position);
    case ASYNCFILE_SETEOF:
        return sysfile_seteof_64(fh, p->position);
    default:
        return -1;
    }
}

/* Requests made inside a callback that free themselves once run: a close queued there
   cannot wait for itself. */
void freeOwnParams(t_asyncfile_params *p)
{
    asyncfile_params_free(p);
}

t_zov_err simpleRequest(t_asyncfile *file, int32_t kind, uint64_t position, uint64_t *out)
{
    t_asyncfile_params params{};
    params.file = file;
    params.kind = kind;
    params.flags = ASYNCFILE_FLAG_SYNCHRONOUS;
    params.position = position;
    if (asyncfile_makerequest(&params))
        return -1;
    if (out)
        *out = params.position;
    return params.result;
}

} // namespace

extern "C" {

void asyncfile_init(void)
{
    Worker &w = worker();
    std::lock_guard<std::mutex> hold(w.lock);
    if (w.initialised)
        return;
    w.head = w.count = 0;
    w.terminating = false;
    try {
        w.thread = std::thread(asyncfile_threadproc);
    } catch (const std::system_error &e) {
        error("asyncfile thread could not be created: %d", e.code().value());
        return;
    }
    w.initialised = true;
    w.running = true;
    // Requests still queued at quit run before the program ends.
    zov::app::installQuitTask(zov::asMethod(&asyncfile_terminate), nullptr);
}

t_zov_err asyncfile_create(const char *name, short path, long permission, uint32_t type, t_asyncfile **file,
                           long flags)
{
    if (!file)
        return -1;
    *file = nullptr;
    asyncfile_init();
    auto *record = new (std::nothrow) AsyncFileRecord;
    if (!record)
        return -1;
    bool create = permission == 2 || permission == 3;
    short err = create ? path_createsysfile(name, path, type, &record->file.af_handle)
                       : path_opensysfile(name, path, &record->file.af_handle, static_cast<short>(permission));
    if (err) {
        delete record;
        return err;
    }
    record->file.af_flags = flags;
    record->file.af_permission = permission;
    *file = &record->file;
    return 0;
}

t_zov_err asyncfile_read(t_asyncfile_params *params)
{
    if (!params)
        return -1;
    params->kind = ASYNCFILE_READ;
    return asyncfile_makerequest(params);
}

t_zov_err asyncfile_write(t_asyncfile_params *params)
{
    if (!params)
        return -1;
    params->kind = ASYNCFILE_WRITE;
    return asyncfile_makerequest(params);
}

t_zov_err asyncfile_geteof(t_asyncfile *file, t_ptr_uint *size)
{
    uint64_t value = 0;
    t_zov_err err = simpleRequest(file, ASYNCFILE_GETEOF, 0, &value);
    if (size)
        *size = static_cast<t_ptr_uint>(value);
    return err;
}

t_zov_err asyncfile_seteof(t_asyncfile *file, t_ptr_uint size)
{
    return simpleRequest(file, ASYNCFILE_SETEOF, size, nullptr);
}

t_zov_err asyncfile_close(t_asyncfile *file)
{
    if (!file)
        return 0;
    Worker &w = worker();
    if (onWorkerThread) {
        // A callback cannot wait for the worker it runs on: the close is queued and frees
        // the record once every request on it has run.
        if (file->af_handle) {
            t_asyncfile_params *p = asyncfile_params_new();
            if (p) {
                p->file = file;
                p->kind = ASYNCFILE_CLOSE;
                p->callback = freeOwnParams;
                if (asyncfile_makerequest(p))
                    asyncfile_params_free(p);
            }
        }
    } else if (file->af_handle) {
        simpleRequest(file, ASYNCFILE_CLOSE, 0, nullptr);
    }
    std::lock_guard<std::mutex> hold(w.lock);
    AsyncFileRecord *record = recordOf(file);
    record->released = true;
    releaseIfIdle(record);
    return 0;
}

t_zov_err asyncfile_makerequest(t_asyncfile_params *params)
{
    if (!params)
        return -1;
    bool synchronous = params->flags & ASYNCFILE_FLAG_SYNCHRONOUS;
    if (synchronous && onWorkerThread)
        return -1; // the worker would wait for itself
    if (params->kind != ASYNCFILE_STOP)
        asyncfile_init();
    Worker &w = worker();
    std::unique_lock<std::mutex> hold(w.lock);
    if (params->kind == ASYNCFILE_STOP && w.terminating) // the stop must get in, or the quit hangs
        w.done.wait(hold, [&] { return w.count < ASYNCFILE_RING_SIZE || !w.running; });
    if (!w.running || w.count >= ASYNCFILE_RING_SIZE)
        return -1;
    if (w.terminating && params->kind != ASYNCFILE_STOP)
        return -1;
    uint64_t sequence = w.nextSequence++;
    t_asyncfile_slot &slot = w.ring[(w.head + w.count) % ASYNCFILE_RING_SIZE];
    slot.state = 1;
    slot.params = params;
    slot.sequence = sequence;
    ++w.count;
    if (params->file)
        ++recordOf(params->file)->pending;
    w.work.notify_one();
    if (synchronous)
        w.done.wait(hold, [&] { return w.finishedThrough >= sequence; });
    return 0;
}

t_zov_err asyncfile_getrequest(t_asyncfile_slot *slot)
{
    if (!slot)
        return -1;
    Worker &w = worker();
    std::lock_guard<std::mutex> hold(w.lock);
    if (w.count == 0)
        return -1;
    t_asyncfile_slot &head = w.ring[w.head];
    head.state = 2;
    *slot = head;
    w.head = (w.head + 1) % ASYNCFILE_RING_SIZE;
    --w.count;
    return 0;
}

void asyncfile_threadproc(void)
{
    onWorkerThread = true;
    Worker &w = worker();
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(w.lock);
            w.work.wait(hold, [&] { return w.count > 0; });
        }
        t_asyncfile_slot taken{};
        if (asyncfile_getrequest(&taken))
            continue;
        t_asyncfile_params *p = taken.params;
        t_asyncfile *file = p->file; // the callback may free the parameters
        p->result = runRequest(p);
        bool stop = p->kind == ASYNCFILE_STOP;
        if (stop) {
            std::lock_guard<std::mutex> hold(w.lock);
            w.running = false;
        }
        if (p->callback)
            p->callback(p);
        finish(w, taken, file);
        if (stop)
            break;
    }
    // Requests that slipped in behind a stop never run: they answer -1.
    t_asyncfile_slot left{};
    while (asyncfile_getrequest(&left) == 0) {
        t_asyncfile *file = left.params->file;
        left.params->result = -1;
        if (left.params->callback)
            left.params->callback(left.params);
        finish(w, left, file);
    }
}

void asyncfile_terminate(void)
{
    Worker &w = worker();
    if (onWorkerThread)
        return;
    {
        std::lock_guard<std::mutex> hold(w.lock);
        if (!w.initialised)
            return;
        w.terminating = true;
    }
    t_asyncfile_params stop{};
    stop.kind = ASYNCFILE_STOP;
    stop.flags = ASYNCFILE_FLAG_SYNCHRONOUS;
    asyncfile_makerequest(&stop);
    if (w.thread.joinable())
        w.thread.join();
    std::lock_guard<std::mutex> hold(w.lock);
    w.initialised = false;
    w.running = false;
}

t_asyncfile_params *asyncfile_params_new(void)
{
    return reinterpret_cast<t_asyncfile_params *>(sysmem_newptrclear(sizeof(t_asyncfile_params)));
}

void asyncfile_params_default(t_asyncfile_params *params)
{
    if (params)
        std::memset(params, 0, sizeof(*params));
}

void asyncfile_params_free(t_asyncfile_params *params)
{
    if (params)
        sysmem_freeptr(params);
}

t_asyncfile_callback asyncfile_callback_new(t_asyncfile_callback function)
{
    return function;
}

void asyncfile_callback_free(t_asyncfile_callback callback)
{
    (void)callback;
}

} // extern "C"

static_assert(sizeof(t_asyncfile_params) == 72, "external code reaches the request's fields by their place");
