/* Objects of the class records: allocation, creation, freeing, the lookup of a selector on
   an object and the calls by selector with raw words or with atoms, and attributes seen
   from the object. */
#ifndef ZOV_OBJECT_OBJECTS_H
#define ZOV_OBJECT_OBJECTS_H

#include "kernel/types.h"
#include "object/classes.h"
#include "zov/classes.h"
#include "zov/objects.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Set by the box layer when it has just bound "#B" to a new box; consumed by the next
   allocation of a box class on the same thread. Each thread has its own, so that a box-class
   object made on another thread (a reader, a tool file) neither takes nor clears it. */
extern constinit thread_local long g_jnewobj_fresh_poundb __attribute__((tls_model("initial-exec")));

/* Creation and freeing */
void *object_new_typed_flags(t_symbol *name_space, t_symbol *classname, long ac, t_atom *av, long flags);
void object_zero_do(void *x);

/* Calls by selector. object_method passes up to eight pointer-sized words. */
t_zov_err object_sendbox(t_object *x, t_symbol *s, long argc, t_atom *argv);

/* Values */
t_zov_err object_getvalueof_default(void *x, long *ac, t_atom **av);

/* Attributes seen from the object */
void *object_attr_gettarget(t_object *x, t_symbol *attrname);
t_zov_err object_attr_dumpout(t_object *x, t_symbol *s);

#ifdef __cplusplus
}

namespace zov {

/* The special message records, filled by obex_init: "nonmethod" (method_false) where a record
   must be answered for a missing method, "free" (object_free), and the records with which
   typed dispatch answers attribute messages: "g_mess_attr_getdump" (object_attr_getdump) for
   "get" followed by an attribute's name and "g_mess_attr_setvalueof" (object_attr_setvalueof)
   for an attribute's name; both take a variable list. */
t_messlist *nonmethod_record();
t_messlist *free_record();
t_messlist *attr_getdump_record();
t_messlist *attr_setvalueof_record();

} // namespace zov
#endif

#endif
