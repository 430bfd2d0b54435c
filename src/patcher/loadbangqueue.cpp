/* The loadbang queue: patchers made while loading is suspended wait here for their
   "loadbang". Each queued patcher holds the link to the next one ("getnextloadbang",
   "setnextloadbang"); the head and the running drains are process-wide. */
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"

using namespace zov::patcher;

namespace {

/* Patchers are made and freed on loading threads too, so the head, the drain list and the
   links are guarded, by the construction lock: patchers are queued while they are made and
   leave the queue while they are freed, both under that lock, and a lock of the queue's own
   taken inside it would meet the timer regions that drains and frees enter in two orders. */
t_object *g_head = nullptr;      // guarded by the construction lock
/* A running drain: the patcher being told (until it is freed) and the one it tells next.
   A "loadbang" that loads drains again inside, so drains nest. */
struct Drain {
    t_object *now;
    t_object *next;
    Drain *outer;
};
Drain *g_drains = nullptr; // innermost first; guarded by the construction lock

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
    ConstructionLock hold;
    setNext(x, g_head);
    g_head = x;
}

void loadbang_deleteobject(t_object *x)
{
    if (!x)
        return;
    ConstructionLock hold;
    // A patcher freed during a drain leaves the drain's list as well.
    for (Drain *d = g_drains; d; d = d->outer) {
        if (d->next == x)
            d->next = nextOf(x);
        if (d->now == x)
            d->now = nullptr;
    }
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
    ConstructionLock hold;
    if (!g_drains)
        g_head = nullptr;
}

void loadbang_dequeue(void)
{
    ConstructionLock hold;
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
    // Each next link is read before the patcher is told: "loadbang" may free what follows,
    // and a freed patcher moves this link on (loadbang_deleteobject). A patcher that its own
    // "loadbang" frees is not told "clean".
    Drain drain{nullptr, nullptr, g_drains};
    g_drains = &drain;
    for (t_object *p = ordered; p; p = drain.next) {
        drain.next = nextOf(p);
        setNext(p, nullptr);
        drain.now = p;
        object_method(p, names().loadbang);
        if (drain.now == p)
            object_method(p, names().clean);
    }
    g_drains = drain.outer;
}

} // extern "C"
