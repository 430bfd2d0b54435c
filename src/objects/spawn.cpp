/* Spawned tasks: a function run again and again on the main thread's low-priority queue until
   it answers below 0, is killed, or its object goes. A task is a small "nobox" object with a
   queue element (a run) and a clock (a later run).

   Tasks are known by a serial in a registry: spawn_kill ignores what is not a live task, and a
   run notices when the function freed the task itself (even when a new task took its memory
   meanwhile). */
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/objectkit.h"
#include "objects/patcherobjects.h"
#include "time/clocks.h"
#include "time/mainqueue.h"

struct spawn {
    t_object ob;
    t_object *object;      /* null when none was given */
    t_spawn_fn fn;
    t_spawn_freefn freefn;
    void *value;
    long argc;
    t_atom *argv;          /* the task's own copy */
    long front;
    long killed;
    long result;
    t_qelem *qelem;
    t_clock *clock;
};

namespace {

std::mutex g_tasksLock;
std::unordered_map<const t_spawn *, unsigned long long> g_tasks; /* guarded by g_tasksLock */
unsigned long long g_nextSerial = 1;                             /* guarded by g_tasksLock */
t_class *g_spawnClass = nullptr;
std::once_flag g_classOnce;

unsigned long long serialOf(const t_spawn *x)
{
    std::lock_guard<std::mutex> hold(g_tasksLock);
    auto it = g_tasks.find(x);
    return it == g_tasks.end() ? 0 : it->second;
}

bool objectGone(t_object *o) { return o && !zov::objects::liveObject(o); }

void queue(t_spawn *x)
{
    if (x->front)
        qelem_front(x->qelem);
    else
        qelem_set(x->qelem);
}

void run(t_spawn *x)
{
    if (x->killed || objectGone(x->object) || !x->fn) {
        object_free(x);
        return;
    }
    const unsigned long long serial = serialOf(x);
    const long result = x->fn(x->object, x->value, x->argc, x->argv);
    if (serialOf(x) != serial)
        return; // the function freed its own task
    x->result = result;
    if (result < 0)
        object_free(x);
    else if (result == 0)
        queue(x);
    else
        clock_delay(x->clock, result);
}

void spawnFree(t_spawn *x)
{
    {
        std::lock_guard<std::mutex> hold(g_tasksLock);
        g_tasks.erase(x);
    }
    if (x->qelem)
        qelem_free(x->qelem);
    x->qelem = nullptr;
    if (x->clock)
        clock_free(x->clock);
    x->clock = nullptr;
    if (x->freefn)
        x->freefn(x, x->value, x->argc, x->argv);
    sysmem_freeptr(x->argv);
    x->argv = nullptr;
}

void makeClass()
{
    t_class *c = class_new("spawn", nullptr, zov::asMethod(&spawnFree), sizeof(t_spawn), nullptr, 0);
    class_register(gensym("nobox"), c);
    g_spawnClass = c;
}

} // namespace

extern "C" {

t_spawn *spawn_new(t_object *object, t_spawn_fn fn, t_spawn_freefn freefn, void *value, long argc, t_atom *argv,
                   long front)
{
    std::call_once(g_classOnce, makeClass);
    auto *x = g_spawnClass ? static_cast<t_spawn *>(object_alloc(g_spawnClass)) : nullptr;
    if (!x)
        return nullptr;
    x->object = object;
    x->fn = fn;
    x->freefn = freefn;
    x->value = value;
    x->front = front;
    if (argc > 0 && argv && static_cast<size_t>(argc) <= PTRDIFF_MAX / sizeof(t_atom)) {
        x->argv = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * static_cast<size_t>(argc)));
        if (x->argv) {
            std::memcpy(x->argv, argv, sizeof(t_atom) * static_cast<size_t>(argc));
            x->argc = argc;
        }
    }
    x->qelem = qelem_new(x, zov::asMethod(&run));
    x->clock = clock_new(x, zov::asMethod(&queue));
    {
        std::lock_guard<std::mutex> hold(g_tasksLock);
        g_tasks[x] = g_nextSerial++;
    }
    if (!x->qelem || !x->clock) {
        object_free(x);
        return nullptr;
    }
    queue(x);
    return x;
}

void spawn_kill(t_spawn *task)
{
    if (serialOf(task))
        task->killed = 1;
}

} // extern "C"
