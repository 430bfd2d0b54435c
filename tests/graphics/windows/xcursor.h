/* The cursor the X server shows now, read through XFixes (Xlib stays in xcursor.cpp). */
#ifndef ZOV_TESTS_GRAPHICS_WINDOWS_XCURSOR_H
#define ZOV_TESTS_GRAPHICS_WINDOWS_XCURSOR_H

#include <cstdint>
#include <vector>

namespace zovtest::xcursor {

struct Shown {
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<uint32_t> argb; /* row by row */
    bool blank() const;
    bool operator==(const Shown &) const = default;
};

/* The current cursor image; empty when XFixes cannot tell. */
Shown current();

} // namespace zovtest::xcursor

#endif
