/* Text layouts on any input: bytes choose a family, a size, a box, a justification and flags
   (among the values scripts and files can hand them: NaN, infinities, 1e300, 0, negative
   sizes and widths, empty and huge families) and the rest is the text, any bytes. The text is
   laid out, measured, hit-tested and drawn into a 64 x 64 surface. Shared by the text suite's
   seeded runs and the fuzz target "text"; the checks are that every call returns and that
   the layout holds no more glyphs than the text has bytes. */
#ifndef ZOV_TESTS_GRAPHICS_TEXTEXERCISE_H
#define ZOV_TESTS_GRAPHICS_TEXTEXERCISE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace zovtest {

void exerciseText(const uint8_t *data, size_t size);

/* The same with the parameters given: lays out, measures and draws the text; returns the
   glyph count. */
long layOutAndDraw(const std::string &text, const std::string &family, double size, double x, double y,
                   double width, double height, long justification, long flags);

} // namespace zovtest

#endif
