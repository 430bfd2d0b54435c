/* The shared map from symbols to pointer-sized values: a fixed number of slots, each a
   linklist of entry objects, with ownership flags that decide what a removal frees and
   notifications of stores and removals to attached clients. A slot list gets a key index
   of its own once it grows long, so lookups stay constant-time however many keys share a
   slot; a locking table's slot also gets one when a lookup first finds a key in it, so that
   later lookups take no lock. Other short slots are walked (under the slot's lock in a
   locking table, without one in a read-only table). */
#ifndef ZOV_KERNEL_HASHTAB_H
#define ZOV_KERNEL_HASHTAB_H

#include "kernel/linklist.h"
#include "kernel/threads.h"
#include "kernel/types.h"
#include "zov/hashtab.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Slot count used when a table is asked for fewer than one slot. */
enum { HASHTAB_DEFAULT_SLOTS = 59 };

struct hashtab {
    t_object ob;
    t_atom_long slotcount;      /* fixed at creation; always odd */
    t_linklist **slots;         /* slotcount lists, each null until its first store */
    t_atom_long readonly;       /* copied to every slot list */
    t_atom_long flags;          /* ownership and notification flags (OBJ_FLAG_...) */
    void *reserved;             /* not used by the table; the per-object store keeps its record here */
    t_systhread_mutex slotlock; /* private: null; slot lists are made by compare-and-swap */
    struct hashtab_index *index; /* private: the slots' key indexes; null until the first is made */
};

struct hashtab_entry {
    t_object ob;
    t_symbol *key;            /* compared by address */
    t_object *value;          /* an object, a memory block, a number or a symbol, as the flags say */
    t_atom_long flags;        /* the same bits as the table flags */
    struct hashtab *parent;   /* the owning table, null for a free-standing entry */
};

/* Life cycle */
void hashtab_initclass(void);
void hashtab_free(t_hashtab *x);

/* Looking up */
t_linklist *hashtab_tolinklist(t_hashtab *x, t_linklist *list);
t_linklist *hashtab_entriestolinklist(t_hashtab *x, t_linklist *list);

/* The record hashtab_findfirst hands through linklist_findfirst to hashtab_cmpfn, which
   calls the caller's test with (entry's value, cmpdata). */
typedef struct hashtab_cmpdata {
    t_llcmpfn cmpfn;
    void *cmpdata;
} t_hashtab_cmpdata;
long hashtab_cmpfn(void *entry, void *cmpdata);

/* Walking; fun is called with (entry, arg), or (value, arg) for objfunall. */
t_zov_err hashtab_funall_sorted(t_hashtab *x, method fun, void *arg, t_llcmpfn cmpfn);

/* Entries */
t_hashtab_entry *hashtab_entry_new(t_symbol *key, t_object *val);
void hashtab_entry_free(t_hashtab_entry *x);
void hashtab_entry_null(t_hashtab_entry *x);
void *hashtab_entry_forward(t_hashtab_entry *x, t_symbol *s, ...);
void hashtab_entry_objfun(t_hashtab_entry *x, method fun, void *arg);

#ifdef __cplusplus
}

namespace zov {

/* How a table announces stores and removals (object_notify unless replaced). Tests replace
   it to watch the notifications; null puts object_notify back. Answers the previous one. */
using HashtabNotify = t_zov_err (*)(void *sender, t_symbol *message, void *data);
HashtabNotify setHashtabNotify(HashtabNotify notify);

/* Frees a table that nothing else can reach, as object_free would (values by the flags, the
   "hashtab_free" notification), but its slot lists and entries go without the release
   sequence of each and without unlinking node by node. Entries kept by their element flags
   outlive it as they would anyway; an entry or slot list that someone retained, registered
   or watched, and a table that has side records itself, take the ordinary release. */
void freeUnreachableTable(t_hashtab *table);

/* Asks the memory for what lookups in a small read-only table will read, level by level
   (slot array, slot lists, first nodes, entries), so that the misses of each level overlap
   instead of each lookup waiting on its own chain of them. Fills `values` with the first
   entries' values (up to `capacity`) for a caller that knows what they point at, and answers
   how many. Only a hint: a locking table, or one with more used slots than it looks at, is
   left alone or in part; nothing is written. */
int prefetchReadOnlyTable(t_hashtab *table, void **values, int capacity);

/* Asks the memory for what a store of `key` into a locking table will write first: the slot's
   list with its lock and the slot's key index. A caller about to store into tables it has not
   touched lately (registering an object in a large namespace and the pointer map) calls it for
   each before the first store, so that their misses overlap. Only a hint: nothing the table
   holds is read beyond its slot and index arrays, nothing is written. */
void prefetchSlotForStore(t_hashtab *table, t_symbol *key);

/* hashtab_storeflags of a key the table does not hold yet, with the look-up that tells done
   under the same hold of the slot: 0 once stored (the clients hear "hashtab_entry_new" as
   after hashtab_storeflags), 1 when the key was there already, whose value goes to `held` (may
   be null) and whose entry stays as it was, -1 when the store failed. For a caller that would
   look the key up and then store it (registering a name, naming a box). */
t_zov_err storeIfAbsent(t_hashtab *table, t_symbol *key, t_object *value, long flags, t_object **held);

/* hashtab_lookup for a caller about to remove the key: a hit leaves the slot without a key
   index, where hashtab_lookup would give a short slot of a locking table one for the
   look-ups that follow, and none will. */
t_zov_err lookupBeforeRemoval(t_hashtab *table, t_symbol *key, t_object **value);

} // namespace zov
#endif

#endif
