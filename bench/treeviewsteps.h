/* What the tree-view benchmarks share: settling a tree's rows, painting a component into an
   image, and timed scroll steps (a page down with its paint; back to the top, untimed). */
#ifndef ZOV_BENCH_TREEVIEWSTEPS_H
#define ZOV_BENCH_TREEVIEWSTEPS_H

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zovbench {

/* A tree places its rows on the message loop: run it until nothing is left to do. */
inline void settleTree() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }

inline void paintInto(juce::Component &c, juce::Image &image)
{
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
}

/* Each step scrolls the viewport a page (its height) down and paints the component. */
inline void pageDownSteps(benchmark::State &state, juce::Viewport &viewport, juce::Component &shown)
{
    juce::Image image(juce::Image::ARGB, shown.getWidth(), shown.getHeight(), true);
    for (auto _ : state) {
        viewport.setViewPosition(0, shown.getHeight());
        paintInto(shown, image);
        state.PauseTiming();
        viewport.setViewPosition(0, 0);
        state.ResumeTiming();
    }
}

} // namespace zovbench

#endif
