/* Object defaults: per-class attribute values the user edits in one place (the object "defs"),
   which boxes still at those values follow and leave out of their files; and the per-patcher
   table of default values for external code. */
#ifndef ZOV_OBJECTDEFAULTS_H
#define ZOV_OBJECTDEFAULTS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Values hold at most this many atoms; patcher_getdefault's caller array must hold as many. */
enum { DEFAULTS_MAX_ATOMS = 256 };

/* The global object-defaults object, made (with its class) on first use; bound to "defs". */
t_object *defaults_getinstance(void);

/* The default of an object's attribute: 0 with the atoms (must-free set when the caller owns
   them); -1 when there is none. */
long defaults_attr_getvalueof(t_object *o, t_symbol *attrname, long *argc, t_atom **argv, char *mustfree);
/* 1 when the attribute's current value equals its object default, else 0. */
long defaults_comparevalue(t_object *o, t_symbol *attrname);

/* The per-patcher table. A null patcher (or (t_object *)-1) stands for the global value.
   patcher_setdefault answers -1 for more than DEFAULTS_MAX_ATOMS atoms. patcher_getdefault
   makes the array when *argv is null (the caller frees it with sysmem_freeptr); otherwise
   *argv must hold DEFAULTS_MAX_ATOMS atoms. */
long patcher_setdefault(t_object *patcher, t_symbol *key, long argc, t_atom *argv);
long patcher_getdefault(t_object *patcher, t_symbol *key, long *argc, t_atom **argv);
long patcher_removedefault(t_object *patcher, t_symbol *key);

#ifdef __cplusplus
}
#endif

#endif
