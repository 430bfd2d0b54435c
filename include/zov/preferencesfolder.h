/* The per-user preferences folder: "Zov 7" inside "Ostrand" inside the application-support folder
   ($XDG_CONFIG_HOME, else ~/.config), found as a path id and made on demand. */
#ifndef ZOV_PREFERENCESFOLDER_H
#define ZOV_PREFERENCESFOLDER_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The folder named (null or empty: the default name) in the application-support folder; 0 and
   its path id, or the path error. With create, missing folders are made. */
short preferences_path(const char *name, short create, short *path);

/* A subfolder of a preferences folder: 0 and its path id when it exists; else, with create,
   the result of making it; without, -1. */
short preferences_subpath(const char *name, short path, short create, short *subpath);

#ifdef __cplusplus
}
#endif

#endif
