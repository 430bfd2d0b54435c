/* The window object "jwind": stands between a document-like owner (usually a patcher view) and
   one top-level window. */
#ifndef ZOV_JWIND_H
#define ZOV_JWIND_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* jwind_getcount, jwind_getat and the untitled names are declared in files/uistandins.h, the
   loader's side of them; this layer fills the first two. */
t_object *jwind_getactive(void);

#ifdef __cplusplus
}
#endif

#endif
