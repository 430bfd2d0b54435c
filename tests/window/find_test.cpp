/* The find bar of a patcher window: opened by "find", searching the patcher's boxes when its
   text changes, stepping through the matches as the selection and wrapping at both ends,
   selecting them all, telling the matches in subpatchers, closed by "Done"; a locked view
   opens it only through a find master that agrees. */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/patcherfindbar.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherwindows.h"
#include "toolkit/findbar/findcomponent.h"
#include "time/mainqueue.h"
#include "view/patcherview.h"
#include "view/viewframe.h"
#include "window/patcherframe.h"
#include "windowtest.h"

namespace {

using zov::toolkit::FindComponent;

// Shows a patcher with known boxes and drives the find bar through the messages its buttons and
// the menus send. Searches run from the program's main queue, so the tests have to drain it
// themselves before reading a result.
class PatcherFindBar : public zovtest::WindowTest {
protected:
    static void SetUpTestSuite()
    {
        WindowTest::SetUpTestSuite();
        // The maker has to be installed before a test shows its patcher, because the bar is looked
        // for in the frame of that window.
        zov::app::installPatcherFindBar();
    }
    static void TearDownTestSuite() { zov::window::setFindBarMaker(nullptr); }
    void TearDown() override
    {
        // Still null when a test never showed the fixture or its JSON failed to load. The patcher
        // is freed before the base class takes down what it set up.
        if (shownPatcher)
            object_free(shownPatcher);
        shownPatcher = nullptr;
        WindowTest::TearDown();
    }
    /* Four boxes, two of them "metro", and a subpatcher holding one more "metro" and a "line". */
    t_object *showFixture()
    {
        // The ids obj-1 and obj-2 occur again inside the subpatcher, so an id names a box only
        // within its own patcher. The selection checks read the outer view's boxes.
        shownPatcher = zovtest::patcherFromJson(R"({"patcher": {"rect": [100, 100, 500, 300], "boxes": [
            {"box": {"zovclass": "newobj", "id": "obj-1", "text": "metro 100", "patching_rect": [20, 20, 70, 22]}},
            {"box": {"zovclass": "newobj", "id": "obj-2", "text": "t b", "patching_rect": [20, 60, 40, 22]}},
            {"box": {"zovclass": "newobj", "id": "obj-3", "text": "metro 250", "patching_rect": [20, 100, 70, 22]}},
            {"box": {"zovclass": "newobj", "id": "obj-4", "text": "p inner", "patching_rect": [20, 140, 60, 22],
             "patcher": {"boxes": [
                {"box": {"zovclass": "newobj", "id": "obj-1", "text": "metro 5", "patching_rect": [10, 10, 60, 22]}},
                {"box": {"zovclass": "newobj", "id": "obj-2", "text": "line", "patching_rect": [10, 50, 40, 22]}}]}}}
        ]}})");
        if (!shownPatcher)
            return nullptr;
        object_method(shownPatcher, gensym("vis"));
        pump(20);
        t_object *view = jpatcher_get_firstview(shownPatcher);
        // The view is unlocked here because a locked one neither opens the bar on "find" nor
        // searches.
        if (view)
            patcherview_set_locked(view, 0);
        return view;
    }
    // Gives null when the view has no frame, or when the frame's bar is missing or of another
    // type, so callers can assert on it.
    static FindComponent *barOf(t_object *view)
    {
        zov::view::ViewFrame *f = zov::view::frameOf(view);
        return f ? dynamic_cast<FindComponent *>(f->findBar()) : nullptr;
    }
    /* A menu command, as the menus and key equivalents send it. */
    static void command(t_object *view, const char *name) { typedmess(view, gensym(name), 0, nullptr); }
    static bool barShown(t_object *view)
    {
        zov::view::ViewFrame *f = zov::view::frameOf(view);
        return f && f->isFindVisible();
    }
    /* The text typed into the bar, then the search it schedules run. */
    void search(t_object *view, const std::string &text)
    {
        FindComponent *bar = barOf(view);
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_NE(bar, nullptr);
        bar->setFindText(text);
        // The tests send this message themselves after setting the text; it is what queues the
        // search.
        object_method(view, gensym("findtextchanged"));
        // The search is queued: the program's main queue runs it.
        pumpUntil([&] {
            // The queue is drained before the label is read. From a test's second search on, the
            // label may still hold the previous result, so the wait can end on its first pass and
            // the new search must have run by then.
            sched_dequeue();
            return bar->getResultLabel1().getText().isNotEmpty();
        });
    }
    // Returns the ids of the selected boxes, sorted so that comparisons don't depend on selection
    // order. The atoms are allocated by the attribute call and freed here; a failed call gives an
    // empty list.
    static std::vector<std::string> selectedIds(t_object *view)
    {
        long n = 0;
        t_atom *atoms = nullptr;
        std::vector<std::string> ids;
        if (object_attr_getvalueof(view, gensym("selectedboxes"), &n, &atoms) == ZOV_ERR_NONE) {
            for (long i = 0; i < n; ++i)
                if (t_object *box = static_cast<t_object *>(atom_getobj(atoms + i)))
                    ids.push_back(object_attr_getsym(box, gensym("id"))->s_name);
            sysmem_freeptr(atoms);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    t_jpatcher *shownPatcher = nullptr;
};

TEST_F(PatcherFindBar, FindOpensTheBarAndTheTextedBoxesAreCountedWithTheSubpatchers)
{
    t_object *view = showFixture();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(barOf(view), nullptr) << "the window's frame made no find bar";
    // The bar exists from the start but is hidden; "find" only shows it.
    EXPECT_FALSE(barShown(view));
    command(view, "find");
    EXPECT_TRUE(pumpUntil([&] { return barShown(view); }));
    EXPECT_EQ(barOf(view)->getFindMaster(), view);
    // The method's integer answer comes back in object_method's pointer-sized result, hence the
    // cast.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(view, gensym("find_active"))), 1);

    // line1 counts the matches in the shown patcher and line2 those below it. Three boxes hold
    // "metro", two here and one inside, giving "2 matches" and "(1 in a subpatcher)". Next depends
    // on the first count alone: "line" is found only in the subpatcher, so the button stays
    // disabled.
    struct Case {
        const char *text, *line1, *line2;
        bool enabled;
    };
    const Case cases[] = {
        {"metro", "2 matches", "(1 in a subpatcher)", true},
        {"t b", "1 match", "", true},
        {"line", "0 matches", "(1 in a subpatcher)", false},
        {"nothing here", "0 matches", "", false},
    };
    for (const Case &c : cases) {
        search(view, c.text);
        EXPECT_EQ(barOf(view)->getResultLabel1().getText().toStdString(), c.line1) << c.text;
        EXPECT_EQ(barOf(view)->getResultLabel2().getText().toStdString(), c.line2) << c.text;
        EXPECT_EQ(barOf(view)->getNextButton().isEnabled(), c.enabled) << c.text;
    }
}

// With matches A and B, the steps select A, B, then A again by wrapping forward, then B by
// wrapping back from A.
TEST_F(PatcherFindBar, NextAndPreviousStepThroughTheMatchesWrappingAndSelectAllTakesThemAll)
{
    t_object *view = showFixture();
    ASSERT_NE(view, nullptr);
    command(view, "find");
    search(view, "metro");
    using Ids = std::vector<std::string>;
    // The matches come in the patcher's order: whichever is first, the second is the other.
    object_method(view, gensym("findnextclicked"));
    const Ids first = selectedIds(view);
    ASSERT_EQ(first.size(), 1u);
    object_method(view, gensym("findnextclicked"));
    const Ids second = selectedIds(view);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second, first);
    object_method(view, gensym("findnextclicked"));
    EXPECT_EQ(selectedIds(view), first) << "next past the last match wraps to the first";
    object_method(view, gensym("findprevclicked"));
    EXPECT_EQ(selectedIds(view), second) << "previous before the first wraps to the last";
    object_method(view, gensym("findselectallclicked"));
    EXPECT_EQ(selectedIds(view), (Ids{"obj-1", "obj-3"}));
    // The menu's Find Next walks the same matches.
    command(view, "findnext");
    // After everything was selected, one step narrows the selection to a single box; which of the
    // two is left open.
    EXPECT_EQ(selectedIds(view).size(), 1u);
}

TEST_F(PatcherFindBar, DoneClosesTheBarAndALockedViewNeedsAFindMasterThatAgrees)
{
    t_object *view = showFixture();
    ASSERT_NE(view, nullptr);
    command(view, "find");
    ASSERT_TRUE(pumpUntil([&] { return barShown(view); }));
    object_method(view, gensym("finddoneclicked"));
    EXPECT_TRUE(pumpUntil([&] { return !barShown(view); }));
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(view, gensym("find_active"))), 0);

    patcherview_set_locked(view, 1);
    command(view, "find");
    // Nothing signals that a bar stayed closed, so the test waits a fixed while before checking.
    pump(50);
    EXPECT_FALSE(barShown(view)) << "a locked view without a find master opened the bar";
    // A locked view does not search: the results stay as they were.
    object_method(view, gensym("executefind"), gensym("metro"));
    pump(50);
    // Runs anything that was queued, so a search wrongly started by the locked view would show up
    // in the label.
    sched_dequeue();
    EXPECT_FALSE(barShown(view));
    // Empty because no text was searched earlier in this test either; the first "find" only opened
    // the bar.
    EXPECT_TRUE(barOf(view)->getResultLabel1().getText().isEmpty());
}

// One message does what the other tests do in steps: it opens the bar, fills in the text and
// queues the search.
TEST_F(PatcherFindBar, ExecuteFindInAnUnlockedViewOpensTheBarWithTheText)
{
    t_object *view = showFixture();
    ASSERT_NE(view, nullptr);
    object_method(view, gensym("executefind"), gensym("metro"));
    ASSERT_TRUE(pumpUntil([&] { return barShown(view); }));
    EXPECT_EQ(barOf(view)->getFindText().toStdString(), "metro");
    EXPECT_TRUE(pumpUntil([&] {
        // The queue is drained on each pass, since waiting alone would not run the search. The
        // match in the subpatcher is left out of this label.
        sched_dequeue();
        return barOf(view)->getResultLabel1().getText() == "2 matches";
    }));
}

} // namespace
