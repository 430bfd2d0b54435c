/* What the benchmarks that draw a patcher view start before they make anything: the patcher
   layers, the fonts, the graphics seams and the view. */
#ifndef ZOV_BENCH_VIEWLAYERS_H
#define ZOV_BENCH_VIEWLAYERS_H

#include "graphics/jgraphics.h"
#include "patcherlayers.h"
#include "toolkit/fontservice.h"
#include "view/viewstartup.h"

namespace zovbench {

inline void startViewLayers()
{
    startPatcherLayers();
    zov::toolkit::installFontService();
    zov::graphics::installSeams();
    zov::view::start();
}

} // namespace zovbench

#endif
