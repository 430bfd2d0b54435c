/* A box's cached drawing layers: an offscreen image per (box, view, name) that the box draws once
   and then only paints until it is invalidated or its pixel size changes. */
#ifndef ZOV_BOXLAYER_H
#define ZOV_BOXLAYER_H

#include "zov/graphics.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

t_jgraphics *jbox_start_layer(t_object *box, t_object *view, t_symbol *name, double width, double height);
t_zov_err jbox_end_layer(t_object *box, t_object *view, t_symbol *name);
t_zov_err jbox_paint_layer(t_object *box, t_object *view, t_symbol *name, double x, double y);
t_zov_err jbox_invalidate_layer(t_object *box, t_object *view, t_symbol *name);
t_zov_err jbox_remove_layer(t_object *box, t_object *view, t_symbol *name);

#ifdef __cplusplus
}
#endif

#endif
