/* "filldemo": a box painting its whole area with its "bgcolor" fill; in edit mode the
   gradient's two end points and its midpoint are handles the mouse drags, each drag step
   writing the box's own fill and telling its clients. */
#ifndef ZOV_TOOLKIT_BOXES_FILLDEMO_H
#define ZOV_TOOLKIT_BOXES_FILLDEMO_H

#include "box/fill.h"
#include "box/jbox.h"

typedef struct _filldemo {
    t_jbox f_box;
    char f_editmode;
    int32_t f_target; /* -1 none, 0 the start, 1 the end, 2 the midpoint handle */
    t_fillspec f_fill;
    char f_outside[2];  /* whether each end lies outside the unit square */
    t_pt f_visible[2];  /* where each end's handle is drawn, in fractions of the box */
    double f_linelength; /* of the line between the handles at the last paint, in pixels */
} t_filldemo;

extern "C" {
void filldemo_initclass(void);
/* The handle at the point of a box of that size: 0 start, 1 end, 2 midpoint, -1 none. */
long filldemo_pt2index(t_filldemo *x, double width, double height, t_pt pt);
}

#endif
