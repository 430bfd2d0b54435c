/* The view's edit commands as the key equivalents send them ("cut", "copy", "paste", "dup",
   "contextualpaste" with an item id): where pasted and duplicated boxes land, undo of each as
   one step, automatic connection, the locked view's hand-over to the focused box and the
   enablers "updatecommand" answers. */
#include "mouserouting.h"
#include "scopedpreferences.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "editing/controller.h"
#include "editing/editingstartup.h"
#include "editing/systemclip.h"
#include "files/compressedtext.h"
#include "patcher/patchermonikers.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"
#include "view/gestureinput.h"

using zov::view::PatcherComponent;

namespace {

using zovtest::g_rec;
using zovtest::kPlainBox;

// These stand in for the keyboard and the mouse. The gesture input takes plain functions, not
// objects, so the values they return have to live at namespace scope. SetUp clears s_held for each
// test, but s_commandMouse keeps its last value, so a test that depends on the mouse sets it
// first.
juce::ModifierKeys s_held;
juce::ModifierKeys heldKeys() { return s_held; }
juce::Point<int> s_commandMouse;
juce::Point<int> commandMouseAt() { return s_commandMouse; }

// Starts each test with one plain box in an unlocked view. Commands go in through the view (send,
// enabled, select), and their effects are read back from the patcher (boxes, cords, rectOf), so a
// test checks what really changed rather than what a command answered.
class EditCommands : public zovtest::MouseRouting {
protected:
    // Static functions are hidden, not overridden: a derived fixture that declares its own
    // SetUpTestSuite has to call this one itself, as EditCommandsFocus does.
    static void SetUpTestSuite()
    {
        SetUpEditingSuite();
        // The suite's processes share one X server when run side by side: each keeps a clipboard
        // of its own (the X clipboard itself is tested on servers of their own).
        zov::editing::setSystemClipboardHeadless(true);
    }
    static void TearDownTestSuite() { zov::editing::setSystemClipboardHeadless(false); }

    void SetUp() override
    {
        MouseRouting::SetUp();
        // Without this, the Shift that one test holds down would still be held in the next.
        s_held = {};
        zov::view::setGestureInput({&commandMouseAt, &heldKeys});
        original = setUpView(false, kPlainBox);
    }

    void TearDown() override
    {
        // Checked for every test of this fixture and of those derived from it, and before the base
        // class takes the view down, while the controller can still be reached through the
        // patcher.
        EXPECT_EQ(0, jpatchercontroller_insidetransaction(controller())) << "a command left its transaction open";
        zov::view::setGestureInput({});
        MouseRouting::TearDown();
    }

    t_object *controller() const { return jpatcher_get_controller(patcher); }

    /* A command as a key equivalent sends it: the name with the item id 0. */
    void send(const char *command) const
    {
        t_atom id = zov::longAtom(0);
        typedmess(g_rec.view, gensym(command), 1, &id);
    }
    // The enabler's answer comes back as a pointer-sized value and is cast to the integer it
    // stands for. The call needs somewhere to write "handled", but no test looks at it.
    t_atom_long enabled(const char *command) const
    {
        long handled = 0;
        return reinterpret_cast<t_atom_long>(object_method(g_rec.view, gensym("updatecommand"), gensym(command), &handled));
    }
    // An empty list sends a count of 0 and so clears the box selection. Tests that want only a
    // cord selected call select({}) before selectLine.
    void select(std::vector<t_jbox *> boxes) const
    {
        std::vector<t_atom> a;
        for (t_jbox *b : boxes)
            a.push_back(zov::objectAtom(b));
        object_attr_setvalueof(g_rec.view, gensym("selectedboxes"), static_cast<long>(a.size()), a.data());
    }
    void selectLine(t_object *line) const
    {
        t_atom a = zov::objectAtom(line);
        object_attr_setvalueof(g_rec.view, gensym("selectedlines"), 1, &a);
    }
    // Builds a fresh snapshot at each call, so a caller may delete boxes while looping over the
    // result. Do not keep a snapshot across an undo, redo or paste: the list changes under it.
    std::vector<t_jbox *> boxes() const
    {
        std::vector<t_jbox *> v;
        for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
            v.push_back(reinterpret_cast<t_jbox *>(b));
        return v;
    }
    /* The front box: pasted and duplicated boxes are brought to the front. */
    t_jbox *newest() const { return boxes().back(); }
    static t_rect rectOf(t_jbox *b)
    {
        t_rect r{};
        jbox_get_rect_for_sym(&b->b_ob, gensym("patching_rect"), &r);
        return r;
    }
    // Moves the box by its attribute and keeps its size. This goes straight to the box, not
    // through the controller as jpatchercontroller_setboxrect does.
    static void place(t_jbox *b, double x, double y)
    {
        t_rect r = rectOf(b);
        r.x = x;
        r.y = y;
        jbox_set_rect_for_sym(&b->b_ob, gensym("patching_rect"), &r);
    }
    /* "source:outlet>target:inlet" of every cord, by the boxes' ids, sorted. */
    std::vector<std::string> cords() const
    {
        std::vector<std::string> v;
        for (t_object *l = jpatcher_get_firstline(patcher); l; l = jpatchline_get_nextline(l))
            v.push_back(std::string(reinterpret_cast<t_jbox *>(jpatchline_get_box1(l))->b_id->s_name) + ":" +
                        std::to_string(jpatchline_get_outletnum(l)) + ">" +
                        reinterpret_cast<t_jbox *>(jpatchline_get_box2(l))->b_id->s_name + ":" +
                        std::to_string(jpatchline_get_inletnum(l)));
        // The order of the cords in the patcher does not matter to a comparison, but an expected
        // list must itself be in text order. With two cords that means the source box whose id
        // sorts first is written first.
        std::sort(v.begin(), v.end());
        return v;
    }
    // Spells a cord from the first outlet of a to the first inlet of b exactly as cords() does;
    // the two formats must be changed together.
    static std::string cord(t_jbox *a, t_jbox *b)
    {
        return std::string(a->b_id->s_name) + ":0>" + b->b_id->s_name + ":0";
    }
    t_rect visible() const
    {
        // A zero count and a null pointer ask the getter to allocate the atoms, which then belong
        // to the caller and are freed below. Fewer than four atoms give an empty rectangle, which
        // the size checks in the test that uses it would catch.
        long n = 0;
        t_atom *v = nullptr;
        object_attr_getvalueof(g_rec.view, gensym("visiblecanvasrect"), &n, &v);
        t_rect r = n >= 4 ? t_rect{atom_getfloat(v), atom_getfloat(v + 1), atom_getfloat(v + 2), atom_getfloat(v + 3)}
                          : t_rect{0, 0, 0, 0};
        sysmem_freeptr(v);
        return r;
    }
    /* A new box made through the controller with the given flags, this view current. */
    t_jbox *create(double x, double y, long flags) const
    {
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, gensym("zovclass"), gensym(kPlainBox));
        t_atom r[4] = {zov::floatAtom(x), zov::floatAtom(y), zov::floatAtom(40), zov::floatAtom(20)};
        dictionary_appendatoms(d, gensym("patching_rect"), 4, r);
        // The view is current only for the duration of the call, so the new box is connected
        // according to this view's selection and no later controller call picks the view up by
        // accident.
        jpatchercontroller_setpatcherview(controller(), g_rec.view);
        t_object *made = jpatchercontroller_createobject(controller(), d, flags);
        jpatchercontroller_setpatcherview(controller(), nullptr);
        // The dictionary is still the caller's after the box has been made from it. The result may
        // be null, so callers assert on it before use.
        object_free(d);
        return reinterpret_cast<t_jbox *>(made);
    }
    // The text is read up to its first zero byte and the length the call reports is not used, so
    // this suits text clipboards only. A handle without data gives an empty string.
    static std::string clipboardText()
    {
        t_handle h = sysmem_newhandle(0);
        t_ptr_uint n = 0;
        systemclip_gettext(&n, h);
        std::string s = *h ? *h : "";
        sysmem_freehandle(h);
        return s;
    }

    t_jbox *original = nullptr;  // at (40, 40), 40 x 20
};

/* One step of a copy-and-paste session: the command, then the front box's place and the count. */
struct Step {
    const char *command;
    double x, y;
    size_t count;
};

// The copy leaves the box at 40 and the count at 1. Each paste then lands 15 units beyond the one
// before: 55, 70, 85.
TEST_F(EditCommands, PastesWalkFifteenUnitsAndACutPastesInPlace)
{
    select({original});
    const Step steps[] = {
        {"copy", 40, 40, 1}, {"paste", 55, 55, 2}, {"paste", 70, 70, 3}, {"paste", 85, 85, 4},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.command);
        send(s.command);
        EXPECT_EQ(boxes().size(), s.count);
        EXPECT_EQ(rectOf(newest()).x, s.x);
        EXPECT_EQ(rectOf(newest()).y, s.y);
    }
    select({newest()});
    // Taken before the cut, because afterwards newest() is a different box, the one at 70.
    const t_rect cutFrom = rectOf(newest());
    send("cut");
    EXPECT_EQ(boxes().size(), 3u);
    send("paste");
    EXPECT_EQ(boxes().size(), 4u);
    EXPECT_EQ(rectOf(newest()).x, cutFrom.x) << "a cut then a paste puts the boxes back";
    EXPECT_EQ(rectOf(newest()).y, cutFrom.y);
    // The walk goes on from the place of the cut: 85, then 85 + 15 = 100.
    send("paste");
    EXPECT_EQ(rectOf(newest()).x, cutFrom.x + 15);
}

TEST_F(EditCommands, APasteIsOneStepUndoneAndRedoneInPlace)
{
    select({original});
    send("copy");
    EXPECT_EQ(jpatchercontroller_canundo(controller()), 0) << "a copy changes nothing";
    send("paste");
    ASSERT_EQ(boxes().size(), 2u);
    // Kept as a string, not as a box pointer, because the undo takes the box away and the redo has
    // to bring back one with the same id.
    const std::string id = newest()->b_id->s_name;
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_EQ(jpatchercontroller_canundo(controller()), 0);
    ASSERT_EQ(jpatchercontroller_redo(controller()), 0);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(std::string(newest()->b_id->s_name), id);
    EXPECT_EQ(rectOf(newest()).x, 55) << "redo does not offset the boxes again";
    EXPECT_EQ(rectOf(newest()).y, 55);
}

TEST_F(EditCommands, PastesPastTheVisibleAreaWrapAndBoxesOutOfViewComeIntoIt)
{
    // The expected numbers below follow from this size, so a different view size stops the test
    // here instead of giving puzzling positions later.
    const t_rect v = visible();
    ASSERT_EQ(v.width, 300);
    ASSERT_EQ(v.height, 200);
    // Far outside the view: the copy lands at the view's top-left plus the paste offset.
    place(original, v.x + 1000, v.y + 1000);
    select({original});
    send("copy");
    send("paste");
    EXPECT_EQ(rectOf(newest()).x, v.x + 15);
    EXPECT_EQ(rectOf(newest()).y, v.y + 15);

    // From the top-left the offset walks down until it has passed the visible height less 50
    // (the paste at 165, still in view, stays); then it starts again from 15.
    place(original, v.x, v.y);
    select({original});
    send("copy");
    std::vector<double> expected, landed;
    // With a height of 200 the limit is 150, and 165 is the first offset beyond it. That makes
    // eleven pastes, 15 to 165. The twelfth lands at 30, not 15, and the thirteenth at 45.
    for (double y = 15; y <= 165; y += 15)
        expected.push_back(y);
    expected.push_back(30);
    expected.push_back(45);
    // The landings are gathered and compared once, so a failure prints the whole walk instead of
    // its first wrong step.
    for (size_t i = 0; i < expected.size(); ++i) {
        send("paste");
        landed.push_back(rectOf(newest()).y - v.y);
    }
    EXPECT_EQ(landed, expected);
}

// The step from a box to its copy is measured again at each duplicate, so moving the first copy by
// hand sets the distance for the next one.
TEST_F(EditCommands, DuplicatingRepeatsTheLastDisplacement)
{
    struct Case {
        const char *name;
        double moveTo;  // where the first copies are moved before the next duplicate; 0: not moved
        double third;   // the third generation's x
    };
    // Not moved, the copies stand at 40, 55 and 70. Moved to x 80, the copy is 40 right of the
    // original, so the next one lands at 80 + 40 = 120. Its y was put back to 40, a displacement
    // of 0, so the third stays at y 40.
    const Case cases[] = {{"not moved", 0, 70}, {"moved 40 right of the originals", 80, 120}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the case before left, so both cases start from the original alone and the
        // counts of 2 and 3 hold for each.
        for (t_jbox *b : boxes())
            if (b != original)
                jpatcher_deleteobj(patcher, &b->b_ob);
        place(original, 40, 40);
        select({original});
        send("dup");
        ASSERT_EQ(boxes().size(), 2u);
        t_jbox *second = newest();
        EXPECT_EQ(rectOf(second).x, 55);
        EXPECT_EQ(rectOf(second).y, 55);
        if (c.moveTo != 0) {
            t_atom a = zov::objectAtom(second);
            t_rect r = rectOf(second);
            r.x = c.moveTo;
            r.y = 40;
            // The move goes through the controller, as an edit made by the user would.
            jpatchercontroller_setboxrect(controller(), 1, &a, gensym("patching_rect"), &r);
        }
        // Nothing is selected between the two commands: the second duplicate works on the
        // selection the first one left behind.
        send("dup");
        ASSERT_EQ(boxes().size(), 3u);
        EXPECT_EQ(rectOf(newest()).x, c.third);
        EXPECT_EQ(rectOf(newest()).y, c.moveTo != 0 ? 40 : 70);
        // The top serial number identifies the latest step. Getting the same number after undo and
        // redo shows that the redo restored that step and did not record a new one.
        const t_atom_long serial = jpatchercontroller_topserialnumber(controller());
        ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
        EXPECT_EQ(boxes().size(), 2u) << "each duplicate is one step";
        ASSERT_EQ(jpatchercontroller_redo(controller()), 0);
        EXPECT_EQ(jpatchercontroller_topserialnumber(controller()), serial);
    }
}

TEST_F(EditCommands, DuplicatingOneBoxWithShiftConnectsTheCopy)
{
    select({original});
    s_held = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    send("dup");
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(cords(), std::vector<std::string>{cord(original, newest())}) << "the copy lies below";
    // A single undo has to take away the cord together with the copy.
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_TRUE(cords().empty());

    // Shift is still held and the original is selected again, so the preference is what differs
    // from the first duplicate.
    zovtest::ScopedPreferences off({{"patchingmechanics", 0}});
    select({original});
    send("dup");
    EXPECT_TRUE(cords().empty()) << "without patching mechanics nothing connects";
}

// The selected boxes stand at y 20 and y 200 and the new one is made at y 100 between them, so the
// upper box feeds it and it feeds the lower one.
TEST_F(EditCommands, NewBoxesConnectToTheSelection)
{
    place(original, 40, 20);
    t_jbox *below = makeAt(kPlainBox, 40, 200);
    select({original, below});
    t_jbox *made = create(40, 100, 16 | 1024);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(cords(), (std::vector<std::string>{cord(original, made), cord(made, below)}));
    // Leaves only the two outer boxes, unconnected, for the second half.
    jpatcher_deleteobj(patcher, &made->b_ob);

    // One cord selected: the new box splits it, and the three boxes stand evenly in a column.
    ASSERT_EQ(jpatcher_connectobj(patcher, &original->b_ob, 0, &below->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    select({});
    selectLine(jpatcher_get_firstline(patcher));
    made = create(150, 60, 16 | 1024);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(cords(), (std::vector<std::string>{cord(original, made), cord(made, below)}));
    EXPECT_EQ(rectOf(made).x, 40) << "lined up under the source's outlet";
    // The source ends at 20 + 20 = 40 and the target starts at 200, which leaves 160. Less the new
    // box's height of 20 that is 140, or 70 above and 70 below, so its top is at 40 + 70 = 110 and
    // not at the 60 asked for.
    EXPECT_EQ(rectOf(made).y, 110);
    // The box, its two cords and the removal of the old cord have to make up one step, or this
    // single undo would leave a half-split chain.
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_EQ(cords(), std::vector<std::string>{cord(original, below)}) << "undo gives the split cord back";
}

TEST_F(EditCommands, WithMousePositionsTheMouseDecidesAboveOrBelow)
{
    zovtest::ScopedPreferences byMouse({{"patchingmechanics", 1}, {"autoconnectusesmouseposition", 1}});
    place(original, 100, 100);
    struct Case {
        const char *name;
        double mouseY;
        double y;          // the new box's top
        bool newIsSource;  // the cord runs from the new box to the selected one
    };
    // The selected box covers y 100 to 120, so its middle is 110. Above it, a new box 20 high ends
    // 10 units short of the top: 100 - 10 - 20 = 70. Below it, the new box starts 10 units after
    // the bottom: 120 + 10 = 130. In both cases the (300, 300) asked for is overruled.
    const Case cases[] = {{"above the middle", 105, 70, true}, {"below the middle", 115, 130, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int sx = 0, sy = 0;
        // The gesture input reports the mouse in screen coordinates, so the canvas point is
        // converted first. It has to be set before create, which is when it is read.
        canvas()->canvasToScreen(110, c.mouseY, sx, sy);
        s_commandMouse = {sx, sy};
        select({original});
        t_jbox *made = create(300, 300, 16 | 1024);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(rectOf(made).y, c.y);
        EXPECT_EQ(rectOf(made).x, 100) << "outlet and inlet line up";
        EXPECT_EQ(cords(), std::vector<std::string>{c.newIsSource ? cord(made, original) : cord(original, made)});
        jpatcher_deleteobj(patcher, &made->b_ob);
    }
}

TEST_F(EditCommands, AContextualPasteLandsAtTheLastPress)
{
    select({original});
    send("copy");
    // The press falls on empty canvas, clear of the original at (40, 40).
    click(150, 100);
    send("contextualpaste");
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_NEAR(rectOf(newest()).x, 150, 1);
    EXPECT_NEAR(rectOf(newest()).y, 100, 1);
    send("paste");
    // The original is at 40. The paste at a point used up the first step of 15 without showing it,
    // so this paste lands at 40 + 2 * 15 = 70 instead of 55.
    EXPECT_EQ(rectOf(newest()).x, 70) << "a paste at a point moves the paste offset on as any paste";
}

TEST_F(EditCommands, CopyWithOnlyCordsSelectedKeepsTheClipboard)
{
    t_jbox *other = makeAt(kPlainBox, 40, 200);
    ASSERT_EQ(jpatcher_connectobj(patcher, &original->b_ob, 0, &other->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    // A marker text: if either command wrote to the clipboard, even an empty selection, it would
    // be gone. The length leaves out the terminating zero.
    systemclip_puttext("kept", 4);
    select({});
    selectLine(jpatcher_get_firstline(patcher));
    EXPECT_EQ(enabled("copy"), 0);
    // Both commands are sent although they are disabled, because a key equivalent can arrive
    // without the enabler having been asked.
    send("copy");
    send("cut");
    EXPECT_EQ(clipboardText(), "kept");
    EXPECT_EQ(boxes().size(), 2u);
    EXPECT_EQ(enabled("paste"), 0) << "plain text is no patcher data";
    EXPECT_EQ(enabled("clr"), 1) << "a selected cord can be cleared";
}

/* "route" with a cord selected: the cord goes around the box between its ends, as one step
   that undo takes back to the straight cord; without a selected cord it is disabled and does
   nothing. */
TEST_F(EditCommands, RoutingTheSelectedCordsIsOneUndoStep)
{
    t_jbox *end = makeAt(kPlainBox, 40, 200);
    t_jbox *between = makeAt(kPlainBox, 20, 110);
    t_rect wide = rectOf(between);
    // The box now spans x 20 to 140 at y 110, right across the straight way down from the original
    // to the end box.
    wide.width = 120;
    jbox_set_rect_for_sym(&between->b_ob, gensym("patching_rect"), &wide);
    ASSERT_EQ(jpatcher_connectobj(patcher, &original->b_ob, 0, &end->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    t_object *line = jpatcher_get_firstline(patcher);
    // Reads the same line object before the routing, after it and after the undo, so the undo has
    // to change the cord back in place and not replace it.
    auto corners = [line] { return object_attr_getlong(line, gensym("nummidpoints")); };
    select({original});
    EXPECT_EQ(enabled("route"), 0) << "no cord is selected";
    send("route");
    EXPECT_EQ(corners(), 0);
    // Shows too that setting up the boxes and the cord left nothing to undo. The last canundo
    // check relies on this: after one undo, 0 can then only mean that routing was a single step.
    EXPECT_EQ(jpatchercontroller_canundo(controller()), 0);

    select({});
    selectLine(line);
    EXPECT_EQ(enabled("route"), 1);
    send("route");
    // Fatal on purpose: if the cord had stayed straight, the check after the undo would pass
    // without proving anything.
    ASSERT_GE(corners(), 2) << "the cord was not routed around the box between its ends";
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_EQ(corners(), 0) << "one undo does not give the straight cord back";
    EXPECT_EQ(jpatchercontroller_canundo(controller()), 0) << "routing made more than one step";
    object_attr_setchar(g_rec.view, gensym("locked"), 1);
    EXPECT_EQ(enabled("route"), 0) << "a locked view routes nothing";
}

TEST_F(EditCommands, TheEnablersFollowSelectionClipboardAndOpenEdits)
{
    select({});
    EXPECT_EQ(enabled("copy"), 0);
    EXPECT_EQ(enabled("dup"), 0);
    select({original});
    EXPECT_EQ(enabled("copy"), 1);
    EXPECT_EQ(enabled("cut"), 1);
    EXPECT_EQ(enabled("dup"), 1);
    send("copy");
    EXPECT_EQ(enabled("paste"), 1);
    // The selection and the clipboard still hold what enabled copy, paste and dup just above, so
    // the open transaction is what turns them off. It must be closed again before TearDown, which
    // fails the test on an open one.
    jpatchercontroller_begintransaction(controller(), "held");
    for (const char *c : {"copy", "paste", "dup", "clr", "undo"})
        EXPECT_EQ(enabled(c), 0) << c << " while an edit is open";
    jpatchercontroller_endtransaction(controller());
}

/* The keyboard focus goes only to the window in front. */
class EditCommandsFocus : public EditCommands {
protected:
    // Hides the base's function, so it has to call it; the server is seen to before the editing
    // suite is set up.
    static void SetUpTestSuite()
    {
        ownServerUnlessStarted();
        EditCommands::SetUpTestSuite();
    }
};

// A locked view does not copy by itself but sends "bcopy" to the box that has the focus. The
// recording box shows which messages arrived, and the marker text shows that the view left the
// clipboard alone.
TEST_F(EditCommandsFocus, ALockedViewHandsCopyToTheFocusedBox)
{
    t_jbox *rec = makeAt(zovtest::kRecBox, 150, 40);
    patcherview_set_locked(g_rec.view, 1);
    systemclip_puttext("kept", 4);
    send("copy");
    EXPECT_TRUE(names().empty()) << "without a focused box nothing happens";
    EXPECT_EQ(enabled("copy"), 0);
    zov::view::BoxComponent *c = canvas()->boxComponentFromBox(&rec->b_ob);
    ASSERT_NE(c, nullptr);
    // A component that does not want the keyboard focus is not given it by grabKeyboardFocus, so
    // this has to come first.
    c->setWantsKeyboardFocus(true);
    c->grabKeyboardFocus();
    ASSERT_EQ(canvas()->getFocusedChildBoxComponent(), c);
    EXPECT_EQ(enabled("copy"), 1);
    EXPECT_EQ(enabled("cut"), 0) << "the box has no \"bcut\"";
    send("copy");
    // Exactly one message: asking the enablers above must not have reached the box as a command of
    // its own.
    EXPECT_EQ(names(), std::vector<std::string>{"bcopy"});
    EXPECT_EQ(clipboardText(), "kept");
}

} // namespace

namespace {

// Varies where the pasted data comes from: compressed text, message text, a file, a replacement
// for an existing box and foreign or damaged text.
class PasteSources : public EditCommands {
protected:
    /* The ids of the boxes in list order. */
    std::vector<std::string> ids() const
    {
        std::vector<std::string> v;
        for (t_jbox *b : boxes())
            v.push_back(b->b_id->s_name);
        return v;
    }
};

TEST_F(PasteSources, ACompressedCopyPastesBackTheSameBoxes)
{
    select({original});
    send("copycompressed");
    const std::string text = clipboardText();
    // Makes sure the clipboard really holds the compressed form; otherwise the paste below would
    // prove only what the plain copy tests already do.
    EXPECT_NE(compression_istextcompressedjson(text.c_str(), static_cast<long>(text.size())), 0);
    EXPECT_EQ(enabled("paste"), 1);
    send("paste");
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(rectOf(newest()).x, 55);
    EXPECT_EQ(std::string(object_classname(newest())->s_name), kPlainBox);
}

TEST_F(PasteSources, MessageTextPastesItsBoxRecordsAsOneStep)
{
    // Three messages, each ended by a semicolon and a return. The first is a box record and makes
    // a box; the other two are not patcher text and are the "2 messages" the console line counts.
    const std::string text = "#P newex 30 140 50 196617 plain;\r#P quit;\rzov quit;\r";
    systemclip_puttext(text.c_str(), text.size());
    EXPECT_EQ(enabled("paste"), 1);
    // Called for its effect: it takes out the console lines gathered so far, so the count below
    // covers the paste alone.
    consoleTexts();
    send("paste");
    ASSERT_EQ(boxes().size(), 2u) << "the box record makes a box";
    const std::vector<std::string> lines = consoleTexts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "paste: 2 messages of the pasted text ignored: not patcher text"), 1);
    EXPECT_EQ(jpatchercontroller_canundo(controller()), 1);
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(PasteSources, AFilePastesWithItsTopLeftAtThePoint)
{
    zovtest::ScratchDefaultFolder folder;
    ASSERT_NE(folder.id, 0);
    // The two boxes have their common top-left at (300, 300). Pasting at (100, 120) shifts both by
    // -200 and -180, so the second goes from (340, 380) to (140, 200) and their arrangement is
    // kept.
    folder.write("two.zovpat", R"({"patcher": {"boxes": [)"
                               R"({"box": {"id": "obj-1", "zovclass": ")" + std::string(kPlainBox) +
                                   R"(", "patching_rect": [300, 300, 40, 20]}},)"
                                   R"({"box": {"id": "obj-2", "zovclass": ")" + std::string(kPlainBox) +
                                   R"(", "patching_rect": [340, 380, 40, 20]}}],)"
                                   R"("lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}}]}})");
    jpatchercontroller_setpatcherview(controller(), g_rec.view);
    EXPECT_EQ(jpatchercontroller_pastefileat(controller(), "two.zovpat", folder.id, 100, 120), 0);
    jpatchercontroller_setpatcherview(controller(), nullptr);
    ASSERT_EQ(boxes().size(), 3u);
    std::vector<t_rect> made;
    for (t_jbox *b : boxes())
        if (b != original)
            made.push_back(rectOf(b));
    // Sorted from top to bottom so that the checks do not depend on the order in which the boxes
    // were added.
    std::sort(made.begin(), made.end(), [](const t_rect &l, const t_rect &r) { return l.y < r.y; });
    EXPECT_EQ(made[0].x, 100);
    EXPECT_EQ(made[0].y, 120);
    EXPECT_EQ(made[1].x, 140);
    EXPECT_EQ(made[1].y, 200);
    EXPECT_EQ(cords().size(), 1u);
    t_pt offset{};
    jpatcher_getoffset(patcher, &offset);
    EXPECT_EQ(offset.x, 0);
    // The call answers 0 for a missing file just as for a good one, so only the box count tells
    // them apart.
    EXPECT_EQ(jpatchercontroller_pastefileat(controller(), "missing.zovpat", folder.id, 0, 0), 0);
    EXPECT_EQ(boxes().size(), 3u) << "a file that is not there pastes nothing";
}

// The widths tell the two boxes apart: the one on the clipboard is 90 wide, the one to be replaced
// 40.
TEST_F(PasteSources, PasteReplaceKeepsTheReplacedBoxsIdAndPlace)
{
    t_jbox *wide = makeAt(kPlainBox, 200, 100, 90, 30);
    select({wide});
    send("copy");
    place(original, 40, 40);
    // Copied because the box is about to be replaced: from here on it is looked up by id and the
    // old pointer is not used again.
    const std::string id = original->b_id->s_name;
    t_atom a = zov::objectAtom(original);
    // The box to replace is passed with the message, so the selection, which is still the wide
    // box, plays no part.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method_typed(controller(), gensym("pastereplace"), 1, &a, nullptr)), 0);
    t_jbox *replaced = nullptr;
    for (t_jbox *b : boxes())
        if (id == b->b_id->s_name)
            replaced = b;
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(rectOf(replaced).x, 40);
    EXPECT_EQ(rectOf(replaced).width, 90) << "the clipboard's box, in the replaced one's place";
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    std::vector<double> widths;
    for (t_jbox *b : boxes())
        if (id == b->b_id->s_name)
            widths.push_back(rectOf(b).width);
    // Comparing the whole list also shows that exactly one box carries the id after the undo, so
    // the replacement did not stay beside it.
    EXPECT_EQ(widths, std::vector<double>{40}) << "undo brings the replaced box back";
}

} // namespace

namespace {

TEST_F(PasteSources, OutsideTextPastesNothingOrWhatItHoldsWithoutHarm)
{
    select({original});
    send("copycompressed");
    std::string damaged = clipboardText();
    // The loop below subtracts 40 from an unsigned size, which would wrap round for a very short
    // text.
    ASSERT_GT(damaged.size(), 80u);
    // Spares the first 70 and the last 40 characters and changes every seventh one between.
    // Picking 'B' where an 'A' already stands makes sure each of them really changes.
    for (size_t i = 70; i < damaged.size() - 40; i += 7)
        damaged[i] = damaged[i] == 'A' ? 'B' : 'A';
    std::string records;
    for (int i = 0; i < 100000; ++i)
        records += "#P nonsense 1;\r";
    struct Row {
        const char *name;
        std::string text;
    };
    const Row rows[] = {
        {"cut JSON", R"(  {"boxes": [{"box": {"zovclass": ")"},
        {"damaged compressed text", damaged},
        {"invalid UTF-8", "\xff\xfe{\"boxes\": \xc3"},
        {"markers amid text", "hello window clipboard copycount 7 #E window clipboard copytext \"#E"},
        {"100,000 records that make nothing", records},
        {"an unclosed patcher", "zov v2;\r#N vpatcher 10 10 200 200;\r#N vpatcher 0 0 1 1;\r"},
        {"attribute data", R"({"attributes": {"bgcolor": [1, 0, 0, 1]}})"},
    };
    // All rows run against the same patcher, so a box or an open transaction left by one would
    // also show in the rows after it.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // The size is passed along with the data, so the length does not depend on finding a
        // terminating zero.
        systemclip_puttext(r.text.data(), r.text.size());
        send("paste");
        EXPECT_EQ(boxes().size(), 1u);
        // TearDown checks this as well, but only at the end; here the trace names the row that
        // left the transaction open.
        EXPECT_EQ(0, jpatchercontroller_insidetransaction(controller()));
        t_pt offset{};
        jpatcher_getoffset(patcher, &offset);
        EXPECT_EQ(offset.x, 0);
    }
}

} // namespace
