/* The canvas's editing gestures driven through the window's peer: moving, sizing, the rubber
   band, the opening rectangle, auto-scrolling, connecting and cord-end handle drags. Each
   gesture must be one undo step of the patcher's controller (undoing it restores the patcher's
   dictionary), and no gesture may leave a transaction open or a cord pending. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "mouserouting.h"
#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "data/dictionary.h"
#include "data/jsonwriter.h"
#include "kernel/dispatch.h"
#include "kernel/linklist.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchertest.h"
#include "editing/controller.h"
#include "editing/editingstartup.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/controllerseam.h"
#include "patcher/patcher.h"
#include "patcher/patchline.h"
#include "patcher/patchlineanimation.h"
#include "patcher/patcheranimator.h"
#include "time/inputstate.h"
#include "view/boxdrag.h"
#include "zov/inputstate.h"
#include "view/boxcomponent.h"
#include "view/gestureinput.h"
#include "view/handles.h"
#include "view/patchercomponent.h"
#include "view/patchercontent.h"
#include "view/patcherview.h"
#include "view/patcherviewport.h"
#include "view/patchlinecomponent.h"

using zov::view::PatcherComponent;
using Mods = juce::ModifierKeys;

namespace {

using zovtest::g_rec;
using zovtest::kPlainBox;

// Written by at() and read back through the hook that SetUp installs with setGestureInput. A
// gesture that asks for the desktop mouse during an event therefore gets the point of that event,
// in whole screen pixels.
juce::Point<int> s_gestureMouse;  // the desktop mouse the gestures read
juce::Point<int> gestureMouseAt() { return s_gestureMouse; }

const Mods kLeft(Mods::leftButtonModifier);

double g_gestureAnimatorNow = 0;
double gestureAnimatorNow() { return g_gestureAnimatorNow; }

/* The patcher animator's time, held by the test while this lives. */
struct HeldAnimatorTime {
    // The time is stored before the hook goes in, so the first read through it already gives `at`.
    // The destructor clears the hook rather than putting an earlier one back, so two of these must
    // not overlap if the outer one is still needed afterwards.
    explicit HeldAnimatorTime(double at)
    {
        g_gestureAnimatorNow = at;
        zov::patcher::setAnimatorTime(&gestureAnimatorNow);
    }
    ~HeldAnimatorTime() { zov::patcher::setAnimatorTime(nullptr); }
};

// The modifier state handed to the time module's input source, which is separate from the
// modifiers carried by mouse events. A test that needs it installs gestureModifiers itself and
// restores the previous source.
long g_gestureModifiers = 0;
long gestureModifiers() { return g_gestureModifiers; }

// Drives an editing view with synthetic peer events and compares the patcher's written dictionary
// before and after. Tests that loop over cases call TearDown() and then SetUp() in their bodies,
// so both must work repeatedly within one test, and the end checks then run once per case as well
// as at the end of the test.
class EditGestures : public zovtest::MouseRouting {
protected:
    static void SetUpTestSuite() { SetUpEditingSuite(); }

    void SetUp() override
    {
        // The base fixture is set up first. The gesture hook goes in last and is taken out again
        // in TearDown before the base is torn down.
        MouseRouting::SetUp();
        zov::view::setGestureInput({&gestureMouseAt, nullptr});
    }

    void TearDown() override
    {
        // A test may free the view itself and set g_rec.view to null; the canvas checks are then
        // skipped, since there is no canvas left to ask.
        if (g_rec.view) {
            PatcherComponent *pc = canvas();
            EXPECT_FALSE(pc->hasPendingLines());
            EXPECT_TRUE(pc->currentBoxes.empty());
            EXPECT_FALSE(pc->transactionOpen);
            EXPECT_FALSE(pc->mouseIsDown);
        }
        // This check stands outside the view test because the controller belongs to the patcher. A
        // view freed in mid-drag must still have closed its transaction.
        EXPECT_EQ(0, jpatchercontroller_insidetransaction(controller())) << "a gesture left its transaction open";
        zov::view::setGestureInput({});
        juce::ModifierKeys::currentModifiers = {};
        MouseRouting::TearDown();
    }

    t_object *controller() const { return jpatcher_get_controller(patcher); }

    /* The view with no box of its own (the recording box is removed) and the canvas's boxes
       made by the test. */
    void showEmpty()
    {
        t_jbox *rec = setUpView(false);
        object_free(rec);
    }

    /* A peer event at a canvas point; the desktop mouse follows it. */
    void at(double cx, double cy, Mods mods = {})
    {
        // The screen position is worked out from the canvas as it is scrolled now and stored
        // before the event is sent, because handlers may read the desktop mouse while the event is
        // running. Setting it afterwards would give them the position of the previous event.
        int sx = 0, sy = 0;
        canvas()->canvasToScreen(cx, cy, sx, sy);
        s_gestureMouse = {sx, sy};
        event(cx, cy, mods);
    }

    void drag(juce::Point<double> from, juce::Point<double> to, Mods held = {})
    {
        // Five events make a drag: a move with no button, the press, a point halfway, the end
        // point with the button down, and the release there. From (60, 50) to (90, 70) the halfway
        // event is at (75, 60). Modifiers in `held` stay down throughout, the release included.
        // The clock moves on first, which sets this press apart in time from the one before.
        clock += 1000;
        at(from.x, from.y, held);
        at(from.x, from.y, held.withFlags(Mods::leftButtonModifier));
        at((from.x + to.x) / 2, (from.y + to.y) / 2, held.withFlags(Mods::leftButtonModifier));
        at(to.x, to.y, held.withFlags(Mods::leftButtonModifier));
        at(to.x, to.y, held);
    }

    void press(double x, double y, Mods held = {})
    {
        // Leaves the left button down. The test must end the gesture, normally with an at() that
        // carries no button, or TearDown finds mouseIsDown still set.
        clock += 1000;
        at(x, y, held);
        at(x, y, held.withFlags(Mods::leftButtonModifier));
    }

    std::string dictionary() const
    {
        // The patcher is written to JSON text so that two states can be compared as plain strings.
        // The text is copied into the result before the writer and the dictionary, both owned
        // here, are freed.
        t_dictionary *d = dictionary_new();
        jpatcher_appendtodictionary(patcher, d);
        t_jsonwriter *w = jsonwriter_new();
        jsonwriter_writedictionary(w, d);
        t_handle text = nullptr;
        jsonwriter_getoutput(w, &text);
        std::string s = text && *text ? *text : "";
        object_free(w);
        object_free(d);
        return s;
    }

    /* Undoes the newest step and checks that it was the only one and restored `before`. */
    void expectOneStep(const std::string &before, const char *name)
    {
        // The history must hold nothing from before the gesture, or the final check fails. A
        // passing call leaves the patcher as it was in `before`, and later lines of a test rely on
        // that. A failed ASSERT here returns from this helper, not from the test that called it. A
        // null name leaves the step's name unchecked.
        ASSERT_EQ(1, jpatchercontroller_canundo(controller()));
        if (name) {
            EXPECT_STREQ(name, jpatchercontroller_topundoname(controller()));
        }
        EXPECT_EQ(0, jpatchercontroller_undo(controller()));
        EXPECT_EQ(before, dictionary());
        EXPECT_EQ(0, jpatchercontroller_canundo(controller())) << "the gesture was more than one step";
    }

    static t_rect rectOf(t_jbox *b)
    {
        t_rect r{};
        jbox_get_rect_for_sym(&b->b_ob, gensym("patching_rect"), &r);
        return r;
    }

    juce::Point<double> port(t_jbox *b, bool outlet, long index = 0) const
    {
        return ViewTest::port(g_rec.view, b, outlet, index);
    }

    long cordCount() const { return linklist_getsize(patcher->lines); }

    /* One tick of the patcher's animator at ms (held time), as its clock runs it. */
    void tickAnimatorAt(double ms)
    {
        // The stored time reaches the animator only while a HeldAnimatorTime is alive, so callers
        // hold one around this. A patcher that has no animator yet is left alone instead of being
        // given one.
        g_gestureAnimatorNow = ms;
        if (t_object *animator = zov::patcher::existingAnimator(patcher))
            zov::patcher::animatorTick(animator);
    }
    /* Runs the animator past the end of its tasks: a cord let go on nothing has retracted and
       is gone. */
    void finishAnimations()
    {
        // The argument is evaluated before the constructor installs the hook, so the jump of 1e7
        // is added to whatever time the animator was running on. The hook is cleared again on
        // return.
        HeldAnimatorTime later(zov::patcher::animatorTime() + 1e7);
        tickAnimatorAt(g_gestureAnimatorNow);
    }

    ::testing::AssertionResult placedAtItsEnds(t_object *cord) const
    {
        return ViewTest::placedAtItsEnds(canvas(), cord);
    }

    /* The canvas drawn as it stands over the canvas rectangle (0, 0, 300, 200). */
    juce::Image shot() const
    {
        const t_rect area{0, 0, 300, 200};
        return canvas()->createPatcherSnapshot(&area, false, true);
    }

    zov::view::BoxComponent *component(t_jbox *b) const { return canvas()->boxComponentFromBox(&b->b_ob); }
};

TEST(AspectRatio, CornersFollowTheDimensionThatMovedFurther)
{
    // The starting rectangle is twice as wide as it is high, which is the ratio each result below
    // must have.
    const t_rect start{100, 100, 40, 20};
    struct Case {
        int mode;
        double L, T, R, B;
        double wantL, wantT, wantR, wantB;
    };
    // Each row gives the mode, the dragged edges and the edges wanted. In the first row the width
    // grows to 80, so the height becomes 80 / 2 = 40 and the bottom 140. In the fourth the height
    // grows to 80, so the width becomes 160 and the left edge 140 - 160 = -20. Corner modes keep
    // the opposite corner fixed. Side modes spread the change about the centre: a height of 40
    // around 110 gives 90 to 130.
    const Case cases[] = {
        {4, 100, 100, 180, 110, 100, 100, 180, 140},  // wider: the height follows
        {4, 100, 100, 120, 160, 100, 100, 220, 160},  // taller: the width follows
        {0, 60, 100, 140, 120, 60, 80, 140, 120},
        {0, 100, 40, 140, 120, -20, 40, 140, 120},
        {2, 100, 100, 200, 120, 100, 70, 200, 120},
        {6, 90, 100, 140, 120, 90, 100, 140, 125},
        {3, 100, 100, 180, 120, 100, 90, 180, 130},  // a side: centred
        {5, 100, 100, 140, 140, 80, 100, 160, 140},
    };
    for (const Case &c : cases) {
        double L = c.L, T = c.T, R = c.R, B = c.B;
        zov::view::constrainAspectRatio(c.mode, L, T, R, B, start);
        EXPECT_DOUBLE_EQ(c.wantL, L) << "mode " << c.mode;
        EXPECT_DOUBLE_EQ(c.wantT, T) << "mode " << c.mode;
        EXPECT_DOUBLE_EQ(c.wantR, R) << "mode " << c.mode;
        EXPECT_DOUBLE_EQ(c.wantB, B) << "mode " << c.mode;
    }
    // A start with zero or negative width or height has no usable ratio, so the dragged edges must
    // come back unchanged.
    for (const t_rect flat : {t_rect{0, 0, 0, 20}, t_rect{0, 0, 40, 0}, t_rect{0, 0, -5, 20}}) {
        double L = 0, T = 0, R = 30, B = 30;
        zov::view::constrainAspectRatio(4, L, T, R, B, flat);
        EXPECT_EQ(30, R) << "no ratio to keep";
        EXPECT_EQ(30, B);
    }
}

TEST_F(EditGestures, DraggingMovesTheSelectionAndTheCordCornersBetweenThem)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40), *b = makeAt(kPlainBox, 40, 120), *c = makeAt(kPlainBox, 200, 120);
    t_object *inner = connect(a, 0, b, 0), *outer = connect(a, 0, c, 0);
    // One corner, as an x, y pair, is given to both cords. Any difference after the drag then
    // comes from which boxes moved and not from where the corners began.
    double corner[2] = {20, 90};
    object_attr_setdouble_array(inner, gensym("midpoints"), 2, corner);
    object_attr_setdouble_array(outer, gensym("midpoints"), 2, corner);
    const std::string before = dictionary();
    canvas()->getSelectedBoxes().selectOnly(component(a));
    canvas()->getSelectedBoxes().addToSelection(component(b));
    // The press lands on a, which is already selected, so the whole selection moves by (30, 20).
    // The inner cord's corner goes from (20, 90) to (50, 110), while the outer cord's stays
    // because c is not selected.
    drag({60, 50}, {90, 70});
    EXPECT_EQ(70, rectOf(a).x);
    EXPECT_EQ(60, rectOf(a).y);
    EXPECT_EQ(70, rectOf(b).x);
    EXPECT_EQ(200, rectOf(c).x) << "an unselected box stays";
    double moved[2] = {}, kept[2] = {};
    object_attr_getdouble_array(inner, gensym("midpoints"), 2, moved);
    object_attr_getdouble_array(outer, gensym("midpoints"), 2, kept);
    EXPECT_EQ(50, moved[0]) << "a cord between two moved boxes keeps its shape";
    EXPECT_EQ(110, moved[1]);
    EXPECT_EQ(20, kept[0]) << "a cord to an unmoved box keeps its corners";
    EXPECT_EQ(2, canvas()->getSelectedBoxes().getNumSelected());
    expectOneStep(before, "Move boxes");
}

/* However a box moves, each of its cords is placed again at once, in the same paint as the
   box: the cord's component covers its ends where the boxes are now. */
TEST_F(EditGestures, CordsFollowTheirBoxHoweverItMoves)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40), *b = makeAt(kPlainBox, 40, 140);
    t_object *cord = connect(a, 0, b, 0);
    ASSERT_TRUE(placedAtItsEnds(cord));
    // Keys go straight to the content component and not through the peer, so the result does not
    // depend on which component has the keyboard focus.
    auto key = [&](int code, Mods mods) { canvas()->getContent()->keyPressed(juce::KeyPress(code, mods, 0)); };
    struct Step {
        const char *what;
        std::function<void()> act;
    };
    // The order matters, as each step starts from what the one before left. The drag takes b from
    // x 40 to 190, which is where the sizing step then grips its left edge. Undo and redo act on
    // the latest step in the history, which is the key move just before them.
    const Step steps[] = {
        {"a mouse drag", [&] { drag({60, 150}, {210, 150}); }},
        {"sizing by the left handle", [&] { drag({190, 160}, {150, 160}); }},
        {"Shift and an arrow key", [&] { key(juce::KeyPress::rightKey, Mods::shiftModifier); }},
        {"undo", [&] { jpatchercontroller_undo(controller()); }},
        {"redo", [&] { jpatchercontroller_redo(controller()); }},
        {"moving the source box", [&] {
             canvas()->getSelectedBoxes().selectOnly(component(a));
             key(juce::KeyPress::downKey, Mods::shiftModifier);
         }},
    };
    for (const Step &step : steps) {
        // The rectangles from before the step guard against a hollow pass: a step that moved
        // nothing would leave the cord correctly placed and prove nothing.
        const t_rect was[2] = {rectOf(a), rectOf(b)};
        step.act();
        ASSERT_TRUE(was[0].x != rectOf(a).x || was[0].y != rectOf(a).y || was[1].x != rectOf(b).x)
            << step.what << " moved nothing";
        EXPECT_TRUE(placedAtItsEnds(cord)) << step.what;
    }
}

/* What is drawn right after a drag: the cord runs to the box's new inlet and nothing is left
   where it ran before. */
TEST_F(EditGestures, ADraggedBoxsCordIsDrawnAtItsNewPlaceOnly)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 20), *b = makeAt(kPlainBox, 40, 160);
    auto *cord = reinterpret_cast<t_jpatchline *>(connect(a, 0, b, 0));
    t_pt start{}, end{};
    jpatchline_getstartpoint(cord, &start.x, &start.y);
    const juce::Image before = shot();
    // Probe points for the old course: the x of the outlet, and a y halfway between the outlet and
    // the top of b at 160. The background colour is sampled at (250, 100), clear of both boxes and
    // of the cord.
    const int oldX = static_cast<int>(start.x), midY = static_cast<int>((start.y + 160) / 2);
    const juce::Colour background = ViewTest::pixel(before, 250, 100);
    ASSERT_NE(background, ViewTest::pixel(before, oldX, midY)) << "the cord runs straight down at first";

    drag({60, 170}, {210, 170});
    jpatchline_getendpoint(cord, &end.x, &end.y);
    // Moving b 150 units sideways must move the cord's end by the same amount. The probes below
    // are computed from these two end points.
    ASSERT_EQ(start.x + 150, end.x);
    const juce::Image after = shot();
    // Looks at a square of five by five pixels around the point, so that rounding to whole pixels
    // or a softened line edge does not decide the result.
    auto drawnNear = [&](double x, double y) {
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                if (ViewTest::pixel(after, static_cast<int>(x) + dx, static_cast<int>(y) + dy) != background)
                    return true;
        return false;
    };
    EXPECT_FALSE(drawnNear(oldX, midY)) << "nothing left where the cord ran";
    EXPECT_TRUE(drawnNear((start.x + end.x) / 2, (start.y + end.y) / 2)) << "the cord runs to the new inlet";
    // The probe is raised four units above the end. With its reach of two pixels it still stays
    // above the end point, so the pixels of the box below cannot stand in for the cord.
    EXPECT_TRUE(drawnNear(end.x, end.y - 4)) << "and ends there";
}

/* A hundred selected boxes dragged at once, each joined to a box left where it is; and a pasted
   pair: every cord stands where its boxes are. */
TEST_F(EditGestures, CordsFollowAHundredBoxesMovedAtOnceAndPastedOnes)
{
    showEmpty();
    // Makes room for the whole grid. The last box starts at (280, 310) and is 20 units square, and
    // the hub stands to the right of the grid at x 340.
    canvas()->setSize(400, 400);
    t_jbox *hub = makeAt(kPlainBox, 340, 10);
    std::vector<t_jbox *> boxes;
    std::vector<t_object *> cords;
    for (int i = 0; i < 100; ++i) {
        // Ten columns and ten rows at a spacing of 30 leave gaps of 10 between the boxes. The
        // first covers (10, 40) to (30, 60), so the press at (20, 50) below lands in its middle.
        boxes.push_back(makeAt(kPlainBox, 10 + (i % 10) * 30, 40 + (i / 10) * 30, 20, 20));
        cords.push_back(connect(hub, 0, boxes.back(), 0));
    }
    for (t_jbox *box : boxes)
        canvas()->getSelectedBoxes().addToSelection(component(box));
    ASSERT_EQ(100, canvas()->getSelectedBoxes().getNumSelected());
    // The selection moves by (30, 15): the first box goes from x 10 to 40 and the last from y 310
    // to 325. The two ends of the grid stand for the rest.
    drag({20, 50}, {50, 65});
    ASSERT_EQ(40, rectOf(boxes.front()).x) << "the selection moved";
    ASSERT_EQ(325, rectOf(boxes.back()).y);
    // Misplaced cords are counted and reported as one number, instead of up to a hundred separate
    // failures.
    int misplaced = 0;
    for (t_object *cord : cords)
        misplaced += !placedAtItsEnds(cord);
    EXPECT_EQ(0, misplaced) << "of 100 cords";

    // Starts again with a fresh patcher, after running the end checks on the first half. The
    // pointers in `boxes` and `cords` must not be used from here on.
    TearDown();
    SetUp();
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40), *b = makeAt(kPlainBox, 40, 120);
    connect(a, 0, b, 0);
    canvas()->getSelectedBoxes().selectOnly(component(a));
    canvas()->getSelectedBoxes().addToSelection(component(b));
    canvas()->menu_copy(false);
    canvas()->menu_paste(false);
    ASSERT_EQ(2, cordCount());
    for (long i = 0; i < cordCount(); ++i)
        EXPECT_TRUE(placedAtItsEnds(static_cast<t_object *>(linklist_getindex(patcher->lines, i)))) << i;
}

/* Keys that arrive while a box is being dragged neither nudge it nor end the gesture half way:
   the release ends it as one move. */
TEST_F(EditGestures, KeysMidDragLeaveTheMoveOneWholeStep)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40);
    const std::string before = dictionary();
    press(60, 50);
    // The box has moved by (20, 20) when the keys arrive, so it must still be at x 60 after them.
    // The later move to (90, 80) is measured from the press, which gives 40 + 30 = 70; a nudge in
    // between would have shown up in one of the two.
    at(80, 70, kLeft);
    ASSERT_TRUE(canvas()->movingBoxes);
    for (int code : {juce::KeyPress::rightKey, juce::KeyPress::deleteKey, juce::KeyPress::escapeKey,
                     juce::KeyPress::returnKey, static_cast<int>('x')})
        canvas()->getContent()->keyPressed(juce::KeyPress(code, {}, code == 'x' ? 'x' : 0));
    EXPECT_EQ(60, rectOf(a).x) << "no nudge mid-drag";
    at(90, 80, kLeft);
    at(90, 80);
    EXPECT_EQ(70, rectOf(a).x);
    EXPECT_EQ(70, rectOf(a).y);
    EXPECT_EQ(1, linklist_getsize(patcher->boxes));
    // The watcher's counts of starts and ends must agree, so the keys neither ended the gesture
    // early nor opened a second one.
    EXPECT_EQ(watcher->starts, watcher->ends);
    expectOneStep(before, "Move box");
}

/* Keys while a cord is drawn: every key but H and Z is swallowed (Delete deletes nothing, an
   arrow nudges nothing, Return opens nothing), and Escape abandons the cord at once, so the
   release that follows over an inlet connects nothing and leaves no step. The patcher written
   meanwhile holds no half-made cord. */
TEST_F(EditGestures, KeysMidCordDragAreSwallowedAndEscapeAbandonsTheCord)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40), *b = makeAt(kPlainBox, 40, 160);
    const std::string before = dictionary();
    const juce::Point<double> from = port(a, true);
    press(from.x, from.y);
    at(from.x + 10, from.y + 40, kLeft);
    ASSERT_TRUE(canvas()->hasPendingLines());
    // Gives Delete, Backspace and the arrow a box to act on. With nothing selected they would
    // change nothing whether or not they were swallowed.
    canvas()->getSelectedBoxes().selectOnly(component(a));
    for (int code : {juce::KeyPress::deleteKey, juce::KeyPress::backspaceKey, juce::KeyPress::rightKey,
                     juce::KeyPress::returnKey, static_cast<int>('x')})
        EXPECT_TRUE(canvas()->getContent()->keyPressed(juce::KeyPress(code, {}, code == 'x' ? 'x' : 0))) << code;
    EXPECT_TRUE(canvas()->hasPendingLines());
    // The cord being drawn is no part of the document: a save now writes none.
    EXPECT_EQ(before, dictionary()) << "a key mid-drag edited the patcher";
    EXPECT_EQ(std::string::npos, zovtest::savedText(patcher).find("patchline"));
    // Return with a box selected must not have opened a text editor on it.
    EXPECT_EQ(nullptr, canvas()->getCurrentEditBox());
    EXPECT_TRUE(canvas()->getContent()->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(canvas()->hasPendingLines());
    const juce::Point<double> to = port(b, false);
    // The button is still down after Escape. The pointer goes on to b's inlet and is released
    // there, where a live cord would have connected.
    at(to.x, to.y, kLeft);
    at(to.x, to.y);
    EXPECT_EQ(0, cordCount());
    EXPECT_EQ(before, dictionary());
    EXPECT_EQ(0, jpatchercontroller_canundo(controller()));
}

TEST_F(EditGestures, AnOptionDragDuplicatesTheSelectionAndMovesTheCopies)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40), *b = makeAt(kPlainBox, 40, 120);
    connect(a, 0, b, 0);
    // The copies pass within reach of the originals' edges: no snapping, so they go exactly
    // where the drag takes them.
    object_attr_setchar(g_rec.view, gensym("snaptoobjects"), 0);
    const std::string before = dictionary();
    canvas()->getSelectedBoxes().selectOnly(component(a));
    canvas()->getSelectedBoxes().addToSelection(component(b));
    const Mods option(Mods::altModifier);
    // Under 4 pixels nothing is made and nothing moves.
    press(60, 50, option);
    // A movement of (1, 1) stays under the threshold, so neither the copying nor the moving may
    // begin.
    at(61, 51, option.withFlags(Mods::leftButtonModifier));
    at(61, 51, option);
    EXPECT_EQ(2, linklist_getsize(patcher->boxes));
    EXPECT_EQ(40, rectOf(a).x);

    // The copies start where the originals are and move by (30, 20), to x 70 and y 60 and 140. The
    // originals must not move at all.
    drag({60, 50}, {90, 70}, option);
    ASSERT_EQ(4, linklist_getsize(patcher->boxes));
    EXPECT_EQ(2, cordCount()) << "the cord between the duplicated boxes is copied";
    EXPECT_EQ(40, rectOf(a).x) << "the originals stay";
    EXPECT_EQ(40, rectOf(a).y);
    std::vector<t_rect> copies;
    // The two originals hold indexes 0 and 1, so the walk starts at the first copy. The order of
    // the copies between themselves is not assumed, which is why the y check takes the smaller of
    // the two.
    for (auto *o = static_cast<t_object *>(linklist_getindex(patcher->boxes, 2)); o; o = jbox_get_nextobject(o))
        copies.push_back(rectOf(reinterpret_cast<t_jbox *>(o)));
    ASSERT_EQ(2u, copies.size());
    for (const t_rect &r : copies)
        EXPECT_EQ(70, r.x) << "the copies moved with the drag from where the originals are";
    EXPECT_EQ(60, std::min(copies[0].y, copies[1].y));
    EXPECT_EQ(2, canvas()->getSelectedBoxes().getNumSelected());
    EXPECT_FALSE(canvas()->getSelectedBoxes().isSelected(component(a))) << "the copies are the selection";
    // Making the copies, joining them and moving them must undo together. The name of the step is
    // left open.
    expectOneStep(before, nullptr);
}

/* The sizing handles follow their moved boxes and stay shown, whether a box is moved by
   itself or dragged with the selection. */
TEST_F(EditGestures, SizingHandlesFollowTheirMovedBoxesShown)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40), *b = makeAt(kPlainBox, 40, 120);
    canvas()->getSelectedBoxes().selectOnly(component(a));
    canvas()->getSelectedBoxes().addToSelection(component(b));
    juce::Component *overlay = canvas()->overlayLayer;
    // The handles are children of the overlay layer and not of their boxes, so they do not move
    // along by themselves; the canvas has to place them again. Their bounds are collected in child
    // order, which must stay the same for the comparisons below.
    auto handles = [&] {
        std::vector<juce::Rectangle<int>> out;
        for (int i = 0; i < overlay->getNumChildComponents(); ++i)
            if (auto *h = dynamic_cast<zov::view::BoxSizingComponent *>(overlay->getChildComponent(i))) {
                EXPECT_TRUE(h->isVisible());
                out.push_back(h->getBounds());
            }
        return out;
    };
    // Takes its list by value, so `before` stays untouched and can serve for both comparisons.
    auto shifted = [](std::vector<juce::Rectangle<int>> v, int dx, int dy) {
        for (auto &r : v)
            r.translate(dx, dy);
        return v;
    };
    const std::vector<juce::Rectangle<int>> before = handles();
    ASSERT_EQ(8u, before.size());
    drag({60, 50}, {90, 70});
    EXPECT_EQ(shifted(before, 30, 20), handles());
    // Moves the boxes through their rectangles without any gesture. This adds (10, 5) to the
    // drag's (30, 20), so the handles must stand (40, 25) from where they started.
    for (t_jbox *box : {a, b}) {
        t_rect r = rectOf(box);
        r.x += 10;
        r.y += 5;
        jbox_set_patching_rect(&box->b_ob, &r);
    }
    EXPECT_EQ(shifted(before, 40, 25), handles());
}

TEST_F(EditGestures, ShiftLocksTheAxisUntilTenUnitsSideways)
{
    struct Case {
        double dx, dy, wantDx, wantDy;
    };
    // A sideways part of 6 or 9 is dropped, while 12 is beyond the ten units and frees both axes.
    // The drag of (30, 12) passes (15, 6) halfway, so the lock first holds and then gives way
    // within one gesture. The last row shows that the direction along the main axis makes no
    // difference.
    const Case cases[] = {{30, 6, 30, 0}, {30, 12, 30, 12}, {6, 30, 0, 30}, {-30, 9, -30, 0}};
    for (const Case &c : cases) {
        showEmpty();
        t_jbox *a = makeAt(kPlainBox, 100, 100);
        canvas()->getSelectedBoxes().selectOnly(component(a));
        drag({120, 110}, {120 + c.dx, 110 + c.dy}, Mods::shiftModifier);
        EXPECT_EQ(100 + c.wantDx, rectOf(a).x) << c.dx << "/" << c.dy;
        EXPECT_EQ(100 + c.wantDy, rectOf(a).y) << c.dx << "/" << c.dy;
        TearDown();
        SetUp();
    }
}

TEST_F(EditGestures, TheRightHandleSizesOneStepAndTheLeftStopsAtTheMinimumWidth)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40, 40, 20);
    click(60, 50);
    ASSERT_TRUE(component(a)->isSelected());
    const std::string before = dictionary();
    // The right edge is at 80. The drag adds 30 to the width, giving 70, and its 30 units
    // downwards are ignored.
    drag({80, 60}, {110, 90});
    EXPECT_EQ(40, rectOf(a).x);
    EXPECT_EQ(70, rectOf(a).width);
    EXPECT_EQ(20, rectOf(a).height) << "a width-only box keeps its height";
    expectOneStep(before, nullptr);
    // The undo above has made the box 40 wide again. Moving the left edge by 35 would leave 5, so
    // the width stops at 10 and the left edge at 80 - 10 = 70.
    drag({40, 60}, {75, 60});
    EXPECT_EQ(10, rectOf(a).width) << "the minimum width";
    EXPECT_EQ(70, rectOf(a).x) << "the right edge stays where it was";
}

TEST_F(EditGestures, ShiftScalesTheFontOfAWidthOnlyBoxUntilItIsLetGo)
{
    showEmpty();
    t_jbox *a = makeAt(zovtest::kTextBox, 40, 40, 40, 20);
    jbox_set_fontsize(&a->b_ob, 12);
    click(60, 50);
    const std::string before = dictionary();
    at(80, 60);
    at(80, 60, kLeft);
    // The scale is the current width over the width at the press: 80 / 40 = 2 turns a font of 12
    // into 24.
    at(120, 60, Mods(Mods::leftButtonModifier | Mods::shiftModifier));
    EXPECT_EQ(80, rectOf(a).width);
    EXPECT_DOUBLE_EQ(24, jbox_get_fontsize(&a->b_ob)) << "twice the width, twice the font";
    // The width follows the mouse to 60, but the font returns to 12 at once, in the middle of the
    // gesture. Width and font must then undo together.
    at(100, 60, kLeft);
    EXPECT_DOUBLE_EQ(12, jbox_get_fontsize(&a->b_ob)) << "Shift let go: the font it had";
    at(100, 60);
    expectOneStep(before, nullptr);
}

TEST_F(EditGestures, TheRubberBandSelects)
{
    struct Case {
        const char *what;
        Mods held;
        bool presentation, hideBoxLayer, bglocked;
        long boxes, cords;
    };
    // The band from (20, 20) to (100, 130) meets a and b but not far. The last three rows each
    // leave one box: in presentation just a is shown, with the box layer hidden just the
    // background box b is left, and with the background locked b cannot be taken. The cord is
    // taken with Option while both of its boxes are in view.
    const Case cases[] = {
        {"plain", {}, false, false, false, 2, 0},
        {"Option adds cords", Mods::altModifier, false, false, false, 2, 1},
        {"Shift toggles", Mods::shiftModifier, false, false, false, 2, 0},
        {"presentation", Mods::altModifier, true, false, false, 1, 0},
        {"hidden box layer", {}, false, true, false, 1, 0},
        {"background locked", {}, false, false, true, 1, 0},
    };
    for (const Case &c : cases) {
        showEmpty();
        t_jbox *a = makeAt(kPlainBox, 40, 40), *b = makeAt(kPlainBox, 40, 100), *far = makeAt(kPlainBox, 200, 40);
        connect(a, 0, b, 0);
        // These two attributes are set in all the cases, so that a row differs from the others
        // only by the switches it turns on.
        object_attr_setchar(&b->b_ob, gensym("background"), 1);
        object_attr_setchar(&a->b_ob, gensym("presentation"), 1);
        if (c.presentation)
            patcherview_set_presentation(g_rec.view, 1);
        if (c.bglocked)
            object_attr_setchar(&patcher->ob, gensym("bglocked"), 1);
        if (c.hideBoxLayer)
            canvas()->boxLayer->setVisible(false);
        // Selects the box outside the band, to show that a Shift band leaves alone what it does
        // not meet. The total then becomes 2 + 1 = 3.
        if (c.held.isShiftDown())
            canvas()->getSelectedBoxes().selectOnly(component(far));
        drag({20, 20}, {100, 130}, c.held);
        long wantBoxes = c.boxes;
        if (c.held.isShiftDown())
            wantBoxes += 1;  // the box selected before the band stays
        EXPECT_EQ(wantBoxes, canvas()->getSelectedBoxes().getNumSelected()) << c.what;
        EXPECT_EQ(c.cords, canvas()->getSelectedLines().getNumSelected()) << c.what;
        EXPECT_FALSE(canvas()->rubberBandActive);
        TearDown();
        SetUp();
    }
}

TEST_F(EditGestures, ShiftBandTogglesAgainstTheSelectionAtItsStart)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40), *b = makeAt(kPlainBox, 40, 100);
    canvas()->getSelectedBoxes().selectOnly(component(a));
    // The band already meets a at the halfway event and meets it again at the end. Toggling
    // against the current selection would deselect a and then select it again; comparing with the
    // selection at the press gives one toggle however many events arrive.
    drag({20, 20}, {100, 130}, Mods::shiftModifier);
    EXPECT_FALSE(component(a)->isSelected()) << "selected at the start, met: toggled off";
    EXPECT_TRUE(component(b)->isSelected());
}

TEST_F(EditGestures, TheOpeningRectangleEdgeDragsInOneStepAndNeverBelowFive)
{
    showEmpty();
    // The rectangle is x, y, width and height, so its right edge is at 150.
    double open[4] = {0, 0, 150, 100};
    object_attr_setdouble_array(&patcher->ob, gensym("openrect"), 4, open);
    const std::string before = dictionary();
    // The press is one unit outside the edge, and that offset is kept: the edge moves by the 30
    // units of the drag, to 180 and not to the mouse at 181.
    drag({151, 50}, {181, 50});
    double now[4] = {};
    object_attr_getdouble_array(&patcher->ob, gensym("openrect"), 4, now);
    EXPECT_EQ(180, now[2]);
    EXPECT_EQ(100, now[3]);
    expectOneStep(before, nullptr);
    // After the undo the width is 150 again. A movement of 251 to the left would make it negative,
    // so it stops at 5.
    drag({151, 50}, {-100, 50});
    object_attr_getdouble_array(&patcher->ob, gensym("openrect"), 4, now);
    EXPECT_EQ(5, now[2]);
}

TEST_F(EditGestures, DraggingOutsideScrollsByAFifthOfTheOvershoot)
{
    struct Case {
        int outsideX;  // pixels past the right edge (negative: past the left edge)
        int step;
    };
    // Ten pixels outside give 10 / 5 = 2, and 600 past the left edge give -120. The same distance
    // past the right edge is expected to scroll by 100, not 120, so the two large rows are not
    // mirror images.
    const Case cases[] = {{600, 100}, {10, 2}, {-600, -120}, {-10, -2}};
    for (const Case &c : cases) {
        showEmpty();
        // Boxes far out on both sides give the canvas room to scroll either way. The bounds must
        // be updated before the view position is set, or the position would be limited to the old
        // extent.
        makeAt(kPlainBox, 3000, 40);
        makeAt(kPlainBox, -3000, 40);
        canvas()->doUpdateBounds();
        auto *vp = canvas()->getViewport();
        vp->setViewPosition(3000, 0);
        // The position is read back, as the viewport may have limited what was asked for, and the
        // step is measured from it. The canvas points below depend on it too, so they are
        // converted after the scrolling.
        const int x0 = vp->getViewPositionX();
        const int w = vp->getMaximumVisibleWidth();
        double cx = 0, cy = 0;
        canvas()->componentPositionToCanvas(vp, c.outsideX < 0 ? c.outsideX : w + c.outsideX, 50, cx, cy);
        double sx = 0, sy = 0;
        canvas()->componentPositionToCanvas(vp, 50, 50, sx, sy);
        press(sx, sy);
        // A single event outside makes a single step. The position is checked before the release,
        // so that nothing after this event can add to it.
        at(cx, cy, kLeft);
        EXPECT_EQ(x0 + c.step, vp->getViewPositionX()) << c.outsideX;
        at(cx, cy);
        TearDown();
        SetUp();
    }
}

TEST_F(EditGestures, DraggingFromAnOutletToAnInletConnectsInOneStep)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40), *b = makeAt(kPlainBox, 40, 140);
    const std::string before = dictionary();
    drag(port(a, true), port(b, false));
    ASSERT_EQ(1, cordCount());
    auto *cord = static_cast<t_jpatchline *>(linklist_getindex(patcher->lines, 0));
    EXPECT_EQ(a, cord->box1);
    EXPECT_EQ(b, cord->box2);
    EXPECT_EQ(1, canvas()->getSelectedLines().getNumSelected()) << "the new cord is selected";
    expectOneStep(before, nullptr);
    // The undo has removed the first cord, so the outlet is free again. A new cord released on
    // nothing was no part of the document, and abandoning it must leave no step, even though it
    // needs time to retract.
    drag(port(a, true), {200, 200});
    finishAnimations();
    EXPECT_EQ(0, cordCount()) << "released on nothing: no cord";
    EXPECT_EQ(0, jpatchercontroller_canundo(controller()));
}

TEST_F(EditGestures, TheMagnetConnectsToTheNearestInletAheadOfTheMouse)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40), *b = makeAt(kPlainBox, 40, 140, 80, 20, 2, 1);
    const juce::Point<double> from = port(a, true);
    // Moving down towards b, released 30 units above it: its nearest inlet takes the cord.
    drag(from, {from.x, 110});
    ASSERT_EQ(1, cordCount());
    auto *cord = static_cast<t_jpatchline *>(linklist_getindex(patcher->lines, 0));
    EXPECT_EQ(b, cord->box2);
    EXPECT_EQ(0, cord->inletnum);
}

TEST_F(EditGestures, ClickThenClickConnectsAndShiftKeepsConnecting)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40), *b = makeAt(kPlainBox, 20, 140), *c = makeAt(kPlainBox, 120, 140);
    const juce::Point<double> out = port(a, true), inB = port(b, false), inC = port(c, false);
    click(out.x, out.y);
    EXPECT_TRUE(canvas()->hasPendingLines()) << "a click leaves the cord pending";
    at(inB.x, inB.y);
    click(inB.x, inB.y, Mods::shiftModifier);
    // A pending cord is already in the patcher's list of lines, so the finished ones are the total
    // less the pending: 2 - 1 = 1.
    EXPECT_EQ(1, cordCount() - static_cast<long>(canvas()->pendingLines.size()));
    EXPECT_TRUE(canvas()->hasPendingLines()) << "Shift starts the next cord from the same outlet";
    EXPECT_TRUE(canvas()->keepConnecting);
    EXPECT_EQ(0, canvas()->getSelectedLines().getNumSelected()) << "the cord completed with Shift is not selected";
    at(inC.x, inC.y);
    // A click without Shift finishes the second cord and starts no other, which leaves two
    // finished cords and nothing pending.
    click(inC.x, inC.y);
    EXPECT_FALSE(canvas()->hasPendingLines());
    EXPECT_EQ(2, cordCount());
}

TEST_F(EditGestures, EscapeAbandonsThePendingCord)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40);
    makeAt(kPlainBox, 20, 140);
    const juce::Point<double> out = port(a, true);
    click(out.x, out.y);
    ASSERT_TRUE(canvas()->hasPendingLines());
    EXPECT_TRUE(canvas()->keyPressedFromContentComponent(juce::KeyPress('x', {}, 'x')))
        << "keys other than H and Z are taken while a cord is pending";
    EXPECT_TRUE(canvas()->hasPendingLines());
    EXPECT_TRUE(canvas()->keyPressedFromContentComponent(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(canvas()->hasPendingLines());
    // No animation is run first: Escape takes the cord away at once, unlike a release on nothing,
    // which lets it retract.
    EXPECT_EQ(0, cordCount());
}

TEST_F(EditGestures, ASegmentedConnectionTakesACornerAtEachClick)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40), *b = makeAt(kPlainBox, 200, 160);
    const juce::Point<double> out = port(a, true), in = port(b, false);
    click(out.x, out.y, Mods::shiftModifier);  // Shift inverts "segpatchcords" (off)
    ASSERT_TRUE(canvas()->connectSegmented);
    // The clicks on empty canvas put corners at (50, 120) and (150, 120). The Option click removes
    // the second, so the finished cord has one corner, the first.
    click(50, 120);
    click(150, 120);
    click(150, 120, Mods::altModifier);  // Option takes the last corner back
    ASSERT_TRUE(canvas()->hasPendingLines());
    at(in.x, in.y);
    click(in.x, in.y);
    ASSERT_EQ(1, cordCount());
    auto *cord = static_cast<t_jpatchline *>(linklist_getindex(patcher->lines, 0));
    EXPECT_EQ(b, cord->box2);
    ASSERT_EQ(1, jpatchline_get_nummidpoints(&cord->ob));
    double corner[2] = {};
    object_attr_getdouble_array(&cord->ob, gensym("midpoints"), 2, corner);
    EXPECT_EQ(50, corner[0]);
    EXPECT_EQ(120, corner[1]);
}

TEST_F(EditGestures, ACordSegmentDragsInOneStep)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40), *b = makeAt(kPlainBox, 200, 160);
    t_object *cord = connect(a, 0, b, 0);
    const juce::Point<double> out = port(a, true), in = port(b, false);
    // The corners give the cord a vertical, a horizontal and a vertical stretch. The drag grips
    // the horizontal one at x 120, between its two corners at y 100, and takes both down by 30.
    double corners[4] = {out.x, 100, in.x, 100};
    object_attr_setdouble_array(cord, gensym("midpoints"), 4, corners);
    const std::string before = dictionary();
    drag({120, 100}, {120, 130});
    double now[4] = {};
    object_attr_getdouble_array(cord, gensym("midpoints"), 4, now);
    EXPECT_EQ(130, now[1]) << "both corners of the dragged segment follow";
    EXPECT_EQ(130, now[3]);
    expectOneStep(before, "movesegment");
    // The undo has put the segment back at y 100, so the click finds it there. One of the two
    // corners is left.
    click(120, 100, Mods::commandModifier);
    EXPECT_EQ(1, jpatchline_get_nummidpoints(cord)) << "Command-click removes the corner before the segment";
}

TEST_F(EditGestures, APressWhileACordIsPendingElsewhereAbandonsIt)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40);
    const juce::Point<double> out = port(a, true);
    click(out.x, out.y);
    ASSERT_TRUE(canvas()->hasPendingLines());
    // This press is on empty canvas, away from the outlet and the box. The pending flag clears at
    // once, but the cord stays in the list until its retraction has run out.
    click(250, 180);
    EXPECT_FALSE(canvas()->hasPendingLines());
    finishAnimations();
    EXPECT_EQ(0, cordCount());
    click(out.x, out.y);
    click(60, 50, Mods::commandModifier);  // Command on a box abandons at once
    EXPECT_EQ(0, cordCount());
}

TEST_F(EditGestures, ACordLetGoOnNothingRetractsForItsTimeOutOfReachThenGoes)
{
    struct Case {
        long modifiers;
        // Without modifiers the retraction lasts 125 milliseconds, and with Shift 2000. The state
        // comes from the time module's input source and not from the mouse events, which is why
        // the drag below passes no modifiers.
        double ms;
    } cases[] = {{0, 125}, {MODIFIER_SHIFT, 2000}};
    for (const Case &c : cases) {
        showEmpty();
        t_jbox *a = makeAt(kPlainBox, 40, 40);
        // Time is held before the drag, so the retraction starts at exactly 1000 and the ticks
        // below can be placed to the millisecond.
        const HeldAnimatorTime held(1000);
        g_gestureModifiers = c.modifiers;
        const zov::time::InputSource previous = zov::time::setInputSource({&gestureModifiers, nullptr, nullptr, nullptr, nullptr});
        drag(port(a, true), {200, 200});
        // Put back before the first ASSERT, which would leave the function on failure with the
        // test's source still installed.
        zov::time::setInputSource(previous);
        ASSERT_EQ(1, cordCount()) << c.ms;
        auto *cord = static_cast<t_object *>(linklist_getindex(patcher->lines, 0));
        EXPECT_TRUE(zov::patcher::cordRetracting(reinterpret_cast<t_jpatchline *>(cord)));
        EXPECT_FALSE(canvas()->hasPendingLines());
        EXPECT_EQ(0, canvas()->getSelectedLines().getNumSelected()) << "a retracting cord is no one's selection";
        EXPECT_EQ(0, jpatchercontroller_canundo(controller()));
        EXPECT_EQ(std::string::npos, dictionary().find("patchline")) << "a retracting cord is never saved";
        zov::view::PatchlineComponent *line = canvas()->lineComponentFromLine(cord);
        ASSERT_NE(nullptr, line);
        EXPECT_FALSE(line->intersects(line->getBounds().expanded(4), nullptr)) << "nor clicked or lassoed";
        // Halfway through, the motion must be near its middle. The wide range from 0.3 to 0.7
        // allows for a course that is not linear.
        tickAnimatorAt(1000 + c.ms / 2);
        const double u = zov::patcher::cordMotion(reinterpret_cast<t_jpatchline *>(cord)).u;
        EXPECT_GT(u, 0.3) << c.ms;
        EXPECT_LT(u, 0.7) << c.ms;
        // One millisecond before the end the cord is still there, and at the end it is gone: at
        // 1124 and 1125 for the short case, 2999 and 3000 for the long one.
        tickAnimatorAt(1000 + c.ms - 1);
        EXPECT_EQ(1, cordCount()) << c.ms;
        tickAnimatorAt(1000 + c.ms);
        EXPECT_EQ(0, cordCount()) << c.ms;
        EXPECT_EQ(nullptr, canvas()->lineComponentFromLine(cord));
        TearDown();
        SetUp();
    }
}

// Tests call build() themselves after the ordinary set-up. It fills the members below and takes
// `before` with the cord already made, so undoing a grip drag must bring back the patcher with
// that one cord.
class HandleDrags : public EditGestures {
protected:
    /* Three boxes: a feeds b; c beside b. The cord is selected and its grips are placed. */
    void build()
    {
        showEmpty();
        a = makeAt(kPlainBox, 40, 40);
        b = makeAt(kPlainBox, 40, 140);
        c = makeAt(kPlainBox, 160, 140);
        cord = connect(a, 0, b, 0);
        zov::view::PatchlineComponent *pl = canvas()->lineComponentFromLine(cord);
        ASSERT_NE(nullptr, pl);
        canvas()->getSelectedLines().selectOnly(pl);
        // Called directly so that the grips exist before the loop looks for them. The cord has no
        // corners, so the grip whose index is not 0 is the one at the inlet.
        canvas()->doUpdatePatchlineHandleComponents();
        for (int i = 0; i < canvas()->overlayLayer->getNumChildComponents(); ++i)
            if (auto *h = dynamic_cast<zov::view::PatchlineHandleComponent *>(canvas()->overlayLayer->getChildComponent(i)))
                if (h->pointIndex != 0)
                    inletGrip = {h->centre.x, h->centre.y};
        // inletGrip stays at (0, 0) if no grip was found. The failure ends build() but not the
        // test that called it.
        ASSERT_GT(inletGrip.y, 0);
        before = dictionary();
    }

    t_jpatchline *only() const
    {
        // Null unless exactly one cord is left, so callers check the result before they follow it.
        return cordCount() == 1 ? static_cast<t_jpatchline *>(linklist_getindex(patcher->lines, 0)) : nullptr;
    }

    t_jbox *a = nullptr, *b = nullptr, *c = nullptr;
    t_object *cord = nullptr;
    juce::Point<double> inletGrip;
    std::string before;
};

TEST_F(HandleDrags, TheInletGripMovesTheCordEnd)
{
    build();
    drag(inletGrip, port(c, false));
    ASSERT_NE(nullptr, only());
    EXPECT_EQ(c, only()->box2);
    expectOneStep(before, "movelines");
}

TEST_F(HandleDrags, OptionDuplicatesTheCord)
{
    build();
    // Option keeps the old cord where it was and gives c a second one, so two cords remain and the
    // undo takes away just the new one.
    drag(inletGrip, port(c, false), Mods::altModifier);
    EXPECT_EQ(2, cordCount());
    expectOneStep(before, "dupconnection");
}

TEST_F(HandleDrags, DroppedBackLeavesNoStep)
{
    build();
    // The grip comes back to the inlet it left, so the patcher is unchanged and an empty step must
    // not enter the history.
    drag(inletGrip, port(b, false));
    ASSERT_NE(nullptr, only());
    EXPECT_EQ(b, only()->box2);
    EXPECT_EQ(0, jpatchercontroller_canundo(controller()));
}

TEST_F(HandleDrags, DroppedOnNothingRemovesTheCord)
{
    build();
    drag(inletGrip, {260, 30});
    // The cord is gone from the list only after its retraction. Since it was part of the document
    // before the drag, its removal is a step, unlike that of a new cord let go on nothing.
    finishAnimations();
    EXPECT_EQ(0, cordCount());
    expectOneStep(before, "removeline");
}

/* Edit menu commands chosen while a box is dragged or a cord is drawn, as the menu chooses:
   only when the view enables them ("a+b": one after the other). Whatever they do, the gesture ends cleanly at the release
   (the fixture's end checks), every cord joins two boxes of the patcher, and the history walks
   back to the patcher as it was made and forward to where it ended. */
/* (drawing a cord from the box's outlet, else moving the box; the command) */
using MidDrag = std::tuple<bool, const char *>;

class CommandsMidDrag : public EditGestures, public ::testing::WithParamInterface<MidDrag> {
protected:
    void choose(const char *name) const
    {
        long handled = 0;
        // A command the view does not enable at this moment is not sent, so for some combinations
        // the gesture simply runs to its end.
        if (!object_method(g_rec.view, gensym("updatecommand"), gensym(name), &handled))
            return;
        t_messlist *m = object_mess(g_rec.view, gensym(name));
        // A method marked as not callable with typed arguments is called directly. The others go
        // through typedmess with a single long of 0.
        if (m && m->m_type[0] == ATOM_NOTCALLABLE) {
            object_method(g_rec.view, gensym(name));
            return;
        }
        t_atom id = zov::longAtom(0);
        typedmess(g_rec.view, gensym(name), 1, &id);
    }
};

TEST_P(CommandsMidDrag, EndCleanlyAndLeaveAWalkableHistory)
{
    const auto [cord, command] = GetParam();
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40), *b = makeAt(kPlainBox, 40, 160);
    // The third box stands apart from the other two. Moving it gives the history a step while a
    // and b keep the places the gesture counts on.
    makeAt(kPlainBox, 200, 40);
    const std::string made = dictionary();
    drag({210, 50}, {230, 60});  // a step the history can undo mid-drag
    canvas()->getSelectedBoxes().selectOnly(component(a));
    // Fills the clipboard beforehand, so that a paste in mid-drag has something to paste.
    choose("copy");
    const juce::Point<double> from = cord ? port(a, true) : juce::Point<double>(60, 50);
    press(from.x, from.y);
    at(from.x + 20, from.y + 30, kLeft);
    ASSERT_TRUE(cord ? canvas()->hasPendingLines() : canvas()->movingBoxes);
    // Where the drag ends is read before the commands, which may remove the box it ends on.
    const juce::Point<double> to = cord ? port(b, false) : juce::Point<double>(90, 80);
    std::string commands = command;
    // Splits the commands at the plus signs; std::min turns a failed search into the end of the
    // string. For "selectall+clr" the first pass takes characters 0 to 8, the second starts at 10
    // and ends at 13, and the next start of 14 ends the loop. The inner `from` hides the point of
    // the same name.
    for (size_t from = 0, plus = 0; from <= commands.size(); from = plus + 1) {
        plus = std::min(commands.find('+', from), commands.size());
        choose(commands.substr(from, plus - from).c_str());
    }
    at(to.x, to.y, kLeft);
    at(to.x, to.y);

    for (t_object *l = jpatcher_get_firstline(patcher); l; l = jpatchline_get_nextline(l)) {
        EXPECT_TRUE(linklist_objptr2index(patcher->boxes, jpatchline_get_box1(l)) >= 0 &&
                    linklist_objptr2index(patcher->boxes, jpatchline_get_box2(l)) >= 0)
            << "a cord joins a box the patcher no longer holds";
    }
    const std::string ended = dictionary();
    long steps = 0;
    // A failing undo ends the loop and is not counted, so the redo loop below makes exactly as
    // many steps forward as were made back.
    while (jpatchercontroller_canundo(controller()) && jpatchercontroller_undo(controller()) == 0)
        ++steps;
    EXPECT_EQ(made, dictionary()) << "undone " << steps << " steps";
    for (long i = 0; i < steps; ++i)
        jpatchercontroller_redo(controller());
    EXPECT_EQ(ended, dictionary());
}

// Two kinds of drag with eleven commands make 22 tests.
INSTANTIATE_TEST_SUITE_P(EditMenu, CommandsMidDrag,
                         ::testing::Combine(::testing::Bool(),
                                            ::testing::Values("undo", "redo", "cut", "copy", "paste", "dup", "clr",
                                                              "selectall", "selectall+clr", "selectall+cut",
                                                              "selectall+dup")),
                         [](const auto &info) {
                             // Test names may hold letters, digits and underscores, so the plus
                             // sign is replaced, as in Cord_selectall_clr.
                             std::string name = std::string(std::get<0>(info.param) ? "Cord_" : "Box_") +
                                                std::get<1>(info.param);
                             std::replace(name.begin(), name.end(), '+', '_');
                             return name;
                         });

TEST_F(EditGestures, AReleaseThatNeverCameEndsAtTheNextPressOrFocusLoss)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40);
    canvas()->getSelectedBoxes().selectOnly(component(a));
    press(60, 50);
    at(80, 60, kLeft);
    ASSERT_TRUE(canvas()->transactionOpen);
    // The toolkit lost the pointer (an alert took the grab): the next press is a fresh one.
    const juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> p(250, 150);
    const juce::Time now = juce::Time::getCurrentTime();
    // The canvas is called directly because the toolkit still believes the button is down and
    // would deliver another peer event as a drag. The open move must be closed where it stands, at
    // x 40 + 20 = 60, before the new press counts.
    canvas()->mouseDown(juce::MouseEvent(source, p, kLeft, 1.0f, 0, 0, 0, 0, canvas(), canvas(), now, p, now, 1, false));
    EXPECT_EQ(1, jpatchercontroller_canundo(controller())) << "the move ended as one step";
    EXPECT_EQ(60, rectOf(a).x);
    canvas()->mouseUp(juce::MouseEvent(source, p, {}, 1.0f, 0, 0, 0, 0, canvas(), canvas(), now, p, now, 1, false));
    const Mods none;
    canvas()->getSelectedBoxes().selectOnly(component(a));
    // The box now starts at (60, 50), so this point is on it. The button-free event at the start
    // of press() also lets the toolkit see the first button released.
    press(80, 58);
    at(90, 90, kLeft);
    ASSERT_TRUE(canvas()->movingBoxes);
    // A null component means that nothing has the focus any more. The move must end here, without
    // waiting for a release.
    canvas()->gestureFocusWatcher->globalFocusChanged(nullptr);
    EXPECT_FALSE(canvas()->movingBoxes);
    EXPECT_FALSE(canvas()->mouseIsDown);
    EXPECT_EQ(watcher->starts, watcher->ends);
    // The late release reaches the toolkit after the gesture has ended and must do no harm.
    at(90, 90, none);
}

TEST_F(EditGestures, OddBoxesAndAFreedViewMidDragLeaveNothingOpen)
{
    showEmpty();
    t_jbox *flat = makeAt(kPlainBox, 40, 40, 0, 0), *huge = makeAt(kPlainBox, 100, 40, 1e6, 1e6);
    // Read back instead of assumed, since a box asked for with no size may not be placed exactly
    // as requested. The movement is then checked against the real start.
    const double flatX = rectOf(flat).x;
    canvas()->getSelectedBoxes().selectOnly(component(flat));
    canvas()->getSelectedBoxes().addToSelection(component(huge));
    drag({120, 60}, {130, 65});
    EXPECT_EQ(flatX + 10, rectOf(flat).x);
    EXPECT_EQ(110, rectOf(huge).x);
    press(120, 60);
    at(140, 80, kLeft);
    ASSERT_TRUE(canvas()->transactionOpen);
    t_object *v = g_rec.view;
    // The watcher is detached and freed while the view still exists, and both pointers are cleared
    // so that later code does not use them. The view is then freed with the button down and the
    // move open, and the transaction must close with it.
    object_detach_byptr(watcher, v);
    object_free(watcher);
    watcher = nullptr;
    g_rec.view = nullptr;
    object_free(v);
    EXPECT_EQ(0, jpatchercontroller_insidetransaction(controller()));
    juce::ModifierKeys::currentModifiers = {};
}

TEST_F(EditGestures, APendingCordGoesWithItsBox)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40);
    const juce::Point<double> out = port(a, true);
    click(out.x, out.y);
    ASSERT_TRUE(canvas()->hasPendingLines());
    // Freed outside any gesture while its cord is pending. The canvas must drop the cord at once,
    // and the move and click that follow must not reach the freed box.
    object_free(a);
    EXPECT_FALSE(canvas()->hasPendingLines());
    at(200, 150);
    click(200, 150);
}

TEST_F(EditGestures, TheLockedDeleterRemovesACordInOneStep)
{
    showEmpty();
    t_jbox *a = makeAt(kPlainBox, 40, 40), *b = makeAt(kPlainBox, 40, 140);
    connect(a, 0, b, 0);
    const std::string before = dictionary();
    // Locking the view would normally rule out editing cords; the patcher's "lockededit" attribute
    // allows it. Both are set after `before` is taken, so the comparison after the undo also needs
    // them to stay out of the written dictionary.
    patcherview_set_locked(g_rec.view, 1);
    object_attr_setchar(&patcher->ob, gensym("lockededit"), 1);
    // The middle between outlet and inlet lies on the cord and clear of both boxes, so the pointer
    // meets the cord and nothing else.
    const juce::Point<double> mid = (port(a, true) + port(b, false)) / 2.0;
    at(mid.x, mid.y);
    ASSERT_NE(nullptr, canvas()->cordDeleter) << "moving over the cord shows the deleter";
    click(mid.x, mid.y);
    EXPECT_EQ(0, cordCount());
    EXPECT_EQ(nullptr, canvas()->cordDeleter);
    expectOneStep(before, nullptr);
}

} // namespace
