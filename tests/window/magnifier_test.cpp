/* The magnifier: the lens's corner and settings button by its size, the three ways of following
   as a table of events, the four view settings copied both ways without bouncing, an emptied
   lens, the settings menu, and the real pointer through XTest: a click in the lens reaching the
   patcher beneath, and the magnified patcher or the lens's view freed in the middle of a drag. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "window/magnifier.h"
#include "window/magnifierclip.h"
#include "windowtest.h"
#include "xinput.h"
#include "xsession.h"
#include "zov/patcher.h"

namespace {

using zov::window::PatcherMagnifierComponent;
using zovtest::WindowTest;
namespace xs = zovtest::xsession;

/* Counts the "attr_modified" notices of one attribute that a view sends its clients. */
struct NoticeCounter {
    // The object header comes first, so a pointer to the counter is also a pointer to its object.
    t_object ob;
    // The attribute to count, compared by pointer. It has to be set, and count reset, before the
    // change being measured.
    t_symbol *attribute;
    int count;
};

// For "attr_modified" data is the attribute object, which is asked for its name. gensym gives one
// symbol per text, so comparing pointers is enough. Notices without data are ignored.
t_zov_err noticeCounterNotify(NoticeCounter *x, t_symbol *, t_symbol *msg, void *, void *data)
{
    if (msg == gensym("attr_modified") && data &&
        object_method(static_cast<t_object *>(data), gensym("getname")) == static_cast<void *>(x->attribute))
        ++x->count;
    return ZOV_ERR_NONE;
}

t_class *noticeCounterClass()
{
    // The static initialiser registers the class on the first call, and later calls get the same
    // one, so it is not registered twice under the same name.
    static t_class *c = [] {
        t_class *k = class_new("magnifiernoticecounter", nullptr, nullptr, sizeof(NoticeCounter), nullptr, 0);
        class_addmethod(k, zov::asMethod(&noticeCounterNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Takes screen points and turns them into c's own coordinates, as the toolkit does for real
// events. A downScreen left at (0, 0) means the press was at the same point, so a press at the
// screen's origin cannot be expressed.
juce::MouseEvent eventOn(juce::Component &c, juce::Point<int> screen, juce::ModifierKeys mods = {},
                         juce::Point<int> downScreen = {})
{
    const juce::Point<float> at = c.getLocalPoint(nullptr, screen).toFloat();
    const juce::Point<float> down = downScreen == juce::Point<int>() ? at : c.getLocalPoint(nullptr, downScreen).toFloat();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c,
                            &c, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, false);
}

// Owns the patchers a test shows and provides the lens. The lens is one global component switched
// by magnifier_toggle, so a test that wants it again in a loop has to toggle it off first.
class Magnifier : public WindowTest {
protected:
    void TearDown() override
    {
        // The lens goes before the patchers, since it holds a view of one of them, and the pump
        // lets what that posted run while they still exist. The base class comes down last.
        magnifier_shutdown();
        pump();
        for (t_jpatcher *p : made)
            object_free(p);
        made.clear();
        WindowTest::TearDown();
    }

    /* A patcher with one box at canvas (100, 100, 40, 20), shown in its window at (x, y). */
    t_jpatcher *shown(int x, int y)
    {
        t_jpatcher *p = zovtest::newPatcher();
        // Recorded at once, so TearDown frees the patcher even when a later step fails.
        made.push_back(p);
        boxes.push_back(make(std::string(R"({"zovclass": ")") + zovtest::kPlainBox +
                                 R"(", "patching_rect": [100, 100, 40, 20]})",
                             p));
        // Position first, then width and height: every test window is 400 by 300.
        const double rect[4] = {double(x), double(y), 400, 300};
        object_attr_setdouble_array(p, gensym("defrect"), 4, const_cast<double *>(rect));
        object_method(p, gensym("vis"));
        zov::view::PatcherComponent *c = canvasOf(p);
        // The window system shows the window some time after the request, and the box's screen
        // position means nothing until then.
        EXPECT_TRUE(c && pumpUntil([c] { return c->isShowing() && !c->getScreenBounds().isEmpty(); }));
        EXPECT_TRUE(c && placed(c->getTopLevelComponent()));
        return p;
    }
    static zov::view::PatcherComponent *canvasOf(t_jpatcher *p)
    {
        return zov::view::canvasOf(jpatcher_get_firstview(p));
    }
    juce::Component *boxOf(t_jpatcher *p, t_jbox *b) const
    {
        zov::view::PatcherComponent *c = canvasOf(p);
        return c ? c->boxComponentFromBox(&b->b_ob) : nullptr;
    }
    /* The box's centre on the screen as the patcher's window shows it. */
    juce::Point<int> boxCentre(t_jpatcher *p, t_jbox *b) const
    {
        // Without a component for the box the answer is (0, 0), which later shows up as a lens in
        // the wrong place.
        juce::Component *bc = boxOf(p, b);
        return bc ? bc->getScreenBounds().getCentre() : juce::Point<int>();
    }
    /* The lens shown with the pointer at the point. */
    PatcherMagnifierComponent *lensAt(juce::Point<int> pointer)
    {
        // Moves the real pointer and waits until the toolkit reports the new place, because the
        // lens positions itself and picks its view by the pointer when it is shown.
        xs::moveTo(pointer.x, pointer.y);
        EXPECT_TRUE(pumpUntil([&] { return juce::Desktop::getMousePosition() == pointer; }));
        // This is a toggle: called while the lens is already out, it would hide it and the wait
        // below would fail.
        magnifier_toggle();
        PatcherMagnifierComponent *lens = zov::window::magnifierComponent();
        EXPECT_TRUE(lens && pumpUntil([lens] { return lens->isShowing(); }));
        return lens;
    }
    static t_object *firstView(t_jpatcher *p) { return jpatcher_get_firstview(p); }
    // Reads the selection of a view as object pointers. Passing no buffer makes the getter
    // allocate the atoms, which then belong to this function and are freed before it returns. A
    // failed read gives an empty list.
    static std::vector<t_object *> selected(t_object *view)
    {
        long n = 0;
        t_atom *av = nullptr;
        std::vector<t_object *> out;
        if (object_attr_getvalueof(view, gensym("selectedboxes"), &n, &av) == ZOV_ERR_NONE)
            for (long i = 0; i < n; ++i)
                out.push_back(static_cast<t_object *>(atom_getobj(av + i)));
        if (av)
            sysmem_freeptr(av);
        return out;
    }

    // The two lists grow together in shown(), so boxes[i] is the box of made[i]. A test that frees
    // a patcher itself has to take it out of made; boxes keeps its entry, which must not be used
    // any more.
    std::vector<t_jpatcher *> made;
    std::vector<t_jbox *> boxes;
};

// Pure geometry, so it needs no fixture and no pointer. For 200 by 200, d = 141.4 - 100 = 41.4 and
// k = round(29.3) = 29, which puts the button at 171 with side 29 / 2 = 14. For 300 by 200, d =
// 180.3 - 150 = 30.3 and k = 21, giving (279, 179) and side 10.
TEST(MagnifierLens, ItsCornerAndSettingsButtonFollowItsSize)
{
    struct Case {
        int w, h;
        juce::Rectangle<int> button;
    };
    // k = round(sqrt(d^2 / 2)) with d = |(w/2, h/2)| - w/2: the button at (w - k, h - k), k/2 square.
    const Case cases[] = {
        {200, 200, {171, 171, 14, 14}},
        {300, 300, {256, 256, 22, 22}},
        {100, 100, {85, 85, 7, 7}},
        {300, 200, {279, 179, 10, 10}},
    };
    // The lens has to be built on an object; a zeroed one will do because nothing here asks for a
    // view.
    t_object dummy{};
    for (const Case &c : cases) {
        PatcherMagnifierComponent lens(&dummy);
        lens.setSize(c.w, c.h);
        EXPECT_EQ(lens.getSettingsButton()->getBounds(), c.button) << c.w << " x " << c.h;
        const juce::Path &corner = lens.getCornerPath(), &disc = lens.getLensPath();
        // Seven pixels in from the bottom right corner is nearer to it than the smallest k, 15, so
        // the point lies outside the disc at all four sizes. The top left point checks that the
        // corner piece exists on one side only.
        const juce::Point<float> centre(c.w / 2.0f, c.h / 2.0f), inCorner(c.w - 7.0f, c.h - 7.0f), topLeft(3, 3);
        EXPECT_TRUE(disc.contains(centre) && !corner.contains(centre)) << c.w << " x " << c.h;
        EXPECT_TRUE(corner.contains(inCorner) && !disc.contains(inCorner)) << c.w << " x " << c.h;
        EXPECT_FALSE(corner.contains(topLeft) || disc.contains(topLeft)) << c.w << " x " << c.h;
        // Only the disc passes the pointer on to what the lens shows.
        EXPECT_TRUE(lens.getClippedComponent()->hitTest(c.w / 2, c.h / 2));
        // In the corner the clipped component declines the pointer, which leaves the press to the
        // lens itself for dragging.
        EXPECT_FALSE(lens.getClippedComponent()->hitTest(c.w - 7, c.h - 7));
    }
}

// A 200 wide lens at zoom 2 covers 100 canvas units, so the visible area begins 50 units left of
// and above the point under the pointer.
TEST_F(Magnifier, ItShowsTheAreaUnderThePointerAtTwiceItsSize)
{
    ASSERT_TRUE(xs::started() && xs::inputAvailable());
    t_jpatcher *p = shown(100, 100);
    const juce::Point<int> onBox = boxCentre(p, boxes[0]);
    PatcherMagnifierComponent *lens = lensAt(onBox);
    ASSERT_NE(lens, nullptr);
    ASSERT_EQ(lens->getTrackedView(), firstView(p));
    t_object *floating = lens->getFloatingView();
    ASSERT_NE(floating, nullptr);
    // Beside the pointer, its middle at the pointer's height.
    EXPECT_EQ(lens->getBounds(), juce::Rectangle<int>(onBox.x + 200, onBox.y - 100, 200, 200));
    EXPECT_DOUBLE_EQ(patcherview_get_zoomfactor(floating), 2.0);
    double cx = 0, cy = 0;
    // Gives the pointer's place in canvas units, the units visiblecanvasrect uses. The tolerance
    // of one unit below leaves room for rounding to whole pixels.
    canvasOf(p)->screenToCanvas(onBox.x, onBox.y, cx, cy);
    double shownArea[4] = {};
    ASSERT_EQ(object_attr_getdouble_array(floating, gensym("visiblecanvasrect"), 4, shownArea), 4);
    EXPECT_NEAR(shownArea[0], cx - 50, 1.0);
    EXPECT_NEAR(shownArea[1], cy - 50, 1.0);
    EXPECT_NEAR(shownArea[2], 100, 1.0);
    EXPECT_NEAR(shownArea[3], 100, 1.0);
    // The box the lens shows is twice as large, its centre at the lens's.
    juce::Component *inLens = zov::view::canvasOf(floating)->boxComponentFromBox(&boxes[0]->b_ob);
    // The same box has a component in each of the two views, so the sizes can be compared
    // directly.
    ASSERT_NE(inLens, nullptr);
    EXPECT_EQ(inLens->getWidth(), 2 * boxOf(p, boxes[0])->getWidth());
    EXPECT_NEAR(inLens->getScreenBounds().getCentreX(), lens->getScreenBounds().getCentreX(), 2);
    EXPECT_NEAR(inLens->getScreenBounds().getCentreY(), lens->getScreenBounds().getCentreY(), 2);
    // Hiding takes the lens off the desktop and drops its view, but the component itself remains
    // and can still be asked.
    magnifier_toggle();
    EXPECT_FALSE(lens->isOnDesktop());
    EXPECT_EQ(lens->getFloatingView(), nullptr);
}

// Each case starts on patcher a and offers the lens an event over patcher b; the tracked view then
// tells whether it followed. Mode 1 follows any move, mode 2 just moves with Alt held, and mode 3
// ignores the pointer and follows the lens's own middle.
TEST_F(Magnifier, ItsModeDecidesWhichEventsItFollows)
{
    ASSERT_TRUE(xs::started() && xs::inputAvailable());
    // The windows are 300 high at y 50 and y 500, so they do not overlap and a point belongs to
    // one of them.
    t_jpatcher *a = shown(50, 50), *b = shown(50, 500);
    const juce::Point<int> onA = boxCentre(a, boxes[0]), onB = boxCentre(b, boxes[1]);
    struct Case {
        const char *what;
        int mode;
        bool alt, dragTheLens;
        juce::Point<int> pressInLens; /* where a drag of the lens itself starts */
        // What is expected: whether b's view ends up tracked, and whether the lens itself changed
        // place.
        bool followsToB, lensMoves;
    };
    const Case cases[] = {
        {"under the cursor: any move", 1, false, false, {}, true, false},
        {"with Option, held", 2, true, false, {}, true, false},
        {"with Option, not held", 2, false, false, {}, false, false},
        {"under the lens: pointer moves", 3, false, false, {}, false, false},
        {"under the lens: dragged by its corner", 3, false, true, {193, 193}, true, true},
        {"pressed outside the disc and corner", 3, false, true, {3, 3}, false, false},
    };
    for (const Case &c : cases) {
        PatcherMagnifierComponent *lens = lensAt(onA);
        ASSERT_NE(lens, nullptr);
        // The component lives on between cases and may carry the last mode with it, so each case
        // sets its own.
        lens->setMode(c.mode);
        // Fixes the starting place, so the drag distance and the check for movement do not depend
        // on where the lens appeared.
        lens->setTopLeftPosition(onA.x + 200, onA.y - 100);
        ASSERT_EQ(lens->getTrackedView(), firstView(a)) << c.what;
        const juce::Point<int> before = lens->getPosition();
        const juce::ModifierKeys mods(c.alt ? juce::ModifierKeys::altModifier : 0);
        if (!c.dragTheLens) {
            // The move is handed to the lens directly as an event on b's canvas; the real pointer
            // stays where it was, over a.
            lens->mouseMove(eventOn(*canvasOf(b), onB, mods));
        } else {
            // Drag the lens so that its middle comes over the box of b.
            const juce::Point<int> press = lens->getScreenPosition() + c.pressInLens;
            // Moving the press by the distance from the lens's centre to b's box brings the centre
            // exactly onto the box, wherever in the lens the drag began.
            const juce::Point<int> to = press + (onB - lens->getScreenBounds().getCentre());
            lens->mouseDown(eventOn(*lens, press));
            lens->mouseDrag(eventOn(*lens, to, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), press));
        }
        EXPECT_EQ(lens->getTrackedView(), c.followsToB ? firstView(b) : firstView(a)) << c.what;
        EXPECT_EQ(lens->getPosition() != before, c.lensMoves) << c.what;
        // Hides the lens, so the toggle in the next lensAt shows it again.
        magnifier_toggle();
    }
}

// A change in either view has to be copied to the other, and the copy must not be copied back. The
// counter listens to the tracked view: one notice is right whether that view was changed first or
// received the copy, and a second one would be the bounce.
TEST_F(Magnifier, BothViewsKeepTheirSettingsInStepWithoutBouncing)
{
    ASSERT_TRUE(xs::started() && xs::inputAvailable());
    t_jpatcher *p = shown(100, 100);
    PatcherMagnifierComponent *lens = lensAt(boxCentre(p, boxes[0]));
    ASSERT_TRUE(lens && lens->getFloatingView());
    t_object *tracked = firstView(p), *floating = lens->getFloatingView();
    object_attr_setchar(tracked, gensym("locked"), 0); // a locked view refuses selections
    t_atom box;
    atom_setobj(&box, boxes[0]);
    struct Case {
        const char *what;
        bool fromTracked;
        const char *attribute;
    };
    // The order matters, as each case starts from the state the one before it left. The selection
    // comes first while the view is unlocked, and each flag is flipped on from one side and off
    // again from the other.
    const Case cases[] = {
        {"selecting in the patcher", true, "selectedboxes"},
        {"deselecting in the lens", false, "selectedboxes"},
        {"locking in the lens", false, "locked"},
        {"unlocking in the patcher", true, "locked"},
        {"presentation in the patcher", true, "presentation"},
        {"patching in the lens", false, "presentation"},
    };
    auto *counter = static_cast<NoticeCounter *>(object_alloc(noticeCounterClass()));
    // Attached to the patcher's view alone, so notices sent by the lens's view are not counted.
    object_attach_byptr(counter, tracked);
    bool on = true;
    for (const Case &c : cases) {
        t_object *from = c.fromTracked ? tracked : floating, *to = c.fromTracked ? floating : tracked;
        t_symbol *name = gensym(c.attribute);
        counter->attribute = name;
        counter->count = 0;
        if (name == gensym("selectedboxes")) {
            // Selecting comes from the patcher and deselecting from the lens, so the direction
            // also tells the value. Setting the attribute with no atoms clears the selection.
            on = c.fromTracked;
            object_attr_setvalueof(from, name, on ? 1 : 0, &box);
            EXPECT_EQ(selected(to), on ? std::vector<t_object *>{&boxes[0]->b_ob} : std::vector<t_object *>{})
                << c.what;
        } else {
            // Flipping the current value guarantees a real change; setting the value it already
            // has would prove nothing about copying.
            on = !object_attr_getchar(from, name);
            object_attr_setchar(from, name, on);
            EXPECT_EQ(object_attr_getchar(to, name), on) << c.what;
        }
        // One notice from the view that changed or was changed, none from a copy coming back (a
        // selection set sends one per box it marks or clears besides, so only the flags count).
        if (name != gensym("selectedboxes")) {
            EXPECT_EQ(counter->count, 1) << c.what;
        }
    }
    // Detached before it is freed, so the view does not go on notifying a freed client.
    object_detach_byptr(counter, tracked);
    object_free(counter);
}

// Hiding is not freeing: the patcher keeps its view, while the lens lets go of it and frees its
// own, so the count drops by exactly one.
TEST_F(Magnifier, HidingTheMagnifiedViewEmptiesTheLens)
{
    ASSERT_TRUE(xs::started() && xs::inputAvailable());
    t_jpatcher *p = shown(100, 100);
    PatcherMagnifierComponent *lens = lensAt(boxCentre(p, boxes[0]));
    ASSERT_TRUE(lens && lens->getFloatingView());
    const long views = zov::view::viewCount();
    patcherview_set_visible(firstView(p), 0);
    EXPECT_EQ(lens->getTrackedComponent(), nullptr);
    EXPECT_EQ(lens->getFloatingView(), nullptr);
    EXPECT_EQ(zov::view::viewCount(), views - 1);
    const juce::Image drawn = lens->createComponentSnapshot(lens->getLocalBounds());
    // With nothing to show the disc is plain white and the corner grey. The colours are compared
    // as text without alpha, which makes a failure readable.
    EXPECT_EQ(drawn.getPixelAt(100, 100).toDisplayString(false), juce::Colours::white.toDisplayString(false));
    EXPECT_EQ(drawn.getPixelAt(193, 193).toDisplayString(false), juce::Colours::grey.toDisplayString(false));
}

// When the lens lies under the point it is asked about, it has to look past itself, or it would
// end up magnifying its own picture.
TEST_F(Magnifier, ItNeverMagnifiesItsOwnView)
{
    ASSERT_TRUE(xs::started() && xs::inputAvailable());
    t_jpatcher *p = shown(100, 100);
    const juce::Point<int> onBox = boxCentre(p, boxes[0]);
    PatcherMagnifierComponent *lens = lensAt(onBox);
    ASSERT_TRUE(lens && lens->getFloatingView());
    // Over the patcher's window, and then where only the lens lies.
    for (juce::Point<int> at : {onBox, juce::Point<int>(1400, 1100)}) {
        // Centred on the point, the lens is the topmost component there.
        lens->setCentrePosition(at);
        lens->updateWithScreenPosition(at);
        // At (1400, 1100) there is no patcher below, so the lens keeps the view it had instead of
        // turning to itself or to nothing.
        EXPECT_EQ(lens->getTrackedView(), firstView(p));
        EXPECT_NE(lens->findComponentAt(lens->getScreenBounds().getCentre()), lens->getClippedComponent());
    }
    EXPECT_EQ(lens->findComponentAt({1400, 1100}), nullptr);
}

/* A window below the lens that hears presses. */
struct Backdrop : juce::Component {
    explicit Backdrop(juce::Rectangle<int> at)
    {
        // Put on the desktop without style flags, so it has no title bar and its bounds are the
        // very pixels it covers.
        setBounds(at);
        addToDesktop(0);
        setVisible(true);
    }
    // Takes the window off the screen while the object is still a complete Backdrop.
    ~Backdrop() override { removeFromDesktop(); }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::red); }
    void mouseDown(const juce::MouseEvent &) override { ++presses; }
    int presses = 0;
};

// The lens is a square component, but its window has to let the corners beside the disc through,
// both for the eye and for the pointer. Each is checked on the real screen, since the toolkit's
// own hit tests know nothing of the window system's shape.
TEST_F(Magnifier, ItsWindowIsRoundOnTheScreen)
{
    ASSERT_TRUE(xs::started() && xs::inputAvailable());
    Backdrop below({700, 300, 400, 400});
    ASSERT_TRUE(pumpUntil([&] { return below.isShowing(); }));
    PatcherMagnifierComponent *lens = lensAt({720, 320});
    ASSERT_NE(lens, nullptr);
    // The backdrop covers x 700 to 1100 and y 300 to 700, so here the whole lens lies over it and
    // any gap shows red.
    lens->setTopLeftPosition(800, 400);
    ASSERT_TRUE(pumpUntil([&] { return lens->getScreenPosition() == juce::Point<int>(800, 400); }));
    // Beside the disc the window below shows and takes the click; on the disc the lens does.
    EXPECT_TRUE(pumpUntil([] { return xs::screenPixels(802, 402, 1, 1) == std::vector<unsigned>{0xff0000}; }));
    EXPECT_TRUE(zovtest::gestureArrives([&] { xs::moveTo(802, 402); xs::click(); }, [&] { return below.presses == 1; }));
    xs::moveTo(900, 500);
    xs::click();
    // That no press arrives cannot be waited for, so a stray one is given 100 ms to turn up before
    // the count is read.
    pump(100);
    EXPECT_EQ(below.presses, 1);
    EXPECT_NE(xs::screenPixels(900, 500, 1, 1), std::vector<unsigned>{0xff0000});
}

TEST_F(Magnifier, TheSettingsMenuChoosesHowItFollows)
{
    ASSERT_TRUE(xs::started() && xs::inputAvailable());
    t_jpatcher *p = shown(100, 100);
    PatcherMagnifierComponent *lens = lensAt(boxCentre(p, boxes[0]));
    ASSERT_NE(lens, nullptr);
    const juce::String texts[] = {"Magnify under cursor", "Magnify under cursor when Option key is pressed",
                                  "Magnify under magnifier"};
    // From the second pass on, each choice differs from the mode set by the one before, so a menu
    // without effect would be noticed.
    for (int chosen : {3, 2, 1}) {
        const int before = lens->getMode();
        // Read anew for each pass, because the lens may have moved since the last one.
        const juce::Point<int> button = lens->getSettingsButton()->getScreenBounds().getCentre();
        std::vector<zovtest::ShownItem> items;
        ASSERT_TRUE(zovtest::gestureArrives([&] { xs::moveTo(button.x, button.y); xs::click(); },
                                            [&] { return (items = zovtest::shownMenuItems()).size() == 3; }));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(items[i].text, texts[i]);
            // Modes count from 1 and items from 0, so mode 3 is ticked at index 2. The tick has to
            // be on the mode in force before the choice.
            EXPECT_EQ(items[i].ticked, i + 1 == before) << texts[i];
        }
        ASSERT_TRUE(zovtest::chooseShownItem(texts[chosen - 1]));
        EXPECT_TRUE(pumpUntil([&] { return lens->getMode() == chosen; })) << texts[chosen - 1];
    }
}

// The press lands on the lens's view, which selects the box there; the selection then has to reach
// the patcher's own view through the copying between the two.
TEST_F(Magnifier, AClickInTheLensSelectsTheBoxInThePatcherBeneath)
{
    ASSERT_TRUE(xs::started() && xs::inputAvailable());
    t_jpatcher *p = shown(100, 100);
    PatcherMagnifierComponent *lens = lensAt(boxCentre(p, boxes[0]));
    ASSERT_TRUE(lens && lens->getFloatingView());
    // A locked view refuses selections, so the click would leave nothing to see.
    object_attr_setchar(firstView(p), gensym("locked"), 0);
    ASSERT_TRUE(selected(firstView(p)).empty());
    // The lens was opened with the pointer on the box, so the box lies at the lens's centre.
    const juce::Point<int> inLens = lens->getScreenBounds().getCentre();
    EXPECT_TRUE(zovtest::gestureArrives([&] { xs::moveTo(inLens.x, inLens.y); xs::click(); },
                                        [&] { return selected(firstView(p)) == std::vector<t_object *>{&boxes[0]->b_ob}; }));
    EXPECT_EQ(selected(lens->getFloatingView()), std::vector<t_object *>{&boxes[0]->b_ob});
}

// A drag leaves the toolkit with a component that was pressed, and here what lies behind it
// vanishes before the button goes up. The moves and the release that follow must find an empty
// lens and not the freed view.
TEST_F(Magnifier, WhatItMagnifiesFreedInTheMiddleOfADragLeavesAnEmptyLens)
{
    ASSERT_TRUE(xs::started() && xs::inputAvailable());
    struct Case {
        const char *what;
        bool freeThePatcher; /* else the lens's own view */
    };
    for (const Case c : {Case{"the magnified patcher", true}, Case{"the lens's view", false}}) {
        t_jpatcher *p = shown(100, 100);
        // The newest box is used because on the second pass the first one belongs to a patcher
        // already freed.
        PatcherMagnifierComponent *lens = lensAt(boxCentre(p, boxes.back()));
        ASSERT_TRUE(lens && lens->getFloatingView()) << c.what;
        object_attr_setchar(firstView(p), gensym("locked"), 0);
        // Counted while the patcher's view and the lens's view both exist, so the expected drop
        // can be worked out from it.
        const long views = zov::view::viewCount();
        // Kept as a plain point, since the drag goes on from here after the view is gone.
        const juce::Point<int> inLens = lens->getScreenBounds().getCentre();
        // A press the window manager's grab swallowed is let go and made again.
        bool down = false;
        EXPECT_TRUE(zovtest::gestureArrives(
            [&] {
                if (down)
                    xs::button(1, false);
                xs::moveTo(inLens.x, inLens.y);
                xs::button(1, true);
                down = true;
            },
            [&] { return !selected(lens->getFloatingView()).empty(); }))
            << c.what;
        if (c.freeThePatcher) {
            object_free(p);
            // Taken off the list, so TearDown does not free the patcher a second time.
            made.pop_back();
        } else {
            object_free(lens->getFloatingView());
        }
        // The button is still held, so these moves continue the drag that began on the view now
        // freed.
        xs::moveTo(inLens.x + 20, inLens.y + 10);
        xs::moveTo(inLens.x + 30, inLens.y + 20);
        xs::button(1, false);
        // the lens lets go of what went once the events reach it: waited for, not timed
        EXPECT_TRUE(pumpUntil([&] { return lens->getFloatingView() == nullptr; })) << c.what;
        EXPECT_TRUE(pumpUntil([&] { return lens->getTrackedComponent() == nullptr; })) << c.what;
        // Freeing the patcher takes its own view and the lens's, two in all; freeing the lens's
        // view takes just that one.
        EXPECT_TRUE(pumpUntil([&] { return zov::view::viewCount() == views - (c.freeThePatcher ? 2 : 1); })) << c.what;
        // Leaves the lens hidden for the next pass, whose lensAt toggles it on.
        magnifier_toggle();
    }
}

// Shutting down has to undo everything showing the lens made: the component, its extra view and
// its registration with the patcher's view.
TEST_F(Magnifier, ShuttingDownFreesTheLensAndItsView)
{
    ASSERT_TRUE(xs::started() && xs::inputAvailable());
    t_jpatcher *p = shown(100, 100);
    const long views = zov::view::viewCount();
    PatcherMagnifierComponent *lens = lensAt(boxCentre(p, boxes[0]));
    ASSERT_TRUE(lens && lens->getFloatingView());
    // Showing the lens adds exactly one view, its own.
    EXPECT_EQ(zov::view::viewCount(), views + 1);
    magnifier_shutdown();
    EXPECT_EQ(zov::window::magnifierComponent(), nullptr);
    EXPECT_EQ(zov::view::viewCount(), views);
    // The patcher's own view no longer has the magnifier among its clients: changing it is safe.
    object_attr_setchar(firstView(p), gensym("locked"), 1);
    // After a shutdown the next toggle builds a new lens, which TearDown then shuts down in its
    // turn.
    magnifier_toggle();
    EXPECT_NE(zov::window::magnifierComponent(), nullptr);
}

} // namespace
