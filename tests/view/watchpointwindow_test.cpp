/*
 * Drives the watchpoint window through the same calls a user's actions would cause and checks what
 * its rows say. The fixture builds one source box and three targets; a test joins them with cords
 * that carry a watchpoint, opens the window, then compares cell texts, the undo stack and the
 * cords themselves. Some effects show at once, while a removal waits until the queues are run. The
 * window, the trace switch, the column width store and the window rectangle outlive a single test,
 * so each is put back after use. The last test needs no window and checks only how a rectangle is
 * accepted.
 */
#include <atomic>
#include <cmath>
#include <thread>
#include <string>
#include <vector>

#include "editing/controller.h"
#include "editing/editingstartup.h"
#include "kernel/symbols.h"
#include "kernel/traceswitch.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patchline.h"
#include "patcher/watchpoint.h"
#include "messaging/outlets.h"
#include "toolkit/dataview/dataview.h"
#include "testatoms.h"
#include "view/watchpointwindow.h"
#include "viewtest.h"

namespace {

using namespace zov::view;

class WatchpointWindow : public zovtest::ViewTest {
protected:
    static void SetUpTestSuite()
    {
        ViewTest::SetUpTestSuite();
        zov::editing::start();
    }
    void SetUp() override
    {
        ViewTest::SetUp();
        source = makeAt(zovtest::kPlainBox, 10, 10, 40, 20, 1, 3);
        for (int i = 0; i < 3; ++i)
            targets.push_back(makeAt(zovtest::kPlainBox, 10 + 60 * i, 100, 40, 20, 1, 1));
    }
    void TearDown() override
    {
        // The window is not tied to the fixture's patcher, so one left open would be found again
        // by the next test's tapcontroller_show().
        if (t_object *p = tapWindowPatcher())
            object_free(p);
        trace_enable(0);
        ViewTest::TearDown();
    }
    // Index picks both the source's outlet and the target box, so it must be 0 to 2, and a fresh
    // one for each cord in a test. The returned cord stays owned by the patcher unless the test
    // frees it.
    t_object *watched(int index, long id, long flags)
    {
        t_object *cord = connect(source, index, targets[static_cast<size_t>(index)], 0);
        t_atom info[2] = {zovtest::longAtom(id), zovtest::longAtom(flags)};
        object_attr_setvalueof(cord, gensym("wiretap_info"), 2, info);
        return cord;
    }
    // Reads the rows afresh on each call, so the result follows the window's current row order and
    // never holds a freed row.
    std::vector<std::string> column(const char *name)
    {
        std::vector<std::string> out;
        for (t_object *row : tapWindowRows())
            out.push_back(tapCellText(row, name));
        return out;
    }
    t_object *controller() { return jpatcher_get_controller(patcher); }
    t_jbox *source = nullptr;
    std::vector<t_jbox *> targets;
};

TEST_F(WatchpointWindow, ShowsARowPerWatchpointInTheOrderOfIds)
{
    // The higher id is made first and on the first outlet, so the expected "2", "5" can come from
    // neither creation order nor outlet order.
    watched(0, 5, 1);
    t_object *second = watched(1, 2, 1);
    tapcontroller_show();
    ASSERT_NE(tapWindowPatcher(), nullptr);
    ASSERT_NE(tapWindowDataView(), nullptr);
    EXPECT_EQ(column("number"), (std::vector<std::string>{"2", "5"}));
    // Added and later freed with the window open: the row must come and go without another
    // tapcontroller_show().
    watched(2, 9, 3);
    EXPECT_EQ(column("number"), (std::vector<std::string>{"2", "5", "9"}));
    EXPECT_EQ(column("action"), (std::vector<std::string>{"watch", "watch", "break/watch"}));
    EXPECT_EQ(jdataview_getnumrows(tapWindowDataView()), 3);
    object_free(second);
    EXPECT_EQ(column("number"), (std::vector<std::string>{"5", "9"}));
    EXPECT_EQ(jdataview_getnumrows(tapWindowDataView()), 2);
    tapcontroller_show(); // the same window again
    EXPECT_EQ(column("number"), (std::vector<std::string>{"5", "9"}));
}

TEST_F(WatchpointWindow, CellsShowTheCountTheValueAndTheRecentHistory)
{
    t_object *cord = watched(0, 0, 1);
    tapcontroller_show();
    trace_enable(1);
    for (t_atom_long v : {10, 20, 30, 40, 50})
        outlet_int(static_cast<t_outlet *>(jbox_getoutlet(source, 0)), v);
    EXPECT_EQ(column("count"), std::vector<std::string>{"5"});
    EXPECT_EQ(column("value"), std::vector<std::string>{"50"});
    // History leaves out the current value and runs newest first: after 10 to 50, the value is 50,
    // the history is 40 30 20, and 10 has dropped out.
    EXPECT_EQ(column("history"), std::vector<std::string>{"40 30 20"});
    const std::string title = jpatcher_get_title(patcher)->s_name;
    EXPECT_EQ(column("patchername"), std::vector<std::string>{title});
    tapChoose(tapWindowRows()[0], "number", 2); // Reset Count
    EXPECT_EQ(column("count"), std::vector<std::string>{"0"});
    EXPECT_EQ(column("value"), std::vector<std::string>{"50"});
    (void)cord;
}

TEST_F(WatchpointWindow, ChoosingAnActionIsOneUndoableStep)
{
    t_object *cord = watched(0, 4, 1);
    tapcontroller_show();
    // Taken after the cord and its watchpoint exist, so their own undo steps cannot disturb the
    // comparison.
    const t_atom_long serial = jpatchercontroller_topserialnumber(controller());
    tapChoose(tapWindowRows()[0], "action", 1); // the present flags
    EXPECT_EQ(jpatchercontroller_topserialnumber(controller()), serial) << "no transaction";
    tapChoose(tapWindowRows()[0], "action", 2);
    EXPECT_EQ(column("action"), std::vector<std::string>{"break"});
    EXPECT_STREQ(jpatchercontroller_topundoname(controller()), "Modify Watchpoint");
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_EQ(column("action"), std::vector<std::string>{"watch"});
    // Undo must bring back the flags and leave the id at 4.
    EXPECT_EQ(wiretap_get_id(reinterpret_cast<t_jpatchline *>(cord)->wiretap), 4);
}

TEST_F(WatchpointWindow, RemovingIsDeferredAndSkipsACordFreedMeanwhile)
{
    t_object *kept = watched(0, 1, 1);
    t_object *gone = watched(1, 2, 1);
    tapcontroller_show();
    const std::vector<t_object *> rows = tapWindowRows();
    ASSERT_EQ(rows.size(), 2u);
    // Rows are sorted by id, so rows[1] is the cord about to be freed. Its removal is queued
    // first, which makes the queue meet the dead cord before the live one.
    tapChoose(rows[1], "number", 0);
    tapChoose(rows[0], "number", 0);
    EXPECT_EQ(tapWindowRows().size(), 2u) << "not yet";
    object_free(gone);
    zovtest::runQueues();
    EXPECT_TRUE(tapWindowRows().empty());
    EXPECT_EQ(reinterpret_cast<t_jpatchline *>(kept)->wiretap, nullptr);
    EXPECT_STREQ(jpatchercontroller_topundoname(controller()), "Remove Watchpoint");
    ASSERT_EQ(jpatchercontroller_undo(controller()), 0);
    ASSERT_NE(reinterpret_cast<t_jpatchline *>(kept)->wiretap, nullptr);
    EXPECT_EQ(column("number"), std::vector<std::string>{"1"}) << "undoing asks for the old id again";
}

TEST_F(WatchpointWindow, RecordingOnAnotherThreadMeetsTheWindowReadingAndRemoving)
{
    t_object *busy = watched(0, 1, 1);
    watched(1, 2, 1);
    tapcontroller_show();
    trace_enable(1);
    // The sender keeps this raw pointer, so the busy watchpoint must outlive the thread; the loop
    // below removes only the other one.
    t_object *w = reinterpret_cast<t_jpatchline *>(busy)->wiretap;
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::thread sender([&] {
        for (long i = 0; !stop.load(); ++i) {
            t_atom atoms[2] = {zovtest::longAtom(i), zovtest::symbolAtom("x")};
            object_method(w, gensym("monitor"), gensym("list"), reinterpret_cast<void *>(2), atoms);
            // Counted after the call returns, so once the thread is joined the total equals the
            // messages delivered and can be matched exactly with the count column.
            sent.fetch_add(1);
        }
    });
    // The window's view, painted and sorted while the messages come.
    t_atom pa = zovtest::objectAtom(tapWindowPatcher());
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &pa));
    ASSERT_NE(view, nullptr);
    zov::view::PatcherComponent *c = canvas(view);
    ASSERT_NE(c, nullptr);
    c->setSize(400, 200);
    const long paintedBefore = zov::toolkit::dataViewCellsPainted(tapWindowDataView());
    std::vector<std::string> seen;
    for (int round = 0; round < 200; ++round) {
        for (t_object *row : tapWindowRows())
            for (const char *col : {"number", "action", "classname", "patchername", "value", "count", "history"})
                seen.push_back(tapCellText(row, col));
        redrawWatchpoints();
        // The column changes every round and the last argument every second round, so four rounds
        // cover all four combinations.
        jdataview_sort(tapWindowDataView(), gensym(round % 2 ? "count" : "value"), round % 4 < 2);
        c->createComponentSnapshot(c->getLocalBounds(), false);
        // Runs before the choice below, so the removal asked for in round 100 is carried out in
        // round 101, with the sender still busy.
        zovtest::runQueues();
        if (round == 100)
            tapChoose(tapWindowRows().back(), "number", 0); // removes the idle one, deferred
    }
    // Stop and join come before the final checks; otherwise the count could still grow between
    // reading the cell and reading the total.
    stop.store(true);
    sender.join();
    zovtest::runQueues();
    EXPECT_GT(zov::toolkit::dataViewCellsPainted(tapWindowDataView()), paintedBefore);
    object_free(view);
    EXPECT_EQ(column("number"), std::vector<std::string>{"1"});
    EXPECT_EQ(column("count"), std::vector<std::string>{std::to_string(sent.load())});
    EXPECT_FALSE(seen.empty());
}

// At namespace scope because the callbacks below capture nothing.
t_dictionary *g_savedWidths = nullptr;
long g_widthWrites = 0;

TEST_F(WatchpointWindow, ColumnWidthsAreSavedWhenTheViewHidesAndRestoredInTheNextWindow)
{
    setTapWindowPreferences({[] { return g_savedWidths; },
                             [](t_dictionary *d) {
                                 // The old copy is freed before the new one is made, so the
                                 // dictionary passed in must not be the stored one. Cloning keeps
                                 // the store independent of the caller's dictionary.
                                 if (g_savedWidths)
                                     object_free(g_savedWidths);
                                 g_savedWidths = dictionary_clone(d);
                                 ++g_widthWrites;
                             }});
    watched(0, 0, 1);
    tapcontroller_show();
    t_atom pa = zovtest::objectAtom(tapWindowPatcher());
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &pa));
    ASSERT_NE(view, nullptr);
    tapcontroller_show(); // the view now belongs to the window: it hands its hiding to the window
    t_object *owner = object_attr_getobj(view, gensym("owner"));
    ASSERT_NE(owner, nullptr);
    jcolumn_setwidth(jdataview_getnamedcolumn(tapWindowDataView(), gensym("value")), 140);
    object_method(owner, gensym("patcherview_invis"), view);
    EXPECT_EQ(g_widthWrites, 1);
    object_free(view);
    // Freeing the window takes its data view along, so the 140 found later can only come from the
    // saved dictionary, not from a surviving column.
    object_free(tapWindowPatcher());
    EXPECT_EQ(tapWindowDataView(), nullptr);
    tapcontroller_show();
    ASSERT_NE(tapWindowDataView(), nullptr);
    EXPECT_EQ(jcolumn_getwidth(jdataview_getnamedcolumn(tapWindowDataView(), gensym("value"))), 140);
    EXPECT_EQ(jcolumn_getwidth(jdataview_getnamedcolumn(tapWindowDataView(), gensym("count"))), 60);
    // The callbacks go first, since the getter hands out the very pointer freed next and the
    // window is still open until TearDown.
    setTapWindowPreferences({});
    object_free(g_savedWidths);
    g_savedWidths = nullptr;
}

// The cases depend on their order: a refused input leaves the previous rectangle standing. NAN or
// INFINITY in any place refuses all four numbers, so 10, 20, 300, 200 stays; three numbers are
// refused too and keep the fourth case's result. Finite numbers out of range are clamped instead:
// -1e9 becomes -32767, 1e9 becomes 32767, and a last number of -5 becomes 100.
TEST(TapWindowRect, TakesFourFiniteNumbersWithinTheWindowSystemsRange)
{
    struct Case {
        std::vector<double> in;
        std::array<double, 4> out;
    } cases[] = {
        {{10, 20, 300, 200}, {10, 20, 300, 200}},
        {{NAN, 20, 300, 200}, {10, 20, 300, 200}},
        {{1, 2, INFINITY, 4}, {10, 20, 300, 200}},
        {{-1e9, 1e9, 1e9, -5}, {-32767, 32767, 32767, 100}},
        {{5, 6, 7}, {-32767, 32767, 32767, 100}},
    };
    for (const Case &c : cases) {
        std::vector<t_atom> atoms;
        for (double v : c.in)
            atoms.push_back(zovtest::floatAtom(v));
        setTapWindowRect(static_cast<long>(atoms.size()), atoms.data());
        EXPECT_EQ(tapWindowRect(), c.out) << c.in.size();
    }
    // The rectangle is shared by the whole process, so the extreme values must not remain for
    // windows opened later.
    t_atom defaults[4] = {zovtest::floatAtom(300), zovtest::floatAtom(100), zovtest::floatAtom(380),
                          zovtest::floatAtom(400)};
    setTapWindowRect(4, defaults);
}

} // namespace
