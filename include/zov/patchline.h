/* The patch cord: one outlet of a source box joined to one inlet of a destination box in one
   patcher. */
#ifndef ZOV_PATCHLINE_H
#define ZOV_PATCHLINE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _jpatchline t_jpatchline;

#ifdef __cplusplus
}
#endif

#endif
