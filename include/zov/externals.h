/* External objects: classes in loadable bundles outside the program. */
#ifndef ZOV_EXTERNALS_H
#define ZOV_EXTERNALS_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

short force_install(const char *name, ...);

t_symbol *auxtable_checksym(t_symbol *name);

#ifdef __cplusplus
}
#endif

#endif
