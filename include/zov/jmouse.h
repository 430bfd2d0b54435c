/* The mouse, the keyboard's modifiers and the displays: reading and moving the pointer, cursors
   on views and boxes, the display rectangles. */
#ifndef ZOV_JMOUSE_H
#define ZOV_JMOUSE_H

#include "zov/geometry.h"
#include "zov/jgraphics.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

long jkeyboard_getcurrentmodifiers(void);
void jmouse_getposition_global(int *x, int *y);
void jmouse_setposition_global(int x, int y);
void jmouse_setposition_view(t_object *patcherview, double cx, double cy);
void jmouse_setposition_box(t_object *patcherview, t_object *box, double bx, double by);
void jmouse_setcursor(t_object *patcherview, t_object *box, int cursor);
void jmouse_setcursor_surface(t_object *patcherview, t_object *box, t_jsurface *surface, int xHotSpot, int yHotSpot);
long jmonitor_getnumdisplays(void);
void jmonitor_getdisplayrect(long workarea, long displayindex, t_rect *rect);
void jmonitor_getdisplayrect_foralldisplays(long workarea, t_rect *rect);
void jmonitor_getdisplayrect_forpoint(long workarea, t_rect *rect, double x, double y);

#ifdef __cplusplus
}
#endif

#endif
