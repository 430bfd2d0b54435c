/*
 * Hands out context records and keeps, for each thread, a stack of them plus one current user
 * gesture. eventcontext_begin takes a record from the shared pool or, when that is used up, from
 * the heap, and links it in front of the thread's current one; eventcontext_end pops it and gives
 * it back, so the two calls must pair up on the same thread. A gesture collects function and data
 * pairs until usergesture_end calls them and frees it.
 */
#include "object/eventcontext.h"

#include <cstring>

#include "kernel/memory.h"
#include "object/objects.h"

namespace {

/* Shared by every thread. A record is claimed by the compare-and-swap of its in-use word
   (acquire) and given back by clearing the word last (release), so the next thread to claim
   it sees the fields the last owner cleared. Only its owner writes the other fields. */
t_eventcontext g_pool[EVENTCONTEXT_POOL_SIZE];

thread_local t_eventcontext *t_current = nullptr;
thread_local t_usergesture *t_gesture = nullptr;

t_eventcontext *claimPooled()
{
    for (t_eventcontext &record : g_pool) {
        // Reset on every turn: a failed exchange writes the value it found, 1, into expected, and
        // comparing the next record with 1 would match one that is already taken.
        int32_t expected = 0;
        if (__atomic_compare_exchange_n(&record.ec_inuse, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
            return &record;
    }
    return nullptr;
}

t_eventcontext *claim()
{
    if (t_eventcontext *record = claimPooled())
        return record;
    // With 32 records taken, the 33rd comes from here. Its ec_inuse stays 0, since giveBack tells
    // heap records by their address and not by that word.
    return reinterpret_cast<t_eventcontext *>(sysmem_newptrclear(sizeof(t_eventcontext)));
}

void giveBack(t_eventcontext *record)
{
    if (!zov::eventcontext_is_pooled(record)) {
        sysmem_freeptr(record);
        return;
    }
    record->ec_class = 0;
    record->ec_variant = 0;
    record->ec_detail = 0;
    record->ec_object = nullptr;
    record->ec_previous = nullptr;
    __atomic_store_n(&record->ec_inuse, 0, __ATOMIC_RELEASE);
}

bool sameSubscriber(const t_usergesture_subscriber *a, const t_usergesture_subscriber *b)
{
    return a->fn == b->fn && a->data == b->data;
}

} // namespace

namespace zov {

// Walks from the innermost context outwards and blanks matching subjects. The records stay linked,
// so later eventcontext_end calls still pair up.
void eventcontext_forget_object(t_object *x)
{
    for (t_eventcontext *record = t_current; record; record = record->ec_previous) {
        if (record->ec_object == x)
            record->ec_object = nullptr;
    }
}

bool eventcontext_is_pooled(const t_eventcontext *record)
{
    return record >= g_pool && record < g_pool + EVENTCONTEXT_POOL_SIZE;
}

} // namespace zov

extern "C" {

t_eventcontext *eventcontext_new(t_atom_long ec_class, t_atom_long variant, t_atom_long detail, t_object *object)
{
    t_eventcontext *record = claim();
    if (!record)
        return nullptr;
    record->ec_class = ec_class;
    record->ec_variant = variant;
    record->ec_detail = detail;
    record->ec_object = object;
    record->ec_previous = nullptr;
    return record;
}

// Leaves t_current alone, so it suits a record from eventcontext_new that was never made current;
// a begun one goes through eventcontext_end.
void eventcontext_free(t_eventcontext *record)
{
    if (record)
        giveBack(record);
}

t_eventcontext *eventcontext_begin(t_atom_long ec_class, t_atom_long variant, t_atom_long detail, t_object *object)
{
    t_eventcontext *record = eventcontext_new(ec_class, variant, detail, object);
    if (!record)
        return nullptr;
    record->ec_previous = t_current;
    t_current = record;
    return record;
}

void eventcontext_end(void)
{
    t_eventcontext *record = t_current;
    if (!record) {
        t_current = nullptr;
        return;
    }
    // Unlinked first, because giveBack clears ec_previous or frees the record.
    t_current = record->ec_previous;
    giveBack(record);
}

t_eventcontext *eventcontext_get(void) { return t_current; }

// Swaps the current context without changing any ec_previous link or freeing anything; the
// returned pointer lets the caller put the old one back.
t_eventcontext *eventcontext_set(t_eventcontext *record)
{
    t_eventcontext *previous = t_current;
    t_current = record;
    return previous;
}

// Clears the in-use words unconditionally, so it must run while no thread holds a pool record.
void eventcontext_startup(void)
{
    for (t_eventcontext &record : g_pool) {
        record.ec_class = 0;
        record.ec_variant = 0;
        record.ec_detail = 0;
        record.ec_object = nullptr;
        record.ec_previous = nullptr;
        __atomic_store_n(&record.ec_inuse, 0, __ATOMIC_RELEASE);
    }
}

t_usergesture *usergesture_begin(t_atom_long kind)
{
    auto *gesture = reinterpret_cast<t_usergesture *>(sysmem_newptrclear(sizeof(t_usergesture)));
    if (!gesture)
        return nullptr;
    gesture->kind = kind;
    t_gesture = gesture;
    return gesture;
}

// The gesture stays current while its subscribers run, so usergesture_get and usergesture_isopen
// still answer for it inside a callback. The count is read once: a subscriber appended by a
// callback is not called.
void usergesture_end(void)
{
    t_usergesture *gesture = t_gesture;
    if (gesture && gesture->subscribers) {
        t_atom_long count = linklist_getsize(gesture->subscribers);
        for (t_atom_long i = 0; i < count; ++i)
            usergesture_end_subscriber(
                static_cast<t_usergesture_subscriber *>(linklist_getindex(gesture->subscribers, i)));
    }
    usergesture_free(gesture);
    t_gesture = nullptr;
}

t_usergesture *usergesture_get(void) { return t_gesture; }

void usergesture_set(t_usergesture *gesture) { t_gesture = gesture; }

long usergesture_isopen(t_atom_long kind) { return t_gesture && t_gesture->kind == kind; }

// Answers 1 when the pair was added, 0 when it was already there, an argument is null or memory
// ran out. The same function with different data counts as a second subscriber.
long usergesture_add_subscriber_unique(t_usergesture *gesture, const t_usergesture_subscriber *subscriber)
{
    if (!gesture || !subscriber)
        return 0;
    if (!gesture->subscribers) {
        gesture->subscribers = linklist_new();
        if (!gesture->subscribers)
            return 0;
        // The entries are plain blocks from sysmem_newptr without an object header, and the flag
        // marks them as such.
        linklist_flags(gesture->subscribers, OBJ_FLAG_MEMORY);
    }
    t_atom_long count = linklist_getsize(gesture->subscribers);
    for (t_atom_long i = 0; i < count; ++i) {
        auto *present = static_cast<t_usergesture_subscriber *>(linklist_getindex(gesture->subscribers, i));
        if (present && sameSubscriber(present, subscriber))
            return 0;
    }
    auto *copy = reinterpret_cast<t_usergesture_subscriber *>(sysmem_newptr(sizeof(t_usergesture_subscriber)));
    if (!copy)
        return 0;
    *copy = *subscriber;
    linklist_append(gesture->subscribers, copy);
    return 1;
}

// With no gesture open on this thread t_gesture is null and the answer is 0. A subscriber on the
// stack is enough, because the list keeps its own copy.
long usergesture_add_uvra_undo_subscriber(t_usergesture_fn fn, void *data)
{
    t_usergesture_subscriber subscriber{fn, data};
    return usergesture_add_subscriber_unique(t_gesture, &subscriber);
}

void usergesture_free(t_usergesture *gesture)
{
    if (!gesture)
        return;
    if (gesture->subscribers)
        object_free(gesture->subscribers);
    sysmem_freeptr(gesture);
}

void usergesture_end_subscriber(t_usergesture_subscriber *subscriber)
{
    if (subscriber && subscriber->fn)
        subscriber->fn(subscriber->data);
}

void notify_free(void) {}

void inspector_open(void) {}

long rescopy(void) { return -1; }

} // extern "C"
