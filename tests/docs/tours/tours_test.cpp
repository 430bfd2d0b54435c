/*
 * Plays guided tours from small JSON files written for each test and checks what the guide makes
 * of them. A test writes its stop patchers, makes a guide on a tour file and starts it with a
 * bang; after that it steers by tourguide_select, the way a button's identifier would. It then
 * reads back the current stop, the direction, the masks, the views and the console. The stop files
 * must be written before the guide moves to them, and the folder holding them is the default path
 * while the test runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "docs/tours/tourguide.h"
#include "docs/tours/touroverlay.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/registration.h"
#include "objects/patcherobjects.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "zov/jbox.h"
#include "testconsole.h"
#include "view/patcherview.h"
#include "viewtest.h"
#include "window/windowstartup.h"
#include "zov/pathnames.h"
#include "zov/pathtable.h"

namespace zovtest {
namespace {

namespace fs = std::filesystem;
using zov::docs::TourGuide;

/* A stop patcher of the given boxes (JSON box entries), its canvas 300 by 200. */
std::string stopPatcher(const std::string &boxes)
{
    // The stop is saved locked, the state in which the marker test expects nothing to be drawn.
    return R"({"patcher": {"rect": [0, 0, 300, 200], "locked": 1, "boxes": [)" + boxes + R"(], "lines": []}})";
}

// The box id is "b" and the identifier, so buttons with different identifiers can share a stop.
// The defaults put the 100 by 40 button at (100, 80), clear of the boxes that other tests place at
// the top left.
std::string button(const char *identifier, int x = 100, int y = 80)
{
    return R"({"box": {"id": "b)" + std::string(identifier) + R"(", "zovclass": "tourbutton", "identifier": ")" +
           identifier + R"(", "patching_rect": [)" + std::to_string(x) + ", " + std::to_string(y) + ", 100, 40]}}";
}

// Gives each test an empty folder as the default path and keeps the guides it makes. A tour may
// free its own guide, so the tear-down asks whether each one is still alive.
class Tours : public ViewTest {
protected:
    static void SetUpTestSuite()
    {
        zov::window::installLayer(false); /* before the loader registers "jwind" */
        ViewTest::SetUpTestSuite();
        // The window layer is installed before the base set-up and started after it; the two steps
        // cannot be merged.
        zov::window::start(false);
        thispatcher_initclass();
        zov::docs::tourguide_initclass();
    }
    void SetUp() override
    {
        ViewTest::SetUp();
        // The process id keeps test programs running at the same time out of each other's folder.
        folder_ = fs::temp_directory_path() / ("zovtours-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // Remembered so that TearDown can put it back; the default path outlives the test and
        // would otherwise point to a deleted folder.
        before_ = path_getdefault();
        char name[MAX_PATH_CHARS];
        short id = 0;
        ASSERT_EQ(path_frompathname((folder_.string() + "/").c_str(), &id, name), 0);
        path_setdefault(id, 0);
        // Called for its effect, with the result unused: several tests compare the console's whole
        // text, which must not include lines from the set-up.
        consoleLines();
    }
    void TearDown() override
    {
        // A tour that has ended frees its guide, leaving a dead pointer in the list. Only the
        // address is looked up, and a guide already gone is skipped.
        for (t_object *g : guides_)
            if (zov::live_object_contains(g))
                object_free(g);
        path_setdefault(before_, 0);
        fs::remove_all(folder_);
        ViewTest::TearDown();
    }
    // The stream is a temporary, so the file is closed and complete when the statement ends and
    // can be read by the next one.
    void write(const std::string &name, const std::string &text) { std::ofstream(folder_ / name) << text; }
    /* A guide for the tour file written under that name; the test frees it. */
    TourGuide *guide(const std::string &tour, const char *name = "test.zovtour")
    {
        // The file must exist before the guide is made, since the guide gets nothing but its name.
        // Calling this again with the default name overwrites the earlier tour.
        write(name, tour);
        t_atom a;
        atom_setsym(&a, gensym(name));
        auto *g = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("tourguide"), 1, &a));
        if (g)
            guides_.push_back(g);
        return zov::docs::asTourGuide(g);
    }
    // The guide answers a bang with a non-null result when the tour starts and with null when it
    // does not.
    static bool bang(TourGuide *x) { return object_method(reinterpret_cast<t_object *>(x), gensym("bang")) != nullptr; }
    /* Whether the tour window's view decides the command itself while the stop shows. */
    static bool leftToTheView(TourGuide *x, const char *command)
    {
        // Starts at -1 so that a guide which writes no answer is not mistaken for one that answers
        // 0, leaving the command to the view.
        long handled = -1;
        object_method(reinterpret_cast<t_object *>(x), gensym("updatecommand"), gensym(command), &handled);
        return handled == 0;
    }

    fs::path folder_;
    short before_ = 0;
    std::vector<t_object *> guides_;
};

TEST_F(Tours, TheTourFileSetsTheWindowAndTheStopsWithDefaultsForWhatItLacks)
{
    struct Case {
        const char *tour;
        t_atom_long stops, width, height;
        const char *title;
    };
    // A size counts only as a pair of usable numbers; otherwise both sides fall back to 800 by
    // 600, so "wide" also discards the 300 beside it. Usable numbers are limited to 100 through
    // 16384, as [10, 99999999] shows. 1e400 is too large for a double. Entries in the stops array
    // count even when they are not objects, but an object in place of the array gives no stops.
    const Case cases[] = {
        {R"({"title": "Basics", "size": [640, 480], "stops": [{"id": "a"}, {"id": "b"}]})", 2, 640, 480, "Basics"},
        {R"({"size": [640, 480, 3], "stops": [{}]})", 1, 800, 600, "Welcome"},
        {R"({"size": [10, 99999999], "stops": [{}]})", 1, 100, 16384, "Welcome"},
        {R"({"size": ["wide", 300], "title": 7, "stops": [1, "two"]})", 2, 800, 600, "Welcome"},
        {R"({"size": [1e400, -5], "stops": []})", 0, 800, 600, "Welcome"},
        {R"({"stops": {"id": "a"}})", 0, 800, 600, "Welcome"},
        {R"([1, 2, 3])", 0, 800, 600, "Welcome"},
        {"not json at all", 0, 800, 600, "Welcome"},
    };
    for (const Case &c : cases) {
        TourGuide *x = guide(c.tour);
        ASSERT_NE(x, nullptr) << c.tour;
        t_atom_long w = 0, h = 0;
        zov::docs::tourguide_size(x, &w, &h);
        EXPECT_EQ(zov::docs::tourguide_stopcount(x), c.stops) << c.tour;
        EXPECT_EQ(w, c.width) << c.tour;
        EXPECT_EQ(h, c.height) << c.tour;
        EXPECT_STREQ(zov::docs::tourguide_title(x)->s_name, c.title) << c.tour;
    }
}

// In both cases the guide itself is made; it is the bang that fails, and for the empty tour no
// tour patcher is left behind.
TEST_F(Tours, ATourWithoutStopsOrFileDoesNotStart)
{
    TourGuide *empty = guide(R"({"stops": []})");
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(bang(empty));
    EXPECT_EQ(zov::docs::tourguide_tourpatcher(empty), nullptr);
    t_atom a;
    atom_setsym(&a, gensym("nowhere.zovtour"));
    // Made without the guide helper, which would write the very file that has to be missing. It is
    // therefore added to the list by hand.
    auto *missing = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("tourguide"), 1, &a));
    ASSERT_NE(missing, nullptr);
    guides_.push_back(missing);
    EXPECT_FALSE(bang(zov::docs::asTourGuide(missing)));
}

TEST_F(Tours, ButtonsMoveThroughTheStopsAndTheDirectionTellsWhereTheTourCameFrom)
{
    for (const char *stop : {"one.zovpat", "two.zovpat", "three.zovpat"})
        write(stop, stopPatcher(button("next")));
    // The middle stop has no id, yet "next" and "prev" must still reach it.
    TourGuide *x = guide(R"({"stops": [{"id": "one", "patcher": "one.zovpat"}, {"patcher": "two.zovpat"},
                                       {"id": "three", "patcher": "three.zovpat"}]})");
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(bang(x));
    struct Step {
        const char *selector;
        t_atom_long stop, direction;
    };
    // The direction is the stop left minus the stop reached: 0 to 1 gives -1, 0 to 2 gives -2, and
    // 2 to 0 gives 2. A selection that moves nowhere keeps the last direction, so "nostop" still
    // shows 2.
    const Step steps[] = {
        {"next", 1, -1},  {"next", 2, -1}, {"next", 2, -1}, /* the last stop: "next" does nothing */
        {"prev", 1, 1},   {"prev", 0, 1},  {"prev", 0, 1},  /* the first: "prev" does nothing */
        {"three", 2, -2}, {"one", 0, 2},   {"nostop", 0, 2}, /* an id not in the tour changes nothing */
    };
    EXPECT_EQ(zov::docs::tourguide_currentstop(x), 0);
    EXPECT_EQ(zov::docs::tourguide_direction(x), 0) << "the first stop shows without a slide";
    for (const Step &s : steps) {
        // Taken before the move, to see afterwards whether the patcher that was showing has been
        // freed.
        t_object *before = zov::docs::tourguide_stoppatcher(x);
        zov::docs::tourguide_select(x, gensym(s.selector));
        EXPECT_EQ(zov::docs::tourguide_currentstop(x), s.stop) << s.selector;
        EXPECT_EQ(zov::docs::tourguide_direction(x), s.direction) << s.selector;
        EXPECT_NE(zov::docs::tourguide_stoppatcher(x), nullptr) << s.selector;
        // At either end of the tour, or for an unknown id, the same patcher goes on showing and
        // must stay alive, so the check below does not apply.
        if (zov::docs::tourguide_currentstop(x) != s.stop || before == zov::docs::tourguide_stoppatcher(x))
            continue;
        EXPECT_FALSE(zov::live_object_contains(before)) << "the old stop patcher stays after " << s.selector;
    }
    // Running against the ends is silent; the unknown id is the one selection that reports
    // anything.
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"no tour stop nostop"});
}

TEST_F(Tours, TwoStopsOfOneIdShowTheLaterHoweverItIsReached)
{
    write("early.zovpat", stopPatcher(button("next")));
    write("late.zovpat", stopPatcher(button("prev")));
    write("middle.zovpat", stopPatcher(button("next")));
    // Stops are looked up by id and the last record with that id wins. The start aims at index 0,
    // whose id "a" leads to index 2. From there "prev" goes to 1, and "prev" again aims at 0 and
    // lands on 2 once more, so index 0 is never shown.
    TourGuide *x = guide(R"({"stops": [{"id": "a", "patcher": "early.zovpat"}, {"id": "m", "patcher": "middle.zovpat"},
                                       {"id": "a", "patcher": "late.zovpat"}]})");
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(bang(x));
    EXPECT_EQ(zov::docs::tourguide_currentstop(x), 2) << "the first stop's id finds the later record";
    zov::docs::tourguide_select(x, gensym("prev"));
    EXPECT_EQ(zov::docs::tourguide_currentstop(x), 1);
    zov::docs::tourguide_select(x, gensym("prev"));
    EXPECT_EQ(zov::docs::tourguide_currentstop(x), 2) << "\"prev\" onto the id shows the later stop";
    zov::docs::tourguide_select(x, gensym("m"));
    zov::docs::tourguide_select(x, gensym("a"));
    EXPECT_EQ(zov::docs::tourguide_currentstop(x), 2);
}

// A "pv_" button does two things: selecting it sends the rest of its name to the tour view, and
// while its stop shows, that command is left to the view to decide.
TEST_F(Tours, PvButtonsReachTheTourViewAndLeaveTheirCommandsToIt)
{
    write("stop.zovpat", stopPatcher(button("pv_unlock") + "," + button("pv_selectall", 0, 0)));
    write("plain.zovpat", stopPatcher(button("prev")));
    TourGuide *x = guide(R"({"stops": [{"id": "s", "patcher": "stop.zovpat"}, {"id": "p", "patcher": "plain.zovpat"}]})");
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(bang(x));
    t_object *view = zov::docs::tourguide_tourview(x);
    ASSERT_NE(view, nullptr);
    // The question is asked with the bare command. The full name "pv_unlock" is no command of the
    // view, as the third check shows.
    EXPECT_TRUE(leftToTheView(x, "unlock"));
    EXPECT_FALSE(leftToTheView(x, "lock")) << "a command no button or mask names is the guide's";
    EXPECT_FALSE(leftToTheView(x, "pv_unlock"));
    EXPECT_TRUE(leftToTheView(x, "selectall"));
    // The rest of the name is sent to the tour view: one it knows runs, one it does not is its
    // own complaint.
    zov::docs::tourguide_select(x, gensym("pv_selectall"));
    // An empty console shows that the view knew "selectall" and that the guide did not take the
    // name for a stop's id.
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{});
    zov::docs::tourguide_select(x, gensym("pv_nosuchmessage"));
    const std::vector<std::string> complaint = consoleTexts();
    ASSERT_EQ(complaint.size(), 1u);
    // Only the name without its prefix is looked for, so the wording of the complaint is free to
    // change.
    EXPECT_NE(complaint[0].find("nosuchmessage"), std::string::npos) << complaint[0];
    // "unlock" and "lock" themselves set the view.
    ASSERT_EQ(patcherview_get_locked(view), 1);
    zov::docs::tourguide_select(x, gensym("unlock"));
    EXPECT_EQ(patcherview_get_locked(view), 0);
    zov::docs::tourguide_select(x, gensym("lock"));
    EXPECT_EQ(patcherview_get_locked(view), 1);
    // The commands left to the view are gathered per stop, so moving on to a stop with just a
    // "prev" button must drop "unlock".
    zov::docs::tourguide_select(x, gensym("next"));
    EXPECT_FALSE(leftToTheView(x, "unlock")) << "the next stop has no such button";
}

TEST_F(Tours, MasksReportTheirCommandsAsTheirClicksAllow)
{
    // The first mask has neither a command nor clicks enabled; the second has both. Their script
    // names let the test find the boxes whether or not the guide lists them as masks.
    write("stop.zovpat",
          stopPatcher(R"({"box": {"id": "m1", "zovclass": "tourmask", "varname": "off", "patching_rect": [10, 20, 50, 30]}},
                         {"box": {"id": "m2", "zovclass": "tourmask", "varname": "on", "command": "unlock",
                                  "clickenabled": 1, "patching_rect": [100, 20, 50, 30]}})"));
    TourGuide *x = guide(R"({"stops": [{"id": "s", "patcher": "stop.zovpat", "locked": 1}]})");
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(bang(x));
    const std::vector<zov::docs::TourMask> &masks = zov::docs::tourguide_masks(x);
    // The canvas mask takes its box's rectangle; the commanded one needs a toolbar item showing
    // its command, which a window without toolbars has not.
    ASSERT_EQ(masks.size(), 1u);
    EXPECT_EQ(masks[0].width, 50);
    EXPECT_EQ(masks[0].height, 30);
    EXPECT_FALSE(leftToTheView(x, "unlock")) << "a mask left out disables nothing";

    t_object *view = zov::docs::tourguide_tourview(x);
    t_object *stop = zov::docs::tourguide_stoppatcher(x);
    // Both boxes exist in the stop patcher, even though the guide's list holds just one mask.
    t_object *off = jbox_get_object(jpatcher_getnamedbox(reinterpret_cast<t_jpatcher *>(stop), gensym("off")));
    t_object *on = jbox_get_object(jpatcher_getnamedbox(reinterpret_cast<t_jpatcher *>(stop), gensym("on")));
    ASSERT_TRUE(off && on && view);
    t_pt at{5, 5};
    ASSERT_EQ(patcherview_get_locked(view), 1);
    // Had the guide listened to this mask, its "unlock" command would have unlocked the tour view,
    // so a view still locked shows that the click went unheard.
    object_method(on, gensym("mousedown"), view, at, 0L);
    EXPECT_EQ(patcherview_get_locked(view), 1) << "a mask left out is not the guide's to hear";
    // This mask is in the guide's list but has no command. Clicks on the canvas and on the toolbar
    // are both tried, and neither may send an empty message that the console would complain about.
    object_method(off, gensym("mousedown"), view, at, 0L);
    object_method(off, gensym("toolbarmousedown"), view, at, 0L);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{}) << "an empty command is sent nowhere";
}

/* The holder of the stop showing. */
zov::docs::TourHolderComponent *holderOf(TourGuide *x)
{
    // Goes from the stop patcher to its first view, from the view to its holder object, and from
    // that to the component. A step that finds nothing gives null. The result belongs to the stop
    // now showing, so ask again after each move.
    t_object *stop = zov::docs::tourguide_stoppatcher(x);
    t_object *view = stop ? jpatcher_get_firstview(stop) : nullptr;
    t_object *holder = nullptr;
    if (view)
        object_method(view, gensym("getholder"), &holder);
    return holder ? zov::docs::tourHolderComponent(holder) : nullptr;
}

TEST_F(Tours, TheStopSlidesInFromTheRightGoingOnAndFromTheLeftGoingBack)
{
    write("a.zovpat", stopPatcher(button("next")));
    write("b.zovpat", stopPatcher(button("prev")));
    TourGuide *x = guide(R"({"stops": [{"id": "a", "patcher": "a.zovpat"}, {"id": "b", "patcher": "b.zovpat"}]})");
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(bang(x));
    zov::docs::TourHolderComponent *first = holderOf(x);
    ASSERT_NE(first, nullptr);
    // The first stop appears without a slide, so its bounds are the full area that later stops
    // grow into.
    const juce::Rectangle<int> full = first->getBounds();
    ASSERT_GT(full.getWidth(), 1) << "the first stop shows at once";
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->getSavedPatcherBounds().getCentre(), full.getCentre()) << "the stop's canvas is centred";
    struct Case {
        const char *selector;
        int startX;
    };
    // A slide starts as a strip one pixel wide at the edge the stop comes from. If the area ran
    // from 0 to 800, "next" would start at x 799 and "prev" at 0.
    const Case cases[] = {{"next", full.getRight() - 1}, {"prev", full.getX()}};
    for (const Case &c : cases) {
        zov::docs::tourguide_select(x, gensym(c.selector));
        zov::docs::TourHolderComponent *holder = holderOf(x);
        ASSERT_NE(holder, nullptr) << c.selector;
        // JUCE's animator moves components from a timer on the message thread. The test runs on
        // without handing control back, so the holder still has its starting bounds here.
        EXPECT_EQ(holder->getBounds(), juce::Rectangle<int>(c.startX, full.getY(), 1, full.getHeight())) << c.selector;
        EXPECT_TRUE(juce::Desktop::getInstance().getAnimator().isAnimating(holder)) << c.selector;
    }
}

/* The dark pixels of the canvas (outlines and names are drawn black). */
int darkPixels(t_object *view)
{
    // Without a canvas the count is -1, which fails both the check for 0 and the check for more
    // than 150.
    zov::view::PatcherComponent *c = ViewTest::canvas(view);
    if (!c)
        return -1;
    const juce::Image shot = c->createComponentSnapshot(c->getLocalBounds(), false);
    int dark = 0;
    // The alpha test is needed because a transparent pixel also has a brightness of 0 and would
    // count as dark.
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            if (const juce::Colour p = shot.getPixelAt(x, y); p.getAlpha() > 200 && p.getBrightness() < 0.2f)
                ++dark;
    return dark;
}

TEST_F(Tours, MarkersShowTheirDashedOutlinesOnlyWhileTheStopIsUnlocked)
{
    write("stop.zovpat", stopPatcher(button("next") + "," +
                                     R"({"box": {"id": "m", "zovclass": "tourmask", "patching_rect": [10, 10, 60, 40]}})"));
    TourGuide *x = guide(R"({"stops": [{"id": "s", "patcher": "stop.zovpat", "opaque": 1}]})");
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(bang(x));
    // This is the view of the stop patcher inside the tour window, not the tour view that the
    // "lock" and "unlock" commands act on.
    t_object *stopView = jpatcher_get_firstview(zov::docs::tourguide_stoppatcher(x));
    ASSERT_NE(stopView, nullptr);
    ASSERT_EQ(patcherview_get_locked(stopView), 1);
    EXPECT_EQ(darkPixels(stopView), 0) << "a locked stop's markers draw nothing";
    // Solid outlines would take about 2 * (100 + 40) + 2 * (60 + 40) = 480 pixels. The limit of
    // 150 below leaves room for the gaps between dashes and for differences in drawing the name.
    patcherview_set_locked(stopView, 0);
    // Two dashed outlines (100 by 40 and 60 by 40) and the button's name.
    EXPECT_GT(darkPixels(stopView), 150);
}

TEST_F(Tours, ATourPatcherBoxScriptsTheTourWindowAndNothingOutsideATour)
{
    // The box is an ordinary object box with "tourpatcher" as its text; the script name is there
    // for the test to find it.
    const std::string scripter = R"({"box": {"id": "s", "zovclass": "newobj", "text": "tourpatcher", "varname": "script",
                                           "patching_rect": [0, 0, 80, 22]}})";
    write("stop.zovpat", stopPatcher(scripter));
    TourGuide *x = guide(R"({"title": "Before", "stops": [{"id": "s", "patcher": "stop.zovpat"}]})");
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(bang(x));
    t_object *stop = zov::docs::tourguide_stoppatcher(x);
    t_object *box = stop ? jpatcher_getnamedbox(reinterpret_cast<t_jpatcher *>(stop), gensym("script")) : nullptr;
    ASSERT_NE(box, nullptr);
    t_atom title;
    atom_setsym(&title, gensym("After"));
    // Sent to the object inside the box, which passes it to the patcher of the tour window. The
    // stop patcher that contains the box must keep its own title.
    object_method_typed(jbox_get_object(box), gensym("title"), 1, &title, nullptr);
    EXPECT_EQ(object_attr_getsym(zov::docs::tourguide_tourpatcher(x), gensym("title")), gensym("After"));
    EXPECT_NE(object_attr_getsym(stop, gensym("title")), gensym("After")) << "the stop patcher is not the one scripted";

    // Made outside a tour, it has nothing to pass its messages to.
    auto *alone = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("tourpatcher"), 0, nullptr));
    ASSERT_NE(alone, nullptr);
    object_method_typed(alone, gensym("title"), 1, &title, nullptr);
    // Not in the guides list, so it is freed here.
    object_free(alone);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{});
}

TEST_F(Tours, EndClosesTheTourWindowAndFreesTheGuideWithIt)
{
    write("stop.zovpat", stopPatcher(button("end")));
    TourGuide *x = guide(R"({"stops": [{"id": "s", "patcher": "stop.zovpat"}]})");
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(bang(x));
    // Both are taken while the tour runs, because the guide cannot be asked once it has ended.
    t_object *window = zov::docs::tourguide_tourpatcher(x);
    t_object *stop = zov::docs::tourguide_stoppatcher(x);
    ASSERT_TRUE(window && stop);
    zov::docs::tourguide_select(x, gensym("end"));
    // The guide is freed within its own select call, so from here x is only an address to look up.
    // TearDown finds it dead and does not free it again.
    EXPECT_FALSE(zov::live_object_contains(x));
    EXPECT_FALSE(zov::live_object_contains(window));
    EXPECT_FALSE(zov::live_object_contains(stop));
}

} // namespace
} // namespace zovtest
