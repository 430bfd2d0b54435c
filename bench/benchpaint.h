/* What the benchmarks that paint components share: the world made once and kept to the end
   (freed at exit, toolkit objects would outlive the toolkit), and one whole paint of a component
   into an image, as a frame's repaint does. */
#ifndef ZOV_BENCH_BENCHPAINT_H
#define ZOV_BENCH_BENCHPAINT_H

#include <juce_gui_basics/juce_gui_basics.h>

namespace zovbench {

template <typename World>
World &keptWorld()
{
    static World *const world = new World;
    return *world;
}

inline void paintWhole(juce::Component &c, juce::Image &image)
{
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
}

} // namespace zovbench

#endif
