/* What the sketch suites share: native images filled with a pattern, read a pixel at a time. */
#ifndef ZOV_TESTS_GRAPHICS_SKETCH_SKETCHTEST_H
#define ZOV_TESTS_GRAPHICS_SKETCH_SKETCHTEST_H

#include <array>
#include <cstring>
#include <memory>

#include "zov/sketch.h"

namespace zovtest {

using Bgra = std::array<unsigned char, 4>;

struct NativeImageDeleter {
    void operator()(t_sketch_native_image *x) const { sketch_native_image_free(x); }
};
using NativeImage = std::unique_ptr<t_sketch_native_image, NativeImageDeleter>;

inline NativeImage nativeImage(long width, long height) { return NativeImage(sketch_native_image_new(width, height)); }

inline Bgra pixel(const t_sketch_native_image *x, int px, int py)
{
    Bgra p;
    std::memcpy(p.data(), x->data + static_cast<size_t>(py) * x->rowstride + px * 4, 4);
    return p;
}

inline void setPixel(t_sketch_native_image *x, int px, int py, Bgra p)
{
    std::memcpy(x->data + static_cast<size_t>(py) * x->rowstride + px * 4, p.data(), 4);
}

/* Every pixel distinct: blue = x, green = y, red = x + y, alpha = 255 - x. */
inline Bgra patternAt(int px, int py)
{
    return {static_cast<unsigned char>(px), static_cast<unsigned char>(py), static_cast<unsigned char>(px + py),
            static_cast<unsigned char>(255 - px)};
}

inline void fillPattern(t_sketch_native_image *x)
{
    for (int y = 0; y < x->height; ++y)
        for (int px = 0; px < x->width; ++px)
            setPixel(x, px, y, patternAt(px, y));
}

} // namespace zovtest

#endif
