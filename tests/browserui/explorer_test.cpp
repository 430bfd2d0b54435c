/* The Explorer over a small store: its tags, item count, layout and object making. */
#include "browseruitest.h"

#include <functional>

#include "browserui/categories/objectsowner.h"
#include "browserui/explorer/explorer.h"
#include "browserui/explorer/obc.h"
#include "browserui/explorer/objdata.h"
#include "data/jsonreader.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "time/deferred.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"
#include "waiting.h"

namespace {

using namespace zov::browserui;
using Strings = std::vector<std::string>;

/* The menus as the fake popup saw them, and the item it chooses. */
std::vector<Strings> g_menus;
long g_choice = 0;

// Stands in for the popup: it records the entries and answers at once. The answer counts from 1
// and passes over empty entries, which are separators; 0 means the menu was dismissed.
long fakePopup(const Strings &items, long, t_object *, t_object *)
{
    g_menus.push_back(items);
    return g_choice;
}

// Filled by the opener callbacks, which are plain functions and so need a variable outside the
// test.
std::vector<std::string> g_opened;

class ExplorerBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Five objects in five different categories, "dial" having its category inside "palette".
        // The item counts and the category menu expected below follow from this set, so a change
        // here changes them too.
        ASSERT_EQ(objdataLoad(dictionary_fromjson(R"({"route": {"digest": "Select", "category": ["Messages"]},
            "cycle~": {"category": ["Sivo Synthesis"]}, "vor.movie": {"category": ["Vorlen Video"]},
            "dial": {"palette": {"category": ["Sliders"]}}, "metro": {"category": ["Timing"]}})")),
                  0);
        explorer = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("explorer"), 0, nullptr));
        ASSERT_NE(explorer, nullptr);
        previousPopup = setExplorerPopup(&fakePopup);
        g_menus.clear();
        g_choice = 0;
    }
    void TearDown() override
    {
        setExplorerPopup(previousPopup);
        // Null when a test has already freed the explorer itself.
        if (explorer)
            object_free(explorer);
        // The rectangle belongs to the application object and outlives the explorer, so it is put
        // back to the 450 by 450 that the wide layout test counts on.
        setRect({100, 100, 450, 450});
        objdata_init();
    }
    static t_object *app() { return static_cast<t_object *>(gensym("zov")->s_thing); }
    static void setRect(const std::vector<double> &r)
    {
        std::vector<t_atom> atoms(r.size());
        for (size_t i = 0; i < r.size(); ++i)
            atom_setfloat(&atoms[i], r[i]);
        object_attr_setvalueof(app(), gensym("explorer_rect"), static_cast<long>(atoms.size()), atoms.data());
    }
    // The getter hands back an atom array through av that is the caller's to free, so the values
    // are copied out first. A failed read gives an empty vector.
    static std::vector<double> rect()
    {
        long ac = 0;
        t_atom *av = nullptr;
        std::vector<double> out;
        if (object_attr_getvalueof(app(), gensym("explorer_rect"), &ac, &av) == 0)
            for (long i = 0; i < ac; ++i)
                out.push_back(atom_getfloat(av + i));
        sysmem_freeptr(av);
        return out;
    }
    /* Runs the clocks and the main queue until the condition holds (a hang guard only). */
    static bool ranUntil(const std::function<bool()> &holds)
    {
        // Clocks are polled before the main queue is emptied, so a clock that queues work has it
        // run in the same round. The condition is tested after each round.
        return zovtest::eventually([&] {
            sched_poll(1);
            sched_dequeue();
            return holds();
        });
    }
    /* Runs them past a call scheduled that many milliseconds from now: whatever was scheduled
       sooner has run by then. */
    static bool ranPast(long milliseconds)
    {
        // Static so that the captureless callback can set it. The initialiser runs just once, so
        // the line below must reset the flag, or a second call would return straight away.
        static bool passed = false;
        passed = false;
        schedule_defer(nullptr, zov::asMethod(+[](void *, t_symbol *, long, t_atom *) { passed = true; }), milliseconds,
                       nullptr, 0, nullptr);
        return ranUntil([] { return passed; });
    }
    t_object *explorer = nullptr;
    ExplorerPopup previousPopup = nullptr;
};

TEST_F(ExplorerBox, TagsSelectAloneOrWithShift)
{
    // The tags exist to be looked at once the window is shown; the first of the six starts out
    // selected.
    object_method(explorer, gensym("show"));
    using Tags = std::vector<bool>;
    EXPECT_EQ(explorerLook(explorer).tags, (Tags{true, false, false, false, false, false}));
    // The steps build on each other. A plain click selects one tag alone and Shift adds to the
    // selection: 3, then Shift with 4, leaves both on. Repeating Shift with 4 does not turn it
    // off, and tag 0 clears the rest even with Shift.
    const struct {
        int tag;
        bool shift;
        Tags after;
    } steps[] = {
        {3, false, {false, false, false, true, false, false}},
        {4, true, {false, false, false, true, true, false}},
        {4, true, {false, false, false, true, true, false}},
        {0, true, {true, false, false, false, false, false}},
        {1, false, {false, true, false, false, false, false}},
    };
    for (const auto &s : steps) {
        explorerClickTag(explorer, s.tag, s.shift);
        EXPECT_EQ(explorerLook(explorer).tags, s.after) << "tag " << s.tag << (s.shift ? " with Shift" : "");
    }
}

TEST_F(ExplorerBox, TheSavedRectangleIsWholeAndADegenerateOneTheDefault)
{
    // Fractions are cut, not rounded: 10.7 becomes 10 and 500.9 becomes 500. One bad member, be it
    // a zero or negative width, NaN or infinity, replaces the whole rectangle with the default,
    // including the members that were good.
    const struct {
        std::vector<double> in, kept;
    } cases[] = {
        {{10.7, 20.2, 500.9, 400}, {10, 20, 500, 400}},
        {{10, 20, 0, 400}, {200, 200, 600, 400}},
        {{10, 20, -5, 400}, {200, 200, 600, 400}},
        {{NAN, 20, 500, 400}, {200, 200, 600, 400}},
        {{10, 20, INFINITY, 400}, {200, 200, 600, 400}},
    };
    for (const auto &c : cases) {
        setRect(c.in);
        EXPECT_EQ(rect(), c.kept) << c.in[0] << " " << c.in[2];
    }
}

TEST_F(ExplorerBox, ANarrowWindowWrapsTagsFromFiftyAndMovesTheContentDown)
{
    object_method(explorer, gensym("show"));
    const ExplorerLook wide = explorerLook(explorer);
    for (const auto &r : wide.tagRects)
        EXPECT_EQ(r[1], 4) << "450 wide holds one row";
    EXPECT_EQ(wide.contentRect[1], 48);
    // The narrow layout is tested on a new explorer. The old one is freed first because the
    // fixture's pointer is reused, and TearDown frees whichever explorer it holds last.
    object_free(explorer);

    setRect({100, 100, 300, 400});
    explorer = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("explorer"), 0, nullptr));
    object_method(explorer, gensym("show"));
    const ExplorerLook narrow = explorerLook(explorer);
    // Index of the first tag that lies lower than the one before it, or -1 while none is found.
    // The search starts at 1 because each tag is compared with its predecessor.
    int wrapped = -1;
    for (size_t i = 1; i < narrow.tagRects.size(); ++i)
        if (narrow.tagRects[i][1] > narrow.tagRects[i - 1][1]) {
            wrapped = static_cast<int>(i);
            break;
        }
    ASSERT_GT(wrapped, 0) << "no tag went to a second row";
    EXPECT_EQ(narrow.tagRects[static_cast<size_t>(wrapped)][0], 50);
    // Rows are 24 apart: the first is at 4, so the second is at 28, and the content moves down by
    // the same 24, from 48 to 72.
    EXPECT_EQ(narrow.tagRects[static_cast<size_t>(wrapped)][1], 28);
    // The last tag of the first row has to end within the window's width of 300.
    EXPECT_LE(narrow.tagRects[static_cast<size_t>(wrapped) - 1][0] + narrow.tagRects[static_cast<size_t>(wrapped) - 1][2],
              300);
    EXPECT_EQ(narrow.contentRect[1], 48 + 24);
}

TEST_F(ExplorerBox, CommandEnablersFollowTheViewAndTheTarget)
{
    object_method(explorer, gensym("show"));
    using State = std::pair<bool, bool>;
    // In the pairs below the first value is whether the command is enabled and the second whether
    // it is checked. The current view has both, while the view that could be switched to has only
    // the first.
    object_method(explorer, gensym("viewbyname"));
    EXPECT_EQ(explorerCommandState(explorer, "viewbyname"), State(true, true));
    EXPECT_EQ(explorerCommandState(explorer, "viewbyicon"), State(true, false));
    EXPECT_EQ(explorerCommandState(explorer, "iconzoomin"), State(false, false)) << "no zoom in the name view";
    EXPECT_EQ(explorerCommandState(explorer, "makeone"), State(false, false)) << "no target, nothing selected";
    EXPECT_EQ(explorerCommandState(explorer, "explorer_option_hideaftercreate"), State(true, true));
    // Zooming stays disabled in the details view too, so the next steps go to the icon view, where
    // it is allowed.
    object_method(explorer, gensym("showdetails"));
    EXPECT_EQ(explorerCommandState(explorer, "showdetails"), State(true, false));
    object_method(explorer, gensym("viewbyicon"));
    EXPECT_EQ(explorerCommandState(explorer, "iconzoomin"), State(true, false));
    for (int i = 0; i < 60; ++i)
        object_method(explorer, gensym("iconzoomin"));
    EXPECT_EQ(explorerCommandState(explorer, "iconzoomin"), State(false, false)) << "stops at 100";
    // More steps than the range can need: from 100 down to 25 is 75 whole pixels, so even
    // single-pixel steps would reach the limit within 100 rounds.
    for (int i = 0; i < 100; ++i)
        object_method(explorer, gensym("iconzoomout"));
    EXPECT_EQ(explorerCommandState(explorer, "iconzoomout"), State(false, false)) << "stops at 25";
    EXPECT_EQ(object_attr_getlong(app(), gensym("explorer_iconwidth")), 25);
    // Icon size and tab are attributes of the application and survive the explorer, so they are
    // set back for the tests that follow.
    object_attr_setlong(app(), gensym("explorer_iconwidth"), 56);
    object_attr_setlong(app(), gensym("explorer_iconheight"), 56);
    object_attr_setlong(app(), gensym("explorer_tab"), 1);
}

TEST_F(ExplorerBox, TheItemCountFollowsTheFilter)
{
    object_method(explorer, gensym("show"));
    // "rou" finds "route" by the start of its name, and "SELECT" finds it by its digest "Select",
    // so the digest is searched too and case is ignored. Only a count of exactly one is written
    // without the plural, so zero gives "0 Items".
    const struct {
        const char *typed, *count;
    } cases[] = {{"", "5 Items"}, {"rou", "1 Item"}, {"nothing like it", "0 Items"}, {"v", "1 Item"}, {"SELECT", "1 Item"}};
    for (const auto &c : cases) {
        explorerType(explorer, c.typed);
        EXPECT_EQ(explorerLook(explorer).search, c.typed);
        EXPECT_EQ(explorerLook(explorer).countText, c.count) << "\"" << c.typed << "\"";
    }
}

TEST_F(ExplorerBox, AnEmbeddedExplorerMakesAViewOfItsOwnWithoutAWindow)
{
    // No "show" is sent in this test, so the view comes from makeview alone. The flag 1 travels as
    // a pointer-sized argument.
    auto *view = static_cast<t_object *>(object_method(explorer, gensym("makeview"), reinterpret_cast<void *>(1L)));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(object_classname(view), gensym("patcherview"));
    EXPECT_EQ(object_attr_getobj(view, gensym("owner")), explorer);
    // The second call must return the same view, not build another one.
    EXPECT_EQ(object_method(explorer, gensym("makeview"), reinterpret_cast<void *>(1L)), view) << "made once";
    EXPECT_EQ(explorerLook(explorer).countText, "5 Items") << "filtered like a floating one";
}

TEST(ExplorerPlacement, BelowAboveOrCutToTheDisplay)
{
    const ExplorerRect window{0, 0, 400, 300}, display{0, 0, 1280, 1024};
    // The window is centred on the point, so x is 600 - 200 = 400; for 100 that would be -100, and
    // it is held at 10. Below a point at 900 the window would end at 940 + 300 = 1240, past 1024,
    // so it goes above at 900 - 50 - 300 = 550.
    const struct {
        double sx, sy;
        ExplorerRect placed;
    } cases[] = {
        {600, 100, {400, 140, 400, 300}},  // room below: 40 under the point
        {600, 900, {400, 550, 400, 300}},  // none below, room above: 50 over it
        {100, 100, {10, 140, 400, 300}},   // kept 10 inside the display's left edge
        {600, 320, {400, 360, 400, 300}},  // just enough room below
    };
    for (const auto &c : cases) {
        const ExplorerRect r = explorerPlacement(c.sx, c.sy, window, display);
        EXPECT_EQ(std::vector<double>({r.x, r.y, r.width, r.height}),
                  std::vector<double>({c.placed.x, c.placed.y, c.placed.width, c.placed.height}))
            << c.sx << "," << c.sy;
    }
    // At 900 high it fits neither below, where 540 + 900 passes 1024, nor above, where 500 - 50 -
    // 900 is negative. It stays below and its height is cut to 1024 - 10 - 540 = 474, which leaves
    // 10 free at the bottom.
    const ExplorerRect tall{0, 0, 400, 900};
    const ExplorerRect r = explorerPlacement(600, 500, tall, display);
    EXPECT_EQ(std::vector<double>({r.y, r.height}), std::vector<double>({540, 1024 - 10 - 540}))
        << "no room either way: below, cut to the display";
}

TEST_F(ExplorerBox, TheCategoryMenuShowsAllOrOneCategory)
{
    object_method(explorer, gensym("show"));
    object_method(explorer, gensym("viewbyname"));
    t_object *list = explorerLook(explorer).content;
    ASSERT_NE(list, nullptr);
    // Names of the sections now open, in list order. The list pointer is captured once and stays
    // in use across all three menu choices.
    auto opened = [list] {
        Strings out;
        for (const ObcSection &s : obcSections(list))
            if (s.open)
                out.push_back(s.name);
        return out;
    };
    // The empty entry takes no number: "Show All" is 1, "Messages" is 2 and "Sivo Synthesis" is 3,
    // although it is fourth in the recorded list.
    g_choice = 3;
    // Tag -1 is the category button. Its menu comes up during the press itself, so no clock has to
    // run before the checks.
    explorerPressTag(explorer, -1);
    ASSERT_EQ(g_menus.size(), 1u);
    EXPECT_EQ(g_menus[0], (Strings{"Show All", "", "Messages", "Sivo Synthesis", "Sliders", "Timing", "Vorlen Video"}));
    EXPECT_EQ(opened(), Strings{"Sivo Synthesis"}) << "the second category after the separator";
    // Choosing "Show All" opens every section again, the ones closed by the previous choice
    // included.
    g_choice = 1;
    explorerPressTag(explorer, -1);
    EXPECT_EQ(opened(), (Strings{"Messages", "Sivo Synthesis", "Sliders", "Timing", "Vorlen Video"}));
    g_choice = 0;
    explorerPressTag(explorer, -1);
    EXPECT_EQ(opened().size(), 5u) << "a dismissed menu changes nothing";
}

TEST_F(ExplorerBox, HoldingPatchersShowsTheQueryMenuAReleaseCancelsIt)
{
    object_method(explorer, gensym("show"));
    EXPECT_EQ(explorerLook(explorer).tag5, "Patchers");
    // A press on tag 5 only schedules the menu. The click that follows at once is the release, and
    // it has to cancel that schedule before the second press starts its own.
    explorerPressTag(explorer, 5);
    explorerClickTag(explorer, 5, false);
    g_choice = 2;
    explorerPressTag(explorer, 5);
    // No clock runs between the two presses, so if the first were still waiting, both menus would
    // appear during this wait and the count below would be 2.
    ASSERT_TRUE(ranPast(600));
    ASSERT_EQ(g_menus.size(), 1u) << "the released press shows no menu";
    ASSERT_GE(g_menus[0].size(), 2u);
    // This menu has no separator before its second entry, so choice 2 is index 1.
    const std::string chosen = g_menus[0][1];
    EXPECT_EQ(explorerQueryLabel(explorer), chosen);
    EXPECT_EQ(explorerLook(explorer).tag5, chosen + " \xe2\x96\xbc");
    EXPECT_EQ(explorerLook(explorer).tags, (std::vector<bool>{false, false, false, false, false, true}));
}

TEST_F(ExplorerBox, AnExplorerFreedWhileItsMenuWaitsShowsNothing)
{
    object_method(explorer, gensym("show"));
    // The press leaves a scheduled menu behind, and the explorer is freed before any clock has
    // run.
    explorerPressTag(explorer, 5);
    object_free(explorer);
    // Cleared so that TearDown does not free the explorer a second time.
    explorer = nullptr;
    // A menu call that had survived the explorer would have run within this wait and left an entry
    // in g_menus.
    ASSERT_TRUE(ranPast(600));
    EXPECT_TRUE(g_menus.empty());
}

TEST_F(ExplorerBox, LinksAndCommandsOpenTheSelectedObjectsPages)
{
    // The openers are shared by the whole process, so they are saved here and put back at the end.
    // The plus signs turn the captureless lambdas into the plain function pointers being stored.
    const ReferenceOpeners saved = referenceOpeners();
    setReferenceOpeners({+[](const char *n) { g_opened.push_back(std::string("help ") + n); },
                         +[](const char *n) { g_opened.push_back(std::string("ref ") + n); }});
    g_opened.clear();
    object_method(explorer, gensym("show"));
    object_method(explorer, gensym("viewbyname"));
    object_method(explorer, gensym("help"));
    EXPECT_EQ(g_opened, Strings{}) << "nothing selected";
    // Selects "route" through the content's attribute, with no click needed; the help and
    // reference commands then read the selection from there.
    object_attr_setsym(explorerLook(explorer).content, gensym("selectedname"), gensym("route"));
    object_method(explorer, gensym("help"));
    object_method(explorer, gensym("reference"));
    t_atom link[2];
    atom_setsym(link, gensym("object"));
    atom_setsym(link + 1, gensym("metro"));
    // A link needs "object" as its first atom and the name as its second, and it opens the
    // reference page of that name, not of the selected "route".
    object_method(explorer, gensym("linkaction"), 2L, link);
    atom_setsym(link, gensym("elsewhere"));
    // The second atom is still "metro", so only the unknown first word keeps this link from
    // opening a page. With a count of 0 the atoms are not to be read at all, and neither call adds
    // to the three entries expected.
    object_method(explorer, gensym("linkaction"), 2L, link);
    object_method(explorer, gensym("linkaction"), 0L, link);
    EXPECT_EQ(g_opened, (Strings{"help route", "ref route", "ref metro"}));
    setReferenceOpeners(saved);
}

} // namespace
