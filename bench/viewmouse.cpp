/* The mouse on a patcher view, through the window peer's handleMouseEvent on an Xvfb of the
   program's own:
   (a) "Hover": one mouse move over an unlocked view of 10,000 boxes joined by 10,000 cords (the
       toolkit's component search, the box's hit test, then the canvas's cord search), each move
       into another box; beside it "PlainComponentAt", the toolkit's getComponentAt over 10,000
       plain components in the same grid. The counter "move" is the time per move.
   (b) "RunModeDrag": a drag of 50 steps on a box that redraws itself on every "mousedrag", among
       1,000 boxes of a locked view; "event_to_frame" is the mean time from handing the peer a
       drag event to the box's next paint. Steps are 20 ms apart, as a mouse reports them, so the
       window's repaint pacing paints each at the next loop turn.
   (c) "SelectAllAndNone": all 1,000 boxes selected through the view's "selectedboxes", then none.
   (d) "MoveSelectedStep": one step of an edit-mode drag of all 1,000 boxes (each rectangle set
       through the editing controller, the notifications, the components moved, the window
       repainted); beside it "PlainMoveStep", 1,000 plain components moved by setBounds and
       repainted the same way.
   (e) "RubberBandStep": one rubber band step over the 10,000 boxes of (a); beside it
       "PlainIntersect", a loop intersecting the same rectangles with the band. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "app/eventhandler.h"
#include "box/jbox.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "editing/editingstartup.h"
#include "graphics/jgraphics.h"
#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "portboxclass.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "viewdisplay.h"

namespace juce {
/* The message loop's one step (juce_events); the drag benchmark turns the loop itself so that
   it sees the frame as soon as it is painted. */
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace {

constexpr int kHoverColumns = 100, kHoverBoxes = 10000;
constexpr int kDragColumns = 40, kDragBoxes = 1000;
constexpr int kCellW = 40, kCellH = 30, kBoxW = 30, kBoxH = 16;
constexpr int kViewW = 1000, kViewH = 700;
constexpr int kDragSteps = 50, kStepMs = 20;

/* ---- the box class: paints its rectangle, redraws itself on a drag ---- */

using zovbench::PortBox;

long g_paints = 0;  // the boxes' paints (main thread)
long g_drags = 0;

void boxPaint(PortBox *, t_object *view)
{
    ++g_paints;
    if (t_jgraphics *g = patcherview_get_jgraphics(view)) {
        jgraphics_set_source_rgba(g, 0.6, 0.6, 0.7, 1);
        jgraphics_rectangle(g, 0, 0, kBoxW, kBoxH);
        jgraphics_fill(g);
    }
}

long boxHitTest(PortBox *, t_object *, double, double) { return 1; }
long boxMouse(PortBox *, t_object *, t_pt, long) { return 0; }

long boxDrag(PortBox *x, t_object *, t_pt, long)
{
    ++g_drags;
    jbox_redraw(&x->box);
    return 0;
}

void registerBoxClass()
{
    t_class *c = zovbench::makePortBoxClass("benchmousebox");
    class_addmethod(c, zov::asMethod(&boxPaint), "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&boxHitTest), "hittest", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&boxMouse), "mousedown", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&boxMouse), "mouseup", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&boxDrag), "mousedrag", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
}

/* ---- the world ---- */

juce::Point<int> cellOrigin(int i, int columns) { return {(i % columns) * kCellW + 5, (i / columns) * kCellH + 5}; }

t_jbox *newBox(t_jpatcher *p, int i, int columns)
{
    const juce::Point<int> at = cellOrigin(i, columns);
    return zovbench::newPortBox(p, at.x, at.y, kBoxW, kBoxH);
}

t_object *openView(t_jpatcher *p, bool locked)
{
    t_atom a[2];
    atom_setobj(a, p);
    atom_setsym(a + 1, gensym(""));
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
    patcherview_set_locked(view, locked);
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    canvas->setBounds(0, 0, kViewW, kViewH);
    canvas->addToDesktop(0);
    canvas->setVisible(true);
    canvas->doUpdateBounds();  // the queued update, now
    patcherview_set_visible(view, 1);  // as its window does when it shows: redraws are asked for
    return view;
}

/* The view on an Xvfb of the program's own, made once, with the application's event handler. */
struct Display {
    Display()
    {
        if (display.server == 0)
            return;
        zov::editing::start();  // edit-mode gestures go through the patcher's controller
        registerBoxClass();
        // The application's way of serving the kernel's queues on the message thread: a box's
        // redraw request waits in the low-priority queue for the handler's pass.
        zov::app::EventHandlerServices services;
        services.firstTimeInit = [] {};  // no menus here
        handler = std::make_unique<zov::app::MainThreadEventHandler>(services);
        zov::app::setMainThreadWaker(handler.get());
    }
    ~Display()
    {
        zov::app::setMainThreadWaker(nullptr);
        handler.reset();
    }
    zovbench::ViewDisplay display;
    std::unique_ptr<zov::app::MainThreadEventHandler> handler;
};

bool displayStarted()
{
    static Display d;
    return d.display.server != 0;
}

void settle() { juce::MessageManager::getInstance()->runDispatchLoopUntil(300); }

t_jpatcher *newPatcher() { return static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr)); }

/* Hover: a 100 x 100 grid; each box feeds the one below it, the first row also its right
   neighbour. Cords run down from the outlets at the boxes' left edges, so the right halves of
   the boxes lie on no cord. Made once, kept for the process. */
struct HoverWorld {
    HoverWorld()
    {
        if (!displayStarted())
            return;
        patcher = newPatcher();
        std::vector<t_jbox *> boxes;
        for (int i = 0; i < kHoverBoxes; ++i)
            boxes.push_back(newBox(patcher, i, kHoverColumns));
        for (int i = 0; i + kHoverColumns < kHoverBoxes; ++i)
            zovbench::connectPortBoxes(patcher, boxes[size_t(i)], boxes[size_t(i + kHoverColumns)]);
        for (int i = 0; i < kHoverColumns; ++i)
            zovbench::connectPortBoxes(patcher, boxes[size_t(i)], boxes[size_t(i + 1)]);
        view = openView(patcher, false);
        settle();
    }
    ~HoverWorld()
    {
        if (view)
            object_free(view);
        if (patcher)
            object_free(patcher);
    }
    t_jpatcher *patcher = nullptr;
    t_object *view = nullptr;
};

HoverWorld &hoverWorld()
{
    static HoverWorld w;
    return w;
}

/* Drag and selection: 1,000 boxes in a 40 x 25 grid. */
struct DragWorld {
    DragWorld()
    {
        if (!displayStarted())
            return;
        patcher = newPatcher();
        for (int i = 0; i < kDragBoxes; ++i)
            boxes.push_back(newBox(patcher, i, kDragColumns));
    }
    ~DragWorld()
    {
        if (patcher)
            object_free(patcher);
    }
    t_jpatcher *patcher = nullptr;
    std::vector<t_jbox *> boxes;
};

DragWorld &dragWorld()
{
    static DragWorld w;
    return w;
}

/* Points in the right halves of boxes spread over the visible part of the grid. */
std::vector<juce::Point<int>> hoverPoints(int columns)
{
    std::vector<juce::Point<int>> out;
    for (int row = 2; row < 20; row += 3)
        for (int col = 1; col < 22; col += 4) {
            const juce::Point<int> o = cellOrigin(row * columns + col, columns);
            out.push_back({o.x + kBoxW - 6, o.y + kBoxH / 2});
        }
    return out;
}

void send(juce::ComponentPeer &peer, juce::Point<int> at, juce::ModifierKeys mods, juce::int64 time)
{
    juce::ModifierKeys::currentModifiers = mods;
    peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), mods,
                          juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

void Hover(benchmark::State &state)
{
    HoverWorld &w = hoverWorld();
    if (!w.view) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(w.view);
    juce::ComponentPeer &peer = *canvas->getPeer();
    const std::vector<juce::Point<int>> points = hoverPoints(kHoverColumns);
    juce::int64 clock = juce::Time::currentTimeMillis();
    size_t next = 0;
    for (auto _ : state) {
        send(peer, points[next], {}, ++clock);
        next = (next + 1) % points.size();
    }
    if (canvas->mouseNearHitCode != zov::view::PatcherComponent::HIT_BOX)
        state.SkipWithError("the last move did not end over a box");
    state.counters["move"] = benchmark::Counter(double(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Hover)->Unit(benchmark::kMicrosecond);

/* The two searches of a move alone: the toolkit's component search in the view and the
   canvas's cord search, at the same points. */
void HoverParts(benchmark::State &state)
{
    HoverWorld &w = hoverWorld();
    if (!w.view) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(w.view);
    const std::vector<juce::Point<int>> points = hoverPoints(kHoverColumns);
    const bool cords = state.range(0) == 1;
    size_t next = 0;
    for (auto _ : state) {
        const juce::Point<int> p = points[next];
        if (cords)
            benchmark::DoNotOptimize(canvas->getPatchLineAt(p.x, p.y));
        else
            benchmark::DoNotOptimize(canvas->getComponentAt(p));
        next = (next + 1) % points.size();
    }
    state.SetLabel(cords ? "cord search" : "component search");
}
BENCHMARK(HoverParts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

/* The peers' world: plain components in the boxes' grid, children of a parent of the view's size. */
std::vector<std::unique_ptr<juce::Component>> plainGrid(juce::Component &parent, int count, int columns)
{
    std::vector<std::unique_ptr<juce::Component>> children;
    for (int i = 0; i < count; ++i) {
        auto c = std::make_unique<juce::Component>();
        const juce::Point<int> o = cellOrigin(i, columns);
        c->setBounds(o.x, o.y, kBoxW, kBoxH);
        parent.addAndMakeVisible(c.get());
        children.push_back(std::move(c));
    }
    parent.setBounds(0, 0, kViewW, kViewH);
    return children;
}

/* The peer: the component under each point among 10,000 plain components in one parent. */
void PlainComponentAt(benchmark::State &state)
{
    juce::Component parent;
    std::vector<std::unique_ptr<juce::Component>> children = plainGrid(parent, kHoverBoxes, kHoverColumns);
    parent.setVisible(true);  // an invisible parent answers at once
    const std::vector<juce::Point<int>> points = hoverPoints(kHoverColumns);
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parent.getComponentAt(points[next]));
        next = (next + 1) % points.size();
    }
    state.counters["move"] = benchmark::Counter(double(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    parent.removeAllChildren();
}
BENCHMARK(PlainComponentAt)->Unit(benchmark::kMicrosecond);

/* Turns the message loop until the boxes have painted since `before`; false after 2 s. */
bool pumpUntilPainted(long before)
{
    const juce::uint32 give = juce::Time::getMillisecondCounter() + 2000;
    while (g_paints == before) {
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::yield();
        if (juce::Time::getMillisecondCounter() > give)
            return false;
    }
    return true;
}

/* The drag world's patcher in a view of its own, or null (the benchmark skipped) without Xvfb. */
t_object *dragView(benchmark::State &state, bool locked)
{
    DragWorld &w = dragWorld();
    if (!w.patcher) {
        state.SkipWithError("Xvfb did not start");
        return nullptr;
    }
    return openView(w.patcher, locked);
}

void RunModeDrag(benchmark::State &state)
{
    t_object *view = dragView(state, true);
    if (!view)
        return;
    settle();
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    juce::ComponentPeer &peer = *canvas->getPeer();
    const juce::Point<int> o = cellOrigin(5 * kDragColumns + 5, kDragColumns);
    int px = 0, py = 0;
    canvas->canvasToComponentPosition(canvas, o.x + 10, o.y + 8, px, py);
    const juce::Point<int> press(px, py);
    juce::int64 clock = juce::Time::currentTimeMillis();
    double toFrame = 0;
    long frames = 0, missed = 0;
    const long dragsBefore = g_drags;
    for (auto _ : state) {
        clock += 1000;
        send(peer, press, {}, clock);
        send(peer, press, juce::ModifierKeys::leftButtonModifier, clock);
        for (int step = 1; step <= kDragSteps; ++step) {
            juce::Thread::sleep(kStepMs);
            const long before = g_paints;
            const double t0 = juce::Time::getMillisecondCounterHiRes();
            send(peer, press + juce::Point<int>(step % 2, step / 2), juce::ModifierKeys::leftButtonModifier,
                 clock + step * kStepMs);
            if (pumpUntilPainted(before)) {
                toFrame += juce::Time::getMillisecondCounterHiRes() - t0;
                ++frames;
            } else {
                ++missed;
            }
        }
        send(peer, press + juce::Point<int>(0, kDragSteps / 2), {}, clock + (kDragSteps + 1) * kStepMs);
    }
    if (g_drags == dragsBefore || missed > 0)
        state.SkipWithError("the box heard no drag, or a step was never painted");
    state.counters["event_to_frame_ms"] = frames ? toFrame / double(frames) : 0.0;
    object_free(view);
}
BENCHMARK(RunModeDrag)->Unit(benchmark::kMillisecond)->Iterations(3);

void SelectAllAndNone(benchmark::State &state)
{
    t_object *view = dragView(state, false);
    if (!view)
        return;
    DragWorld &w = dragWorld();
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    std::vector<t_atom> all(w.boxes.size());
    for (size_t i = 0; i < all.size(); ++i)
        atom_setobj(&all[i], w.boxes[i]);
    t_symbol *attr = gensym("selectedboxes");
    int selected = 0;
    for (auto _ : state) {
        object_attr_setvalueof(view, attr, long(all.size()), all.data());
        selected = canvas->getSelectedBoxes().getNumSelected();
        object_attr_setvalueof(view, attr, 0, nullptr);
    }
    if (selected != kDragBoxes || canvas->getSelectedBoxes().getNumSelected() != 0)
        state.SkipWithError("the selection did not take every box, or did not empty");
    object_free(view);
}
BENCHMARK(SelectAllAndNone)->Unit(benchmark::kMillisecond);

/* Turns the message loop once, then paints what the step invalidated. */
void paintNow(juce::Component &c)
{
    juce::dispatchNextMessageOnSystemQueue(true);
    if (juce::ComponentPeer *peer = c.getPeer())
        peer->performAnyPendingRepaintsNow();
}

void MoveSelectedStep(benchmark::State &state)
{
    t_object *view = dragView(state, false);
    if (!view)
        return;
    settle();
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    canvas->selectWithin(true, false, nullptr, false);
    canvas->beginMoveSelectedBoxes(true);
    double dx = 0;
    for (auto _ : state) {
        dx = dx == 0 ? 1 : 0;
        canvas->moveBoxes(dx, 0);
        paintNow(*canvas);
    }
    const bool moved = canvas->currentBoxes.size() == size_t(kDragBoxes);
    canvas->endMoveBoxes();
    if (!moved)
        state.SkipWithError("the move did not take every box");
    state.counters["step_ms"] = benchmark::Counter(double(state.iterations()) / 1000.0,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    object_free(view);
}
BENCHMARK(MoveSelectedStep)->Unit(benchmark::kMillisecond);

void PlainMoveStep(benchmark::State &state)
{
    if (!displayStarted()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    juce::Component parent;
    std::vector<std::unique_ptr<juce::Component>> children = plainGrid(parent, kDragBoxes, kDragColumns);
    parent.addToDesktop(0);
    parent.setVisible(true);
    settle();
    int dx = 0;
    for (auto _ : state) {
        dx = dx == 0 ? 1 : 0;
        for (int i = 0; i < kDragBoxes; ++i) {
            const juce::Point<int> o = cellOrigin(i, kDragColumns);
            children[size_t(i)]->setBounds(o.x + dx, o.y, kBoxW, kBoxH);
            children[size_t(i)]->repaint();
        }
        paintNow(parent);
    }
    state.counters["step_ms"] = benchmark::Counter(double(state.iterations()) / 1000.0,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    parent.removeAllChildren();
}
BENCHMARK(PlainMoveStep)->Unit(benchmark::kMillisecond);

/* Bands of a few boxes' size spread over the grid, in world pixels of the canvas. */
std::vector<juce::Rectangle<int>> bands(zov::view::PatcherComponent *canvas)
{
    std::vector<juce::Rectangle<int>> out;
    for (juce::Point<int> p : hoverPoints(kHoverColumns)) {
        int wx = 0, wy = 0;
        canvas->getZoomController()->canvasToWorld(p.x, p.y, wx, wy);
        out.push_back({wx - 50, wy - 40, 120, 90});
    }
    return out;
}

void RubberBandStep(benchmark::State &state)
{
    HoverWorld &w = hoverWorld();
    if (!w.view) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(w.view);
    const std::vector<juce::Rectangle<int>> rects = bands(canvas);
    size_t next = 0;
    for (auto _ : state) {
        canvas->selectWithin(true, false, &rects[next], false);
        next = (next + 1) % rects.size();
    }
    if (canvas->getSelectedBoxes().getNumSelected() == 0)
        state.SkipWithError("the band selected nothing");
    canvas->getSelectedBoxes().deselectAll();
}
BENCHMARK(RubberBandStep)->Unit(benchmark::kMicrosecond);

void PlainIntersect(benchmark::State &state)
{
    HoverWorld &w = hoverWorld();
    if (!w.view) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(w.view);
    const std::vector<juce::Rectangle<int>> rects = bands(canvas);
    std::vector<juce::Rectangle<int>> boxes;
    for (auto *c : canvas->getBoxComponents())
        boxes.push_back(c->getBounds());
    std::vector<size_t> hit;
    size_t next = 0;
    for (auto _ : state) {
        hit.clear();
        for (size_t i = 0; i < boxes.size(); ++i)
            if (rects[next].intersects(boxes[i].reduced(7)))
                hit.push_back(i);
        benchmark::DoNotOptimize(hit.data());
        next = (next + 1) % rects.size();
    }
}
BENCHMARK(PlainIntersect)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
