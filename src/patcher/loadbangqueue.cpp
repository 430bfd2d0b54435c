/* The loadbang queue: patchers made while loading is suspended wait here for their
   "loadbang". Each queued patcher holds the link to the next one ("getnextloadbang",
   "setnextloadbang"); the head and the drain flag are process-wide. */
#include <mutex>

#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"

using namespace zov::patcher;

namespace {

/* Patchers are made and freed on loading threads too, so the head, the drain flag and the
   links are guarded. Recursive: a patcher made while a drain sends "loadbang" queues itself. */
std::recursive_mutex &queueLock()
{
    static std::recursive_mutex m;
    return m;
}
t_object *g_head = nullptr;      // guarded by queueLock
bool g_draining = false;         // guarded by queueLock
t_object *g_draining_next = nullptr; // the link the drain reads next; guarded by queueLock

t_object *nextOf(t_object *x)
{
    t_object *next = nullptr;
    object_method(x, names().getnextloadbang, &next);
    return next;
}

void setNext(t_object *x, t_object *next) { object_method(x, names().setnextloadbang, next); }

} // namespace

extern "C" {

void loadbang_queueobject(t_object *x)
{
    if (!x)
        return;
    std::lock_guard<std::recursive_mutex> hold(queueLock());
    setNext(x, g_head);
    g_head = x;
}

void loadbang_deleteobject(t_object *x)
{
    if (!x)
        return;
    std::lock_guard<std::recursive_mutex> hold(queueLock());
    // A patcher freed during a drain leaves the drain's list as well.
    if (g_draining && g_draining_next == x)
        g_draining_next = nextOf(x);
    t_object *previous = nullptr;
    for (t_object *p = g_head; p; previous = p, p = nextOf(p)) {
        if (p != x)
            continue;
        if (previous)
            setNext(previous, nextOf(x));
        else
            g_head = nextOf(x);
        setNext(x, nullptr);
        return;
    }
}

void loadbang_clearqueue(void)
{
    std::lock_guard<std::recursive_mutex> hold(queueLock());
    if (!g_draining)
        g_head = nullptr;
}

void loadbang_dequeue(void)
{
    // Patchers made by a "loadbang" take the construction lock, then this one: same order here.
    ConstructionLock building;
    std::lock_guard<std::recursive_mutex> hold(queueLock());
    t_object *taken = g_head;
    g_head = nullptr;
    // Reverse the links, so that the patcher queued first comes first.
    t_object *ordered = nullptr;
    while (taken) {
        t_object *next = nextOf(taken);
        setNext(taken, ordered);
        ordered = taken;
        taken = next;
    }
    const bool outer = !g_draining;
    g_draining = true;
    // Each next link is read before the patcher is told: "loadbang" may free what follows,
    // and a freed patcher moves this link on (loadbang_deleteobject).
    for (t_object *p = ordered; p; p = g_draining_next) {
        g_draining_next = nextOf(p);
        setNext(p, nullptr);
        object_method(p, names().loadbang);
        object_method(p, names().clean);
    }
    g_draining_next = nullptr;
    if (outer)
        g_draining = false;
}

} // extern "C"
