/* The value records the patcher model passes around: colours, rectangles, points and sizes. The
   drawing layer will share them; until it exists they live here. */
#ifndef ZOV_PATCHER_PATCHERTYPES_H
#define ZOV_PATCHER_PATCHERTYPES_H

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
