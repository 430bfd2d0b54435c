/* Registered dictionaries for external code and the patcher: the registry calls, the sending of
   dictionary values out of outlets, the dict syntax and key paths, and the "dict" box and
   "dictwrap" classes that share one record. */
#ifndef ZOV_DICTOBJ_H
#define ZOV_DICTOBJ_H

#include "zov/dictionary.h"
#include "zov/ports.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registry. */
t_dictionary *dictobj_register(t_dictionary *d, t_symbol **name);
t_zov_err dictobj_unregister(t_dictionary *d);
t_dictionary *dictobj_findregistered_retain(t_symbol *name);
t_dictionary *dictobj_findregistered_clone(t_symbol *name);
t_zov_err dictobj_release(t_dictionary *d);
t_symbol *dictobj_namefromptr(t_dictionary *d);

/* Values out of outlets. */
void dictobj_outlet_atoms(t_outlet *out, long argc, t_atom *argv);
long dictobj_atom_safety(t_atom *a);

/* Dict syntax, atoms and key paths. */
t_zov_err dictobj_jsonfromstring(long *jsonsize, char **json, const char *str);
t_zov_err dictobj_dictionaryfromstring(t_dictionary **d, const char *str, int str_is_already_json, char *errorstring);
t_zov_err dictobj_dictionaryfromatoms(t_dictionary **d, long argc, t_atom *argv);
t_zov_err dictobj_dictionarytoatoms(t_dictionary *d, long *argc, t_atom **argv);
long dictobj_validate(t_dictionary *pattern, t_dictionary *candidate);

/* Dict syntax, atoms and key paths. */
t_zov_err dictobj_dictionaryfromatoms_extended(t_dictionary **d, t_symbol *msg, long argc, t_atom *argv);
t_zov_err dictobj_key_parse(t_object *x, t_dictionary *d, t_atom *akey, long create, t_dictionary **targetdict,
                            t_symbol **targetkey, int32_t *index);

#ifdef __cplusplus
}
#endif

#endif
