/* Snapping and the canvas listeners on an Xvfb of the program's own, among 1,000 boxes of an
   unlocked view:
   (a) "DragStep/1": one step of a mouse drag of one box with object and grid snapping (the
       canvas moves the box through the controller, the sizing listener snaps it to the edges,
       neighbours and grid and draws its guides and readout); "DragStep/0" the same step with
       both snaps off. The counter "step" is the time per step.
   (b) "HoverInlets/1": one mouse move through the window's peer onto the next box's inlet, told
       to the five listeners (highlight, help timer and clue, cord and probe hooks);
       "HoverInlets/0" the same moves with the listeners taken away. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "editing/editingstartup.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "portboxclass.h"
#include "view/boxcomponent.h"
#include "view/canvaslisteners.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "viewdisplay.h"

namespace {

constexpr int kSnapColumns = 40, kSnapBoxes = 1000;
constexpr int kSnapCellW = 40, kSnapCellH = 30, kSnapBoxW = 30, kSnapBoxH = 16;

struct SnapWorld {
    SnapWorld()
    {
        if (display.server == 0)
            return;
        zov::editing::start();
        // The box's own hit test finds its inlet.
        class_register(gensym("box"), zovbench::makePortBoxClass("benchsnapbox"));
        patcher = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        for (int i = 0; i < kSnapBoxes; ++i)
            boxes.push_back(zovbench::newPortBox(patcher, (i % kSnapColumns) * kSnapCellW + 5,
                                                 (i / kSnapColumns) * kSnapCellH + 5, kSnapBoxW, kSnapBoxH));
        jpatcher_set_gridsize(patcher, 15, 15);
        t_atom a[2];
        atom_setobj(a, patcher);
        atom_setsym(a + 1, gensym(""));
        view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
        patcherview_set_locked(view, 0);
        canvas = zov::view::canvasOf(view);
        canvas->setBounds(0, 0, 1000, 700);
        canvas->addToDesktop(0);
        canvas->setVisible(true);
        canvas->doUpdateBounds();
        patcherview_set_visible(view, 1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    }
    ~SnapWorld()
    {
        if (view)
            object_free(view);
        if (patcher)
            object_free(patcher);
    }
    zovbench::ViewDisplay display;
    t_jpatcher *patcher = nullptr;
    t_object *view = nullptr;
    zov::view::PatcherComponent *canvas = nullptr;
    std::vector<t_jbox *> boxes;
};

SnapWorld &snapWorld()
{
    static SnapWorld w;
    return w;
}

void DragStep(benchmark::State &state)
{
    SnapWorld &w = snapWorld();
    if (!w.view) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const bool snapping = state.range(0) == 1;
    object_attr_setchar(w.view, gensym("gridsnap"), snapping ? 1 : 0);
    object_attr_setchar(w.view, gensym("snaptoobjects"), snapping ? 1 : 0);
    zov::view::PatcherComponent *pc = w.canvas;
    t_jbox *moved = w.boxes[size_t(kSnapBoxes / 2 + kSnapColumns / 2)];
    zov::view::BoxComponent *c = pc->boxComponentFromBox(&moved->b_ob);
    pc->getSelectedBoxes().selectOnly(c);
    pc->updateMouseNearParameters(zov::view::PatcherComponent::HIT_BOX, c, 0);
    pc->beginMoveSelectedBoxes(true);
    long step = 0;
    for (auto _ : state) {
        // Back and forth over a few cells, so each step meets other edges.
        const double d = static_cast<double>(step++ % 64) * 1.7;
        pc->moveBoxes(d, d * 0.5);
    }
    pc->endMoveBoxes();
    pc->updateMouseNearParameters(zov::view::PatcherComponent::HIT_NOTHING, nullptr, 0);
    state.SetLabel(snapping ? "object and grid snapping" : "no snapping");
    state.counters["step"] = benchmark::Counter(double(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(DragStep)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void HoverInlets(benchmark::State &state)
{
    SnapWorld &w = snapWorld();
    if (!w.view) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    zov::view::PatcherComponent *pc = w.canvas;
    const bool told = state.range(0) == 1;
    std::vector<zov::view::PatcherComponentListener *> kept;
    if (!told)
        kept.swap(pc->listeners);
    juce::ComponentPeer &peer = *pc->getPeer();
    // The middle of each box's inlet (6 to 13 in from its left, across its top edge); boxes of
    // the visible rows.
    std::vector<juce::Point<int>> inlets;
    for (int i = 0; i < 22 * kSnapColumns && i < kSnapBoxes; i += 3) {
        if (i % kSnapColumns >= 24)
            continue;  // right of the view
        int x = 0, y = 0;
        pc->canvasToComponentPosition(pc, (i % kSnapColumns) * kSnapCellW + 5 + 9, (i / kSnapColumns) * kSnapCellH + 5,
                                      x, y);
        inlets.push_back({x, y});
    }
    juce::int64 clock = juce::Time::currentTimeMillis();
    size_t next = 0;
    for (auto _ : state) {
        juce::ModifierKeys::currentModifiers = {};
        peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, inlets[next].toFloat(), {},
                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                              ++clock);
        next = (next + 1) % inlets.size();
    }
    if (pc->mouseNearHitCode != zov::view::PatcherComponent::HIT_INLET)
        state.SkipWithError(("the last move did not end over an inlet: " + std::to_string(pc->mouseNearHitCode)).c_str());
    if (!told)
        kept.swap(pc->listeners);
    state.SetLabel(told ? "five listeners" : "no listeners");
    state.counters["move"] = benchmark::Counter(double(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(HoverInlets)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
