/* The popover holder: its placement by a toolbar button, keeping on screen and the collapsed
   strips as tables of rectangles; the follower's edges; the settings with their clamps; the
   frame; the opening animation; and the real pointer through XTest on a box and outside. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "window/childwindows.h"
#include "window/popoverholder.h"
#include "windowtest.h"
#include "xinput.h"
#include "xsession.h"
#include "zov/dictionary.h"
#include "zov/patcher.h"

namespace {

using zovtest::WindowTest;
using zov::window::JPopupHolderComponent;
using zov::window::WindowFollower;
using R = juce::Rectangle<int>;

// Each row gives a popover's size, the toolbar button and its bar, and expects the final bounds,
// the popover edge that faces the button and the point the arrow touches. Bars count 0 bottom, 1
// top, 2 left, 3 right; the expected sides count 0 top, 1 left, 2 bottom, 3 right.
TEST(PopoverPlacement, NextToTheButtonOnTheSideItsToolbarAsks)
{
    struct Case {
        const char *what;
        R popover, button;
        long bar;
        bool inside, arrow;
        float offset;
        R bounds;
        int side;
        juce::Point<int> tip;
    };
    const juce::Rectangle<double> owner(100, 40, 800, 600);
    const R button(300, 50, 24, 24);
    // A popover at most twice the button's size is centred on the button: 40 wide by a button
    // centred at 312 starts at 292. A larger one is centred on the owner, then held to the button:
    // 100 high by the right bar would start at 290, yet must start at 35, which is 15 above the
    // button's top. The offset widens the gap, so above the button y is 50 - 30 - 3 = 17.
    const std::vector<Case> cases = {
        // Top toolbar, inside: below the button, the tip at the middle of its bottom edge; wider
        // than twice the button, centred on the owner but 15 pixels beyond the button's left.
        {"top bar inside, arrow", {0, 0, 200, 100}, button, 1, true, true, 3, {301, 77, 200, 132}, 0, {312, 74}},
        {"bottom bar outside", {0, 0, 40, 30}, button, 0, false, false, 0, {292, 74, 40, 30}, 0, {312, 74}},
        {"top bar outside: above", {0, 0, 40, 30}, button, 1, false, false, 3, {292, 17, 40, 30}, 2, {312, 50}},
        {"left bar outside: to the left", {0, 0, 40, 30}, button, 2, false, false, 3, {257, 47, 40, 30}, 3, {300, 62}},
        {"right bar outside: to the right", {0, 0, 200, 100}, button, 3, false, false, 0, {324, 35, 200, 100}, 1,
         {324, 62}},
        {"right bar inside: to the left", {0, 0, 40, 30}, button, 3, true, false, 0, {260, 47, 40, 30}, 3, {300, 62}},
        // Centred on the owner it would end short of the button's right: pushed out to 15 beyond.
        {"wide, button at the owner's right", {0, 0, 600, 100}, {850, 50, 24, 24}, 0, false, false, 0,
         {289, 74, 600, 100}, 0, {862, 74}},
        {"bar beyond the four", {0, 0, 40, 30}, button, 9, false, false, 0, {324, 47, 40, 30}, 1, {324, 62}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const zov::window::PopoverPlacement p =
            zov::window::placeNearToolbarButton(c.popover, owner, c.button, c.bar, c.inside, c.arrow, 16, c.offset);
        EXPECT_EQ(p.bounds, c.bounds);
        EXPECT_EQ(p.arrowSide, c.side);
        EXPECT_EQ(p.arrowTip, c.tip);
    }
}

// The popover may hang over the edge of the area as long as its inner part still touches it: the
// first row ends at 1750 on a 1600 wide area and stays. Otherwise it is pushed fully inside, so
// 1700 becomes 1600 - 200 = 1400. An empty button rectangle means there is nothing to keep clear
// of.
TEST(PopoverPlacement, KeptOnScreenOnlyWhenItsInnerPartIsOff)
{
    struct Case {
        const char *what;
        R popover, button, expected;
    };
    const R area(0, 0, 1600, 1200);
    // In the two button rows the pushed popover would cover the button, so it is set 5 pixels
    // beside it. The right side is preferred: 124 + 5 = 129. With the button at 1450 the right
    // side would end at 1474 + 5 + 200 = 1679, past 1600, so it goes left: 1450 - 5 - 200 = 1245.
    const std::vector<Case> cases = {
        {"inner part partly on screen", {1550, 100, 200, 100}, {}, {1550, 100, 200, 100}},
        {"off the right", {1700, 100, 200, 100}, {}, {1400, 100, 200, 100}},
        {"off the left and top", {-500, -300, 200, 100}, {}, {0, 0, 200, 100}},
        {"moved onto the button, no room right of it", {1700, 100, 200, 100}, {1450, 120, 24, 24}, {1245, 100, 200, 100}},
        {"moved onto the button, room right of it", {-500, 100, 200, 100}, {100, 120, 24, 24}, {129, 100, 200, 100}},
        {"off the bottom", {300, 1300, 200, 100}, {}, {300, 1100, 200, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(zov::window::keepPopoverOnScreen(c.popover, c.button, area), c.expected);
    }
}

// The strip is one pixel thick and lies inside the full rectangle, hence 10 + 200 - 1 = 209 for
// the right edge and 20 + 100 - 1 = 119 for the bottom one. A position outside 0 to 3 leaves the
// rectangle as it is.
TEST(PopoverPlacement, CollapsedToTheStripOfItsGrowingEdge)
{
    const R full(10, 20, 200, 100);
    const std::vector<std::pair<int, R>> cases = {
        {0, {10, 20, 1, 100}}, {1, {10, 20, 200, 1}}, {2, {209, 20, 1, 100}}, {3, {10, 119, 200, 1}}, {7, full}};
    for (const auto &[pos, strip] : cases)
        EXPECT_EQ(zov::window::collapsedPopoverBounds(full, pos), strip) << pos;
}

// The edges are a bit set: 1 left, 2 right, 4 top, 8 bottom, so 5 follows the top left corner. The
// follower moves by as much as the followed edge does: with the right edge going from 500 to 550,
// edges 2 give a shift of 50 while edges 5 give none.
TEST(PopoverFollower, MovesWithTheEdgesItFollows)
{
    struct Case {
        const char *what;
        int edges;
        R moved; /* the followed window's new bounds, from (100, 100, 400, 300) */
        juce::Point<int> by;
    };
    const std::vector<Case> cases = {
        {"moved, left and top", 5, {130, 140, 400, 300}, {30, 40}},
        {"resized from the right, left and top", 5, {100, 100, 450, 300}, {0, 0}},
        {"resized from the right, right edge", 2, {100, 100, 450, 300}, {50, 0}},
        {"resized from the bottom, bottom edge", 8, {100, 100, 400, 320}, {0, 20}},
        {"moved, no edges", 0, {130, 140, 400, 300}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        juce::Component window, follower;
        window.setBounds(100, 100, 400, 300);
        follower.setBounds(600, 50, 80, 60);
        // It is built once both components have their first bounds, since the expected shifts are
        // measured from those.
        WindowFollower f(&follower, &window, c.edges);
        window.setBounds(c.moved);
        EXPECT_EQ(follower.getPosition(), juce::Point<int>(600, 50) + c.by);
    }
    // A followed window that goes is forgotten; hiding and showing it goes along.
    auto window = std::make_unique<juce::Component>();
    juce::Component follower;
    follower.setVisible(true);
    WindowFollower f(&follower, window.get(), 5);
    window->setVisible(false);
    window->setVisible(true);
    EXPECT_TRUE(follower.isVisible());
    window->setVisible(false);
    EXPECT_FALSE(follower.isVisible());
    // The follower object outlives the window here, so it must drop its pointer when the component
    // is deleted.
    window.reset();
    EXPECT_EQ(f.getFollowed(), nullptr);
}

/* An owner view: its toolbar button's rectangle and bar, and its window's component. */
struct OwnerProbe {
    // The object header has to stay the first field: the probe is allocated as a plain object and
    // cast to this struct, and its address is handed out as a t_object.
    t_object ob;
    t_rect button;
    long bar;
    // Null unless a test sets it, in which case the owner has no window to follow. The probe does
    // not own it.
    juce::Component *component;
};

// The function-local static makes and registers the class on the first call only, so later tests
// get the same one. It has no constructor, which is why SetUp fills in the fields after
// object_alloc.
t_class *ownerProbeClass()
{
    static t_class *c = [] {
        t_class *k = class_new("popoverownerprobe", nullptr, nullptr, sizeof(OwnerProbe), nullptr, 0);
        // The unary plus turns the captureless lambda into a plain function pointer, which
        // asMethod can take. The rectangle and the bar go back through the caller's pointers, so a
        // test can change the probe's fields and the next query sees it.
        class_addmethod(k, zov::asMethod(+[](OwnerProbe *x, t_symbol *, t_rect *r, long *bar) {
                            *r = x->button;
                            *bar = x->bar;
                        }),
                        "gettoolbaritemscreenboundsandbar", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(+[](OwnerProbe *x, juce::Component **out) { *out = x->component; }),
                        "getcomponent", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Each test gets a patcher with one box and an owner probe whose button sits under a top toolbar.
// A test calls open() with its settings, then show() if it needs the popover on the screen;
// TearDown releases whatever is left.
class PopoverHolder : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The default rectangle is set before any view is made, so that the popover opens with a
        // known size of 240 by 160.
        const double rect[4] = {400, 300, 240, 160};
        object_attr_setdouble_array(patcher, gensym("defrect"), 4, const_cast<double *>(rect));
        box = makeAt(zovtest::kPlainBox, 40, 40, 60, 30);
        owner = reinterpret_cast<OwnerProbe *>(object_alloc(ownerProbeClass()));
        owner->button = {700, 100, 24, 24};
        owner->bar = 1;
        owner->component = nullptr;
    }
    void TearDown() override
    {
        // The view goes before the owner it refers to. The owner may already be null, as one test
        // frees it by itself.
        freeView();
        if (owner)
            object_free(owner);
        WindowTest::TearDown();
    }
    /* The view in a popover made with these settings (dictionary text; the owner added). */
    void open(const std::string &settings)
    {
        // The settings go through "%s" so that a percent sign in them is not read as a format. A
        // failed ASSERT in this helper returns from the helper only, and the calling test carries
        // on.
        t_dictionary *d = dictionary_sprintf("%s", settings.c_str());
        ASSERT_NE(d, nullptr);
        dictionary_appendobject(d, gensym("ownerview"), &owner->ob);
        t_atom a[3];
        // The view takes its patcher, the symbol that selects a popover rather than an ordinary
        // window, and the settings, in this order.
        atom_setobj(a, patcher);
        atom_setsym(a + 1, gensym("jpopupholder"));
        atom_setobj(a + 2, d);
        view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 3, a));
        dictionary_chuckentry(d, gensym("ownerview")); // the owner is not the dictionary's to free
        object_free(d);
        ASSERT_NE(view, nullptr);
        object_method(view, gensym("getwind"), &window);
        // The holder is reached through the view's window object. The popover is not shown yet, so
        // a test can read its placement before any animation starts.
        popover = zov::window::popupHolderComponent(window);
        ASSERT_NE(popover.getComponent(), nullptr);
    }
    void freeView()
    {
        if (view)
            object_free(view);
        // Clearing the pointer lets a test free the view and open another one, and keeps TearDown
        // from freeing it twice.
        view = nullptr;
    }
    void show()
    {
        patcherview_set_visible(view, 1);
        // Showing takes effect through the message loop, so this waits for it. The popover is
        // tested first because the safe pointer turns null if the component is deleted meanwhile.
        ASSERT_TRUE(pumpUntil([&] { return popover && popover->isShowing(); }));
    }
    t_rect rect(const char *message)
    {
        // Zeroed first, so a message that writes nothing gives an empty rectangle instead of stray
        // values.
        t_rect r{};
        object_method(window, gensym(message), &r);
        return r;
    }

    OwnerProbe *owner = nullptr;
    t_jbox *box = nullptr;
    t_object *view = nullptr, *window = nullptr;
    // A safe pointer, since the popover belongs to the view's window and is deleted along with it.
    juce::Component::SafePointer<JPopupHolderComponent> popover;
};

TEST_F(PopoverHolder, TheSettingsOfADictionaryPlaceItByTheButton)
{
    open("@autodismiss 1 @borderthickness 1. @bordercolor 0.85 0.85 0.85 1.0 @bordercornersize 8. "
         "@candragbackground 0 @toolbaroffset 3 @positioninsidetoolbar 1 @drawarrow 1 @animationtime 150 "
         "@animationgrowpos 1 @toolbarcmd palette");
    EXPECT_EQ(object_attr_getchar(window, gensym("autodismiss")), 1);
    EXPECT_FLOAT_EQ(popover->getBorderThickness(), 1.0f);
    EXPECT_FLOAT_EQ(popover->getCornerSize(), 8.0f);
    EXPECT_EQ(popover->getAnimationTime(), 150);
    EXPECT_EQ(popover->getToolbarCommand(), gensym("palette"));
    EXPECT_EQ(popover->getOwnerView(), &owner->ob);
    // Top toolbar, inside: below the button, the arrow on the top edge pointing at its bottom middle.
    EXPECT_EQ(popover->getArrowSide(), 0);
    // The button is at (700, 100) and 24 by 24, so the middle of its bottom edge is (700 + 12, 100
    // + 24). The popover's top is then 124 plus the toolbar offset of 3.
    EXPECT_EQ(popover->getArrowTip(), juce::Point<int>(712, 124));
    EXPECT_EQ(popover->getY(), 127);
}

// Values out of range are brought to the nearest limit, while a NaN or a colour with too few parts
// leaves the old value standing.
TEST_F(PopoverHolder, NumbersAreClampedAndBadValuesIgnored)
{
    open("@borderthickness 3.");
    struct Case {
        const char *attr;
        std::vector<double> values;
        std::function<double()> read;
        double expected;
    };
    const double nan = std::nan("");
    auto thickness = [&] { return double(popover->getBorderThickness()); };
    auto corner = [&] { return double(popover->getCornerSize()); };
    auto offset = [&] { return double(popover->getToolbarOffset()); };
    auto time = [&] { return double(popover->getAnimationTime()); };
    auto red = [&] { return double(popover->getBorderColour().getFloatRed()); };
    // The order of the rows matters, as they all act on one window. The NaN thickness expects the
    // 0 left by the -3 before it, the NaN corner expects the 1000 left by 5000, and both bad
    // colours expect the red set by the row before them. The time is cut to whole milliseconds, so
    // 99.9 reads 99.
    const std::vector<Case> cases = {
        {"borderthickness", {500}, thickness, 100},  {"borderthickness", {-3}, thickness, 0},
        {"borderthickness", {nan}, thickness, 0},    {"bordercornersize", {5000}, corner, 1000},
        {"bordercornersize", {nan}, corner, 1000},   {"toolbaroffset", {-5000}, offset, -1000},
        {"animationtime", {1e6}, time, 10000},       {"animationtime", {-1}, time, 0},
        {"animationtime", {99.9}, time, 99},         {"bordercolor", {1, 0, 0, 1}, red, 1},
        {"bordercolor", {0, 0.5}, red, 1},           {"bordercolor", {nan, 0, 0, 1}, red, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.attr) + " " + std::to_string(c.values[0]));
        std::vector<t_atom> atoms(c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i)
            atom_setfloat(&atoms[i], c.values[i]);
        // The number of atoms is passed as given, which is how the two-part colour arrives
        // incomplete.
        object_attr_setvalueof(window, gensym(c.attr), long(atoms.size()), atoms.data());
        EXPECT_DOUBLE_EQ(c.read(), c.expected);
    }
    // A long command name is kept as given.
    const std::string longName(10000, 'k');
    object_attr_setsym(window, gensym("toolbarcmd"), gensym(longName.c_str()));
    // Comparing the symbols' addresses is enough, as gensym returns the same symbol for the same
    // text; a shortened name would give another one.
    EXPECT_EQ(popover->getToolbarCommand(), gensym(longName.c_str()));
}

// "setrect" takes the patcher's content area while "getrect" returns the whole window. A border of
// 3 around 300 and 240 therefore gives an x of 297 and a width of 246.
TEST_F(PopoverHolder, TheFrameGrowsAroundThePatcherAndThinsInPlace)
{
    open("@borderthickness 3.");
    t_rect content{300, 200, 240, 160};
    object_method(window, gensym("setrect"), &content);
    const t_rect outer = rect("getrect");
    EXPECT_EQ(outer.x, 297);
    EXPECT_EQ(outer.width, 246);
    const juce::Rectangle<int> patcherOnScreen = popover->getPatcherComponent()->getScreenBounds();
    // Going from 3 to 1 takes 2 pixels off each side: the outer corner moves in by 2 and each
    // dimension loses 4, while the patcher must not move on the screen.
    object_attr_setfloat(window, gensym("borderthickness"), 1);
    const t_rect thinner = rect("getrect");
    EXPECT_EQ(thinner.x, outer.x + 2);
    EXPECT_EQ(thinner.y, outer.y + 2);
    EXPECT_EQ(thinner.width, outer.width - 4);
    EXPECT_EQ(thinner.height, outer.height - 4);
    EXPECT_EQ(popover->getPatcherComponent()->getScreenBounds(), patcherOnScreen);
    // With the arrow its size is added on the arrow's side (the top, at first).
    object_attr_setchar(window, gensym("drawarrow"), 1);
    // The content rectangle is sent again so that the window is laid out around it with the arrow:
    // y is 200 - 1 - 16 = 183 and the height 160 + 2 + 16 = 178.
    object_method(window, gensym("setrect"), &content);
    const t_rect arrowed = rect("getrect");
    EXPECT_EQ(arrowed.y, content.y - 1 - 16);
    EXPECT_EQ(arrowed.height, content.height + 2 + 16);
    EXPECT_EQ(arrowed.width, content.width + 2);
}

TEST_F(PopoverHolder, ItGrowsFromItsTopEdgeWhenOpened)
{
    // Long enough that a loaded machine still sees sizes between: the toolkit's animator runs on
    // the real clock.
    open("@animationtime 3000 @animationgrowpos 1");
    // Read before showing, because the opening starts from the collapsed strip and these bounds
    // are where it has to end.
    const juce::Rectangle<int> full = popover->getBounds();
    patcherview_set_visible(view, 1);
    EXPECT_EQ(popover->getHeight(), 1);
    EXPECT_EQ(popover->getPosition(), full.getPosition());
    std::vector<int> heights;
    // The height is sampled before each short pump, so the list starts with the one-pixel strip.
    // The loop ends when the animator has let go of the popover.
    ASSERT_TRUE(pumpUntil([&] {
        heights.push_back(popover->getHeight());
        pump(1);
        return !juce::Desktop::getInstance().getAnimator().isAnimating(popover.getComponent());
    }));
    EXPECT_EQ(popover->getBounds(), full);
    EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end())) << "it only grows";
    // The strip and the full size alone would make two distinct heights, so a third proves that it
    // did not jump.
    EXPECT_GT(std::set<int>(heights.begin(), heights.end()).size(), 2u) << "through sizes between";
}

TEST_F(PopoverHolder, DraggingTheBackgroundMovesItOnlyWhenAllowed)
{
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        open(allowed ? "@candragbackground 1" : "@candragbackground 0");
        const juce::Point<int> start = popover->getPosition();
        const juce::Time now = juce::Time::getCurrentTime();
        auto at = [&](juce::Point<float> p) {
            // The events are made by hand and passed straight to the popover, so no real pointer
            // is needed. The last arguments give the press at (5, 5), one click, and a pointer
            // that has moved since.
            return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0, 0, 0, 0, 0,
                                    popover.getComponent(), popover.getComponent(), now, {5, 5}, now, 1, true);
        };
        popover->mouseDown(at({5, 5}));
        popover->mouseDrag(at({35, 25}));
        // The drag goes from (5, 5) to (35, 25), a shift of (30, 20).
        EXPECT_EQ(popover->getPosition(), allowed ? start + juce::Point<int>(30, 20) : start);
        freeView();
    }
}

// The click screen is made the first time blocking is turned on. Turning it off keeps the
// component and only stops it from taking the mouse.
TEST_F(PopoverHolder, TheClickScreenCoversThePatcherWhileItBlocks)
{
    open("@borderthickness 2.");
    EXPECT_EQ(popover->getClickScreen(), nullptr);
    object_attr_setchar(window, gensym("clickscreenshouldblockmouse"), 1);
    juce::Component *screen = popover->getClickScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getBounds(), popover->getPatcherComponent()->getBounds());
    EXPECT_GT(popover->getIndexOfChildComponent(screen), popover->getIndexOfChildComponent(popover->getPatcherComponent()))
        << "above the patcher";
    // The flags start as the opposite of what a blocking screen should report for itself, so the
    // check passes only if the call wrote the value.
    bool self = false, children = true;
    screen->getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self);
    object_attr_setchar(window, gensym("clickscreenshouldblockmouse"), 0);
    screen->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self) << "off, clicks pass through";
}

TEST_F(PopoverHolder, TheFrameLineIsDrawnOnlyWithAThicknessAndAColour)
{
    struct Case {
        const char *settings;
        bool red;
    };
    const std::vector<Case> cases = {
        {"@borderthickness 3. @bordercolor 1. 0. 0. 1. @bordercornersize 0.", true},
        {"@borderthickness 0. @bordercolor 1. 0. 0. 1. @bordercornersize 0.", false},
        {"@borderthickness 3. @bordercolor 1. 0. 0. 0. @bordercornersize 0.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        open(c.settings);
        // The snapshot paints the component into an image, so the popover need not be on the
        // screen.
        const juce::Image picture = popover->createComponentSnapshot(popover->getLocalBounds(), true, 1.0f);
        // Column 1 is the middle of a 3 pixel border, and half the height keeps clear of the
        // corners. Without a thickness, or with an alpha of 0, no red may show there.
        const juce::Colour edge = picture.getPixelAt(1, picture.getHeight() / 2);
        EXPECT_EQ(edge.getRed() > 200 && edge.getGreen() < 60, c.red) << edge.toDisplayString(true);
        freeView();
    }
}

TEST_F(PopoverHolder, TheArrowPointsAtTheButton)
{
    open("@drawarrow 1 @borderthickness 0. @toolbarcmd palette @positioninsidetoolbar 1");
    ASSERT_EQ(popover->getArrowSide(), 0);
    // The tip is kept in screen coordinates; a null source component makes getLocalPoint convert
    // from the screen to the popover.
    const juce::Point<int> tip = popover->getLocalPoint(nullptr, popover->getArrowTip());
    // With a border of 0 the patcher's offset is the arrow's size alone, which fixes the rows
    // sampled below: row 12 is near the arrow's base and row 1 near its tip.
    ASSERT_EQ(popover->getPatcherComponent()->getY(), 16) << "the arrow's room above the patcher";
    const juce::Image picture = popover->createComponentSnapshot(popover->getLocalBounds(), true, 1.0f);
    // Four pixels above the patcher: inside the arrow under its tip, empty a little aside.
    EXPECT_GT(picture.getPixelAt(tip.x, 12).getAlpha(), 200);
    EXPECT_EQ(picture.getPixelAt(tip.x - 20, 12).getAlpha(), 0);
    EXPECT_EQ(picture.getPixelAt(tip.x + 20, 12).getAlpha(), 0);
    EXPECT_EQ(picture.getPixelAt(tip.x - 3, 1).getAlpha(), 0) << "the arrow narrows to its tip";
    EXPECT_EQ(picture.getPixelAt(tip.x + 3, 1).getAlpha(), 0) << "the arrow narrows to its tip";
}

// A bare native window that stands for the owner's window, a drop target or a backdrop. It is on
// the desktop for as long as the object lives, and paints itself opaque.
struct PopoverHost : juce::Component {
    explicit PopoverHost(R at)
    {
        setBounds(at);
        addToDesktop(0);
        setVisible(true);
    }
    ~PopoverHost() override { removeFromDesktop(); }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::grey); }
};

TEST_F(PopoverHolder, ItFollowsTheOwnersWindowAndForgetsAFreedOwner)
{
    PopoverHost host({50, 50, 900, 700});
    ASSERT_TRUE(pumpUntil([&] { return host.isShowing(); }));
    // Set before the popover opens, so that the owner has a component to follow once the popover
    // is shown.
    owner->component = &host;
    open("@followownerview 1 @followedges 5");
    show();
    ASSERT_NE(popover->getFollower(), nullptr);
    // Read after showing, since the follower exists only while the popover is visible; hiding
    // drops it again, as checked below.
    const juce::Point<int> before = popover->getPosition();
    host.setTopLeftPosition(host.getX() + 30, host.getY() + 20);
    EXPECT_EQ(popover->getPosition(), before + juce::Point<int>(30, 20));
    // Its native window is tied to the owner's, which the manager keeps it above.
    const auto native = [](juce::Component &c) { return reinterpret_cast<unsigned long>(c.getPeer()->getNativeHandle()); };
    EXPECT_EQ(zov::window::parentWindowOf(popover.getComponent()), native(host));
    patcherview_set_visible(view, 0);
    EXPECT_EQ(popover->getFollower(), nullptr);
    // The owner view freed: showing and placing again ask nothing of it.
    object_free(owner);
    owner = nullptr;
    EXPECT_EQ(popover->getOwnerView(), nullptr);
    show();
    popover->positionNearToolbarButton();
}

/* A drag started by what the popover shows (a result, an icon) is let go over another window
   and dropped there: the popover is the drag's container, as a top-level window is. */
TEST_F(PopoverHolder, ADragStartedInItIsDroppedOnAnotherWindow)
{
    // Large enough to lie behind the popover and well beyond it, so the drop point beside the
    // popover still falls on this window.
    struct Target : PopoverHost, juce::DragAndDropTarget {
        using PopoverHost::PopoverHost;
        juce::String dropped;
        bool isInterestedInDragSource(const SourceDetails &) override { return true; }
        void itemDropped(const SourceDetails &d) override { dropped = d.description.toString(); }
    } target({0, 0, 1200, 1000});
    ASSERT_TRUE(pumpUntil([&] { return target.isShowing(); }));
    open("@autodismiss 0");
    show();
    juce::Component *bc = zov::view::canvasOf(view)->boxComponentFromBox(reinterpret_cast<t_object *>(box));
    ASSERT_NE(bc, nullptr);
    // The press needs the box's real place on the screen, and that is known only when its
    // component is showing and has a size.
    ASSERT_TRUE(pumpUntil([&] { return bc->isShowing() && !bc->getScreenBounds().isEmpty(); }));
    struct Dragger : juce::MouseListener {
        void mouseDrag(const juce::MouseEvent &e) override
        {
            auto *container = juce::DragAndDropContainer::findParentDragContainerFor(e.eventComponent);
            // Drag events keep coming while the pointer moves, so a new drag is started only when
            // none is active. The last argument allows the drag to leave its own window, without
            // which the other window could not receive it.
            if (container && !container->isDragAndDropActive())
                container->startDragging("the box", e.eventComponent, juce::ScaledImage(), true);
        }
    } dragger;
    bc->addMouseListener(&dragger, true);
    // Places on the screen are read once the window manager has placed both windows.
    ASSERT_TRUE(placed(&target) && placed(popover->getTopLevelComponent()));
    const juce::Point<int> from = bc->getScreenBounds().getCentre();
    // The drop point is 60 pixels to the right of the popover at the box's height, so the pointer
    // travels in a straight horizontal line.
    const juce::Point<int> to{popover->getScreenBounds().getRight() + 60, from.y};
    ASSERT_TRUE(target.getScreenBounds().contains(to));
    namespace xs = zovtest::xsession;
    const auto dragging = [&] {
        const auto *container = juce::DragAndDropContainer::findParentDragContainerFor(bc);
        return container && container->isDragAndDropActive();
    };
    // The manager's click-to-focus grab may swallow the press: the drag is then made again.
    int attempts = 0;
    ASSERT_TRUE(zovtest::gestureArrives(
        [&] {
            // A failed attempt leaves the button down. It is released first, or the next press
            // would not count as a new one.
            if (attempts++ > 0)
                xs::button(1, false);
            xs::moveTo(from.x, from.y);
            pump(50);
            xs::button(1, true);
            // The way is split into 12 steps with a pump after each, so that the toolkit sees
            // movement with the button held. Multiplying before dividing makes the last step land
            // exactly on the target.
            for (int i = 1; i <= 12; ++i) {
                xs::moveTo(from.x + (to.x - from.x) * i / 12, to.y);
                pump(20);
            }
        },
        dragging))
        << "no drag started in the popover";
    pump(100);
    // The button is released only after the drag has been seen and the loop has had time to find
    // the target under the pointer.
    xs::button(1, false);
    EXPECT_TRUE(pumpUntil([&] { return target.dropped == "the box"; })) << "nothing was dropped on the other window";
    // The listener is a local object, so it is taken off before it goes out of scope.
    bc->removeMouseListener(&dragger);
    // The drag image fades out: its window goes before the display closes.
    EXPECT_TRUE(pumpUntil([&] {
        return !dragging() && !juce::Desktop::getInstance().getAnimator().isAnimating();
    }));
}

TEST_F(PopoverHolder, AClickOnABoxReachesItAndOneOutsideCloses)
{
    // The backdrop gives the outside click a window of this program to land on, and covers the
    // point used further down.
    PopoverHost backdrop({0, 0, 1200, 1000});
    ASSERT_TRUE(pumpUntil([&] { return backdrop.isShowing(); }));
    open("@autodismiss 1");
    show();
    juce::Component *bc = zov::view::canvasOf(view)->boxComponentFromBox(reinterpret_cast<t_object *>(box));
    ASSERT_NE(bc, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return bc->isShowing() && !bc->getScreenBounds().isEmpty(); }));
    struct Presses : juce::MouseListener {
        int count = 0;
        void mouseDown(const juce::MouseEvent &) override { ++count; }
    } presses;
    bc->addMouseListener(&presses, true);
    const juce::Point<int> onBox = bc->getScreenBounds().getCentre();
    namespace xs = zovtest::xsession;
    EXPECT_TRUE(zovtest::gestureArrives([&] { xs::moveTo(onBox.x, onBox.y); xs::click(); },
                                        [&] { return presses.count > 0; }));
    bc->removeMouseListener(&presses);
    EXPECT_TRUE(popover->isVisible());
    // Taken while the popover is still open, for the click position and for the comparison after
    // it has closed.
    const juce::Rectangle<int> shown = popover->getBounds();
    // The click lands 150 pixels beyond the bottom right corner, clear of the popover and its
    // frame. Closing hides the view too.
    ASSERT_TRUE(zovtest::gestureArrives([&] { xs::moveTo(shown.getRight() + 150, shown.getBottom() + 150); xs::click(); },
                                        [&] { return !popover->isVisible(); }));
    EXPECT_FALSE(patcherview_get_visible(view));
    // Its bounds are the patcher's default rectangle for the next opening.
    t_rect def{};
    jpatcher_get_defrect(patcher, &def);
    EXPECT_EQ(def.x, shown.getX());
    EXPECT_EQ(def.width, shown.getWidth());
}

} // namespace
