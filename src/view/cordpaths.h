/* Cord paths, bounds and painting for the cord class below the drawing layer (cordpaths.cpp). */
#ifndef ZOV_VIEW_CORDPATHS_H
#define ZOV_VIEW_CORDPATHS_H

#include "patcher/patchline.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The process-wide curved-cords setting. */
long jpatchline_getcurved(void);
void jpatchline_setcurved(long on);
/* Paints the cord into the view's current drawing context. */
void jpatchline_paint(t_jpatchline *x, t_object *view, long selected, long mouseover);

#ifdef __cplusplus
}

#include <functional>

#include "graphics/jgraphics.h"

namespace zov::view {

/* Adds "getpath", "getbounds" and "paint" to the cord class, fills the cord path seams and
   registers the typed cords' paint methods. */
void addCordPaints();
/* Runs fn with the cord's path under the path cache's lock: built when absent if build is set,
   else null when the cord has none yet. */
void withCordPath(t_jpatchline *x, bool build, const std::function<void(t_jpath *)> &fn);
/* The cord's bounds in canvas units; -1 when it draws nothing. */
t_zov_err cordBounds(t_jpatchline *x, t_rect &out);

} // namespace zov::view
#endif

#endif
