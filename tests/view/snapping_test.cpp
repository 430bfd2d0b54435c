/* Moves and sizes made magnetic by the canvas's sizing listener, and the hover listeners,
   driven through the window's peer: where a dragged box lands by the snap settings, Command
   and the margin, the guides drawn while it is held, cords turned vertical; the inlet, box and
   cord highlights and the help delays. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <cstring>
#include <cstdio>
#include <utility>
#include <string>
#include <vector>

#include "mouserouting.h"
#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "editing/controller.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/registration.h"
#include "kernel/dispatch.h"
#include "patcher/controllerseam.h"
#include "patcher/patcher.h"
#include "patcher/patchergeometry.h"
#include "patcher/patchline.h"
#include "view/alignmentguide.h"
#include "view/boxscaling.h"
#include "view/boxcomponent.h"
#include "view/canvaslisteners.h"
#include "view/overlays.h"
#include "view/gestureinput.h"
#include "view/patchercomponent.h"
#include "view/patchlinecomponent.h"
#include "view/snapping.h"

using zov::view::PatcherComponent;
using SnapMods = juce::ModifierKeys;

namespace {

using zovtest::g_rec;
using zovtest::kPlainBox;

// The gesture input takes plain functions, which can't carry a fixture, so the faked mouse
// position and modifiers live at namespace scope.
juce::Point<int> s_snapMouse;
juce::Point<int> snapMouseAt() { return s_snapMouse; }
juce::ModifierKeys s_snapModifiers;
juce::ModifierKeys snapModifiersNow() { return s_snapModifiers; }

// Drives the canvas with a faked mouse: at() sends one event, hold() and release() build a drag
// from it, and the rest look up what the drag left behind. Object snapping and the grid are set
// per test through settings().
class Snapping : public zovtest::MouseRouting {
protected:
    static void SetUpTestSuite() { SetUpEditingSuite(); }

    void SetUp() override
    {
        MouseRouting::SetUp();
        s_snapModifiers = {};
        zov::view::setGestureInput({&snapMouseAt, &snapModifiersNow});
        // The box that setUpView makes is freed at once, so that the boxes a test makes are the
        // ones its drag can meet.
        t_jbox *rec = setUpView(false);
        object_free(rec);
        // The margin is shared by the whole process, not kept per view, so it is set to 2 before
        // each test and again after it.
        zov::view::setBoxSnapMargin(2);
    }

    void TearDown() override
    {
        // The faked input is taken out before the base class tears down, so that it does not
        // outlast the fixture.
        zov::view::setGestureInput({});
        juce::ModifierKeys::currentModifiers = {};
        zov::view::setBoxSnapMargin(2);
        MouseRouting::TearDown();
    }

    void settings(bool grid, bool objects)
    {
        object_attr_setchar(g_rec.view, gensym("gridsnap"), grid ? 1 : 0);
        object_attr_setchar(g_rec.view, gensym("snaptoobjects"), objects ? 1 : 0);
    }

    // The position has to be given twice: in screen coordinates for code that asks the gesture
    // input, and in canvas coordinates for the event itself. Both must agree, or a drag would see
    // two different mice. The button flags go only with the event.
    void at(double cx, double cy, SnapMods mods = {})
    {
        int sx = 0, sy = 0;
        canvas()->canvasToScreen(cx, cy, sx, sy);
        s_snapMouse = {sx, sy};
        s_snapModifiers = mods.withoutMouseButtons();
        event(cx, cy, mods);
    }

    /* Presses at from and holds the mouse at to (two steps); the keys held go down after the
       press (a press with Command held would be the box's). */
    void hold(juce::Point<double> from, juce::Point<double> to, SnapMods held = {})
    {
        // The clock jumps ahead so that this press stands apart in time from the gesture before
        // it.
        clock += 1000;
        at(from.x, from.y);
        at(from.x, from.y, SnapMods(SnapMods::leftButtonModifier));
        // The first step goes half way, so the drag is already under way when the mouse arrives at
        // its end point.
        at((from.x + to.x) / 2, (from.y + to.y) / 2, held.withFlags(SnapMods::leftButtonModifier));
        at(to.x, to.y, held.withFlags(SnapMods::leftButtonModifier));
    }

    // An event without the button flag at the place where the mouse was held ends the drag, with
    // no further movement.
    void release(juce::Point<double> to, SnapMods held = {}) { at(to.x, to.y, held); }

    static t_rect rectOf(t_jbox *b)
    {
        t_rect r{};
        jbox_get_rect_for_sym(&b->b_ob, gensym("patching_rect"), &r);
        return r;
    }

    // Collects the guides that are still children of the overlay layer, so a guide counts as gone
    // once it has left that layer.
    std::vector<zov::view::AlignmentGuideComponent *> guides() const
    {
        std::vector<zov::view::AlignmentGuideComponent *> out;
        for (juce::Component *c : canvas()->overlayLayer->getChildren())
            if (auto *g = dynamic_cast<zov::view::AlignmentGuideComponent *>(c))
                out.push_back(g);
        return out;
    }

    // Gives the canvas's first listener of type T, or null when there is none. Tests call its
    // timerCallback by hand instead of waiting for the timer.
    template <typename T> T *listener() const
    {
        for (zov::view::PatcherComponentListener *l : canvas()->listeners)
            if (auto *found = dynamic_cast<T *>(l))
                return found;
        return nullptr;
    }

    zov::view::BoxComponent *component(t_jbox *b) const { return canvas()->boxComponentFromBox(&b->b_ob); }
    t_object *controller() const { return jpatcher_get_controller(patcher); }
};

TEST_F(Snapping, WhereADraggedBoxLandsBySettingsCommandAndMargin)
{
    struct Case {
        const char *what;
        bool grid, objects, command;
        long margin;
        double toX, toY;  // where the drag alone would put the dragged box's corner
        double wantX, wantY;
        bool guide;
    };
    // The still box is at (100, 40) sized 40 x 20; the grid is 15 units.
    const Case cases[] = {
        {"left edges within 3 meet", false, true, false, 2, 102, 120, 100, 120, true},
        {"too far to meet", false, true, false, 2, 105, 120, 105, 120, false},
        {"nothing snaps with both off", false, false, false, 2, 102, 120, 102, 120, false},
        {"Command turns object snapping on", false, false, true, 2, 102, 120, 100, 120, true},
        {"Command turns all snapping off", true, true, true, 2, 102, 120, 102, 120, false},
        {"the grid alone: one shift per axis", true, false, false, 2, 102, 120, 105, 120, false},
        {"the margin beside a neighbour", false, true, false, 2, 141, 40, 142, 40, true},
        {"a wider margin", false, true, false, 5, 143, 40, 145, 40, true},
    };
    // With margin 2, a corner dragged to 102 is 2 from the still box's left edge at 100 and lands
    // there, while 105 is 5 away and stays. Beside the still box, whose right edge is at 140, 141
    // becomes 142; with margin 5, 143 becomes 145. On the grid 102 goes to 105, the nearest
    // multiple of 15, and 120 is one already. Command turns object snapping on when both settings
    // are off, and turns everything off when both are on.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t_jbox *still = makeAt(kPlainBox, 100, 40), *moved = makeAt(kPlainBox, 200, 140);
        jpatcher_set_gridsize(patcher, 15, 15);
        settings(c.grid, c.objects);
        zov::view::setBoxSnapMargin(c.margin);
        canvas()->getSelectedBoxes().selectOnly(component(moved));
        // JUCE's command modifier is the ctrl modifier on platforms other than the Mac, so ctrl
        // plays Command in these tests.
        const SnapMods held = c.command ? SnapMods(SnapMods::ctrlModifier) : SnapMods();
        // The box is gripped 10 units in from its corner at (200, 140), so the mouse has to end 10
        // units past the place meant for the corner.
        const juce::Point<double> grip{210, 150}, to{c.toX + 10, c.toY + 10};
        hold(grip, to, held);
        EXPECT_EQ(c.wantX, rectOf(moved).x);
        EXPECT_EQ(c.wantY, rectOf(moved).y);
        EXPECT_EQ(c.guide, !guides().empty());
        release(to, held);
        EXPECT_TRUE(guides().empty()) << "the guides go with the release";
        EXPECT_EQ(100, rectOf(still).x) << "the still box never moves";
        EXPECT_EQ(1, jpatchercontroller_canundo(controller()));
        // One undo has to bring the box back to 200, which covers both the drag and the shift the
        // snapping added.
        jpatchercontroller_undo(controller());
        EXPECT_EQ(200, rectOf(moved).x) << "the snapped move is one step";
        // Both boxes go before the next case, since a leftover box at (100, 40) would be another
        // neighbour to snap to.
        object_free(&still->b_ob);
        object_free(&moved->b_ob);
    }
}

TEST_F(Snapping, ALeftEdgeGuideSpansBothBoxes)
{
    settings(false, true);
    makeAt(kPlainBox, 100, 40);
    t_jbox *moved = makeAt(kPlainBox, 200, 140);
    canvas()->getSelectedBoxes().selectOnly(component(moved));
    // The drag alone would put the corner at (102, 120); snapping makes it (100, 120). The guide
    // then runs from the still box's top at 40 to the moved box's bottom at 140, which is the
    // height of 100 expected below.
    hold({210, 150}, {112, 130});
    const auto found = guides();
    // The two boxes are equally wide, so their centres and right edges line up too, yet a single
    // guide is wanted.
    ASSERT_EQ(1u, found.size());
    double x = 0, y = 0, w = 0, h = 0;
    found.front()->getBoundsCanvasRelative(x, y, w, h);
    EXPECT_EQ(100, x);
    EXPECT_EQ(40, y) << "from the top of the still box";
    EXPECT_EQ(1, w);
    EXPECT_EQ(100, h) << "to the bottom of the moved one";
    release({112, 130});
}

TEST_F(Snapping, GuidesGoWithoutAFadeWhereNoDisplayIsKnown)
{
    const int savedFadeTime = PatcherComponent::s_boxfadetime;
    // A fade time above 0 is needed here, or the lack of an animation after the release would
    // prove nothing.
    PatcherComponent::s_boxfadetime = 250;
    settings(false, true);
    makeAt(kPlainBox, 100, 40);
    t_jbox *moved = makeAt(kPlainBox, 200, 140);
    canvas()->getSelectedBoxes().selectOnly(component(moved));
    hold({210, 150}, {112, 130});
    const bool guided = !guides().empty();
    {
        // The displays are hidden only around the release: the guides appear while a display is
        // known and go while none is.
        zovtest::ScopedDisplays none(false);
        release({112, 130});
    }
    auto &animator = juce::Desktop::getInstance().getAnimator();
    // The results are kept and the animator and fade time put back before the first assertion,
    // because a failing ASSERT returns at once and would leave them changed for later tests.
    const bool faded = animator.isAnimating();
    animator.cancelAllAnimations(false);
    PatcherComponent::s_boxfadetime = savedFadeTime;
    ASSERT_TRUE(guided);
    EXPECT_TRUE(guides().empty()) << "the guides go with the release";
    EXPECT_FALSE(faded);
}

TEST_F(Snapping, AStraightCordTurnsVerticalWhenItsEndsComeWithinReach)
{
    settings(false, true);
    t_jbox *above = makeAt(kPlainBox, 100, 40, 40, 20, 1, 2), *below = makeAt(kPlainBox, 200, 140);
    t_object *cord = connect(above, 1, below, 0);
    canvas()->getSelectedBoxes().selectOnly(component(below));
    double sx = 0, sy = 0, ex = 0, ey = 0;
    jpatchline_getstartpoint(reinterpret_cast<t_jpatchline *>(cord), &sx, &sy);
    jpatchline_getendpoint(reinterpret_cast<t_jpatchline *>(cord), &ex, &ey);
    // The inlet sits ex - 200 units from the box's left edge, wherever the box goes. Solving for
    // an inlet at sx + 2 gives this left edge, and the snap then has to take the 2 units away
    // again.
    const double left = 200 + (sx + 2 - ex);  // the inlet 2 units right of the outlet
    hold({210, 150}, {left + 10, 130});
    // The points are read again because the drag has moved the lower box, and the inlet with it.
    jpatchline_getstartpoint(reinterpret_cast<t_jpatchline *>(cord), &sx, &sy);
    jpatchline_getendpoint(reinterpret_cast<t_jpatchline *>(cord), &ex, &ey);
    EXPECT_DOUBLE_EQ(sx, ex) << "the box shifts so the cord is vertical";
    EXPECT_DOUBLE_EQ(left - 2, rectOf(below).x);
    EXPECT_FALSE(guides().empty());
    release({left + 10, 130});
}

TEST_F(Snapping, ArrowKeysOnlyShowWhatIsAlreadyAligned)
{
    settings(false, true);
    makeAt(kPlainBox, 100, 40);
    t_jbox *moved = makeAt(kPlainBox, 101, 140);
    t_atom a = {};
    atom_setobj(&a, &moved->b_ob);
    PatcherComponent *pc = canvas();
    pc->beginMoveBoxes(1, &a, "Move", false);
    pc->moveBoxes(1, 0);
    EXPECT_EQ(102, rectOf(moved).x) << "keys never move a box by snapping";
    EXPECT_TRUE(guides().empty()) << "no tolerance for keys";
    // Steps count from where the move began, not from the last step: the box began at 101, so -1
    // gives 100, although it stood at 102 just before.
    pc->moveBoxes(-1, 0);
    EXPECT_EQ(100, rectOf(moved).x);
    EXPECT_FALSE(guides().empty()) << "an exact alignment shows its guide";
    pc->endMoveBoxes();
    EXPECT_FALSE(guides().empty()) << "the guide stays a moment after the key";
    // Stands in for the timer that takes the guide away after a key move has ended.
    listener<zov::view::SizingPatcherComponentListener>()->timerCallback();
    EXPECT_TRUE(guides().empty());
}

TEST_F(Snapping, SizingARightEdgeMeetsTheNeighboursRightEdge)
{
    settings(false, true);
    makeAt(kPlainBox, 100, 40, 60, 20);
    t_jbox *sized = makeAt(kPlainBox, 100, 120, 40, 20);
    canvas()->getSelectedBoxes().selectOnly(component(sized));
    PatcherComponent *pc = canvas();
    // The hover is set as it would be with the mouse on the resize corner. Sizing mode 4 moves the
    // right and bottom edges, as the flag table in the next test shows.
    pc->updateMouseNearParameters(PatcherComponent::HIT_RESIZE, component(sized), 4);
    pc->beginSizeSelectedBoxes(true, 4);
    // The right edge goes from 140 to 158, 2 short of the neighbour's edge at 160, and is pulled
    // there: width 60 instead of 58.
    pc->sizeBoxes(18, 0);
    EXPECT_EQ(60, rectOf(sized).width) << "the right edge lands on the neighbour's";
    EXPECT_EQ(100, rectOf(sized).x) << "the left edge does not move";
    // Like moves, sizes count from the start: 40 + 30 is 70, not 60 + 30. The edge at 170 is 10
    // past the neighbour's, too far to be pulled.
    pc->sizeBoxes(30, 0);
    EXPECT_EQ(70, rectOf(sized).width) << "out of reach it follows the mouse";
    pc->endSizeBoxes();
    pc->updateMouseNearParameters(PatcherComponent::HIT_NOTHING, nullptr, 0);
}

TEST(SnapFlags, ASizingModeMovesItsEdges)
{
    using namespace zov::view;
    // The modes go clockwise from the top left corner, so even modes are corners with two flags
    // and odd modes are sides with one.
    const int want[] = {kSnapLeft | kSnapTop, kSnapTop, kSnapTop | kSnapRight, kSnapRight, kSnapRight | kSnapBottom,
                        kSnapBottom, kSnapBottom | kSnapLeft, kSnapLeft};
    for (int m = 0; m < 8; ++m)
        EXPECT_EQ(want[m], snapFlagsForSizingMode(m)) << "mode " << m;
    // A mode outside 0 to 7 moves no edge.
    EXPECT_EQ(0, snapFlagsForSizingMode(9));
    setBoxSnapMargin(-4);
    EXPECT_EQ(0, boxSnapMargin()) << "a negative margin is stored as 0";
    // This test has no fixture to restore the shared margin, so it does so itself.
    setBoxSnapMargin(2);
}

/* ---- hover ---- */

TEST_F(Snapping, PortsHighlightUnlessCommandIsHeld)
{
    t_jbox *b = makeAt(kPlainBox, 100, 100, 40, 20, 2, 2);
    PatcherComponent *pc = canvas();
    auto *c = component(b);
    pc->updateMouseNearParameters(PatcherComponent::HIT_OUTLET, c, 1);
    EXPECT_EQ(1, c->hilitedOutlet);
    // An index of -1 means that no port is highlighted, as 0 is a real port. Going straight from
    // an outlet to an inlet has to clear the first and set the second in one call.
    pc->updateMouseNearParameters(PatcherComponent::HIT_INLET, c, 0);
    EXPECT_EQ(-1, c->hilitedOutlet) << "leaving the outlet ends its highlight";
    EXPECT_EQ(0, c->hilitedInlet);
    pc->updateMouseNearParameters(PatcherComponent::HIT_BOX, c, 0);
    EXPECT_EQ(-1, c->hilitedInlet);
    EXPECT_TRUE(c->mouseOverBox);
    pc->updateMouseNearParameters(PatcherComponent::HIT_NOTHING, nullptr, 0);
    EXPECT_FALSE(c->mouseOverBox);
    // The faked modifiers reach the hover code through the gesture input, so no event is needed to
    // press Command.
    s_snapModifiers = SnapMods(SnapMods::ctrlModifier);
    pc->updateMouseNearParameters(PatcherComponent::HIT_INLET, c, 1);
    EXPECT_EQ(-1, c->hilitedInlet) << "no highlight with Command";
    pc->updateMouseNearParameters(PatcherComponent::HIT_NOTHING, nullptr, 0);
}

TEST_F(Snapping, ACordKeepsItsHighlightAMomentUnlessABoxIsEntered)
{
    t_jbox *a = makeAt(kPlainBox, 100, 100), *b = makeAt(kPlainBox, 100, 200);
    t_object *cord = connect(a, 0, b, 0);
    PatcherComponent *pc = canvas();
    zov::view::PatchlineComponent *line = pc->lineComponentFromLine(cord);
    ASSERT_NE(nullptr, line);
    auto *hover = listener<zov::view::PatchlinePatcherComponentListener>();
    pc->updateMouseNearParameters(PatcherComponent::HIT_LINE, line, 0);
    EXPECT_EQ(line, hover->hoveredCord.getComponent());
    pc->updateMouseNearParameters(PatcherComponent::HIT_NOTHING, nullptr, 0);
    EXPECT_EQ(line, hover->hoveredCord.getComponent()) << "kept after the exit";
    EXPECT_TRUE(hover->isTimerRunning());
    // The cord is forgotten only when the timer fires, which is done by hand here. Until then the
    // mouse can slip off a thin cord without losing it.
    hover->timerCallback();
    EXPECT_EQ(nullptr, hover->hoveredCord.getComponent());

    pc->updateMouseNearParameters(PatcherComponent::HIT_LINE, line, 0);
    pc->updateMouseNearParameters(PatcherComponent::HIT_BOX, component(a), 0);
    EXPECT_EQ(nullptr, hover->hoveredCord.getComponent()) << "a box ends it at once";

    pc->updateMouseNearParameters(PatcherComponent::HIT_LINE, line, 0);
    // The cord is freed while it is the hovered one, so the listener must not be left with a
    // pointer to its component.
    object_free(cord);
    EXPECT_EQ(nullptr, hover->hoveredCord.getComponent()) << "a freed cord is forgotten";
    pc->updateMouseNearParameters(PatcherComponent::HIT_NOTHING, nullptr, 0);
}

// A clock set by hand, so that the gaps between hovers are exact and the test does not wait.
uint32_t g_helpNow = 0;
uint32_t helpNow() { return g_helpNow; }

TEST_F(Snapping, HelpComesSoonerAtTheNextPortOfTheSameBox)
{
    zov::view::AssistancePatcherComponentListener::setClock(&helpNow);
    t_jbox *a = makeAt(kPlainBox, 100, 100, 60, 20, 3, 3), *b = makeAt(kPlainBox, 100, 200, 60, 20, 3, 3);
    PatcherComponent *pc = canvas();
    auto *help = listener<zov::view::AssistancePatcherComponentListener>();
    struct Step {
        uint32_t at;
        t_jbox *box;
        int code;
        long index;
        int wantDelay;
    };
    const int outlet = PatcherComponent::HIT_OUTLET, inlet = PatcherComponent::HIT_INLET;
    // The short delay of 200 needs the same box and a small enough gap since the last hover. For
    // outlets a gap of 500 is small enough and 1100 is not; for inlets 1900 still is and 2100 is
    // not. Moving to box b after only 100 gets the full 750, because the box is another one.
    const Step steps[] = {
        {0, a, outlet, 0, 750},    {500, a, outlet, 1, 200},   {1600, a, outlet, 2, 750},
        {1700, b, outlet, 0, 750}, {10000, a, inlet, 0, 750},  {11900, a, inlet, 1, 200},
        {14000, a, inlet, 2, 750},
    };
    for (const Step &s : steps) {
        g_helpNow = s.at;
        pc->updateMouseNearParameters(s.code, component(s.box), s.index);
        EXPECT_EQ(s.wantDelay, help->getTimerInterval()) << "at " << s.at;
        // The mouse leaves at the same clock value at which it came, so the gap to the next step
        // is the plain difference of the two times.
        pc->updateMouseNearParameters(PatcherComponent::HIT_NOTHING, nullptr, 0);
    }
    g_helpNow = 20000;
    pc->updateMouseNearParameters(outlet, component(a), 0);
    help->timerCallback();
    EXPECT_NE(nullptr, help->assistance.get()) << "the help is shown when the delay ends";
    EXPECT_FALSE(help->isTimerRunning()) << "one shot";
    pc->updateMouseNearParameters(PatcherComponent::HIT_NOTHING, nullptr, 0);
    EXPECT_EQ(nullptr, help->assistance.get()) << "and goes with the exit";
    s_snapModifiers = SnapMods(SnapMods::ctrlModifier);
    // Stopped by hand, so that a timer found running below could only have been started by the
    // hover with Command.
    help->stopTimer();
    pc->updateMouseNearParameters(outlet, component(a), 1);
    EXPECT_FALSE(help->isTimerRunning()) << "no help with Command";
    pc->updateMouseNearParameters(PatcherComponent::HIT_NOTHING, nullptr, 0);
    // The clock is a static setting and would outlast the test, leaving later ones with a time
    // that stands still.
    zov::view::AssistancePatcherComponentListener::setClock(nullptr);
}

/* ---- the scaling overlay ---- */

TEST_F(Snapping, ScalingByHandleCommandAndBoxKind)
{
    struct Case {
        const char *what;
        int handle;          // 3 right, 4 bottom-right, 5 bottom
        bool command;
        const char *kind;    // "plain", "growy", "nogrow"
        t_rect wantA, wantB;
        bool fontGrows;
    };
    // Two 40 x 20 boxes at (40, 40) and (120, 40) span (40, 40, 120, 20); each drag doubles the
    // span's width or height (or both).
    const Case cases[] = {
        {"right handle: widths and heights in proportion", 3, false, "plain", {40, 40, 80, 40}, {200, 40, 80, 40}, true},
        {"Command only spreads", 3, true, "plain", {40, 40, 40, 20}, {200, 40, 40, 20}, false},
        {"a growy box turns square", 3, false, "growy", {40, 40, 80, 80}, {200, 40, 80, 80}, true},
        {"a box that never grows keeps its size", 3, false, "nogrow", {40, 40, 40, 20}, {200, 40, 40, 20}, false},
        {"the corner", 4, false, "plain", {40, 40, 80, 40}, {200, 40, 80, 40}, true},
        {"the bottom handle: a plain box keeps its width, so its height", 5, false, "plain", {40, 40, 40, 20}, {120, 40, 40, 20}, false},
        {"the bottom handle with Command", 5, true, "plain", {40, 40, 40, 20}, {120, 40, 40, 20}, false},
    };
    settings(false, false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t_jbox *a = makeAt(zovtest::kTextBox, 40, 40), *b = makeAt(zovtest::kTextBox, 120, 40);
        for (t_jbox *x : {a, b}) {
            // The kind doubles as the name of the attribute to switch on; "plain" leaves both
            // attributes off.
            if (std::string(c.kind) != "plain")
                object_attr_setchar(&x->b_ob, gensym(c.kind), 1);
            jbox_set_fontsize(&x->b_ob, 10);
        }
        PatcherComponent *pc = canvas();
        pc->getSelectedBoxes().selectOnly(component(a));
        pc->getSelectedBoxes().addToSelection(component(b));
        pc->menu_scale();
        ASSERT_NE(nullptr, pc->scalingComponent.getComponent());
        // The grips are the handles' places on the span from (40, 40) to (160, 60): middle of the
        // right side, bottom right corner, middle of the bottom.
        const juce::Point<double> grip = c.handle == 3   ? juce::Point<double>{160, 50}
                                         : c.handle == 4 ? juce::Point<double>{160, 60}
                                                         : juce::Point<double>{100, 60};
        // Each drag is as long as the span's own width of 120 or height of 20, which makes the
        // factor exactly 2.
        const juce::Point<double> by = c.handle == 3 ? juce::Point<double>{120, 0}
                                       : c.handle == 4 ? juce::Point<double>{120, 20}
                                                       : juce::Point<double>{0, 20};
        const SnapMods held = c.command ? SnapMods(SnapMods::ctrlModifier) : SnapMods();
        const std::string before = jpatchercontroller_canundo(controller()) ? "" : "clean";
        hold(grip, grip + by, held);
        release(grip + by, held);
        for (auto [box, want] : {std::pair{a, c.wantA}, std::pair{b, c.wantB}}) {
            const t_rect r = rectOf(box);
            EXPECT_DOUBLE_EQ(want.x, r.x);
            EXPECT_DOUBLE_EQ(want.y, r.y);
            EXPECT_DOUBLE_EQ(want.width, r.width);
            EXPECT_DOUBLE_EQ(want.height, r.height);
            if (c.fontGrows)
                EXPECT_GT(jbox_get_fontsize(&box->b_ob), 10);
            else
                EXPECT_EQ(10, jbox_get_fontsize(&box->b_ob));
        }
        ASSERT_EQ(1, jpatchercontroller_canundo(controller())) << "the whole drag is one step";
        jpatchercontroller_undo(controller());
        EXPECT_EQ(120, rectOf(b).x);
        EXPECT_EQ(40, rectOf(a).width);
        // The overlay is dropped while the boxes it frames still exist, and the next case opens
        // its own.
        pc->dropScalingOverlay();
        object_free(&a->b_ob);
        object_free(&b->b_ob);
    }
}

TEST_F(Snapping, ScalingMovesTheCornersOfCordsBetweenTheScaledBoxesOnly)
{
    settings(false, false);
    t_jbox *a = makeAt(kPlainBox, 40, 40), *b = makeAt(kPlainBox, 120, 100), *outside = makeAt(kPlainBox, 220, 40);
    t_object *inner = connect(a, 0, b, 0), *outer = connect(a, 0, outside, 0);
    // Both cords get the same corner, so any difference afterwards comes from which boxes they
    // join. The inner one goes from 100 to 40 + (100 - 40) * 2 = 160, and its y stays because only
    // the width is scaled.
    double corner[2] = {100, 80};
    object_attr_setdouble_array(inner, gensym("midpoints"), 2, corner);
    object_attr_setdouble_array(outer, gensym("midpoints"), 2, corner);
    PatcherComponent *pc = canvas();
    pc->getSelectedBoxes().selectOnly(component(a));
    pc->getSelectedBoxes().addToSelection(component(b));
    pc->menu_scale();
    // The span (40, 40, 120, 80) doubles in width from its right handle.
    hold({160, 80}, {280, 80});
    release({280, 80});
    double moved[2] = {}, kept[2] = {};
    object_attr_getdouble_array(inner, gensym("midpoints"), 2, moved);
    object_attr_getdouble_array(outer, gensym("midpoints"), 2, kept);
    EXPECT_DOUBLE_EQ(160, moved[0]);
    EXPECT_DOUBLE_EQ(80, moved[1]);
    EXPECT_DOUBLE_EQ(100, kept[0]) << "a cord to a box outside the selection keeps its corner";
    pc->dropScalingOverlay();
}

TEST_F(Snapping, DraggingInsideTheScalingFrameMovesTheBoxes)
{
    settings(false, false);
    t_jbox *a = makeAt(kPlainBox, 40, 40), *b = makeAt(kPlainBox, 120, 40);
    PatcherComponent *pc = canvas();
    pc->getSelectedBoxes().selectOnly(component(a));
    pc->getSelectedBoxes().addToSelection(component(b));
    pc->menu_scale();
    // The point (100, 50) is in the gap between the boxes, which cover 40 to 80 and 120 to 160,
    // and clear of the handles. The drag is (30, 20), so a goes to (70, 60) and b to x 150.
    hold({100, 50}, {130, 70});
    release({130, 70});
    EXPECT_EQ(70, rectOf(a).x);
    EXPECT_EQ(60, rectOf(a).y);
    EXPECT_EQ(150, rectOf(b).x);
    EXPECT_EQ(40, rectOf(a).width) << "moved, not scaled";
    ASSERT_EQ(1, jpatchercontroller_canundo(controller()));
    // A move made through the frame is still named as a scaling in the undo history.
    EXPECT_NE(nullptr, std::strstr(jpatchercontroller_topundoname(controller()), "Scale"));
    pc->dropScalingOverlay();
}

/* ---- drag-over badges ---- */

/* A box that takes every box dragged over it. */
struct DropTakerBox {
    // The box has to be the first member, so that a pointer to the struct is also a pointer to its
    // t_jbox and t_object.
    t_jbox box;
};
t_class *g_dropTaker = nullptr;
const char *const kDropTaker = "droptakerbox";

void *dropTakerNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<DropTakerBox *>(object_alloc(g_dropTaker));
    if (x && jbox_new(&x->box, JBOX_DRAWFIRSTIN, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    if (x) {
        // The box is its own first inlet's target. This is set before jbox_ready, which comes
        // last, when the box is complete.
        x->box.b_firstin = &x->box.b_ob;
        jbox_ready(&x->box);
    }
    return x;
}
void dropTakerFree(DropTakerBox *x) { jbox_free(&x->box); }
long dropTakerTakes(DropTakerBox *, t_object *) { return 1; }
// The caller gets a pointer-sized answer, and one that is not null stands for yes.
void *dropTakerIsTarget(DropTakerBox *) { return reinterpret_cast<void *>(1); }

void registerDropTaker()
{
    // Several tests call this in whatever order they run, and the class may be registered only
    // once per process.
    if (g_dropTaker)
        return;
    t_class *c = class_new(kDropTaker, zov::asMethod(&dropTakerNew), zov::asMethod(&dropTakerFree),
                           sizeof(DropTakerBox), nullptr, ATOM_VARLIST, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_DRAWFIRSTIN);
    class_addmethod(c, zov::asMethod(&dropTakerTakes), "testdragoverfeedback", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&dropTakerIsTarget), "dragtarget", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
    g_dropTaker = c;
}

TEST_F(Snapping, ABoxDraggedOverOneThatTakesItWearsABadgeUntilTheRelease)
{
    registerDropTaker();
    settings(false, false);
    t_jbox *target = makeAt(kDropTaker, 100, 40, 80, 60), *moved = makeAt(kPlainBox, 200, 140);
    ASSERT_NE(nullptr, target);
    canvas()->getSelectedBoxes().selectOnly(component(moved));
    // Looks the badge up by an ID made from the box, so it tells whose badge is showing and not
    // just that there is one.
    auto badgeOn = [this](t_jbox *b) {
        return canvas()->patchingOverlayLayer->findChildWithID(zov::view::dragoverBadgeId(&b->b_ob)) != nullptr;
    };
    // The moved box ends at (120, 60), wholly within the target, which covers (100, 40) to (180,
    // 100).
    hold({210, 150}, {130, 70});  // over the target
    EXPECT_TRUE(badgeOn(moved)) << "the dragged box shows it would be taken";
    EXPECT_FALSE(badgeOn(target));
    at(250, 170, SnapMods(SnapMods::leftButtonModifier));  // off it again
    EXPECT_FALSE(badgeOn(moved)) << "the badge goes when the box leaves the target";
    // Coming back within the same drag has to bring the badge back, so leaving the target must not
    // end the check for good.
    at(130, 70, SnapMods(SnapMods::leftButtonModifier));
    EXPECT_TRUE(badgeOn(moved));
    release({130, 70});
    EXPECT_FALSE(badgeOn(moved)) << "the badge goes with the release";
}

TEST_F(Snapping, TheInspectorButtonShowsOverTheButtonZoneOfADragTargetOnly)
{
    registerDropTaker();
    t_jbox *target = makeAt(kDropTaker, 100, 40, 80, 40), *plain = makeAt(kPlainBox, 100, 120, 80, 40);
    PatcherComponent *pc = canvas();
    auto shown = [pc] { return pc->inspectorButton.getComponent() != nullptr; };
    clock += 1000;
    // The target's left edge is at 100 and it is 40 high from 40, so this is 3 units in and at mid
    // height.
    at(103, 60);  // inside the left edge, halfway down
    EXPECT_TRUE(shown()) << "over a drag target's button zone";
    at(140, 60);
    EXPECT_FALSE(shown()) << "elsewhere on the box it goes";
    at(103, 60, SnapMods(SnapMods::shiftModifier));
    EXPECT_FALSE(shown()) << "not with a modifier held";
    // The same spot relative to the plain box, so only the kind of box differs from the first
    // hover.
    at(rectOf(plain).x + 3, rectOf(plain).y + 20);
    EXPECT_FALSE(shown()) << "a box that is no drag target and holds no object gets none";
    at(103, 60);
    ASSERT_TRUE(shown());
    double x = 0, y = 0, w = 0, h = 0;
    dynamic_cast<zov::view::InspectorButtonComponent *>(pc->inspectorButton.getComponent())
        ->getBoundsCanvasRelative(x, y, w, h);
    EXPECT_DOUBLE_EQ(60, y + h / 2) << "centred on its box";
    object_free(&target->b_ob);  // freed under the button: the button lets go of it
    at(140, 140);
    EXPECT_FALSE(shown());
}

TEST(SignalMeter, ThreeDecibelsASegmentAndNoneBelowTheFloor)
{
    using zov::view::SignalBubbleMessageComponent;
    struct Case {
        double level;
        int lit;
    };
    // Twelve segments of 3 dB cover 36 dB below full level. 0.5 is about -6 dB and lights 10. 0.1
    // is -20 dB, which leaves 16 dB or 5.33 segments, and 6 are wanted, so a partly reached
    // segment counts as lit. 2.0 is above full level and stops at 12; zero and negative levels,
    // which have no logarithm, light none.
    const Case cases[] = {{1.0, 12}, {2.0, 12}, {0.5, 10}, {0.0, 0}, {1e-9, 0}, {-1.0, 0}, {0.1, 6}};
    for (const Case &c : cases)
        EXPECT_EQ(c.lit, SignalBubbleMessageComponent::litSegments(c.level, 12)) << c.level;
}

} // namespace
