/* The class factory (in which class name space an object box's text is made) and file watching:
   one file watcher per file, shared by every patcher loaded from it, and the re-resolution of
   files when the search path changes. */
#ifndef ZOV_FILEWATCHING_H
#define ZOV_FILEWATCHING_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void *(*t_classfactory_creator)(t_symbol *name_space, t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif
