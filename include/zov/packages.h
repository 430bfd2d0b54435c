/* Packages: folders inside the packages folders that bring patchers, help, externals, media and
   the like, each kind in a subfolder of a fixed name. */
#ifndef ZOV_PACKAGES_H
#define ZOV_PACKAGES_H

#include "zov/dictionary.h"
#include "zov/linklist.h"

#ifdef __cplusplus
extern "C" {
#endif

long packages_getsubpathcontents(const char *kind, const char *suffix, short path, t_linklist **list,
                                 t_dictionary **contents);
short packages_getpackagepath(const char *name);

#ifdef __cplusplus
}
#endif

#endif
