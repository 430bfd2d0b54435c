/* The per-object store (obex): a small hash table of named values hung on an object, with a
   fixed record of the object's registration state, cached notify method, reference count and
   the servers it is attached to as a client; the container that carries the store for classes
   without a store field; and the cloning of objects. */
#ifndef ZOV_OBJECT_OBJECTSTORE_H
#define ZOV_OBJECT_OBJECTSTORE_H

#include "kernel/hashtab.h"
#include "kernel/types.h"
#include "object/classes.h"
#include "zov/objectstore.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of the store's record. */
enum {
    OBEX_FLAG_SELF_ATTACHED = 0x1,
    OBEX_FLAG_REGISTERED = 0x2,
    OBEX_FLAG_HAS_CLIENTS = 0x4,
    OBEX_FLAG_PURGE_CLOCKS = 0x10,
    OBEX_FLAG_PURGE_QELEMS = 0x20,
    OBEX_FLAG_PURGE_CONSOLE = 0x40
};

/* The container in the inlet word of instances whose class has no store field. */
typedef struct obex_container {
    struct messlist *o_messlist; /* short header: message list and validity word only */
    t_ptr_int o_magic;
    t_object *owner;
    t_hashtab *obex;
} t_obex_container;

t_zov_err object_obex_set_sneaky(void *x, t_hashtab *obex);

void object_obex_free_internal(void *x);
void obex_free(t_hashtab *obex);

void obex_container_init(void);
t_obex_container *obex_container_new(t_object *owner);

#ifdef __cplusplus
}

#include <atomic>
#include <cstdint>

namespace zov::store {

/* The fixed record of a store, kept in the table's reserved field. Registration and attach
   change it inside the global critical region; flags, the notify cache and the reference
   count are also read by notification, which takes no lock, so they are atomic. */
struct ObexRecord {
    std::atomic<t_atom_long> flags;
    t_symbol *name_space;
    t_symbol *name;
    std::atomic<method> notify;
    t_hashtab *attributes;
    t_object *patcher;
    t_object *box;
    t_object *time;
    std::atomic<int32_t> refcount;
    t_object *poundS;
    t_atom_long servercount; /* guarded by the global critical region */
    void *servers;           /* the one server, or a linklist of them from two on */
};

/* Marks the notify cache as not looked up yet: neither a function nor null. */
method notifyNotLookedUp();

/* The record of an object's store; null without a store. */
ObexRecord *recordOf(void *x);
/* The record, the store being made when the class allows one; null otherwise. */
ObexRecord *recordEnforced(void *x);

/* Keeps the store's seams and the release sequence's store steps pointing here. */
void installStore();

/* Seam filled by the messaging layer when it makes its inlet class: where the owner's first
   inlet record keeps the store, or null when the inlet word holds no inlet record. Until then
   no object can have an inlet record, and the answer is null. */
using InletStoreSlotFinder = t_hashtab **(*)(t_object *owner);
void setInletStoreSlotFinder(InletStoreSlotFinder finder);

} // namespace zov::store
#endif

#endif
