/* What the tree-view benchmarks share: the plain peer tree, settling a tree's rows, painting a component into an
   image, and timed scroll steps (a page down with its paint; back to the top, untimed). */
#ifndef ZOV_BENCH_TREEVIEWSTEPS_H
#define ZOV_BENCH_TREEVIEWSTEPS_H

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zovbench {

/* A tree places its rows on the message loop: run it until nothing is left to do. */
inline void settleTree() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }

/* The plain peer: a tree of open rows under a hidden root, no indent, painted opaque in the
   colour given (as the component it stands beside paints every pixel), sized and settled. The
   caller fills the root first. */
inline void showPlainTree(juce::TreeView &tree, juce::TreeViewItem &root, juce::Colour background, int width,
                          int height)
{
    tree.setRootItem(&root);
    tree.setRootItemVisible(false);
    tree.setDefaultOpenness(true);
    tree.setIndentSize(0);
    tree.setColour(juce::TreeView::backgroundColourId, background);
    tree.setSize(width, height);
    settleTree();
}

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
