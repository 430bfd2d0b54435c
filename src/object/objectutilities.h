/* Small utilities of the object system: symbol ordering and quotes, the store flags that tell
   the freeing code what to purge, announcing an attribute change without a change, and the
   setter that hands an attribute's value to a typed method. */
#ifndef ZOV_OBJECT_OBJECTUTILITIES_H
#define ZOV_OBJECT_OBJECTUTILITIES_H

#include "kernel/types.h"
#include "zov/objectutilities.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero when a's text sorts before or equal to b's, byte by byte. */
long symbol_compare(t_symbol *a, t_symbol *b);
/* The symbol without the double quotes that open and close its text, when it has both; else
   the same symbol. */
t_symbol *symbol_stripquotes(t_symbol *s);

/* The flag word of the object's store; 0 without a store. */
t_atom_long object_obex_flags_get(void *x);
/* Mark the object as owning clocks (0x10) or queue elements (0x20) to purge when it is freed;
   the store is made when missing. 0, or -1 when the object cannot have a store. */
t_zov_err object_obex_needsschedpurge_set(void *x, long on);
t_zov_err object_obex_needsqueuepurge_set(void *x, long on);
/* The same for console entries (0x40), but only on an existing store: -1 without one. */
t_zov_err object_obex_needsconsolepurge_set(void *x, long on);
/* 1 when the console-purge flag is set, else 0 (also without a store). */
long object_obex_needsconsolepurge_get(void *x);

/* A set method for attributes whose value goes to a typed method: the method object held by
   the attribute's "typedfun" attribute is called with its own name and the atoms. 0; -2 for a
   null attribute. */

#ifdef __cplusplus
}
#endif

#endif
