/* Moving and sizing boxes (the canvas's operations are members of PatcherComponent). */
#ifndef ZOV_VIEW_BOXDRAG_H
#define ZOV_VIEW_BOXDRAG_H

#include "patcher/patchertypes.h"

namespace zov::view {

/* Keeps the start rectangle's aspect ratio while the edges or the corner of sizing mode m
   move: a side drives the other dimension, centred; a corner follows whichever dimension moved
   further past the start's diagonal. A start width or height <= 0 has no ratio: the edges stay
   as they are. */
void constrainAspectRatio(int m, double &left, double &top, double &right, double &bottom, const t_rect &start);

} // namespace zov::view

#endif
