/* The value records of drawing and boxes: colours (components 0 to 1), rectangles, points and
   sizes, in the box's or the view's units. */
#ifndef ZOV_GEOMETRY_H
#define ZOV_GEOMETRY_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _jrgba {
    double red;
    double green;
    double blue;
    double alpha;
} t_jrgba;

typedef struct _rect {
    double x;
    double y;
    double width;
    double height;
} t_rect;

typedef struct _pt {
    double x;
    double y;
} t_pt;

typedef struct _size {
    double width;
    double height;
} t_size;

#ifdef __cplusplus
}
#endif

#endif
