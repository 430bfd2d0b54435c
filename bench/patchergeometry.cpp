/* The hit test among 10,000 boxes: "HitTest" asks the patcher which box lies under a point
   (jpatcher_hittest in an unlocked patching view, boxes on a 100 x 100 grid of 40 x 20 boxes),
   beside "GetComponentAt", JUCE finding the child component under the same point among
   10,000 children of one component laid out the same way. The argument picks the point: 0 on
   a box of the grid's middle, 1 in the gap between boxes (the test then tries the boxes near
   the point until none claims it), 2 far outside every box. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "box/jbox.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patchergeometry.h"
#include "patcherlayers.h"
#include "portboxclass.h"

namespace {

constexpr int kSide = 100;  // 10,000 boxes
constexpr int kBoxW = 40, kBoxH = 20, kCellW = 60, kCellH = 40;

struct Point {
    double x, y;
};
const Point kPoints[] = {{50 * kCellW + 10, 50 * kCellH + 10}, {50 * kCellW + 50, 50 * kCellH + 30}, {-5000, -5000}};

struct View {
    t_object ob;
    t_atom_long locked;
    t_atom_long presentation;
};

struct World {
    World()
    {
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        zovbench::startPatcherLayers();
        class_register(gensym("box"), zovbench::makePortBoxClass("benchhitbox"));
        t_class *v = class_new("benchhitview", nullptr, nullptr, sizeof(View), nullptr, 0, 0);
        class_addattr(v, attr_offset_new("locked", gensym("long"), 0, nullptr, nullptr, offsetof(View, locked)));
        class_addattr(v, attr_offset_new("presentation", gensym("long"), 0, nullptr, nullptr, offsetof(View, presentation)));
        class_register(gensym("nobox"), v);
        view = static_cast<t_object *>(object_alloc(v));
        patcher = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        parent = std::make_unique<juce::Component>();
        parent->setBounds(0, 0, kSide * kCellW, kSide * kCellH);
        parent->setVisible(true); // an invisible component finds nothing under any point
        for (int i = 0; i < kSide * kSide; ++i) {
            const int x = (i % kSide) * kCellW, y = (i / kSide) * kCellH;
            zovbench::newPortBox(patcher, x, y, kBoxW, kBoxH);
            auto child = std::make_unique<juce::Component>();
            child->setBounds(x, y, kBoxW, kBoxH);
            parent->addAndMakeVisible(child.get());
            children.push_back(std::move(child));
        }
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    t_jpatcher *patcher = nullptr;
    t_object *view = nullptr;
    std::unique_ptr<juce::Component> parent;
    std::vector<std::unique_ptr<juce::Component>> children;
};

World &world()
{
    static World w;
    return w;
}

void HitTest(benchmark::State &state)
{
    World &w = world();
    const Point p = kPoints[state.range(0)];
    for (auto _ : state) {
        int32_t code = 0;
        t_object *box = nullptr;
        long index = 0;
        jpatcher_hittest(w.patcher, w.view, &code, &box, &index, p.x, p.y);
        benchmark::DoNotOptimize(box);
        benchmark::DoNotOptimize(code);
    }
}

void GetComponentAt(benchmark::State &state)
{
    World &w = world();
    const Point p = kPoints[state.range(0)];
    for (auto _ : state) {
        juce::Component *c = w.parent->getComponentAt(juce::Point<int>(static_cast<int>(p.x), static_cast<int>(p.y)));
        benchmark::DoNotOptimize(c);
    }
}

} // namespace

BENCHMARK(HitTest)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(GetComponentAt)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
