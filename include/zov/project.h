/* Projects: a folder of patchers, media, code and data with its own project file, search path and
   items, as the nobox class "project"; device projects held by a device patcher. */
#ifndef ZOV_PROJECT_H
#define ZOV_PROJECT_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _project t_project;

t_project *project_newfromdevicepatcher(t_symbol *name, t_object *patcher);

#ifdef __cplusplus
}
#endif

#endif
