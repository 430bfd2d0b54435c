/* Any bytes as a swatches file: read into the palette, every swatch checked drawable, then a
   selector with its swatches painted. Shared by the swatches suite and the fuzz target. */
#ifndef ZOV_TESTS_TOOLKITBOXES_SWATCHESEXERCISE_H
#define ZOV_TESTS_TOOLKITBOXES_SWATCHESEXERCISE_H

#include <string>

namespace zovtest {

/* The patcher layers and the colour classes, once; the toolkit must be running. */
void startColourLayers();
void swatchBytes(const std::string &bytes);

} // namespace zovtest

#endif
