/* The recent-file lists behind the "recent" menus and the Extras menu built from the "extras"
   folders. */
#ifndef ZOV_RECENTFILES_H
#define ZOV_RECENTFILES_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

long recent_add(const char *name, short path, uint32_t type);

void recent_getlist(long *count, t_atom **atoms);
void recent_project_getlist(long *count, t_atom **atoms);

#ifdef __cplusplus
}
#endif

#endif
