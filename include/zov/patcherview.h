/* The patcher view: the object ("patcherview" in "nobox") that shows one patcher, owns its canvas
   and turns the patcher's notifications into canvas changes. */
#ifndef ZOV_PATCHERVIEW_H
#define ZOV_PATCHERVIEW_H

#include "zov/geometry.h"
#include "zov/graphics.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

char patcherview_get_visible(t_object *view);
t_zov_err patcherview_set_visible(t_object *view, char flag);
char patcherview_get_locked(t_object *view);
t_zov_err patcherview_set_locked(t_object *view, char flag);
double patcherview_get_zoomfactor(t_object *view);
t_zov_err patcherview_set_zoomfactor(t_object *view, double factor);
t_zov_err patcherview_get_rect(t_object *view, t_rect *r);
t_zov_err patcherview_set_rect(t_object *view, t_rect *r);
t_object *patcherview_get_nextview(t_object *view);
t_object *patcherview_get_patcher(t_object *view);
t_object *patcherview_get_topview(t_object *view);
void patcherview_canvas_to_screen(t_object *view, double x, double y, long *sx, long *sy);
t_zov_err patcherview_set_jgraphics(t_object *view, t_jgraphics *g);
t_object *patcherview_findpatcherview(int x, int y);

#ifdef __cplusplus
}
#endif

#endif
