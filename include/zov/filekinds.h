/* File kinds: named categories of files ("patcher", "helpfile", ...) that group the suffix and
   type pairs of the formats registry, form a hierarchy and can be narrowed by the name of the
   folder a file lies in. */
#ifndef ZOV_FILEKINDS_H
#define ZOV_FILEKINDS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

t_zov_err filekind_getname(const char *name, short path, t_symbol **kindname);
t_zov_err filekind_getfiletypes(t_symbol *kindname, long *count, uint32_t **types, char *hastypes);

/* The kind's icon image, or null (no icon folder yet: see KindSeams). */
void *filekind_nametoicon(t_symbol *kindname);

#ifdef __cplusplus
}
#endif

#endif
