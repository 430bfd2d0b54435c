/* A zoom change in a patcher view: notifyZoom over 10,000 zoomable components (each asks
   for its canvas rectangle, maps both corners and sets its bounds) beside setBounds alone on
   the same components with precomputed rectangles, the floor. Times are per walk, in ms; a
   walk must fit in a 16 ms frame. The zoom alternates between 1.0 and 1.5 so every bounds
   changes. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "toolkit/zoomablecomponent.h"
#include "toolkit/zoomcontroller.h"

namespace {

constexpr int kComponents = 10000;

struct Box : zov::toolkit::ZoomableComponent {
    Box(zov::toolkit::ZoomController *zc, double x, double y) : ZoomableComponent(zc), x(x), y(y) {}
    void getBoundsCanvasRelative(double &cx, double &cy, double &w, double &h) override
    {
        cx = x;
        cy = y;
        w = 60.5;
        h = 22.0;
    }
    double x, y;
};

struct View {
    View()
    {
        root.setBounds(0, 0, 1200, 800);
        world.setBounds(-32768, -32768, 65536, 65536);
        root.addAndMakeVisible(world);
        for (int i = 0; i < kComponents; ++i) {
            auto *b = new Box(&zoom, i % 100 * 70.25, i / 100 * 30.5);
            world.addAndMakeVisible(b);
            boxes.push_back(b);
        }
    }
    ~View() { world.deleteAllChildren(); }
    juce::Component root;
    juce::Component world;
    zov::toolkit::ZoomController zoom{&root, &world};
    std::vector<Box *> boxes;
};

View &view()
{
    static View v;
    return v;
}

void NotifyZoom(benchmark::State &state)
{
    View &v = view();
    long i = 0;
    for (auto _ : state)
        v.zoom.ZoomTo(++i & 1 ? 1.5 : 1.0);
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(NotifyZoom)->Unit(benchmark::kMillisecond);

void SetBoundsOnly(benchmark::State &state)
{
    View &v = view();
    std::vector<juce::Rectangle<int>> bounds[2];
    for (double z : {1.0, 1.5}) {
        v.zoom.ZoomTo(z);
        for (Box *b : v.boxes)
            bounds[z == 1.0 ? 0 : 1].push_back(b->getBounds());
    }
    long i = 0;
    for (auto _ : state) {
        const std::vector<juce::Rectangle<int>> &next = bounds[++i & 1];
        for (size_t k = 0; k < v.boxes.size(); ++k)
            v.boxes[k]->setBounds(next[k]);
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(SetBoundsOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
