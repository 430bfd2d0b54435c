/* Inlet records: the second and further inlets of an object. Each record belongs to an
   owner, passes what it receives on to a target (usually the owner), unchanged or under a
   translated message name with the integer/float conversions of its accepted message, and
   keeps the list of outlets connected to it. The leftmost inlet is the object itself and has
   no record. The owner's inlet word points to its first record; when the owner keeps its
   per-object store in the inlet word, the first record of the chain carries it. */
#ifndef ZOV_MESSAGING_INLETS_H
#define ZOV_MESSAGING_INLETS_H

#include "kernel/types.h"
#include "zov/ports.h"
#include "zov/inlets.h"

#ifdef __cplusplus
extern "C" {
#endif

struct hashtab;
struct dll;
struct zov_class;

/* The inlet record. A short header (message list and validity word), then the fields in
   the order external code reads them. */
struct inlet {
    struct messlist *i_messlist;
    t_ptr_int i_magic;
    t_object *i_target;       /* receives what the inlet passes on; null passes nothing */
    t_object *i_owner;        /* the object whose box shows the inlet; null for a lone record */
    t_symbol *i_accepted;     /* the message accepted, or null for any message */
    method i_translated;      /* the target's method for the translated message, or nullfn */
    struct inlet *i_next;     /* the owner's next record to the right */
    struct dll *i_connected;  /* first entry of the connected outlets: d_x1 the connection
                                 record, d_x2 the outlet */
    struct hashtab *i_obex;   /* the owner's store when this is the first record, else null */
};

/* Size of the destination assist_string formats into: the assistance buffer every caller
   passes holds this many bytes, and the text is cut to fit. */
enum { ASSIST_STRING_MAX = 512 };

/* Making and removing */
t_inlet *c_inlet_new(t_object *owner, t_object *target, t_symbol *accepted, t_symbol *translated);
void inlet_free(t_inlet *x);
void inlet_chain(t_inlet *x);

/* Passing messages on (the methods of the class; stdlist calls inlet_int and inlet_float
   directly when it distributes a list) */
void inlet_bang(t_inlet *x);
void inlet_int(t_inlet *x, t_atom_long value);
void inlet_float(t_inlet *x, double value);
void inlet_fixfix(t_inlet *x, t_atom_long a, t_atom_long b);
void inlet_list(t_inlet *x, t_symbol *s, long argc, t_atom *argv);
void inlet_anything(t_inlet *x, t_symbol *s, long argc, t_atom *argv);

/* Connections: 0 accepts the outlet type, 1 refuses it. inlet_notify records the outlet with
   its connection record, or forgets it when connection is null. */
long inlet_checkin(t_inlet *x, t_symbol *type);
void inlet_notify(t_inlet *x, void *outlet, void *connection);
void inlet_print(t_inlet *x);

#ifdef __cplusplus
}

#include <atomic>
#include <cstdint>

namespace zov::inlets {

/* Inlet records freed so far, on any thread. A caller that knows an object by one of its
   records learns, by this count not moving, that the object was not freed meanwhile. */
extern std::atomic<uint64_t> g_recordsFreed;
inline uint64_t freeCount() { return g_recordsFreed.load(std::memory_order_acquire); }

/* The class of inlet records, made on first use. */
::zov_class *inletClass();

/* Whether x is an inlet record (valid, of the inlet class). */
bool isInlet(const void *x);

/* The owner's first inlet record; null when the inlet word is empty or holds the store's
   placeholder container. Walk the rest through i_next. */
t_inlet *firstInlet(const t_object *owner);

/* The place of the owner's store when the owner keeps it in its inlet word and the word
   holds an inlet record: the first record's i_obex field. Null otherwise (no record, or the
   placeholder container, which the store layer reads itself). */
struct hashtab **storeSlotInFirstInlet(t_object *owner);

} // namespace zov::inlets
#endif

#endif
