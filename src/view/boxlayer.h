/* A box's cached drawing layers: an offscreen image per (box, view, name) that the box draws
   once and then only paints until it is invalidated or its pixel size changes. Layers are
   drawn at the view's zoom up to 4x (magnified above) and at the display's scale. */
#ifndef ZOV_VIEW_BOXLAYER_H
#define ZOV_VIEW_BOXLAYER_H

#include "graphics/jgraphics.h"
#include "kernel/types.h"
#include "zov/boxlayer.h"

extern "C" {
t_object *jbox_get_layer(t_object *box, t_object *view, t_symbol *name);
}

namespace zov::view {

/* Registers "boxlayer" in "nobox". */
void registerBoxLayerClass();
/* Surfaces made for layers in this process so far. */
long layerSurfacesMade();
/* A layer's surface size in pixels (0, 0 without one); for tests and reports. */
void layerPixelSize(t_object *layer, int &width, int &height);

} // namespace zov::view

#endif
