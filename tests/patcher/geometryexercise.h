/* Any bytes as patcher text, the patcher shown in a windowless view and asked every geometry
   question on a grid over its boxes, then each box's cords bagged and restored. Shared by the
   seeded suite (patchergeometry_fuzz_test) and the fuzz target "patchergeometry". */
#ifndef ZOV_TESTS_PATCHER_GEOMETRYEXERCISE_H
#define ZOV_TESTS_PATCHER_GEOMETRYEXERCISE_H

#include <string>

namespace zovtest {

/* Checks: hit codes and their boxes and ports exist; snapped points lie on the edge of the box
   they snapped to; neighbours are other boxes of the patcher; a closure holds its start and
   every box its boxes feed; no mark level is left open; bagging a box's cords and restoring
   them gives back as many cords. */
void exerciseGeometry(const std::string &text);

} // namespace zovtest

#endif
