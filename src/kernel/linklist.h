/* The shared ordered container: a doubly linked list of pointer-sized elements with its
   own lock, ownership flags that decide what a removal frees, and walks that tolerate
   elements being removed while they run. */
#ifndef ZOV_KERNEL_LINKLIST_H
#define ZOV_KERNEL_LINKLIST_H

#include "kernel/threads.h"
#include "kernel/types.h"
#include "zov/linklist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A node of the chain; allocated as a memory block. */
struct llelem {
    void *thing;          /* the element; null once removed during a walk */
    struct llelem *next;
    struct llelem *prev;
    t_atom_long flags;    /* element ownership flags; only bits 0-1 are consulted */
    t_atom_long marked;   /* 1 while the node waits for the sweep after a walk */
};

struct linklist {
    t_object ob;
    t_atom_long count;        /* nodes in the chain, marked ones included */
    t_llelem *head;
    t_llelem *tail;
    t_atom_long readonly;     /* non-zero: the list takes no lock */
    t_systhread_mutex lock;   /* recursive; guards the chain, cache, current, pending, walks */
    t_llelem *cache;          /* node last reached by prev/next/last */
    t_atom_long flags;        /* list ownership flags */
    t_llelem *current;        /* node the innermost walk is visiting */
    int32_t iterating;        /* walks in progress; changed only by atomic add */
    t_atom_long pending;      /* a node was marked during a walk */
    struct llwalk *walks;     /* the walks in progress, newest first; guarded by lock */
};

/* Life cycle */
void linklist_initclass(void);
void linklist_free(t_linklist *x);

/* Adding */
void linklist_append_unique(t_linklist *x, void *o);
t_atom_long linklist_append_nolock(t_linklist *x, void *o);
t_llelem *linklist_insertptr_nolock(t_linklist *x, void *o, t_llelem *ptr);
t_atom_long linklist_insertnodeptr_nolock(t_linklist *x, t_llelem *node, t_llelem *before);

/* Finding and reading */
t_atom_long linklist_makeatomarray(t_linklist *x, t_atom_long max, t_atom *atoms);
long linklist_issorted(t_linklist *x, t_llcmpfn cmpfn);
t_llelem *linklist_objptr2nodeptr(t_linklist *x, void *o);
t_llelem *linklist_objptr2nodeptr_nolock(t_linklist *x, void *o);
t_atom_long linklist_findfirst_hashkey(t_linklist *x, void **o, t_symbol *key);

/* Removing */
void linklist_deleteobjrange(t_linklist *x, void **objs);
t_atom_long linklist_deleteptr(t_linklist *x, t_llelem *node);
t_atom_long linklist_removenode(t_linklist *x, t_llelem *node);
t_atom_long linklist_removenode_nolock(t_linklist *x, t_llelem *node);
void linklistelem_free(t_linklist *x, t_llelem *node);
void linklist_sweep(t_linklist *x);

/* Walking; fun is called with (element, arg). */
t_atom_long linklist_funall_imp(t_linklist *x, method fun, void *arg, long stop_on_result);
long linklist_isiterating(t_linklist *x);

/* Flags */
t_atom_long linklist_objptrflags(t_linklist *x, void *o, t_atom_long flags);
t_atom_long linklist_getobjptrflags(t_linklist *x, void *o);

#ifdef __cplusplus
}

namespace zov {

/* Holds a list's lock for a scope (or nothing for a read-only list), for code beside the
   list that must make several list calls in one step; the lock is recursive. */
class LinklistGuard {
public:
    explicit LinklistGuard(t_linklist *list);
    ~LinklistGuard();
    LinklistGuard(const LinklistGuard &) = delete;
    LinklistGuard &operator=(const LinklistGuard &) = delete;

private:
    t_systhread_mutex locked_;
};

/* Frees a list nothing else can reach, whose elements the caller has already taken out
   (every node's element null): its nodes go without being unlinked one by one, then the list
   without the release sequence. A list that someone retained, registered or watched, or that
   a walk is visiting, takes object_free instead; `checked` says the caller has just asked
   isUnreachableList. */
void freeUnreachableList(t_linklist *list, bool checked = false);

/* Whether a list can be taken apart by freeUnreachableList's quick path: no side records, no
   walk in progress. */
bool isUnreachableList(t_linklist *list);

/* Asks for every cache line of the bytes at `at` to be brought near for writing. Only a hint:
   nothing is read. */
inline void prefetchLinesForWrite(const void *at, size_t bytes)
{
    const auto *first = static_cast<const char *>(at);
    for (size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(first + offset, 1);
    __builtin_prefetch(first + bytes - 1, 1);
}

/* Asks for the list's record and its lock to be brought near for writing: a caller about to
   lock a list it has not touched lately overlaps those misses with its others. Only a hint:
   nothing is read, so the list may be one that is being freed. */
void prefetchListForWrite(const t_linklist *list);

} // namespace zov
#endif

#endif
