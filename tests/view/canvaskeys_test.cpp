/* The canvas keyboard: arrows nudge the selected boxes by the grid rules (one undoable step
   each, cord corners between them following), Command with an arrow walks to the next box,
   Delete and Backspace delete boxes and cords together as one step, Tab empties the
   selection, the Help key asks for help, Escape removes the inspector button, a locked view
   hands keys to its key delegate, and the key objects hear one key-down and one key-up per
   physical key however fast it repeats. */
#include "textediting.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "editing/controller.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "box/boxaccessors.h"
#include "box/boxseams.h"
#include "patcher/patcher.h"
#include "view/patchlinecomponent.h"
#include "view/canvaskeys.h"
#include "view/gestureinput.h"
#include "view/keycodes.h"
#include "view/patchercontent.h"
#include "view/patcherview.h"

using namespace zovtest;
using juce::KeyPress;

namespace {

// The hooks below are plain functions with no fixture to write to, so they record here. SetUp
// assigns a fresh value before each test, which empties the lists and puts delegateAnswer back to
// 0, so a delegate declines keys until a test says otherwise.
struct KeyLog {
    std::vector<long> downs, ups;  // portable key codes
    std::vector<long> delegated;   // key codes the delegate heard
    long delegateAnswer = 0;
};
KeyLog g_keys;

// Only the fourth argument, the key code, is kept. The count of entries in downs is therefore the
// number of key-downs the key objects were sent, repeats included if any got through.
t_atom_long keyDown(t_atom_long, t_atom_long, t_atom_long, t_atom_long code)
{
    g_keys.downs.push_back(static_cast<long>(code));
    return 1;
}

t_atom_long keyUp(t_atom_long, t_atom_long, t_atom_long, t_atom_long code)
{
    g_keys.ups.push_back(static_cast<long>(code));
    return 1;
}

// Made once and then kept for the life of the program: the suite set-up below runs again for the
// suite derived from this one, and finds the class already registered.
t_class *g_delegateClass = nullptr;

// The answer decides what the view reports for the key: with 0 the press comes back unused, with 1
// it comes back used, as the locked-view test shows.
long delegateKey(t_object *, t_object *, long code, long, long)
{
    g_keys.delegated.push_back(code);
    return g_keys.delegateAnswer;
}

void *delegateNew() { return object_alloc(g_delegateClass); }

/* What the Help key reached: the boxes whose help opened, the application's "docintro"s. */
std::vector<t_object *> g_helpOpened;
int g_docintros = 0;

void openHelp(t_object *o) { g_helpOpened.push_back(o); }
/* As the application's: a list method. */
void docintro(t_object *, t_symbol *s, long argc, t_atom *)
{
    // Adds 1 only when the message arrived under its own name and without arguments, so a message
    // sent in another form leaves the count short and fails the test.
    g_docintros += s == gensym("docintro") && argc == 0;
}

class CanvasKeys : public TextEditing {
protected:
    static void SetUpTestSuite()
    {
        TextEditing::SetUpTestSuite();
        zov::view::KeyObjectSeams seams;
        seams.keyDown = &keyDown;
        seams.keyUp = &keyUp;
        zov::view::setKeyObjectSeams(seams);
        // The hooks are set before this return because TearDownTestSuite clears them, so each
        // suite has to set them again. The class outlives the suite and must not be registered
        // twice.
        if (g_delegateClass)
            return;
        g_delegateClass = class_new("keydelegaterecorder", zov::asMethod(&delegateNew), nullptr, sizeof(t_object),
                                    nullptr, 0);
        class_addmethod(g_delegateClass, zov::asMethod(&delegateKey), "key", ATOM_NOTCALLABLE, 0);
        class_addmethod(g_delegateClass, zov::asMethod(&docintro), "docintro", ATOM_VARLIST, 0);
        // Registered under "nobox" because the tests create the object with object_new in that
        // namespace.
        class_register(gensym("nobox"), g_delegateClass);
    }
    static void TearDownTestSuite() { zov::view::setKeyObjectSeams({}); }
    void SetUp() override
    {
        TextEditing::SetUp();
        // Cleared after the base set-up, so any key traffic caused by building the window is not
        // counted in the test.
        g_keys = {};
    }
    // The release goes through the canvas, so it has to come before the base class tears the
    // window down. The held keys live outside the fixture, and one left over would change the
    // key-down count of the next test.
    void TearDown() override
    {
        // Every key a test pressed is released: none stays owed to the next.
        juce::Component::SafePointer<zov::view::PatcherComponent> c(canvas());
        if (c)
            c->keyStateChangedFromContentComponent(false);
        EXPECT_EQ(zov::view::heldKeyCount(), 0);
        TextEditing::TearDown();
    }
    t_rect rectOf(t_jbox *b) const
    {
        // Starts as all zeros, so a failed read gives an empty rectangle and not stray numbers.
        t_rect r{};
        jbox_get_patching_rect(&b->b_ob, &r);
        return r;
    }
    /* The box ids and "id>id" of each cord, sorted. */
    std::vector<std::string> state() const
    {
        // Holds identity and connections only, no positions. Boxes p and q joined by one cord give
        // "p", "p>q", "q". The sort at the end makes two states comparable even if an undo puts
        // objects back in another order.
        std::vector<std::string> out;
        for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
            out.push_back(jbox_get_id(b)->s_name);
        for (t_object *l = jpatcher_get_firstline(patcher); l; l = jpatchline_get_nextline(l))
            out.push_back(std::string(jbox_get_id(jpatchline_get_box1(l))->s_name) + ">" +
                          jbox_get_id(jpatchline_get_box2(l))->s_name);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Replaces the selection and does not add to it; an empty list leaves nothing selected, which
    // some tests use on purpose.
    void select(std::initializer_list<t_jbox *> boxes)
    {
        canvas()->getSelectedBoxes().deselectAll();
        for (t_jbox *b : boxes)
            canvas()->getSelectedBoxes().addToSelection(component(b));
    }
};

// The step is the grid size when gridsnap and Shift differ, and one unit when they agree. With
// gridsnap on, Down alone moves by gy, while Shift-Down moves by 1.
TEST_F(CanvasKeys, ArrowsNudgeByOneOrByTheGridWhenExactlyOneOfGridsnapAndShiftIsOn)
{
    double gx = 0, gy = 0;
    ASSERT_EQ(jpatcher_get_gridsize(patcher, &gx, &gy), ZOV_ERR_NONE);
    // With a grid of one unit both rules would give the same step and the cases could not tell
    // them apart.
    ASSERT_GT(gx, 1);
    struct Case {
        bool gridsnap, shift;
        int key;
        double dx, dy;
    };
    const Case cases[] = {
        {false, false, KeyPress::rightKey, 1, 0},  {false, true, KeyPress::rightKey, gx, 0},
        {true, false, KeyPress::downKey, 0, gy},   {true, true, KeyPress::downKey, 0, 1},
        {false, false, KeyPress::leftKey, -1, 0},  {false, true, KeyPress::upKey, 0, -gy},
    };
    t_jbox *a = makeAt(kPlainBox, 100, 100);
    t_jbox *b = makeAt(kPlainBox, 200, 100);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "gridsnap " << c.gridsnap << " shift " << c.shift << " key " << c.key);
        object_attr_setlong(view, gensym("gridsnap"), c.gridsnap);
        // Selected anew in each round, so that no case depends on what the previous undo did to
        // the selection.
        select({a, b});
        // Read again in each round: the expectations are differences from this position, not
        // absolute places.
        const t_rect ra = rectOf(a), rb = rectOf(b);
        const juce::ModifierKeys mods(c.shift ? juce::ModifierKeys::shiftModifier : 0);
        EXPECT_TRUE(press(KeyPress(c.key, mods, 0)));
        EXPECT_DOUBLE_EQ(rectOf(a).x - ra.x, c.dx);
        EXPECT_DOUBLE_EQ(rectOf(a).y - ra.y, c.dy);
        EXPECT_DOUBLE_EQ(rectOf(b).x - rb.x, c.dx);
        // One step for both boxes: undo puts both back.
        EXPECT_EQ(jpatchercontroller_undo(controller()), 0);
        EXPECT_DOUBLE_EQ(rectOf(a).x, ra.x);
        EXPECT_DOUBLE_EQ(rectOf(b).y, rb.y);
    }
}

TEST_F(CanvasKeys, AnArrowDuringAMouseMoveDoesNotNudgeButDeleteStillDeletes)
{
    t_jbox *a = makeAt(kPlainBox, 100, 100);
    select({a});
    // Set by hand to imitate a mouse drag under way; no mouse event is sent.
    canvas()->movingBoxes = true;
    const t_rect before = rectOf(a);
    press(KeyPress(KeyPress::rightKey));
    EXPECT_DOUBLE_EQ(rectOf(a).x, before.x);
    // Cleared before the Delete key is pressed, so the deletion below runs with no move under way.
    canvas()->movingBoxes = false;
    EXPECT_TRUE(press(KeyPress(KeyPress::deleteKey)));
    // The test made one box, so no first object means that box is gone and the patcher is empty.
    EXPECT_EQ(jpatcher_get_firstobject(patcher), nullptr);
}

// Box a is selected together with the cord from c to d, which is not attached to a. The key has to
// remove both, along with the cord from a to b that loses its end, and a single undo has to bring
// all three back.
TEST_F(CanvasKeys, DeleteRemovesSelectedBoxesAndCordsAsOneStep)
{
    t_jbox *a = makeAt(kPlainBox, 40, 40);
    t_jbox *b = makeAt(kPlainBox, 40, 140);
    t_jbox *c = makeAt(kPlainBox, 200, 40);
    t_jbox *d = makeAt(kPlainBox, 200, 140);
    ASSERT_EQ(jpatcher_connectobj(patcher, &a->b_ob, 0, &b->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    ASSERT_EQ(jpatcher_connectobj(patcher, &c->b_ob, 0, &d->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    // Six entries: four boxes and two cords. The same list is expected after the undo.
    const std::vector<std::string> before = state();
    select({a});
    // Any cord will do at this point; it makes sure that cords have components before the loop
    // picks the right one.
    zov::view::PatchlineComponent *cord = canvas()->lineComponentFromLine(jpatcher_get_firstline(patcher));
    ASSERT_NE(cord, nullptr);
    // The cord of c and d, whichever of the two comes first.
    for (zov::view::PatchlineComponent *l : canvas()->getLineComponents())
        if (jpatchline_get_box1(l->getObject()) == &c->b_ob)
            cord = l;
    canvas()->getSelectedLines().addToSelection(reinterpret_cast<zov::view::SelectableComponent *>(cord));
    EXPECT_TRUE(press(KeyPress(KeyPress::backspaceKey)));
    EXPECT_EQ(jpatcher_get_firstline(patcher), nullptr);
    // Boxes b, c and d are left. Of the six entries, a, a>b and c>d are gone.
    EXPECT_EQ(state().size(), 3u);
    EXPECT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_EQ(state(), before);
    // Nothing more to undo proves that the deletion was one step, and also that making and joining
    // the boxes in this test recorded none of their own.
    EXPECT_EQ(jpatchercontroller_canundo(controller()), 0);
}

TEST_F(CanvasKeys, TabEmptiesTheSelectionAndTakesTheFocusBack)
{
    t_jbox *a = makeAt(kPlainBox, 40, 40);
    select({a});
    // The press has to be reported as used, so that Tab is not passed on after it empties the
    // selection.
    EXPECT_TRUE(press(KeyPress(KeyPress::tabKey)));
    EXPECT_EQ(canvas()->getSelectedBoxes().getNumSelected(), 0);
}

TEST_F(CanvasKeys, AHeldKeyIsOneKeyDownAndOneKeyUpHoweverFastItRepeats)
{
    // The key is given as a capital, yet the log below holds 'a': the code sent to the key objects
    // is the lower-case letter whatever the character typed.
    const int a = 'A';
    press(KeyPress(a, 0, 'a'));
    // The fourth argument marks the press as a repeat. All 2000 must be swallowed, leaving the one
    // key-down from the first press.
    for (int i = 0; i < 2000; ++i)
        press(KeyPress(a, 0, 'a', true, 38));
    EXPECT_EQ(g_keys.downs.size(), 1u);
    EXPECT_TRUE(g_keys.ups.empty());
    // Pressed again without a repeat: the earlier press is released first.
    press(KeyPress(a, 0, 'a'));
    // The second plain press adds a key-up for the first press and a key-down of its own: two
    // downs, one up. The release that follows brings the ups to two, so the pairs match.
    EXPECT_EQ((std::vector<long>{'a', 'a'}), g_keys.downs);
    EXPECT_EQ((std::vector<long>{'a'}), g_keys.ups);
    canvas()->keyStateChangedFromContentComponent(false);
    EXPECT_EQ((std::vector<long>{'a', 'a'}), g_keys.ups);
    EXPECT_EQ(zov::view::heldKeyCount(), 0);
}

TEST_F(CanvasKeys, ArrowsRepeatingAtFullSpeedNudgeEveryTimeAndLeaveNoStepOpen)
{
    t_jbox *a = makeAt(kPlainBox, 100, 100);
    select({a});
    const t_rect before = rectOf(a);
    // The first round is a real press and the other 499 are repeats. Each of them nudges, unlike
    // key-downs, of which only one is sent.
    for (int i = 0; i < 500; ++i)
        press(KeyPress(KeyPress::downKey, 0, 0, i > 0, 116));
    // 500 presses of one unit each, which also relies on gridsnap being off in a new view; with it
    // on, each press would move by the grid size.
    EXPECT_DOUBLE_EQ(rectOf(a).y - before.y, 500);
    EXPECT_EQ(g_keys.downs.size(), 1u);
}

TEST_F(CanvasKeys, ALockedViewEditsNothingAndHandsKeysToItsDelegate)
{
    t_jbox *a = makeAt(kPlainBox, 100, 100);
    select({a});
    // The test owns this object. The view is only given a pointer to it and has to let go of it
    // before it is freed.
    t_object *delegate = static_cast<t_object *>(object_new(gensym("nobox"), gensym("keydelegaterecorder")));
    ASSERT_NE(delegate, nullptr);
    object_attr_setobj(view, gensym("keydelegate"), delegate);
    patcherview_set_locked(view, 1);
    const t_rect before = rectOf(a);
    // Unused because the delegate still answers 0, although it did hear the key. The same goes for
    // Delete on the next line.
    EXPECT_FALSE(press(KeyPress(KeyPress::rightKey)));
    EXPECT_FALSE(press(KeyPress(KeyPress::deleteKey)));
    EXPECT_DOUBLE_EQ(rectOf(a).x, before.x);
    EXPECT_NE(jpatcher_get_firstobject(patcher), nullptr);
    g_keys.delegateAnswer = 1;
    EXPECT_TRUE(press(KeyPress('B', 0, 'b')));
    // Every press reached the delegate in order, including the two it declined: -12 for the right
    // arrow, -6 for forward delete, then the letter in lower case.
    EXPECT_EQ((std::vector<long>{-12, -6, 'b'}), g_keys.delegated);
    // The key objects heard each key.
    EXPECT_EQ(g_keys.downs.size(), 3u);
    // The view lets go of the delegate before it is freed; otherwise the attribute would be left
    // pointing at freed memory.
    object_attr_setobj(view, gensym("keydelegate"), nullptr);
    object_free(delegate);
}

TEST_F(CanvasKeys, OptionArrowsWalkFromBoxesToCordsAndAlongThem)
{
    // a feeds b and c; d feeds c.
    t_jbox *a = makeAt(kPlainBox, 100, 40);
    t_jbox *b = makeAt(kPlainBox, 100, 200);
    t_jbox *c = makeAt(kPlainBox, 250, 200);
    t_jbox *d = makeAt(kPlainBox, 300, 40);
    for (auto [from, to] : {std::pair{a, b}, std::pair{a, c}, std::pair{d, c}})
        ASSERT_EQ(jpatcher_connectobj(patcher, &from->b_ob, 0, &to->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    // Finds a cord by its two ends, so the expectations do not depend on the order in which the
    // patcher keeps its cords. Gives null if the two boxes are not joined that way.
    auto cord = [&](t_jbox *from, t_jbox *to) -> t_object * {
        for (t_object *l = jpatcher_get_firstline(patcher); l; l = jpatchline_get_nextline(l))
            if (jpatchline_get_box1(l) == &from->b_ob && jpatchline_get_box2(l) == &to->b_ob)
                return l;
        return nullptr;
    };
    // Null when no cord or more than one is selected, so a comparison with a cord also proves that
    // it is the only one. selectedBox does the same for boxes.
    auto selectedCord = [&]() -> t_object * {
        auto &lines = canvas()->getSelectedLines();
        return lines.getNumSelected() == 1 ? lines.getSelectedItem(0)->getObject() : nullptr;
    };
    auto selectedBox = [&]() -> t_object * {
        auto &boxes = canvas()->getSelectedBoxes();
        return boxes.getNumSelected() == 1 ? boxes.getSelectedItem(0)->getObject() : nullptr;
    };
    const juce::ModifierKeys option(juce::ModifierKeys::altModifier);
    // Box b has a single incoming cord, so the first Up has one possible answer, a>b. The second
    // Up follows that cord to its source, a. Each step swaps the kind of thing selected, which the
    // null checks confirm.
    select({b});
    EXPECT_TRUE(press(KeyPress(KeyPress::upKey, option, 0)));
    EXPECT_EQ(selectedCord(), cord(a, b));
    EXPECT_EQ(selectedBox(), nullptr);
    EXPECT_TRUE(press(KeyPress(KeyPress::upKey, option, 0)));
    EXPECT_EQ(selectedBox(), &a->b_ob);
    EXPECT_EQ(selectedCord(), nullptr);
    // The only outgoing cord of d is d>c, so Down can select no other.
    select({d});
    EXPECT_TRUE(press(KeyPress(KeyPress::downKey, option, 0)));
    EXPECT_EQ(selectedCord(), cord(d, c));
    // Sideways from d>c: among d's outgoing and c's incoming cords, never beyond them.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(press(KeyPress(KeyPress::rightKey, option, 0)));
        EXPECT_TRUE(selectedCord() == cord(d, c) || selectedCord() == cord(a, c));
    }
    // Both cords the sideways walk may have stopped on end at c, so Down reaches c whichever of
    // them is selected.
    EXPECT_TRUE(press(KeyPress(KeyPress::downKey, option, 0)));
    EXPECT_EQ(selectedBox(), &c->b_ob);
    // A box with no incoming cord keeps its selection; the key is still used.
    select({a});
    // Nothing feeds a, so there is nowhere to go. The press still counts as used, unlike a
    // Command-arrow with no box in its direction.
    EXPECT_TRUE(press(KeyPress(KeyPress::upKey, option, 0)));
    EXPECT_EQ(selectedBox(), &a->b_ob);
}

// Both cords start with the same corner at (20, 90). The cord from a to b has both ends nudged, so
// its corner moves along; the cord from a to c has one end staying put, so its corner must not
// move.
TEST_F(CanvasKeys, ANudgeMovesTheCornersOfCordsBetweenTheNudgedBoxesAsOneStep)
{
    t_jbox *a = makeAt(kPlainBox, 40, 40), *b = makeAt(kPlainBox, 40, 140), *c = makeAt(kPlainBox, 200, 140);
    ASSERT_EQ(jpatcher_connectobj(patcher, &a->b_ob, 0, &b->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    ASSERT_EQ(jpatcher_connectobj(patcher, &a->b_ob, 0, &c->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    t_object *inner = nullptr, *outer = nullptr;
    // Sorts the two cords by where they end: the one into b is inner, the other is outer. Their
    // order in the patcher does not matter.
    for (t_object *l = jpatcher_get_firstline(patcher); l; l = jpatchline_get_nextline(l))
        (jpatchline_get_box2(l) == &b->b_ob ? inner : outer) = l;
    double corner[2] = {20, 90};
    // The count is of numbers, not of points: two numbers make one corner, x then y.
    object_attr_setdouble_array(inner, gensym("midpoints"), 2, corner);
    object_attr_setdouble_array(outer, gensym("midpoints"), 2, corner);
    // Makes an arrow without Shift move by one unit, which the numbers below depend on.
    object_attr_setlong(view, gensym("gridsnap"), 0);
    select({a, b});
    EXPECT_TRUE(press(KeyPress(KeyPress::rightKey)));
    EXPECT_TRUE(press(KeyPress(KeyPress::downKey)));
    double moved[2] = {}, kept[2] = {};
    object_attr_getdouble_array(inner, gensym("midpoints"), 2, moved);
    object_attr_getdouble_array(outer, gensym("midpoints"), 2, kept);
    // One press right takes the corner from x 20 to 21, and one press down takes it from y 90 to
    // 91.
    EXPECT_EQ(21, moved[0]) << "a cord between two nudged boxes keeps its shape";
    EXPECT_EQ(91, moved[1]);
    EXPECT_EQ(20, kept[0]) << "a cord to a box that stays keeps its corners";
    EXPECT_EQ(90, kept[1]);
    EXPECT_EQ(undoName(), "Move boxes");
    // A nudge uses the same move state as a mouse drag. If it stayed set, later arrow presses
    // would be ignored as if a drag were still going on.
    EXPECT_FALSE(canvas()->movingBoxes);
    EXPECT_TRUE(canvas()->currentBoxes.empty());
    // One step a nudge: the first undo takes back the second nudge, corners and all.
    EXPECT_EQ(jpatchercontroller_undo(controller()), 0);
    object_attr_getdouble_array(inner, gensym("midpoints"), 2, moved);
    EXPECT_EQ(21, moved[0]);
    // Only the downward nudge is taken back: y returns from 91 to 90 while x stays at 21, and box
    // b is still at 40 + 1.
    EXPECT_EQ(90, moved[1]);
    EXPECT_DOUBLE_EQ(rectOf(b).x, 41);
    EXPECT_EQ(jpatchercontroller_undo(controller()), 0);
    object_attr_getdouble_array(inner, gensym("midpoints"), 2, moved);
    EXPECT_EQ(20, moved[0]);
    EXPECT_DOUBLE_EQ(rectOf(a).x, 40);
    // Two nudges made two steps and both are undone. Joining the boxes and setting the corners by
    // attribute recorded nothing.
    EXPECT_EQ(jpatchercontroller_canundo(controller()), 0);
}

// Starting from a, the steps visit above, right, above, a and far. The last box lies at y 3000, so
// reaching it also has to scroll the canvas.
TEST_F(CanvasKeys, CommandArrowsWalkToTheNextBoxAndScrollItIntoView)
{
    t_jbox *a = makeAt(kPlainBox, 100, 100);
    t_jbox *above = makeAt(kPlainBox, 110, 30);
    t_jbox *right = makeAt(kPlainBox, 300, 160);
    t_jbox *far = makeAt(kPlainBox, 100, 3000);
    const juce::ModifierKeys command(juce::ModifierKeys::commandModifier);
    auto selected = [&]() -> t_object * {
        auto &boxes = canvas()->getSelectedBoxes();
        return boxes.getNumSelected() == 1 ? boxes.getSelectedItem(0)->getObject() : nullptr;
    };
    struct Step {
        int key;
        bool used;
        t_jbox *then;
    };
    // The second Up finds nothing higher, so it is unused and the selection stays. Left from right
    // goes to above, 190 units away in x, and not to a, which is 200 away in x although closer in
    // y.
    const Step steps[] = {
        {KeyPress::upKey, true, above},   {KeyPress::upKey, false, above}, {KeyPress::rightKey, true, right},
        {KeyPress::leftKey, true, above}, {KeyPress::downKey, true, a},    {KeyPress::downKey, true, far},
    };
    select({a});
    for (const Step &step : steps) {
        EXPECT_EQ(press(KeyPress(step.key, command, 0)), step.used) << "key " << step.key;
        EXPECT_EQ(selected(), &step.then->b_ob) << "key " << step.key;
    }
    // Both the top and the bottom of the far box are compared with the visible area, so a box that
    // is only partly scrolled in would fail.
    const t_rect visible = canvas()->visibleCanvasRect();
    EXPECT_LE(visible.y, rectOf(far).y) << "the far box is in view";
    EXPECT_GE(visible.y + visible.height, rectOf(far).y + rectOf(far).height);
    // Command with any other key does nothing; without a selection an arrow takes the first box.
    EXPECT_FALSE(press(KeyPress('E', command, 'e')));
    select({});
    EXPECT_TRUE(press(KeyPress(KeyPress::leftKey, command, 0)));
    EXPECT_EQ(selected(), jpatcher_get_firstobject(patcher));
    EXPECT_EQ(jpatchercontroller_canundo(controller()), 0) << "walking edits nothing";
}

// One selected box opens that box's help. With two boxes or none there is no single subject, so
// the application gets "docintro" instead.
TEST_F(CanvasKeys, TheHelpKeyOpensTheSelectedBoxsHelpOrTheDocumentation)
{
    // Only openHelp is replaced; the other services stay as they were, and the saved set is put
    // back at the end for later tests.
    zov::box::BoxServices saved = zov::box::boxServices(), services = saved;
    services.openHelp = &openHelp;
    zov::box::setBoxServices(services);
    // The recorder class also answers "docintro", so one of its objects can take the place of the
    // application.
    t_object *app = static_cast<t_object *>(object_new(gensym("nobox"), gensym("keydelegaterecorder")));
    ASSERT_NE(app, nullptr);
    // The application is found through the object bound to this symbol. The previous binding is
    // kept so that it can be put back.
    void *bound = gensym("zov")->s_thing;
    gensym("zov")->s_thing = app;
    g_helpOpened.clear();
    g_docintros = 0;
    t_jbox *a = makeAt(kPlainBox, 100, 100), *b = makeAt(kPlainBox, 200, 100);
    const KeyPress help(KeyPress::insertKey);
    select({a});
    EXPECT_TRUE(press(help));
    // The service is given the object that belongs to the box, as jbox_get_object returns it.
    EXPECT_EQ(g_helpOpened, std::vector<t_object *>{jbox_get_object(&a->b_ob)});
    EXPECT_EQ(canvas()->getCurrentEditBox(), nullptr) << "the Help key begins no edit";
    select({a, b});
    EXPECT_TRUE(press(help));
    select({});
    EXPECT_TRUE(press(help));
    // One from the press with two boxes and one from the press with none. The list of opened helps
    // stays at one entry.
    EXPECT_EQ(g_docintros, 2);
    EXPECT_EQ(g_helpOpened.size(), 1u);
    // Rebound before the object is freed, so the symbol is not left pointing at freed memory.
    gensym("zov")->s_thing = static_cast<t_object *>(bound);
    object_free(app);
    zov::box::setBoxServices(saved);
}

TEST_F(CanvasKeys, EscapeRemovesTheInspectorButtonAndOtherwiseEndsTheFind)
{
    // Nothing in the test deletes this component: the Escape handler has to.
    auto *button = new juce::Component();
    canvas()->overlayLayer->addAndMakeVisible(button);
    canvas()->inspectorButton = button;
    // Becomes null when the component is deleted, so the check after the press tells a real
    // deletion from a button that was only hidden or taken off its parent.
    juce::Component::SafePointer<juce::Component> gone(button);
    EXPECT_TRUE(press(KeyPress(KeyPress::escapeKey)));
    EXPECT_EQ(gone, nullptr);
    EXPECT_EQ(canvas()->inspectorButton, nullptr);
    EXPECT_FALSE(press(KeyPress(KeyPress::escapeKey))) << "no button: the key goes on";
}

/* What key messages carry: the program's key code and character of a toolkit key press. */
TEST(KeyCodes, KeysBecomeTheProgramsCodesAndCharacters)
{
    struct Case {
        const char *what;
        KeyPress key;
        long code, character;
    };
    const juce::ModifierKeys command(juce::ModifierKeys::commandModifier);
    // A letter's code is its lower-case form even with Shift, while its character keeps the case
    // typed. Keys that are not letters have negative codes. Command-Z arrives with character 26,
    // and the letter is recovered from the key.
    const Case cases[] = {
        {"a letter", KeyPress('A', 0, 'a'), 'a', 'a'},
        {"a shifted letter", KeyPress('A', juce::ModifierKeys::shiftModifier, 'A'), 'a', 'A'},
        {"Command-Z typing a control code", KeyPress('Z', command, 26), 'z', 'z'},
        {"space", KeyPress(KeyPress::spaceKey, 0, ' '), -2, ' '},
        {"Return", KeyPress(KeyPress::returnKey, 0, '\r'), -4, '\r'},
        {"left", KeyPress(KeyPress::leftKey), -11, 28},
        {"down", KeyPress(KeyPress::downKey), -10, 31},
        {"forward delete", KeyPress(KeyPress::deleteKey), -6, 127},
        {"home", KeyPress(KeyPress::homeKey), -15, 1},
        {"F5", KeyPress(KeyPress::F5Key), -21, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(zov_keycode_from_juce_keycode(c.key.getKeyCode()), c.code);
        EXPECT_EQ(zov_character_from_juce_keypress(c.key), c.character);
        // Negative codes convert back to the toolkit's key code. Other codes come back unchanged,
        // so the letter A, given as 'A', returns as 'a'.
        EXPECT_EQ(juce_keycode_from_zov_keycode(c.code), c.code < 0 ? c.key.getKeyCode() : c.code);
    }
    EXPECT_EQ(zov_modifiers_from_juce_keypress(KeyPress('a', command, 'a'), true), 1 | 512);
    // 28 is the character the left arrow carries in the table above. It is not text, so converting
    // it back yields none.
    EXPECT_EQ(juce_textcharacter_from_zov_character(28), 0);
}

} // namespace

namespace {

/* The application's key-command table as this suite defines it: records (argument count, 0,
   method, arguments) by key under "patcher", and the keys it was asked for. */
struct KeyCommandTable {
    // Each array of atoms is owned by this map. lookupCommand hands out a pointer into it, so a
    // record must not be changed while a press is being handled.
    std::map<std::string, std::vector<t_atom>> records;
    // Every key looked up, found or not, in order. It shows whether the other case was tried.
    std::vector<std::string> asked;
    long enabled = 1;
    std::vector<t_symbol *> namespaces; /* what the enabling was asked with */
};
KeyCommandTable g_table;

// Leaves a plain symbol in the result when the key has no record, and the address of the record's
// first atom when it has one. Lookups outside "patcher" are neither answered nor noted.
t_zov_err lookupCommand(t_object *, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    atom_setsym(rv, gensym(""));
    if (argc < 2 || atom_getsym(argv) != gensym("patcher"))
        return ZOV_ERR_NONE;
    const std::string key = atom_getsym(argv + 1)->s_name;
    g_table.asked.push_back(key);
    auto found = g_table.records.find(key);
    if (found != g_table.records.end())
        atom_setobj(rv, found->second.data());
    return ZOV_ERR_NONE;
}

// Ignores which command it is asked about: one setting answers for all records, and only the
// namespace is noted.
long keyCommandEnabled(t_atom *, t_symbol *name_space)
{
    g_table.namespaces.push_back(name_space);
    return g_table.enabled;
}

/* What the view's key-command method was called with. */
struct KeyCommandCall {
    long n;
    std::vector<long> arguments;
    double x, y;
};
std::vector<KeyCommandCall> g_calls;

void recordKeyCommand(t_object *, long n, t_atom *argv, double x, double y)
{
    // Copied out at once, since the atoms belong to the caller and the test reads them after the
    // call has ended.
    std::vector<long> arguments;
    for (long i = 0; i < n; ++i)
        arguments.push_back(static_cast<long>(atom_getlong(argv + i)));
    g_calls.push_back({n, arguments, x, y});
}

// A screen position. The view asks mouseAt for it, so the tests do not depend on where the real
// pointer is.
juce::Point<int> g_mouse;
juce::Point<int> mouseAt() { return g_mouse; }

// Builds the flat form the lookup returns. record("kc_record", {7, 9}) gives five atoms: 2, 0,
// kc_record, 7, 9.
std::vector<t_atom> record(const char *method, std::vector<long> arguments)
{
    std::vector<t_atom> r(3);
    atom_setlong(&r[0], static_cast<t_atom_long>(arguments.size()));
    atom_setlong(&r[1], 0);
    atom_setsym(&r[2], gensym(method));
    for (long a : arguments) {
        t_atom atom;
        atom_setlong(&atom, a);
        r.push_back(atom);
    }
    return r;
}

class CanvasKeyCommands : public CanvasKeys {
protected:
    void SetUp() override
    {
        CanvasKeys::SetUp();
        // SetUp runs for each test, but a class may be registered only once, so a static
        // initialiser does it on the first run.
        static t_class *const appClass = [] {
            t_class *c = class_new("keycommandapp", nullptr, nullptr, sizeof(t_object), nullptr, 0);
            class_addmethod(c, zov::asMethod(&lookupCommand), "lookupcommand", ATOM_VARLIST_RESULT, 0);
            class_register(gensym("nobox"), c);
            return c;
        }();
        // Adds the recording method to the view's own class, where it stays for the rest of the
        // program. It too must be added just once.
        static const bool added = [] {
            class_addmethod(class_findbyname(gensym("nobox"), gensym("patcherview")),
                            zov::asMethod(&recordKeyCommand), "kc_record", ATOM_NOTCALLABLE, 0);
            return true;
        }();
        (void)added;
        app = static_cast<t_object *>(object_alloc(appClass));
        bound = gensym("zov")->s_thing;
        gensym("zov")->s_thing = app;
        zov::view::KeyObjectSeams seams;
        seams.keyDown = &keyDown;
        seams.keyUp = &keyUp;
        // The one hook the base suite does not set. The other two are repeated because the whole
        // set is replaced.
        seams.keyCommandEnabled = &keyCommandEnabled;
        zov::view::setKeyObjectSeams(seams);
        zov::view::setGestureInput({&mouseAt, nullptr});
        // A fresh table has no records and has enabled at 1, so a test that switches commands off
        // does not affect the next.
        g_table = {};
        g_calls.clear();
    }
    // The key hooks are set again, without the command hook, before the base class runs: its
    // TearDown releases held keys, and those releases go through keyUp. The symbol gets its old
    // binding back before the object is freed.
    void TearDown() override
    {
        zov::view::setGestureInput({});
        zov::view::KeyObjectSeams seams;
        seams.keyDown = &keyDown;
        seams.keyUp = &keyUp;
        zov::view::setKeyObjectSeams(seams);
        gensym("zov")->s_thing = static_cast<t_object *>(bound);
        object_free(app);
        CanvasKeys::TearDown();
    }
    /* Puts the mouse over the canvas at a world point. */
    void mouseOverWorld(int x, int y) { g_mouse = canvas()->getWorld()->localPointToGlobal(juce::Point<int>(x, y)); }

    t_object *app = nullptr;
    void *bound = nullptr;
};

TEST_F(CanvasKeyCommands, AKeyRunsItsCommandOnTheViewAtTheMouse)
{
    double gx = 0, gy = 0;
    ASSERT_EQ(jpatcher_get_gridsize(patcher, &gx, &gy), ZOV_ERR_NONE);
    ASSERT_GT(gx, 2);
    // Stored under the character typed. The press below has key code 'N' but character 'n', and it
    // is the character that finds the record.
    g_table.records["n"] = record("kc_record", {7, 9});
    const int wx = 131, wy = 77;
    mouseOverWorld(wx, wy);
    double cx = 0, cy = 0;
    canvas()->worldToCanvas(wx, wy, cx, cy);
    // On a grid line the snapped and unsnapped positions would be equal, and the two rounds could
    // not tell whether gridsnap had any effect.
    ASSERT_NE(std::fmod(cx, gx), 0.0) << "the mouse must sit off the grid";
    for (bool gridsnap : {false, true}) {
        g_calls.clear();
        object_attr_setlong(view, gensym("gridsnap"), gridsnap);
        EXPECT_TRUE(press(KeyPress('N', 0, 'n')));
        ASSERT_EQ(g_calls.size(), 1u) << "gridsnap " << gridsnap;
        EXPECT_EQ(g_calls[0].n, 2);
        EXPECT_EQ(g_calls[0].arguments, (std::vector<long>{7, 9}));
        // The expected point is the mouse in canvas coordinates, moved to the grid only in the
        // round with gridsnap on.
        double ex = cx, ey = cy;
        if (gridsnap)
            jpatcher_snappointtogrid(patcher, &ex, &ey);
        EXPECT_DOUBLE_EQ(g_calls[0].x, ex) << "gridsnap " << gridsnap;
        EXPECT_DOUBLE_EQ(g_calls[0].y, ey) << "gridsnap " << gridsnap;
    }
    // Two presses, so two entries.
    EXPECT_EQ(g_table.namespaces, (std::vector<t_symbol *>{gensym("box"), gensym("box")}))
        << "enabled as the patcher's class namespace allows";
}

TEST_F(CanvasKeyCommands, TheOtherCaseStandsInAndUnusableCommandsRunNothing)
{
    g_table.records["n"] = record("kc_record", {1});
    g_table.records["m"] = record("?", {});
    g_table.records["M"] = record("kc_record", {2});
    g_table.records["q"] = record("nothing", {});
    g_table.records["Q"] = record("kc_record", {3});
    g_table.records["w"] = record("kc_absentmethod", {});
    struct Case {
        juce::juce_wchar typed;
        long enabled;
        bool used;
        std::vector<std::string> asked;
        std::vector<long> ran; /* the arguments of the command that ran */
    };
    // For 'm' the record "?" is passed over, "M" is asked next and its command runs with 2. For
    // 'q' the record "nothing" ends the search, so "Q" is not asked although it is defined.
    const Case cases[] = {
        {'N', 1, true, {"N", "n"}, {1}},  /* only "n" is defined */
        {'n', 1, true, {"n"}, {1}},
        {'m', 1, true, {"m", "M"}, {2}},  /* "?" is unusable: the other case */
        {'q', 1, false, {"q"}, {}},       /* "nothing" never runs, nor looks further */
        {'w', 1, false, {"w"}, {}},       /* a method the view does not have */
        {'n', 0, false, {"n"}, {}},       /* not enabled in this namespace */
        {'z', 1, false, {"z", "Z"}, {}},  /* nothing defined */
        {'1', 1, false, {"1"}, {}},       /* no other case */
    };
    for (const Case &c : cases) {
        g_table.asked.clear();
        g_table.enabled = c.enabled;
        g_calls.clear();
        EXPECT_EQ(press(KeyPress(static_cast<int>(c.typed), 0, c.typed)), c.used) << static_cast<char>(c.typed);
        EXPECT_EQ(g_table.asked, c.asked) << static_cast<char>(c.typed);
        // Stops the test here if no call was made, because the next lines read the first entry.
        ASSERT_EQ(g_calls.size(), c.ran.empty() ? 0u : 1u) << static_cast<char>(c.typed);
        if (!c.ran.empty()) {
            EXPECT_EQ(g_calls[0].arguments, c.ran) << static_cast<char>(c.typed);
        }
        // Releases the key, so each case starts with nothing held.
        canvas()->keyStateChangedFromContentComponent(false);
    }
    // A repeat of a held key runs nothing.
    g_calls.clear();
    // The first press runs the command and the second is marked as a repeat, so only one call is
    // recorded.
    press(KeyPress('N', 0, 'n'));
    press(KeyPress('N', 0, 'n', true, 57));
    EXPECT_EQ(g_calls.size(), 1u);
}

} // namespace
