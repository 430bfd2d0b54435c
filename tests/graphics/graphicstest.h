/* What the drawing suites share: a context over a fresh image surface, and readings of what
   was drawn (a pixel, the ink's bounds, the coverage along a row or column). */
#ifndef ZOV_TESTS_GRAPHICS_GRAPHICSTEST_H
#define ZOV_TESTS_GRAPHICS_GRAPHICSTEST_H

#include <juce_graphics/juce_graphics.h>

#include "graphics/jgraphics.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"

namespace zovtest {

inline juce::Colour bytes(int r, int g, int b, int a)
{
    return juce::Colour(static_cast<juce::uint8>(r), static_cast<juce::uint8>(g), static_cast<juce::uint8>(b),
                        static_cast<juce::uint8>(a));
}

/* A context on a transparent ARGB surface of its own; both freed with it. */
struct Canvas {
    explicit Canvas(int width = 64, int height = 64)
        : surface(jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, width, height)), g(jgraphics_create(surface))
    {
    }
    ~Canvas()
    {
        jgraphics_destroy(g);
        jgraphics_surface_destroy(surface);
    }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    const juce::Image &image() const { return *jgraphics_image_from_surface(surface); }
    juce::Colour at(int x, int y) const { return image().getPixelAt(x, y); }
    int alpha(int x, int y) const { return at(x, y).getAlpha(); }
    /* The smallest rectangle holding every pixel with more alpha than the threshold. */
    juce::Rectangle<int> ink(int threshold = 0) const
    {
        juce::Rectangle<int> box;
        bool any = false;
        for (int y = 0; y < image().getHeight(); ++y)
            for (int x = 0; x < image().getWidth(); ++x)
                if (alpha(x, y) > threshold) {
                    const juce::Rectangle<int> pixel(x, y, 1, 1);
                    box = any ? box.getUnion(pixel) : pixel;
                    any = true;
                }
        return box;
    }
    /* The alpha of a column summed, in pixels: the thickness of a horizontal line. */
    double columnCoverage(int x) const
    {
        double sum = 0;
        for (int y = 0; y < image().getHeight(); ++y)
            sum += alpha(x, y) / 255.0;
        return sum;
    }
    bool blank() const { return ink().isEmpty(); }

    t_jsurface *surface;
    t_jgraphics *g;
};

} // namespace zovtest

#endif
