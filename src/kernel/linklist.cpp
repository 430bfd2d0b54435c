/* A list's lock lives in the list's own allocation; its lock field points at it and still works
   with systhread_mutex_lock. freeUnreachableList takes a list apart without the release
   sequence of each node (the deep free of a read document uses it); a record with side records,
   or a list a walk is visiting, takes the ordinary release. */

#include "kernel/linklist.h"

#include <pthread.h>

#include <cstdarg>
#include <cstring>
#include <vector>

#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/objectfree.h"
#include "kernel/random.h"
#include "object/classes.h"
#include "object/objects.h"

/* One walk in progress on a list, kept on the walking thread's stack and chained into the
   list while it runs (guarded by the list's lock). The walk only ever dereferences `next`
   after a call returns; whoever unlinks that node moves `next` on, so removals of any node,
   from any thread or a nested walk, never leave a walk holding a freed node. */
struct llwalk {
    t_llelem *visiting; /* the node whose element is being called; null once freed */
    t_llelem *next;     /* the node the walk continues with */
    // The chain is linked both ways because walks on different threads can end in any order, so
    // unregisterWalk must be able to take one out of the middle.
    llwalk *newer;
    llwalk *older;
};

namespace {

// Set once by linklist_initclass and read by linklist_new, so the class has to be registered
// before the first list is made.
t_class *s_linklist_class = nullptr;

// The flag is read before the lock is taken, while linklist_readonly may be storing it on another
// thread; hence the atomic load. A nonzero flag makes lockers skip the mutex altogether.
bool takesLock(t_linklist *x) { return __atomic_load_n(&x->readonly, __ATOMIC_RELAXED) == 0; }

/* A list and its lock in one allocation: a hash table makes a list per used slot, and a
   second allocation per list (plus its release) was a large share of making and freeing
   small tables. The lock is one recursive pthread mutex, which is also the whole of the
   thread layer's mutex record, so the record's lock field still works with
   systhread_mutex_lock for code outside this file; this file takes it directly, an
   uncontended take and release being one atomic exchange each. */
struct ListWithLock {
    t_linklist list;
    pthread_mutex_t mutex;
};

pthread_mutex_t *mutexOf(t_systhread_mutex lock) { return reinterpret_cast<pthread_mutex_t *>(lock); }

void lockList(t_systhread_mutex lock) { pthread_mutex_lock(mutexOf(lock)); }

void unlockList(t_systhread_mutex lock) { pthread_mutex_unlock(mutexOf(lock)); }

// The mutex has to be recursive because operations nest on one thread: linklist_chuck, for one,
// calls linklist_clear with the lock held. x must come from an allocation of sizeof(ListWithLock),
// which is the size the class is registered with; a bare t_linklist would be written past its end.
void initListLock(t_linklist *x)
{
    static const pthread_mutex_t recursive = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
    pthread_mutex_t *mutex = &reinterpret_cast<ListWithLock *>(x)->mutex;
    std::memcpy(static_cast<void *>(mutex), &recursive, sizeof recursive);
    x->lock = reinterpret_cast<t_systhread_mutex>(mutex);
}

/* The list lock for one scope; remembers whether it locked so that a change of the
   read-only flag inside the scope cannot unbalance it. It can be let go and taken again
   around a call that must run unlocked. */
class ListLock {
public:
    explicit ListLock(t_linklist *x) : x_(x) { acquire(); }
    ~ListLock() { release(); }
    ListLock(const ListLock &) = delete;
    ListLock &operator=(const ListLock &) = delete;

    // Gives back one level of a recursive mutex. If the same thread also holds the list through an
    // outer guard, the list stays locked to other threads during the call that follows. Calling it
    // twice is harmless, since held_ is cleared.
    void release()
    {
        if (held_)
            unlockList(held_);
        held_ = nullptr;
    }
    // Call it only after release: it does not test held_, so a second acquire would take two
    // levels and the destructor would give back one. The read-only flag is looked at afresh each
    // time. A list without a lock, as linklist_free leaves it, is simply not locked.
    void acquire()
    {
        if (takesLock(x_) && x_->lock) {
            held_ = x_->lock;
            lockList(held_);
        }
    }

private:
    t_linklist *x_;
    t_systhread_mutex held_ = nullptr;
};

// The count is loaded and stored atomically so that linklist_getsize can read it without the lock.
// Updates are a separate load and store, not one atomic step, so they need the lock or a single
// writer.
t_atom_long countOf(t_linklist *x) { return __atomic_load_n(&x->count, __ATOMIC_RELAXED); }
void setCount(t_linklist *x, t_atom_long n) { __atomic_store_n(&x->count, n, __ATOMIC_RELAXED); }

bool walking(t_linklist *x) { return x->walks != nullptr; }

// The list's flags and the node's are combined, so either can give up ownership, but a node cannot
// claim an element back from a list flagged OBJ_FLAG_REF or OBJ_FLAG_DATA.
bool elementOwned(t_linklist *x, t_llelem *node) { return ((x->flags | node->flags) & (OBJ_FLAG_REF | OBJ_FLAG_DATA)) == 0; }

// Takes the list's flags by value, because callers free elements after letting the lock go, when
// the list's own flags may have changed.
void freeElement(t_atom_long listflags, void *element)
{
    if (listflags & OBJ_FLAG_MEMORY)
        sysmem_freeptr(element);
    else
        freeobject(static_cast<t_object *>(element));
}

t_llelem *newNode(void *o)
{
    auto *node = reinterpret_cast<t_llelem *>(sysmem_newptr(sizeof(t_llelem)));
    if (!node)
        return nullptr;
    node->thing = o;
    node->next = nullptr;
    node->prev = nullptr;
    node->flags = 0;
    node->marked = 0;
    return node;
}

/* The node is linked last, with a release store: a lookup walking a read-only table's list
   without a lock while its one writer appends (a registered class gaining a method) sees it
   whole. */
void linkAtTail(t_linklist *x, t_llelem *node)
{
    node->next = nullptr;
    node->prev = x->tail;
    if (x->tail)
        __atomic_store_n(&x->tail->next, node, __ATOMIC_RELEASE);
    else
        __atomic_store_n(&x->head, node, __ATOMIC_RELEASE);
    x->tail = node;
    setCount(x, countOf(x) + 1);
}

/* Links node before `before`; a null `before` appends. */
void linkBefore(t_linklist *x, t_llelem *node, t_llelem *before)
{
    // Walks are not told about new nodes. One placed just before a walk's next node is not called
    // by that walk, and neither is one appended while the walk is calling the last node, because
    // its next is already null.
    if (!before) {
        linkAtTail(x, node);
        return;
    }
    node->next = before;
    node->prev = before->prev;
    if (before->prev)
        before->prev->next = node;
    else
        x->head = node;
    before->prev = node;
    setCount(x, countOf(x) + 1);
}

void linkAfter(t_linklist *x, t_llelem *node, t_llelem *after) { linkBefore(x, node, after->next); }

/* Unlinks a node; the node keeps its own links. Walks that would continue with it
   continue with its successor instead. */
void unlink(t_linklist *x, t_llelem *node)
{
    // The caller must know that node is on this list: a node without neighbours makes head and
    // tail null here, whichever list it belongs to.
    if (node->prev)
        node->prev->next = node->next;
    else
        x->head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        x->tail = node->prev;
    // A cache left on a node that is about to be freed would be dereferenced by the next findNode.
    if (x->cache == node)
        x->cache = nullptr;
    // Only next is repaired here; visiting and current are left to forgetNode. The move functions
    // depend on this split: they unlink and relink a node that stays alive, so a walk calling it
    // must keep it.
    for (llwalk *w = x->walks; w; w = w->older)
        if (w->next == node)
            w->next = node->next;
    setCount(x, countOf(x) - 1);
}

bool isVisited(t_linklist *x, t_llelem *node)
{
    for (llwalk *w = x->walks; w; w = w->older)
        if (w->visiting == node)
            return true;
    return false;
}

/* Whether a node that is dropped now goes at once: always outside walks; during walks only
   the node a walk is calling (it has read on already), others wait for the sweep. */
bool releasableNow(t_linklist *x, t_llelem *node) { return !walking(x) || isVisited(x, node); }

void forgetNode(t_linklist *x, t_llelem *node)
{
    if (x->cache == node)
        x->cache = nullptr;
    if (x->current == node)
        x->current = nullptr;
    // With visiting cleared, linklist_prune can tell after its test function returns that the node
    // has gone and must not be touched.
    for (llwalk *w = x->walks; w; w = w->older)
        if (w->visiting == node)
            w->visiting = nullptr;
}

/* Drops a node whose element has already been taken care of: unlinks and frees it, or
   marks it for the sweep. Answers whether it went at once. */
bool dropNode(t_linklist *x, t_llelem *node)
{
    // Emptying comes first in both cases. A node left for the sweep stays linked with a null
    // thing, which the searches and walks pass over, but it still takes up an index and still
    // counts in count until linklist_sweep unlinks it.
    node->thing = nullptr;
    if (!releasableNow(x, node)) {
        node->marked = 1;
        x->pending = 1;
        return false;
    }
    unlink(x, node);
    forgetNode(x, node);
    sysmem_freeptr(node);
    return true;
}

t_llelem *nodeAt(t_linklist *x, t_atom_long index)
{
    // Indexes count emptied nodes too, in line with count and with the indexes the find functions
    // answer. An index past the end runs off the chain and gives null.
    if (index < 0)
        return nullptr;
    t_llelem *node = x->head;
    for (t_atom_long i = 0; node && i < index; ++i)
        node = node->next;
    return node;
}

t_llelem *findNode(t_linklist *x, void *o)
{
    if (!o)
        return nullptr;
    // The cache lets linklist_next and linklist_prev step without a search, and it also keeps
    // their place among duplicates. In A A B, next of A finds the first A and caches the second;
    // the next call with A hits the cached node and answers B instead of the second A again.
    if (x->cache && x->cache->thing == o)
        return x->cache;
    for (t_llelem *node = x->head; node; node = node->next)
        if (node->thing == o)
            return node;
    return nullptr;
}

/* A new node for o placed by link beside the node holding objptr; null when objptr is absent. */
t_llelem *insertNextTo(t_linklist *x, void *o, void *objptr, void (*link)(t_linklist *, t_llelem *, t_llelem *))
{
    if (!x)
        return nullptr;
    ListLock lock(x);
    t_llelem *ref = findNode(x, objptr);
    if (!ref)
        return nullptr;
    t_llelem *node = newNode(o);
    if (node)
        link(x, node, ref);
    return node;
}

// Starts with the node it is given, so callers pass node->next to look strictly beyond a node.
// Null in gives null out.
t_llelem *liveAfter(t_llelem *node)
{
    while (node && !node->thing)
        node = node->next;
    return node;
}

t_llelem *liveBefore(t_llelem *node)
{
    while (node && !node->thing)
        node = node->prev;
    return node;
}

/* An element taken off the list whose freeing waits until the list's lock is let go. */
struct Dropped {
    void *element = nullptr;
    t_atom_long listflags = 0;

    // Has to run before dropNode, which clears thing and may free the node. It records the element
    // only when the list owns it, so release does nothing for borrowed elements or emptied nodes.
    void take(t_linklist *x, t_llelem *node, bool mayFree)
    {
        // Marking the node as a reference makes elementOwned false, which is how the chuck
        // variants take an element off the list without freeing it.
        if (!mayFree)
            node->flags |= OBJ_FLAG_REF;
        if (node->thing && elementOwned(x, node)) {
            element = node->thing;
            listflags = x->flags;
        }
    }
    void release()
    {
        if (element)
            freeElement(listflags, element);
        element = nullptr;
    }
};

t_atom_long removeAt(t_linklist *x, t_atom_long index, bool mayFree)
{
    // Declared outside the locked block so that the element is freed after the lock has gone; an
    // element's free function may take other locks or come back to this list.
    Dropped dropped;
    {
        ListLock lock(x);
        t_llelem *node = nodeAt(x, index);
        if (!node)
            return -1;
        dropped.take(x, node, mayFree);
        dropNode(x, node);
    }
    dropped.release();
    return index;
}

t_atom_long removeObject(t_linklist *x, void *o, bool mayFree)
{
    if (!o)
        return -1;
    Dropped dropped;
    {
        ListLock lock(x);
        // Searches from the head rather than through findNode, so of several nodes holding o the
        // first one goes, wherever the cache points.
        t_llelem *node = x->head;
        while (node && node->thing != o)
            node = node->next;
        if (!node)
            return -1;
        dropped.take(x, node, mayFree);
        dropNode(x, node);
    }
    dropped.release();
    return 0;
}

void registerWalk(t_linklist *x, llwalk *w)
{
    w->visiting = nullptr;
    // The walk begins at the head as it stands now, and the caller holds the lock, so no node can
    // go between this read and the walk joining the chain.
    w->next = x->head;
    w->older = x->walks;
    w->newer = nullptr;
    if (x->walks)
        x->walks->newer = w;
    x->walks = w;
}

void unregisterWalk(t_linklist *x, llwalk *w)
{
    if (w->newer)
        w->newer->older = w->older;
    else
        x->walks = w->older;
    if (w->older)
        w->older->newer = w->newer;
    // current follows the newest walk still running, so when a nested walk ends it goes back to
    // the node the outer walk is calling.
    x->current = x->walks ? x->walks->visiting : nullptr;
}

/* The walk behind funall, methodall and prune: the lock is let go around each call, so
   the call may use the list, remove the element it was given or any other. */
template <typename Visit>
void walk(t_linklist *x, Visit visit)
{
    {
        ListLock lock(x);
        llwalk w;
        registerWalk(x, &w);
        // This count is raised under the lock but lowered only after the lock has been let go,
        // when walks may already be empty. isUnreachableList therefore tests both.
        __atomic_add_fetch(&x->iterating, 1, __ATOMIC_SEQ_CST);
        while (w.next) {
            t_llelem *node = w.next;
            void *element = node->thing;
            w.visiting = node;
            // next is read before the call and belongs to the chained record, so unlink can move
            // it on while the lock is away. In A B C, if the call on A removes B, next goes from B
            // to C and the walk carries on there.
            w.next = node->next;
            x->current = node;
            if (!element)
                continue;
            // Visit gets the lock held and must return with it taken again, since the loop reads
            // w.next straight after. Answering false ends the walk.
            if (!visit(lock, w, element))
                break;
        }
        unregisterWalk(x, &w);
    }
    __atomic_sub_fetch(&x->iterating, 1, __ATOMIC_SEQ_CST);
    // Nodes emptied during the walk are unlinked here. If another walk is still on the list the
    // sweep returns at once and leaves pending set, so the sweep after the last walk does the
    // work.
    linklist_sweep(x);
}

void appendTo(t_linklist **list, void *o)
{
    // The list is made on the first match only, so the caller's pointer stays null when nothing
    // matched.
    if (!*list)
        *list = linklist_new();
    linklist_append(*list, o);
}

void appendToChain(t_linklist *x, t_llelem *node)
{
    node->prev = x->tail;
    node->next = nullptr;
    if (x->tail)
        x->tail->next = node;
    else
        x->head = node;
    x->tail = node;
}

/* Whether the left run gives the next node; an emptied node (waiting for the sweep) is
   never handed to the comparison. */
bool takeLeft(t_llelem *left, t_llelem *right, t_llcmpfn cmpfn)
{
    if (!left->thing || !right->thing)
        return true;
    // A nonzero answer keeps the left element first. Equal elements keep their order only if cmpfn
    // also answers nonzero for them; a strict comparison takes the right one first.
    return cmpfn(left->thing, right->thing) != 0;
}

/* One pass of the bottom-up merge sort: merges neighbouring runs of `run` nodes into a
   rebuilt chain; answers the number of merges. */
long mergePass(t_linklist *x, t_atom_long run, t_llcmpfn cmpfn)
{
    t_llelem *left = x->head;
    // The list is rebuilt from empty while the old chain is consumed through left and right. A
    // comparison function that looks at the list in the middle of a pass sees only the part merged
    // so far.
    x->head = nullptr;
    x->tail = nullptr;
    long merges = 0;
    while (left) {
        ++merges;
        t_llelem *right = left;
        t_atom_long leftSize = 0;
        // right steps over the left run to find where its partner starts. With five nodes and a
        // run of 2 the first merge has runs of 2 and 2, and the second has a left run of 1 and no
        // right run.
        while (leftSize < run && right) {
            right = right->next;
            ++leftSize;
        }
        t_atom_long rightSize = run;
        while (leftSize > 0 || (rightSize > 0 && right)) {
            t_llelem *node;
            if (leftSize > 0 && (rightSize == 0 || !right || takeLeft(left, right, cmpfn))) {
                node = left;
                left = left->next;
                --leftSize;
            } else {
                node = right;
                right = right->next;
                --rightSize;
            }
            // left or right has already moved past node by now; appendToChain overwrites
            // node->next, so the order matters.
            appendToChain(x, node);
        }
        // right now stands just past both runs, which is where the next pair begins.
        left = right;
    }
    return merges;
}

} // namespace

namespace zov {

// Keeps the lock pointer rather than the list, so the destructor unlocks exactly what was taken
// even if the list turns read-only in between. Null and read-only lists are accepted and leave
// nothing to unlock.
LinklistGuard::LinklistGuard(t_linklist *list) : locked_(nullptr)
{
    if (list && takesLock(list) && list->lock) {
        locked_ = list->lock;
        lockList(locked_);
    }
}

LinklistGuard::~LinklistGuard()
{
    if (locked_)
        unlockList(locked_);
}

void prefetchListForWrite(const t_linklist *list)
{
    prefetchLinesForWrite(list, sizeof(ListWithLock));
}

bool isUnreachableList(t_linklist *list)
{
    // hasSideRecords is asked last, so the hook is called only for a list that no walk is on.
    return list && !walking(list) && __atomic_load_n(&list->iterating, __ATOMIC_ACQUIRE) == 0 &&
           !freeObjectHooks().hasSideRecords(&list->ob);
}

// Pass checked as true only when isUnreachableList has just answered true for this list. The short
// path frees the nodes and the list but does not touch the elements, so these must already have
// been dealt with or belong elsewhere.
void freeUnreachableList(t_linklist *list, bool checked)
{
    if (!list)
        return;
    if (!checked && !isUnreachableList(list)) {
        object_free(list);
        return;
    }
    for (t_llelem *node = list->head; node;) {
        t_llelem *next = node->next;
        sysmem_freeptr(node);
        node = next;
    }
    if (list->lock)
        pthread_mutex_destroy(mutexOf(list->lock));
    freeUnreachedObject(&list->ob);
}

} // namespace zov

extern "C" {

/* Life cycle */

t_linklist *linklist_new(void)
{
    auto *x = static_cast<t_linklist *>(object_alloc(s_linklist_class));
    if (!x)
        return nullptr;
    // Each field the list code reads is set here, because the class is flagged CLASS_FLAG_NOZERO
    // and the memory cannot be taken as cleared.
    x->count = 0;
    x->head = nullptr;
    x->tail = nullptr;
    x->readonly = 0;
    x->lock = nullptr;
    x->cache = nullptr;
    x->flags = 0;
    x->current = nullptr;
    x->iterating = 0;
    x->pending = 0;
    x->walks = nullptr;
    initListLock(x);
    return x;
}

void linklist_free(t_linklist *x)
{
    if (!x)
        return;
    // The elements go first, while the mutex still exists: their free functions may call back into
    // this list. Clearing the lock field afterwards makes any later ListLock skip the destroyed
    // mutex.
    linklist_clear(x);
    if (x->lock)
        pthread_mutex_destroy(mutexOf(x->lock));
    x->lock = nullptr;
}

void linklist_chuck(t_linklist *x)
{
    if (!x)
        return;
    {
        ListLock lock(x);
        // With each thing null, linklist_clear frees only the nodes. The lock is held across both
        // steps, so no other thread that takes it can append an element in between and have it
        // freed.
        for (t_llelem *node = x->head; node; node = node->next)
            node->thing = nullptr;
        linklist_clear(x);
    }
    object_free(x);
}

/* Adding */

t_atom_long linklist_append(t_linklist *x, void *o)
{
    if (!x)
        return -1;
    ListLock lock(x);
    return linklist_append_nolock(x, o);
}

t_atom_long linklist_append_nolock(t_linklist *x, void *o)
{
    if (!x)
        return -1;
    t_llelem *node = newNode(o);
    if (!node)
        return -1;
    // Takes no lock itself: the caller holds it, as linklist_append does, or is the list's only
    // writer. The answer is the new count, so the new node's index is one less.
    linkAtTail(x, node);
    return countOf(x);
}

t_atom_long linklist_insertindex(t_linklist *x, void *o, t_atom_long index)
{
    if (!x)
        return -1;
    ListLock lock(x);
    t_llelem *node = newNode(o);
    if (!node)
        return -1;
    if (!x->head) {
        linkAtTail(x, node);
        return 0;
    }
    // Negative indexes are clamped to the front.
    if (index < 0) {
        linkBefore(x, node, x->head);
        return 0;
    }
    t_atom_long reached = 0;
    t_llelem *at = x->head;
    while (reached < index && at->next) {
        at = at->next;
        ++reached;
    }
    if (reached < index) {
        linkAtTail(x, node);
        return reached;
    }
    // The node that had this index moves one place back. For A B C and index 1, at stops on B
    // after one step, giving A N B C and the answer 1.
    linkBefore(x, node, at);
    return reached;
}

t_atom_long linklist_insert_sorted(t_linklist *x, void *o, t_llcmpfn cmpfn)
{
    if (!x || !cmpfn)
        return -1;
    ListLock lock(x);
    t_llelem *node = newNode(o);
    if (!node)
        return -1;
    // Stops at the first element that o should precede, or runs to the end, where a null at makes
    // linkBefore append. With a less-than comparison, 4 put into 1 3 5 passes 1 and 3, stops at 5
    // and answers 2. An equal element is passed, so o lands behind it.
    t_atom_long passed = 0;
    t_llelem *at = x->head;
    for (; at; at = at->next, ++passed)
        if (at->thing && cmpfn(o, at->thing))
            break;
    linkBefore(x, node, at);
    return passed;
}

t_llelem *linklist_insertafterobjptr(t_linklist *x, void *o, void *objptr)
{
    return insertNextTo(x, o, objptr, linkAfter);
}

t_llelem *linklist_insertbeforeobjptr(t_linklist *x, void *o, void *objptr)
{
    return insertNextTo(x, o, objptr, linkBefore);
}

void linklist_append_unique(t_linklist *x, void *o)
{
    if (!x)
        return;
    // The search and the append share one hold of the lock; otherwise two threads could both miss
    // o and both add it.
    ListLock lock(x);
    if (!findNode(x, o))
        linklist_append_nolock(x, o);
}

t_llelem *linklist_insertptr_nolock(t_linklist *x, void *o, t_llelem *ptr)
{
    if (!x)
        return nullptr;
    // The caller holds the lock, and ptr must be a node of this list; a null ptr appends.
    t_llelem *node = newNode(o);
    if (node)
        linkBefore(x, node, ptr);
    return node;
}

t_atom_long linklist_insertnodeptr_nolock(t_linklist *x, t_llelem *node, t_llelem *before)
{
    if (!x || !node)
        return -1;
    // Links the caller's own node, whose element and flags are kept. It must not be on a list at
    // this moment, since its links are overwritten; linklist_removenode gives a node in that
    // state.
    linkBefore(x, node, before);
    return countOf(x);
}

/* Finding and reading */

t_atom_long linklist_getsize(t_linklist *x) { return x ? countOf(x) : 0; }

void *linklist_getindex(t_linklist *x, t_atom_long index)
{
    if (!x)
        return nullptr;
    ListLock lock(x);
    t_llelem *node = nodeAt(x, index);
    // Null can mean an index out of range or a node emptied during a walk.
    return node ? node->thing : nullptr;
}

t_atom_long linklist_objptr2index(t_linklist *x, void *o)
{
    if (!x || !o)
        return -1;
    ListLock lock(x);
    t_atom_long i = 0;
    for (t_llelem *node = x->head; node; node = node->next, ++i)
        if (node->thing == o)
            return i;
    return -1;
}

t_atom_long linklist_findfirst(t_linklist *x, void **o, t_llcmpfn cmpfn, void *cmpdata)
{
    if (!x)
        return -1;
    // Cleared before the other checks, so the caller never reads a stale element after a failed
    // search.
    if (o)
        *o = nullptr;
    if (!cmpfn)
        return -1;
    ListLock lock(x);
    // i counts emptied nodes as well, so that the answer can be passed on to linklist_getindex.
    t_atom_long i = 0;
    for (t_llelem *node = x->head; node; node = node->next, ++i) {
        if (node->thing && cmpfn(node->thing, cmpdata)) {
            if (o)
                *o = node->thing;
            return i;
        }
    }
    return -1;
}

void linklist_findall(t_linklist *x, t_linklist **out, t_llcmpfn cmpfn, void *cmpdata)
{
    if (!x || !out)
        return;
    *out = nullptr;
    if (!cmpfn)
        return;
    // cmpfn runs with the source list locked, so it holds up other threads using the list and
    // should not wait for them.
    ListLock lock(x);
    for (t_llelem *node = x->head; node; node = node->next)
        if (node->thing && cmpfn(node->thing, cmpdata))
            appendTo(out, node->thing);
}

long linklist_match(void *a, void *b) { return a == b ? 1 : 0; }

t_atom_long linklist_prev(t_linklist *x, void *p, void **prev)
{
    if (!x)
        return 0;
    if (prev)
        *prev = nullptr;
    ListLock lock(x);
    t_llelem *node = findNode(x, p);
    if (!node)
        return 0;
    t_llelem *before = liveBefore(node->prev);
    // Moving the cache to the element just answered lets the following linklist_prev start there
    // without a search. At the front both the cache and the answer become null, and the return
    // value is 0 either way.
    x->cache = before;
    if (prev && before)
        *prev = before->thing;
    return 0;
}

t_atom_long linklist_next(t_linklist *x, void *p, void **next)
{
    if (!x)
        return 0;
    if (next)
        *next = nullptr;
    ListLock lock(x);
    t_llelem *node = findNode(x, p);
    if (!node)
        return 0;
    t_llelem *after = liveAfter(node->next);
    x->cache = after;
    if (next && after)
        *next = after->thing;
    return 0;
}

t_atom_long linklist_last(t_linklist *x, void **item)
{
    if (!x)
        return 0;
    ListLock lock(x);
    t_llelem *last = liveBefore(x->tail);
    // Caching the last element makes a backward run of linklist_prev calls cheap from its first
    // step.
    x->cache = last;
    if (item)
        *item = last ? last->thing : nullptr;
    return 0;
}

t_atom_long linklist_makearray(t_linklist *x, void **a, t_atom_long max)
{
    if (!x || !a)
        return -1;
    ListLock lock(x);
    // An empty list answers -1, whereas a list holding nothing but emptied nodes answers 0. The
    // caller's array needs room for max entries.
    if (!x->head)
        return -1;
    t_atom_long n = 0;
    for (t_llelem *node = x->head; node && n < max; node = node->next)
        if (node->thing)
            a[n++] = node->thing;
    return n;
}

t_atom_long linklist_makeatomarray(t_linklist *x, t_atom_long max, t_atom *atoms)
{
    if (!x || !atoms)
        return -1;
    ListLock lock(x);
    if (!x->head)
        return -1;
    t_atom_long n = 0;
    for (t_llelem *node = x->head; node && n < max; node = node->next) {
        if (!node->thing)
            continue;
        // The elements are labelled as objects without a look at the list's flags, so this suits
        // only lists that hold objects.
        atoms[n].a_type = ATOM_OBJECT;
        atoms[n].a_w.w_obj = static_cast<t_object *>(node->thing);
        ++n;
    }
    return n;
}

long linklist_issorted(t_linklist *x, t_llcmpfn cmpfn)
{
    if (!x || !cmpfn)
        return 1;
    ListLock lock(x);
    // Compares live neighbours only. An empty list or a single element counts as sorted, and cmpfn
    // must answer nonzero for each pair that is in order, including equal ones.
    t_llelem *a = liveAfter(x->head);
    while (a) {
        t_llelem *b = liveAfter(a->next);
        if (b && !cmpfn(a->thing, b->thing))
            return 0;
        a = b;
    }
    return 1;
}

t_llelem *linklist_objptr2nodeptr(t_linklist *x, void *o)
{
    if (!x)
        return nullptr;
    ListLock lock(x);
    return findNode(x, o);
}

t_llelem *linklist_objptr2nodeptr_nolock(t_linklist *x, void *o) { return x ? findNode(x, o) : nullptr; }

t_atom_long linklist_findfirst_hashkey(t_linklist *x, void **o, t_symbol *key)
{
    if (!x)
        return -1;
    if (o)
        *o = nullptr;
    ListLock lock(x);
    t_atom_long i = 0;
    for (t_llelem *node = x->head; node; node = node->next, ++i) {
        // The list must hold t_hashtab_entry records, as the cast is unchecked. Keys are compared
        // as pointers, not as text.
        auto *entry = static_cast<t_hashtab_entry *>(node->thing);
        if (entry && entry->key == key) {
            if (o)
                *o = entry;
            return i;
        }
    }
    return -1;
}

/* Removing */

t_atom_long linklist_deleteindex(t_linklist *x, t_atom_long index) { return x ? removeAt(x, index, true) : -1; }

t_atom_long linklist_chuckindex(t_linklist *x, t_atom_long index) { return x ? removeAt(x, index, false) : -1; }

/* Finding and removing happen in one hold of the lock, so another thread cannot shift
   the index in between. */
t_atom_long linklist_deleteobject(t_linklist *x, void *o) { return x ? removeObject(x, o, true) : -1; }

t_atom_long linklist_chuckobject(t_linklist *x, void *o) { return x ? removeObject(x, o, false) : -1; }

void linklist_clear(t_linklist *x)
{
    if (!x)
        return;
    /* The chain is taken off the list under the lock, so element free functions that come
       back to this list find it empty and walks in progress end; the elements are freed after
       the lock is released, since their free functions may take locks of their own (a lock
       taken before this list's elsewhere would otherwise be taken in the other order). */
    t_llelem *node = nullptr;
    t_atom_long listflags = 0;
    {
        ListLock lock(x);
        node = x->head;
        x->head = nullptr;
        x->tail = nullptr;
        x->cache = nullptr;
        x->current = nullptr;
        setCount(x, 0);
        for (llwalk *w = x->walks; w; w = w->older) {
            w->visiting = nullptr;
            w->next = nullptr;
        }
        listflags = x->flags;
    }
    while (node) {
        t_llelem *next = node->next;
        // The node's own flags still count here, so an element marked as a reference survives the
        // clearing of a list that owns its others.
        if (node->thing && ((listflags | node->flags) & (OBJ_FLAG_REF | OBJ_FLAG_DATA)) == 0)
            freeElement(listflags, node->thing);
        sysmem_freeptr(node);
        node = next;
    }
}

void linklist_deleteobjrange(t_linklist *x, void **objs)
{
    if (!x || !objs || !objs[0])
        return;
    std::vector<Dropped> dropped;
    {
        ListLock lock(x);
        t_llelem *node = findNode(x, objs[0]);
        // Only objs[0] is looked up; each further non-null entry just takes the node that follows.
        // With A B C D and objs holding B, C and a closing null, B and C go. The run ends early if
        // the list does.
        for (void **entry = objs; *entry && node; ++entry) {
            // Read before dropNode, which may free the node.
            t_llelem *next = node->next;
            dropped.emplace_back().take(x, node, true);
            dropNode(x, node);
            node = next;
        }
    }
    for (Dropped &d : dropped)
        d.release();
}

void linklist_prune(t_linklist *x, t_llcmpfn testfn, void *testdata, long mode)
{
    if (!x || !testfn)
        return;
    walk(x, [&](ListLock &lock, llwalk &w, void *element) {
        // The test function runs unlocked, so it may remove this element or others itself.
        lock.release();
        long remove = testfn(element, testdata);
        lock.acquire();
        t_llelem *node = w.visiting;
        // While the lock was away the node may have been freed, or emptied, or given another
        // element. Only a node that still holds the tested element is dropped; otherwise the wrong
        // element would go.
        if (!remove || !node || node->thing != element)
            return true;
        Dropped dropped;
        // Bit 0 of mode set means that the elements are taken off without being freed.
        dropped.take(x, node, !(mode & 1));
        dropNode(x, node);
        lock.release();
        dropped.release();
        lock.acquire();
        return true;
    });
}

t_atom_long linklist_chuckptr(t_linklist *x, t_llelem *node)
{
    if (!x || !node)
        return -1;
    ListLock lock(x);
    // During a walk, a node no walk is calling is only marked, and the answer is then -1 although
    // its element is already off the list.
    return dropNode(x, node) ? countOf(x) : -1;
}

t_atom_long linklist_deleteptr(t_linklist *x, t_llelem *node)
{
    if (!x || !node)
        return -1;
    Dropped dropped;
    t_atom_long result;
    {
        ListLock lock(x);
        dropped.take(x, node, true);
        result = dropNode(x, node) ? countOf(x) : -1;
    }
    dropped.release();
    return result;
}

t_atom_long linklist_removenode(t_linklist *x, t_llelem *node)
{
    if (!x)
        return -1;
    ListLock lock(x);
    return linklist_removenode_nolock(x, node);
}

t_atom_long linklist_removenode_nolock(t_linklist *x, t_llelem *node)
{
    if (!x || !node || !x->head)
        return -1;
    // The node and its element stay alive and pass to the caller, who can link the node again with
    // linklist_insertnodeptr_nolock or end it with linklistelem_free. The caller holds the lock
    // and vouches that the node is on this list.
    unlink(x, node);
    forgetNode(x, node);
    return countOf(x);
}

void linklistelem_free(t_linklist *x, t_llelem *node)
{
    if (!x || !node)
        return;
    // Meant for a node already taken off its list: nothing is unlinked here, and freeing a linked
    // node would leave its neighbours pointing at freed memory.
    if (node->thing && elementOwned(x, node))
        freeElement(x->flags, node->thing);
    node->thing = nullptr;
    if (!releasableNow(x, node)) {
        node->marked = 1;
        x->pending = 1;
        return;
    }
    forgetNode(x, node);
    sysmem_freeptr(node);
}

void linklist_sweep(t_linklist *x)
{
    if (!x)
        return;
    ListLock lock(x);
    // While any walk is registered the marked nodes must stay, and pending stays set for a later
    // sweep.
    if (!x->pending || walking(x))
        return;
    x->pending = 0;
    t_llelem *node = x->head;
    while (node) {
        t_llelem *next = node->next;
        if (node->marked) {
            unlink(x, node);
            forgetNode(x, node);
            sysmem_freeptr(node);
        }
        node = next;
    }
}

/* Rearranging */

void linklist_reverse(t_linklist *x)
{
    if (!x)
        return;
    ListLock lock(x);
    // The body swaps the two links, so node->prev holds the old next and the loop still moves
    // towards the old tail.
    for (t_llelem *node = x->head; node; node = node->prev) {
        t_llelem *next = node->next;
        node->next = node->prev;
        node->prev = next;
    }
    t_llelem *head = x->head;
    x->head = x->tail;
    x->tail = head;
}

void linklist_rotate(t_linklist *x, t_atom_long i)
{
    if (!x || i == 0)
        return;
    ListLock lock(x);
    // A single node must not reach the loops: its missing neighbour would leave tail or head null,
    // and the next line writes through it.
    if (!x->head || x->head == x->tail)
        return;
    // A positive i moves the tail to the front once per step, so A B C by 1 gives C A B; a
    // negative i moves the head to the back, so by -1 it gives B C A. i is not reduced by the
    // count, so a large i costs that many steps.
    for (; i > 0; --i) {
        t_llelem *node = x->tail;
        x->tail = node->prev;
        x->tail->next = nullptr;
        node->prev = nullptr;
        node->next = x->head;
        x->head->prev = node;
        x->head = node;
    }
    for (; i < 0; ++i) {
        t_llelem *node = x->head;
        x->head = node->next;
        x->head->prev = nullptr;
        node->next = nullptr;
        node->prev = x->tail;
        x->tail->next = node;
        x->tail = node;
    }
}

void linklist_swap(t_linklist *x, t_atom_long a, t_atom_long b)
{
    if (!x)
        return;
    ListLock lock(x);
    t_llelem *na = nodeAt(x, a);
    t_llelem *nb = nodeAt(x, b);
    if (!na || !nb)
        return;
    // The elements change places while the nodes stay linked, so walks and the cache need no
    // repair, but a node pointer kept by a caller now leads to the other element.
    void *thing = na->thing;
    na->thing = nb->thing;
    nb->thing = thing;
}

void linklist_shuffle(t_linklist *x)
{
    if (!x)
        return;
    t_atom_long count = countOf(x);
    // Each swap takes the lock on its own, so other threads can get in between; an index gone
    // stale that way makes linklist_swap do nothing. An empty list never reaches the division by
    // count.
    for (t_atom_long i = 0; i < count; ++i)
        linklist_swap(x, i, static_cast<t_atom_long>(static_cast<unsigned long>(rerand()) % static_cast<unsigned long>(count)));
}

void linklist_sort(t_linklist *x, t_llcmpfn cmpfn)
{
    if (!x || !cmpfn)
        return;
    ListLock lock(x);
    if (!x->head)
        return;
    // Runs double until one pass needs a single merge. Five nodes take 3 merges at run 1, 2 at run
    // 2 and 1 at run 4, which ends the sort.
    for (t_atom_long run = 1; mergePass(x, run, cmpfn) > 1; run *= 2) {
    }
}

t_llelem *linklist_moveafterobjptr(t_linklist *x, void *o, void *objptr)
{
    if (!x)
        return nullptr;
    ListLock lock(x);
    t_llelem *node = findNode(x, o);
    t_llelem *ref = findNode(x, objptr);
    if (!node || !ref)
        return nullptr;
    if (node == ref)
        return node;
    // Both nodes are found before anything is unlinked, so a missing objptr leaves the list as it
    // was. A running walk may call the moved element twice or not at all: in A B C, if the call on
    // A moves A behind C, the walk reaches A again.
    unlink(x, node);
    linkAfter(x, node, ref);
    return node;
}

t_llelem *linklist_movebeforeobjptr(t_linklist *x, void *o, void *objptr)
{
    if (!x)
        return nullptr;
    ListLock lock(x);
    t_llelem *node = findNode(x, o);
    t_llelem *ref = findNode(x, objptr);
    if (!node || !ref)
        return nullptr;
    if (node == ref)
        return node;
    unlink(x, node);
    linkBefore(x, node, ref);
    return node;
}

t_atom_long linklist_substitute(t_linklist *x, void *p, void *newp)
{
    if (!x)
        return 0;
    ListLock lock(x);
    t_llelem *node = findNode(x, p);
    // The old element is not freed and passes back to the caller. The node keeps its place.
    if (node)
        node->thing = newp;
    return 0;
}

/* Walking */

t_atom_long linklist_funall_imp(t_linklist *x, method fun, void *arg, long stop_on_result)
{
    if (!x || !fun)
        return 0;
    t_atom_long stopped = 0;
    walk(x, [&](ListLock &lock, llwalk &, void *element) {
        lock.release();
        void *result = fun(element, arg);
        lock.acquire();
        // The result counts only when stopping was asked for, so linklist_funall reaches every
        // live element whatever the function answers.
        if (stop_on_result && result) {
            stopped = 1;
            return false;
        }
        return true;
    });
    return stopped;
}

t_atom_long linklist_funall(t_linklist *x, method fun, void *arg)
{
    linklist_funall_imp(x, fun, arg, 0);
    return 0;
}

t_atom_long linklist_funall_break(t_linklist *x, method fun, void *arg) { return linklist_funall_imp(x, fun, arg, 1); }

void *linklist_funindex(t_linklist *x, t_atom_long index, method fun, void *arg)
{
    if (!x || !fun)
        return nullptr;
    void *element = linklist_getindex(x, index);
    // fun is called without the list's lock taken here, so it may change the list.
    return element ? fun(element, arg) : nullptr;
}

void linklist_methodall_imp(t_linklist *x, t_symbol *s, void *p1, void *p2, void *p3, void *p4, void *p5,
                            void *p6, void *p7, void *p8)
{
    // Elements of lists with these flags are not treated as objects, so no message may be sent to
    // them.
    if (!x || (linklist_getflags(x) & (OBJ_FLAG_DATA | OBJ_FLAG_MEMORY)))
        return;
    walk(x, [&](ListLock &lock, llwalk &, void *element) {
        lock.release();
        object_method_imp(element, s, p1, p2, p3, p4, p5, p6, p7, p8);
        lock.acquire();
        return true;
    });
}

ZOV_READS_UNPASSED_WORDS
void linklist_methodall(t_linklist *x, t_symbol *s, ...)
{
    void *p[8];
    va_list args;
    va_start(args, s);
    // Eight words are read however many the caller passed; the macro above the function marks
    // this, and the receiving method must use only those that were really given.
    for (void *&word : p)
        word = va_arg(args, void *);
    va_end(args);
    linklist_methodall_imp(x, s, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
}

void *linklist_methodindex_imp(t_linklist *x, t_atom_long index, t_symbol *s, void *p1, void *p2, void *p3,
                               void *p4, void *p5, void *p6, void *p7, void *p8)
{
    if (!x || (linklist_getflags(x) & (OBJ_FLAG_DATA | OBJ_FLAG_MEMORY)))
        return nullptr;
    void *element = linklist_getindex(x, index);
    if (!element)
        return nullptr;
    return object_method_imp(element, s, p1, p2, p3, p4, p5, p6, p7, p8);
}

ZOV_READS_UNPASSED_WORDS
void *linklist_methodindex(t_linklist *x, t_atom_long index, t_symbol *s, ...)
{
    void *p[7];
    va_list args;
    va_start(args, s);
    for (void *&word : p)
        word = va_arg(args, void *);
    va_end(args);
    // Only seven words are read here, so the eighth argument is always null.
    return linklist_methodindex_imp(x, index, s, p[0], p[1], p[2], p[3], p[4], p[5], p[6], nullptr);
}

long linklist_isiterating(t_linklist *x) { return x ? __atomic_load_n(&x->iterating, __ATOMIC_SEQ_CST) : 0; }

/* Flags; these always take the mutex, whatever the read-only flag says. */

void linklist_readonly(t_linklist *x, long readonly)
{
    if (!x || !x->lock)
        return;
    // Taking the mutex even on a read-only list orders the change against threads that still hold
    // it. A ListLock taken before the change still unlocks, since it remembers what it took.
    lockList(x->lock);
    __atomic_store_n(&x->readonly, static_cast<t_atom_long>(readonly), __ATOMIC_RELAXED);
    unlockList(x->lock);
}

void linklist_flags(t_linklist *x, t_atom_long flags)
{
    if (!x || !x->lock)
        return;
    lockList(x->lock);
    x->flags = flags;
    unlockList(x->lock);
}

t_atom_long linklist_getflags(t_linklist *x)
{
    if (!x || !x->lock)
        return 0;
    lockList(x->lock);
    t_atom_long flags = x->flags;
    unlockList(x->lock);
    return flags;
}

t_atom_long linklist_objptrflags(t_linklist *x, void *o, t_atom_long flags)
{
    if (!x)
        return 0;
    ListLock lock(x);
    // Replaces the node's flags rather than adding to them. An element not on the list is ignored,
    // and of duplicates only the node findNode gives is changed.
    if (t_llelem *node = findNode(x, o))
        node->flags = flags;
    return 0;
}

t_atom_long linklist_getobjptrflags(t_linklist *x, void *o)
{
    if (!x)
        return 0;
    ListLock lock(x);
    t_llelem *node = findNode(x, o);
    return node ? node->flags : 0;
}

/* The class */

void linklist_initclass(void)
{
    if (s_linklist_class)
        return;
    // The size covers the mutex as well as the list, which initListLock relies on.
    t_class *c = class_new("linklist", zov::asMethod(linklist_new), zov::asMethod(linklist_free), sizeof(ListWithLock), nullptr,
                           ATOM_NOTCALLABLE, 0);
    if (!c)
        return;
    // Allowed because linklist_new fills in the fields itself; a field added to the list must be
    // set there too.
    c->c_flags |= CLASS_FLAG_NOZERO;
    // Stored only once class_new has succeeded, so a failed registration can be tried again, while
    // a repeated call after success returns at the top.
    s_linklist_class = c;
    struct Message {
        const char *name;
        method fun;
    };
    const Message messages[] = {
        {"chuck", zov::asMethod(linklist_chuck)},
        {"chuckindex", zov::asMethod(linklist_chuckindex)},
        {"getsize", zov::asMethod(linklist_getsize)},
        {"getindex", zov::asMethod(linklist_getindex)},
        {"objptr2index", zov::asMethod(linklist_objptr2index)},
        {"append", zov::asMethod(linklist_append)},
        {"insert", zov::asMethod(linklist_insertindex)},
        {"delete", zov::asMethod(linklist_deleteindex)},
        {"clear", zov::asMethod(linklist_clear)},
        {"makearray", zov::asMethod(linklist_makearray)},
        {"reverse", zov::asMethod(linklist_reverse)},
        {"rotate", zov::asMethod(linklist_rotate)},
        {"shuffle", zov::asMethod(linklist_shuffle)},
        {"swap", zov::asMethod(linklist_swap)},
        {"findfirst", zov::asMethod(linklist_findfirst)},
        {"findall", zov::asMethod(linklist_findall)},
        {"methodall", zov::asMethod(linklist_methodall)},
        {"methodindex", zov::asMethod(linklist_methodindex)},
        {"sort", zov::asMethod(linklist_sort)},
        {"funall", zov::asMethod(linklist_funall)},
        {"funallsafe", zov::asMethod(linklist_funall)},
        {"funall_break", zov::asMethod(linklist_funall_break)},
        {"funindex", zov::asMethod(linklist_funindex)},
        {"substitute", zov::asMethod(linklist_substitute)},
        {"prev", zov::asMethod(linklist_prev)},
        {"next", zov::asMethod(linklist_next)},
        {"last", zov::asMethod(linklist_last)},
        {"readonly", zov::asMethod(linklist_readonly)},
        {"flags", zov::asMethod(linklist_flags)},
        {"getflags", zov::asMethod(linklist_getflags)},
        {"objptrflags", zov::asMethod(linklist_objptrflags)},
        {"getobjptrflags", zov::asMethod(linklist_getobjptrflags)},
        {"isiterating", zov::asMethod(linklist_isiterating)},
    };
    for (const Message &m : messages)
        class_addmethod(c, m.fun, m.name, ATOM_NOTCALLABLE, 0);
}

} // extern "C"
