/* The value records the patcher model passes around: colours, rectangles, points and sizes. The
   drawing layer will share them; until it exists they live here. */
#ifndef ZOV_PATCHER_PATCHERTYPES_H
#define ZOV_PATCHER_PATCHERTYPES_H

#include "zov/geometry.h"

#ifdef __cplusplus
extern "C" {
#endif

/* t_jrgba, t_rect, t_pt and t_size: zov/geometry.h. */

#ifdef __cplusplus
}
#endif

#endif
