/* A drag over a patcher canvas, on an Xvfb of the program's own:
   (a) "CanvasDragMove": one itemDragMove of a patcher-file drag over an unlocked canvas of 1,000
       boxes with grid and object snapping on (the drag object resolved from its description,
       "dragmove" to the patcher, the snap to box edges with its guides, else the grid), each move
       to another point (argument 0: snapping off, the drag messages alone); beside it
       "PlainTargetDragMove", the toolkit's own drag step over 1,000
       plain drop targets laid out the same way: the component under the point, found from the
       parent, asked whether it is interested, then told the move. The counter "move" is the time
       per move.
   (b) Where the snapping's time goes, at the same points: "SnapToBoxEdges/sorted:0", the
       patcher's two searches (left edge, top edge) over every box, as each move made them before
       the canvas kept its edges sorted; "SnapToBoxEdges/sorted:1", the same two answers from the
       canvas's sorted edges; "ReadEveryBoxRect", the floor of any search that reads the boxes on
       each move: walking the list and reading each box's rectangle, nothing more.
   (c) Fades: "FadeProxyTick", one step of 200 box-sized components' 2.5 s fades through their
       proxies (100 fading out, 100 fading in, 10 ms of the injected clock a step, so that each
       step changes what is painted); beside it "AnimatorFadeTick", one step of the toolkit's
       animator fading the same 100 out and 100 in (ComponentAnimator::fadeOut, fadeIn), each
       step 10 ms after the last. The counter "tick" is the time per step of all 200.
   (d) "HundredFileDrop": 100 patcher files dropped from another program onto the canvas, from
       the peer's drop (where X's XdndDrop arrives once the data is read) until the box the drop
       makes is painted; undone between drops. The counter "drop" is the time per drop. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "box/jbox.h"
#include "editing/controller.h"
#include "editing/editingstartup.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patchergeometry.h"
#include "portboxclass.h"
#include "toolkit/dragobject.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "viewdisplay.h"

namespace {

constexpr int kColumns = 40, kBoxes = 1000;
constexpr int kCellW = 40, kCellH = 30, kBoxW = 30, kBoxH = 16;
constexpr int kViewW = 1700, kViewH = 800;

struct DragItem {
    t_object ob;
    t_symbol *dragrole;
    t_symbol *name;
};
t_symbol *dragItemName(DragItem *x) { return x->name; }

struct World {
    World()
    {
        if (display.server == 0)
            return;
        zov::editing::start();
        t_class *c = zovbench::makePortBoxClass("benchdropbox");
        class_register(gensym("box"), c);
        t_class *item = class_new("benchdropitem", nullptr, nullptr, sizeof(DragItem), nullptr, 0, 0);
        class_addattr(item, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr, offsetof(DragItem, dragrole)));
        class_addmethod(item, zov::asMethod(&dragItemName), "getname", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), item);
        patcher = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        for (int i = 0; i < kBoxes; ++i)
            zovbench::newPortBox(patcher, (i % kColumns) * kCellW + 5, (i / kColumns) * kCellH + 5, kBoxW, kBoxH);
        t_atom a[2];
        atom_setobj(a, patcher);
        atom_setsym(a + 1, gensym(""));
        view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
        patcherview_set_locked(view, 0);
        object_attr_setchar(view, gensym("gridsnap"), 1);
        object_attr_setchar(view, gensym("snaptoobjects"), 1);
        canvas = zov::view::canvasOf(view);
        canvas->setBounds(0, 0, kViewW, kViewH);
        canvas->addToDesktop(0);
        canvas->setVisible(true);
        canvas->doUpdateBounds();
        patcherview_set_visible(view, 1);
        auto *source = static_cast<DragItem *>(object_alloc(item));
        source->dragrole = gensym("patcher");
        source->name = gensym("dropped.zovpat");
        t_jdrag *drag = jdrag_new();
        jdrag_addsource(&drag->ob, source, nullptr);
        description = jdrag_tostring(&drag->ob);
        canvas->isInterestedInDragSource({juce::var(description), nullptr, {0, 0}});
        juce::MessageManager::getInstance()->runDispatchLoopUntil(300);
    }
    zovbench::ViewDisplay display;
    t_jpatcher *patcher = nullptr;
    t_object *view = nullptr;
    zov::view::PatcherComponent *canvas = nullptr;
    juce::String description;
};

World &world()
{
    static World w;
    return w;
}

/* The points of the moves: inside a different cell each time, near its box's left edge every
   other time. */
juce::Point<int> movePoint(long i)
{
    const int cell = static_cast<int>(i * 37 % kBoxes);
    return {(cell % kColumns) * kCellW + 5 + (i % 2 ? 1 : 12), (cell / kColumns) * kCellH + 5 + 20};
}

void CanvasDragMove(benchmark::State &state)
{
    World &w = world();
    if (w.display.server == 0) {
        state.SkipWithError("no Xvfb");
        return;
    }
    // Argument 1: grid and object snapping on; 0: both off (the drag messages alone).
    object_attr_setchar(w.view, gensym("gridsnap"), static_cast<char>(state.range(0)));
    object_attr_setchar(w.view, gensym("snaptoobjects"), static_cast<char>(state.range(0)));
    long i = 0;
    for (auto _ : state) {
        int x = 0, y = 0;
        const juce::Point<int> p = movePoint(i++);
        w.canvas->canvasToComponentPosition(w.canvas, p.x, p.y, x, y);
        w.canvas->itemDragMove({juce::var(w.description), nullptr, {x, y}});
    }
    w.canvas->freeAlignmentGuides();
    state.counters["move"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(CanvasDragMove)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

/* Argument 0: the patcher's searches; 1: the canvas's sorted edges. */
void SnapToBoxEdges(benchmark::State &state)
{
    World &w = world();
    if (w.display.server == 0) {
        state.SkipWithError("no Xvfb");
        return;
    }
    const bool sorted = state.range(0) != 0;
    long i = 0, snapped = 0;
    for (auto _ : state) {
        const juce::Point<int> p = movePoint(i++);
        double x = p.x, y = p.y;
        t_object *left = nullptr, *top = nullptr;
        if (sorted) {
            left = w.canvas->getSnapEdges().snap(w.patcher, w.view, &x, &y, 3.0, 1);
            top = w.canvas->getSnapEdges().snap(w.patcher, w.view, &x, &y, 3.0, 2);
        } else {
            left = jpatcher_snappointtoobject(w.patcher, w.view, &x, &y, 0, nullptr, 3.0, 0, nullptr, 1);
            top = jpatcher_snappointtoobject(w.patcher, w.view, &x, &y, 0, nullptr, 3.0, 0, nullptr, 2);
        }
        snapped += (left != nullptr) + (top != nullptr);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
    }
    // The share of the edges snapped to, which shows the points meet the boxes.
    state.counters["snapped"] = static_cast<double>(snapped) / (2.0 * static_cast<double>(state.iterations()));
    state.counters["move"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SnapToBoxEdges)->ArgName("sorted")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void ReadEveryBoxRect(benchmark::State &state)
{
    World &w = world();
    if (w.display.server == 0) {
        state.SkipWithError("no Xvfb");
        return;
    }
    for (auto _ : state) {
        double sum = 0;
        for (t_object *o : zov::patcher::listedBoxes(w.patcher)) {
            const t_rect &r = reinterpret_cast<t_jbox *>(o)->b_patching_rect;
            sum += r.x + r.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["move"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(ReadEveryBoxRect)->Unit(benchmark::kMicrosecond);

struct PlainTarget : juce::Component, juce::DragAndDropTarget {
    bool isInterestedInDragSource(const SourceDetails &) override { return true; }
    void itemDragMove(const SourceDetails &d) override { last = d.localPosition; }
    void itemDropped(const SourceDetails &) override {}
    juce::Point<int> last;
};

void PlainTargetDragMove(benchmark::State &state)
{
    if (world().display.server == 0) {
        state.SkipWithError("no Xvfb");
        return;
    }
    juce::Component parent;
    parent.setBounds(0, 0, kViewW, kViewH);
    parent.setVisible(true);
    std::vector<std::unique_ptr<PlainTarget>> targets;
    for (int i = 0; i < kBoxes; ++i) {
        targets.push_back(std::make_unique<PlainTarget>());
        targets.back()->setBounds((i % kColumns) * kCellW, (i / kColumns) * kCellH, kCellW, kCellH);
        parent.addAndMakeVisible(*targets.back());
    }
    const juce::var description("a drag");
    long i = 0;
    for (auto _ : state) {
        const juce::Point<int> p = movePoint(i++);
        for (juce::Component *c = parent.getComponentAt(p); c; c = c->getParentComponent())
            if (auto *t = dynamic_cast<juce::DragAndDropTarget *>(c)) {
                const juce::DragAndDropTarget::SourceDetails d(description, nullptr, c->getLocalPoint(&parent, p));
                if (t->isInterestedInDragSource(d)) {
                    t->itemDragMove(d);
                    break;
                }
            }
    }
    state.counters["move"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(PlainTargetDragMove)->Unit(benchmark::kMicrosecond);

constexpr int kFaded = 200;
// 200 steps of 10 ms stay inside the fades, and each step changes the 8-bit opacity.
constexpr int kFadeMs = 2500, kFadeStepMs = 10;

struct FadedBox : juce::Component {
    void paint(juce::Graphics &g) override
    {
        g.fillAll(juce::Colours::white);
        g.setColour(juce::Colours::black);
        g.drawRect(getLocalBounds());
    }
};

/* 200 box-sized components in a window of their own, shown. */
struct FadeWindow {
    FadeWindow()
    {
        window.setBounds(0, 0, kViewW, kViewH);
        for (int i = 0; i < kFaded; ++i) {
            boxes.push_back(std::make_unique<FadedBox>());
            boxes.back()->setBounds((i % kColumns) * kCellW + 5, (i / kColumns) * kCellH + 5, kBoxW, kBoxH);
            window.addAndMakeVisible(*boxes.back());
        }
        window.addToDesktop(0);
        window.setVisible(true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
    juce::Component window;
    std::vector<std::unique_ptr<FadedBox>> boxes;
};

juce::uint32 g_fadeBenchNow = 1000;
juce::uint32 fadeBenchClock() { return g_fadeBenchNow; }

void FadeProxyTick(benchmark::State &state)
{
    if (world().display.server == 0) {
        state.SkipWithError("no Xvfb");
        return;
    }
    juce::FadeInOutProxyComponent::setMillisecondCounter(&fadeBenchClock);
    FadeWindow w;
    for (std::size_t i = 1; i < w.boxes.size(); i += 2)
        w.boxes[i]->setVisible(false);
    for (std::size_t i = 0; i < w.boxes.size(); ++i)
        if (i % 2)
            w.boxes[i]->fadeInComponent(kFadeMs);
        else
            w.boxes[i]->fadeOutComponent(kFadeMs);
    for (auto _ : state) {
        // Paused as the animator's side is, which waits for its clock to move.
        state.PauseTiming();
        g_fadeBenchNow += kFadeStepMs;
        state.ResumeTiming();
        for (auto &b : w.boxes)
            if (juce::FadeInOutProxyComponent *p = b->getFadeInOutProxy())
                p->tick();
    }
    w.boxes.clear(); // each takes its proxy with it
    juce::FadeInOutProxyComponent::setMillisecondCounter(nullptr);
    state.counters["tick"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(FadeProxyTick)->Iterations(200)->Unit(benchmark::kMicrosecond);

void AnimatorFadeTick(benchmark::State &state)
{
    if (world().display.server == 0) {
        state.SkipWithError("no Xvfb");
        return;
    }
    FadeWindow w;
    juce::ComponentAnimator animator;
    for (std::size_t i = 0; i < w.boxes.size(); ++i)
        if (i % 2) {
            w.boxes[i]->setVisible(false);
            animator.fadeIn(w.boxes[i].get(), kFadeMs);
        } else {
            animator.fadeOut(w.boxes[i].get(), kFadeMs);
        }
    // The animator's step is its timer's callback, a private base: reached the way the timer
    // thread's message reaches it.
    auto *step = (juce::Timer *) &animator;
    for (auto _ : state) {
        // The animator reads the real clock: each step waits (unmeasured) for it to move on.
        state.PauseTiming();
        const juce::uint32 last = juce::Time::getMillisecondCounter();
        while (juce::Time::getMillisecondCounter() - last < static_cast<juce::uint32>(kFadeStepMs))
            juce::Thread::sleep(1);
        state.ResumeTiming();
        step->timerCallback();
    }
    animator.cancelAllAnimations(false);
    state.counters["tick"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(AnimatorFadeTick)->Iterations(200)->Unit(benchmark::kMicrosecond);

void HundredFileDrop(benchmark::State &state)
{
    World &w = world();
    if (w.display.server == 0 || !w.canvas->getPeer()) {
        state.SkipWithError("no Xvfb");
        return;
    }
    char pattern[] = "/tmp/zovbenchdrop.XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    juce::StringArray files;
    for (int i = 0; i < 100; ++i) {
        const std::filesystem::path f = folder / ("dropped" + std::to_string(i) + ".zovpat");
        std::ofstream(f) << R"({"patcher": {"boxes": []}})";
        files.add(f.string());
    }
    juce::ComponentPeer *peer = w.canvas->getPeer();
    t_object *controller = jpatcher_get_controller(w.patcher);
    // Below the grid of boxes, where the canvas itself takes the drop.
    const juce::Point<int> at(200, kViewH - 20);
    long made = 0;
    for (auto _ : state) {
        const std::size_t before = zov::patcher::listedBoxes(w.patcher).size();
        peer->handleFileDragDrop(files, at);
        for (int turn = 0; turn < 5000 && zov::patcher::listedBoxes(w.patcher).size() == before; ++turn)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        peer->performAnyPendingRepaintsNow();
        state.PauseTiming();
        made += static_cast<long>(zov::patcher::listedBoxes(w.patcher).size() - before);
        jpatchercontroller_undo(controller);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    // The boxes a drop made, which shows each drop reached the patcher.
    state.counters["boxes"] = static_cast<double>(made) / static_cast<double>(state.iterations());
    state.counters["drop"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(HundredFileDrop)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
