/* Registered dictionaries for external code and the patcher: the registry calls, the sending
   of dictionary values out of outlets, the dict syntax and key paths, and the "dict" box and
   "dictwrap" classes that share one record. */
#ifndef ZOV_OBJECTS_DICTOBJ_H
#define ZOV_OBJECTS_DICTOBJ_H

#include <stdint.h>

#include "data/dictionary.h"
#include "kernel/types.h"
#include "messaging/outlets.h"
#include "zov/dictobj.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Values out of outlets. */
void dictobj_outlet_atoms_prefix(t_outlet *out, t_symbol *prefix, long argc, t_atom *argv);
long dictobj_atom_safety_flags(t_atom *a, long retain);

/* The classes and their shared steps. */
void dictobj_initclass(void);
void dictwrap_initclass(void);
void *dictobj_new(t_symbol *s, long argc, t_atom *argv);
void dictobj_free(t_object *x);
void dictobj_modify(t_object *x, t_dictionary *changed);
void dictobj_convertatoms(long argc, t_atom *argv);
void dictobj_doimport(t_object *x, t_symbol *s, long argc, t_atom *argv);
t_zov_err dictobj_doexport(t_object *x, t_symbol *name);
void dictobj_enforce_filesuffix(char *name, long size, uint32_t *type);


#ifdef __cplusplus
}
#endif

#endif
