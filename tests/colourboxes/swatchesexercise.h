/* Any bytes as a swatches file: read into the palette, every swatch checked drawable, then a
   selector with its swatches painted; and as a palette file, shown in a colour popup. Shared by the swatches suite and the fuzz target. */
#ifndef ZOV_TESTS_TOOLKITBOXES_SWATCHESEXERCISE_H
#define ZOV_TESTS_TOOLKITBOXES_SWATCHESEXERCISE_H

#include <string>

#include "patcher/patchertypes.h"

namespace zovtest {

/* The patcher layers and the colour classes, once; the toolkit must be running. */
void startColourLayers();
void swatchBytes(const std::string &bytes);
/* The same bytes as a palette file: read, chosen in a colour well's popup, whose 30 cells are
   checked drawable and painted. The first cell's colour, for the seeded cases. */
t_jrgba paletteBytes(const std::string &bytes);

} // namespace zovtest

#endif
