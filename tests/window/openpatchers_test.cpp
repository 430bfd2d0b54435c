/* Open patchers as the application meets them through their windows: "clean" marks every
   window's patcher saved, the walk over every open patcher goes through the windows first, a
   patcher's view-side attributes follow its real views, and "openweb" shows its page's
   patcher. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/quit.h"
#include "app/zovdocmessages.h"
#include "editing/controller.h"
#include "editing/editingstartup.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "patcher/patcher.h"
#include "patcher/patcherviews.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"
#include "web/box/webbox.h"
#include "window/windowseams.h"
#include "testowner.h"
#include "windowtest.h"

namespace {

using zovtest::WindowTest;

// Titles handed to recordTitle, in call order. SetUp empties the list, and a test empties it again
// when only later writes should count.
std::vector<std::string> g_titles;
bool recordTitle(unsigned long, const std::string &text)
{
    // Stored here in place of the call that SetUp replaces, and answered with true, so tests can
    // count title writes and inspect their text.
    g_titles.push_back(text);
    return true;
}

long g_alerts = 0;
// Stands in for the save question while a test runs, so closing a dirty window cannot block on a
// dialog; it counts the question and gives a fixed answer.
short countedAlert(t_object *, const char *)
{
    ++g_alerts;
    return 3;
}

std::vector<t_object *> g_visited;
// stopAfter is a count carried in the pointer argument, not an address. The patcher is recorded
// before the comparison, so with 1 the first call already answers 1, while with 1000 the first 999
// calls answer 0. The count is the size of g_visited, so the list must be cleared before each
// walk.
long visit(t_object *p, void *stopAfter)
{
    g_visited.push_back(p);
    return static_cast<long>(g_visited.size()) >= reinterpret_cast<long>(stopAfter) ? 1 : 0;
}

class OpenPatchers : public WindowTest {
protected:
    // Hides the base class's static function of the same name, so the base setup has to be called
    // explicitly.
    static void SetUpTestSuite()
    {
        // Editing logs go to a preferences folder of the suite's own.
        char home[] = "/tmp/zov-openpatchers-XXXXXX";
        // mkdtemp overwrites the X's in place, hence the writable array. The variable is set
        // before editing starts so that the new folder is already in force; if no folder can be
        // made, the environment stays as it was.
        if (mkdtemp(home))
            setenv("XDG_CONFIG_HOME", home, 1);
        WindowTest::SetUpTestSuite();
        zov::editing::start();
        zov::webbox::install();
    }
    void SetUp() override
    {
        WindowTest::SetUp();
        // The full table is kept for TearDown, and the copy changes only setTitle, so the other
        // window manager calls still go to their usual functions.
        kept = zov::window::windowManagerCalls();
        zov::window::WindowManagerCalls calls = kept;
        calls.setTitle = &recordTitle;
        zov::window::setWindowManagerCalls(calls);
        zov::window::WindowSeams seams;
        seams.saveAlert = &countedAlert;
        zov::window::setWindowSeams(seams);
        g_titles.clear();
        g_alerts = 0;
    }
    void TearDown() override
    {
        // Seams go back to their default values rather than to a saved copy, unlike the window
        // manager calls; both are undone before the base teardown runs.
        zov::window::setWindowSeams({});
        zov::window::setWindowManagerCalls(kept);
        WindowTest::TearDown();
    }
    /* A shown patcher made dirty by an edit. */
    t_jpatcher *dirtyWindow(t_jpatcher *p)
    {
        char json[160];
        std::snprintf(json, sizeof json, R"({"zovclass": "%s", "patching_rect": [10, 10, 40, 20]})",
                      zovtest::kPlainBox);
        t_jbox *box = make(json, p);
        // Shown before the box is moved, so the edit happens while a window exists to carry the
        // dirty mark.
        object_method(p, gensym("vis"));
        moveBox(p, box, 120);
        return p;
    }
    // Compares by pointer against a list taken earlier, and keeps the order of topLevelPatchers.
    // The earlier patchers must stay alive in between, since a new one at a reused address would
    // be taken for an old one.
    static std::vector<t_object *> madeSince(const std::vector<t_object *> &before)
    {
        std::vector<t_object *> made;
        for (t_object *p : zov::patcher::topLevelPatchers())
            if (std::find(before.begin(), before.end(), p) == before.end())
                made.push_back(p);
        return made;
    }

    zov::window::WindowManagerCalls kept;
};

TEST_F(OpenPatchers, CleanMarksEveryWindowSavedSoACloseAsksNothing)
{
    t_jpatcher *first = dirtyWindow(patcher);
    t_jpatcher *second = dirtyWindow(zovtest::newPatcher());
    t_object *w1 = windowOf(first);
    t_object *w2 = windowOf(second);
    ASSERT_NE(w1, nullptr);
    ASSERT_NE(w2, nullptr);
    ASSERT_TRUE(zov::window::topLevelOf(w1)->dirty());
    ASSERT_TRUE(zov::window::topLevelOf(w2)->dirty());
    // Showing and editing can write titles too; dropping those leaves only what wind_allclean
    // writes.
    g_titles.clear();

    wind_allclean();
    EXPECT_FALSE(zov::window::topLevelOf(w1)->dirty());
    EXPECT_FALSE(zov::window::topLevelOf(w2)->dirty());
    EXPECT_EQ(jpatcher_getdirty(first), 0);
    EXPECT_EQ(jpatcher_getdirty(second), 0);
    ASSERT_EQ(g_titles.size(), 2u) << "each window's title written once, unmarked";
    // rfind with position 0 can match only at the start: "* a" gives 0 and fails, while "a * b"
    // gives npos and passes.
    for (const std::string &title : g_titles)
        EXPECT_NE(title.rfind("* ", 0), 0u) << title;

    EXPECT_EQ(jwind_close(w2), 0);
    EXPECT_EQ(g_alerts, 0) << "a saved patcher is closed without asking";
    EXPECT_FALSE(zov::window::isWindowObject(w2));
    EXPECT_EQ(wind_clean(nullptr), 0);
}

TEST_F(OpenPatchers, EveryOpenPatcherIsVisitedOnceWindowsFirst)
{
    // Made before the shown one, so a walk in plain creation order would give the hidden patcher
    // first and fail.
    t_jpatcher *hidden = zovtest::newPatcher();
    t_jpatcher *shown = zovtest::newPatcher();
    object_method(shown, gensym("vis"));
    ASSERT_NE(windowOf(shown), nullptr);
    t_object *extraView = jpatcher_makeview(shown, nullptr); // a second view of the same patcher

    g_visited.clear();
    patcher_eachdo(zov::asMethod(&visit), reinterpret_cast<void *>(1000));
    std::vector<t_object *> ours;
    auto *h = reinterpret_cast<t_object *>(hidden);
    auto *s = reinterpret_cast<t_object *>(shown);
    // The walk also meets patchers this test did not make, such as the fixture's own, so only the
    // two of interest are compared.
    for (t_object *p : g_visited)
        if (p == h || p == s)
            ours.push_back(p);
    EXPECT_EQ(ours, (std::vector<t_object *>{s, h}))
        << "the window's patcher first, the hidden one after, each once";

    g_visited.clear();
    patcher_eachdo(zov::asMethod(&visit), reinterpret_cast<void *>(1));
    EXPECT_EQ(g_visited.size(), 1u) << "a non-zero answer ends the walk";

    // The extra view goes before the patcher it shows.
    object_free(extraView);
    object_free(hidden);
    object_free(shown);
}

TEST_F(OpenPatchers, ViewSideAttributesFollowTheRealViews)
{
    t_jpatcher *p = zovtest::newPatcher();
    /* the window's view is as large as the patcher's rectangle only without toolbars, which the
       documents' set has once a suite before in the same program gave it items */
    object_attr_setsym(p, gensym("toolbarid"), gensym(""));
    object_method(p, gensym("vis"));
    t_object *windowView = jpatcher_get_firstview(p);
    ASSERT_NE(windowView, nullptr);
    zovtest::TestOwner *host = zovtest::newOwner("host", false); // a view shown by its owner, not in a window
    t_object *plainView = jpatcher_makeview(p, &host->ob);
    ASSERT_NE(plainView, nullptr);
    EXPECT_EQ(object_attr_getlong(p, gensym("numviews")), 2);
    EXPECT_EQ(object_attr_getlong(p, gensym("numwindowviews")), 1);

    object_attr_setlong(p, gensym("presentation"), 1);
    EXPECT_EQ(object_attr_getlong(windowView, gensym("presentation")), 1);
    EXPECT_EQ(object_attr_getlong(plainView, gensym("presentation")), 1);
    // Set on one view, not through the patcher: the patcher's value turns from 1 to 0 because it
    // is read from that view.
    object_attr_setlong(windowView, gensym("presentation"), 0);
    EXPECT_EQ(object_attr_getlong(p, gensym("presentation")), 0) << "read from the first view";

    object_attr_setfloat(p, gensym("zoomfactor"), 2.0);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(windowView, gensym("zoomfactor")), 2.0);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(plainView, gensym("zoomfactor")), 2.0);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(p, gensym("zoomfactor")), 2.0);

    // Position then size: left 120, top 140, width 320, height 240, which is why the wait below
    // looks for 320 by 240.
    t_rect r{120, 140, 320, 240};
    jpatcher_set_rect(p, &r);
    /* A window manager answers each resize with its own notice, and one answering an earlier
       resize may come first: the rectangle is read once the answers have settled. */
    t_rect read{};
    EXPECT_TRUE(pumpUntil([&] {
        jpatcher_get_rect(p, &read);
        return read.width == 320 && read.height == 240;
    })) << read.width << " by " << read.height;
    EXPECT_DOUBLE_EQ(object_attr_getfloat(plainView, gensym("zoomfactor")), 2.0) << "the rectangle is the first view's";

    // Freed ahead of both its patcher and its owner, which leaves the window's view as the only
    // one counted.
    object_free(plainView);
    EXPECT_EQ(object_attr_getlong(p, gensym("numviews")), 1);
    object_free(p);
    zovtest::freeOwner(host);
}

TEST_F(OpenPatchers, OpenwebShowsItsPagePatcherInAWindow)
{
    // Patchers and windows are both noted before the message, because the fixture's patcher
    // already exists and only the difference belongs to openweb.
    const std::vector<t_object *> before = zov::patcher::topLevelPatchers();
    const long windows = jwind_getcount();
    t_atom address;
    atom_setsym(&address, gensym("https://example.org/page"));
    zov::app::zov_showweb(nullptr, gensym("openweb"), 1, &address);
    const std::vector<t_object *> made = madeSince(before);
    ASSERT_EQ(made.size(), 1u);
    auto *p = reinterpret_cast<t_jpatcher *>(made[0]);
    EXPECT_EQ(jwind_getcount(), windows + 1);
    t_object *w = windowOf(p);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(zov::window::topLevelOf(w)->isVisible());
    EXPECT_EQ(zov::window::topLevelOf(w)->getName(), "Web Page");
    auto *box = reinterpret_cast<t_object *>(object_attr_getobj(p, gensym("firstobject")));
    ASSERT_NE(box, nullptr);
    // gensym gives one symbol for one text, so comparing the pointers compares the addresses.
    EXPECT_EQ(object_attr_getsym(box, gensym("url")), gensym("https://example.org/page"));
    EXPECT_EQ(jwind_close(w), 0);
    EXPECT_EQ(g_alerts, 0);
}

} // namespace
