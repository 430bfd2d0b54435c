/* The view's toolkit start-up and quit task, and the rows that reach its window, frame and
   drawer (none of which exist yet, so each answers as without one). */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "viewtest.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/lookandfeel.h"
#include "toolkit/toolkitlife.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/patcherviewwindow.h"
#include "view/viewtoolkit.h"
#include "files/fileformats.h"
#include "kernel/memory.h"
#include "patcher/patcher.h"

using zov::view::PatcherComponent;
using zovtest::ViewTest;

namespace {

/* A view of the patcher in a window it does not own. */
t_object *windowView(t_jpatcher *patcher, void *window)
{
    // The third atom hands over the window itself, where newView passes an empty symbol and no
    // window. The view only borrows it, so callers free the view first and then the window.
    t_atom a[3];
    atom_setobj(a, patcher);
    atom_setsym(a + 1, gensym("jwind"));
    atom_setobj(a + 2, window);
    return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 3, a));
}

/* What the start-up and quit task did, in order. */
std::vector<std::string> g_steps;
// Kept so that the test can run the quit by hand instead of ending the program.
method g_quitTask = nullptr;
zov::toolkit::ZovLookAndFeel *g_appLookAndFeel = nullptr;

// Seams that write down each call instead of acting on it. The lambdas capture nothing and report
// through the globals above, so a test clears g_steps before it installs them.
zov::view::ToolkitLifeSeams recordingSeams()
{
    zov::view::ToolkitLifeSeams s;
    s.installQuitTask = [](method task, void *) {
        g_steps.push_back("install");
        g_quitTask = task;
    };
    // Stored but not added to g_steps, so the steps list holds just the install and the three
    // shutdowns; the pointer is checked by itself.
    s.setApplicationLookAndFeel = [](zov::toolkit::ZovLookAndFeel *l) { g_appLookAndFeel = l; };
    s.shutdownWindows = [] { g_steps.push_back("windows"); };
    s.shutdownMenuBar = [] { g_steps.push_back("menubar"); };
    s.shutdownWorkspace = [] { g_steps.push_back("workspace"); };
    return s;
}

TEST_F(ViewTest, TheToolkitStartUpInstallsOneQuitTaskThatUndoesIt)
{
    // The suite's start already ran it without seams: begin again with recording ones.
    patcherview_uninitjuce();
    // Without this the start below could find the toolkit already running and install nothing, and
    // the step list would prove nothing.
    ASSERT_FALSE(zov::toolkit::started());
    g_steps.clear();
    // The seams go in before the start, because the start is what calls installQuitTask and hands
    // over the look and feel.
    zov::view::setToolkitLifeSeams(recordingSeams());
    patcherview_initjuce();
    // Started twice on purpose of the check: a single "install" in the list shows that the second
    // call did nothing.
    patcherview_initjuce();
    EXPECT_EQ(std::vector<std::string>{"install"}, g_steps);
    EXPECT_TRUE(zov::toolkit::started());
    ASSERT_NE(nullptr, g_appLookAndFeel);
    EXPECT_EQ(zov::toolkit::lookAndFeel(), g_appLookAndFeel);
    // The cast to the base class makes both sides the same pointer type, so this compares
    // identity: JUCE's default is the very object the seam received.
    EXPECT_EQ(static_cast<juce::LookAndFeel *>(g_appLookAndFeel), &juce::LookAndFeel::getDefaultLookAndFeel());

    ASSERT_NE(nullptr, g_quitTask);
    // Windows go first, then the menu bar, then the workspace. The quit also hands the seam a null
    // look and feel, which is how g_appLookAndFeel becomes null again.
    g_quitTask(nullptr);
    EXPECT_EQ((std::vector<std::string>{"install", "windows", "menubar", "workspace"}), g_steps);
    EXPECT_FALSE(zov::toolkit::started());
    EXPECT_FALSE(zov::view::toolkitLifeStarted());
    EXPECT_EQ(nullptr, g_appLookAndFeel);
    // The message loop outlives the quit task: JUCE's GUI is never shut down under it.
    EXPECT_NE(nullptr, juce::MessageManager::getInstanceWithoutCreating());
    // A second quit finds nothing left to take down.
    patcherview_uninitjuce();

    // The toolkit is shared by the whole program, so it is left as the suite's start made it:
    // without seams and running. Tests that follow in the same program depend on that.
    zov::view::setToolkitLifeSeams({});
    patcherview_initjuce();
    EXPECT_TRUE(zov::toolkit::started());
}

TEST_F(ViewTest, TooltipTrackingReachesTheProgramsTooltipWindow)
{
    patcherview_start_tooltip_tracking();
    EXPECT_EQ(1, patcherview_get_tooltip_tracking());
    // There is no component to follow here; the call has to get through with null while tracking
    // is on.
    patcherview_track_tooltip_for_component(nullptr);
    patcherview_stop_tooltip_tracking();
    EXPECT_EQ(0, patcherview_get_tooltip_tracking());
    // The setter and the start and stop pair work on one state, since the same getter answers for
    // both. It belongs to no view, so the test leaves it switched off.
    patcherview_set_tooltip_tracking(1);
    EXPECT_EQ(1, patcherview_get_tooltip_tracking());
    patcherview_set_tooltip_tracking(0);
    EXPECT_EQ(0, patcherview_get_tooltip_tracking());
}

bool sameRect(const t_rect &a, const juce::Rectangle<int> &b)
{
    // The rectangle holds doubles and JUCE's holds ints; an int converts to double exactly, so
    // plain equality is right here.
    return a.x == b.getX() && a.y == b.getY() && a.width == b.getWidth() && a.height == b.getHeight();
}

TEST_F(ViewTest, TheWindowRectangleIsThePeersOnceOnTheScreen)
{
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    // The canvas has no peer yet, so the view can only answer with the component's own screen
    // bounds.
    c->setBounds(30, 40, 200, 120);
    t_rect r{};
    ASSERT_EQ(ZOV_ERR_NONE, patcherview_getwindowrect(view, &r));
    EXPECT_TRUE(sameRect(r, c->getScreenBounds()));
    // Without a window or a peer there is nothing to move.
    t_rect moved{5, 6, 70, 80};
    patcherview_setwindowrect(view, &moved);
    EXPECT_EQ(juce::Rectangle<int>(30, 40, 200, 120), c->getBounds());

    // Puts the canvas on the desktop by itself, which gives it a peer without any window object.
    // From here on the attribute moves that peer.
    c->addToDesktop(0);
    c->setVisible(true);
    juce::ComponentPeer *peer = c->getPeer();
    ASSERT_NE(nullptr, peer);
    // The fractions show the rounding to the nearest unit: 60.4 becomes 60 and 70.6 becomes 71.
    // Reading the attribute then returns the rounded values, not the ones set.
    const double set[4] = {60.4, 70.6, 320, 240};
    ASSERT_EQ(ZOV_ERR_NONE, object_attr_setdouble_array(view, gensym("windowrect"), 4, const_cast<double *>(set)));
    EXPECT_EQ(juce::Rectangle<int>(60, 71, 320, 240), peer->getBounds());
    double got[4] = {};
    ASSERT_EQ(4, object_attr_getdouble_array(view, gensym("windowrect"), 4, got));
    EXPECT_EQ(60.0, got[0]);
    EXPECT_EQ(71.0, got[1]);
    EXPECT_EQ(320.0, got[2]);

    // Short or non-finite input changes nothing.
    t_atom bad[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(bad + i, set[i]);
    // The array starts as the four values accepted above and gets a single non-finite width, so
    // the refusal of all four can only come from that one.
    atom_setfloat(bad + 2, std::nan(""));
    EXPECT_NE(ZOV_ERR_NONE, object_attr_setvalueof(view, gensym("windowrect"), 4, bad));
    EXPECT_NE(ZOV_ERR_NONE, object_attr_setvalueof(view, gensym("windowrect"), 3, bad));
    EXPECT_EQ(juce::Rectangle<int>(60, 71, 320, 240), peer->getBounds());
    // The peer made by this test goes before the view does, so no later test meets a canvas still
    // on the desktop.
    c->removeFromDesktop();
}

// The t_object header comes first, because the memory from object_alloc is used both as a
// WindowOwner and as a plain object.
struct WindowOwner {
    t_object ob;
    int asked;
};

void *ownerGetWindowRect(WindowOwner *x, t_object *, t_rect *r)
{
    ++x->asked;
    *r = {1, 2, 3, 4};
    // A nonzero answer goes with the filled rectangle, and the view then reports that rectangle:
    // the width 3 comes back as got[2].
    return reinterpret_cast<void *>(1);
}

TEST_F(ViewTest, AnOwnerTakesTheWindowRectangleOver)
{
    // A local static registers the class once, even when the test is repeated within one run of
    // the program.
    static t_class *ownerClass = [] {
        t_class *c = class_new("viewtestwindowowner", nullptr, nullptr, sizeof(WindowOwner), nullptr, 0);
        class_addmethod(c, zov::asMethod(&ownerGetWindowRect), "getwindowrect", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    auto *owner = static_cast<WindowOwner *>(object_alloc(ownerClass));
    t_object *view = newView();
    object_attr_setobj(view, gensym("owner"), &owner->ob);
    double got[4] = {};
    ASSERT_EQ(4, object_attr_getdouble_array(view, gensym("windowrect"), 4, got));
    // Reading the attribute asks the owner exactly once; a second question would show up in this
    // count.
    EXPECT_EQ(1, owner->asked);
    EXPECT_EQ(3.0, got[2]);
    // The view holds a pointer to its owner, so it is freed first.
    object_free(view);
    object_free(owner);
}

TEST_F(ViewTest, FrameRowsAnswerAsWithoutAFrame)
{
    t_object *view = newView();
    // Just a pointer that is not null and is never followed. If the message left the variable
    // alone, the check for null below would fail.
    auto *notNull = reinterpret_cast<juce::Component *>(view);
    juce::Component *frame = notNull;
    object_method(view, gensym("getframecomponent"), &frame);
    EXPECT_EQ(nullptr, frame);
    // Starts at a value the answer cannot be mistaken for, so the 0 below must have been written
    // by the message.
    t_atom_long width = 99;
    EXPECT_EQ(nullptr, object_method(view, gensym("getdrawerwidth"), &width));
    EXPECT_EQ(0, width);
    for (const char *name : {"gettoolbaritemscreenbounds", "gettoolbaritemcanvasbounds"}) {
        t_rect r{1, 2, 3, 4};
        // The rectangle starts filled for the same reason: without a frame the message has to
        // clear all four fields, not leave them as they were.
        object_method(view, gensym(name), gensym("save"), &r);
        EXPECT_TRUE(r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0) << name;
    }
    long bar = 7;
    t_rect r{1, 2, 3, 4};
    object_method(view, gensym("gettoolbaritemscreenboundsandbar"), gensym("save"), &r, &bar);
    EXPECT_EQ(0.0, r.width);
    // The bar is the exception: the rectangle is cleared, but this value stays as the caller set
    // it.
    EXPECT_EQ(7, bar);
}

/* A window object as far as a view asks one: it names itself, does not grow and counts the
   "saveas" it is sent. */
struct FixedWindow {
    // The tests read hasgrow and saveAs without setting them first, so they rest on object_alloc
    // giving zeroed memory.
    t_object ob;
    t_atom_long hasgrow;
    int saveAs;
};

void *fixedGetWind(FixedWindow *x) { return x; }
void fixedSaveAs(FixedWindow *x) { ++x->saveAs; }

// Two tests use this class, in whichever order they run; the local static makes the first caller
// register it and gives the second the same class.
t_class *fixedWindowClass()
{
    static t_class *const c = [] {
        t_class *k = class_new("viewtestfixedwindow", nullptr, nullptr, sizeof(FixedWindow), nullptr, 0);
        class_addmethod(k, zov::asMethod(&fixedGetWind), "getwind", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&fixedSaveAs), "saveas", 0);
        // The attribute reads the field in place through its offset, so a test changes the answer
        // just by writing window->hasgrow.
        class_addattr(k, attr_offset_new("hasgrow", gensym("long"), 0, nullptr, nullptr, offsetof(FixedWindow, hasgrow)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

/* A drawer controller that shows one view. */
struct Drawer {
    t_object ob;
    t_object *activeview;
};

TEST_F(ViewTest, TheDrawerTakesTheDisplaysSpaceBesideAFixedWindow)
{
    t_class *windowClass = fixedWindowClass();
    t_object *plain = newView();
    // With no window there is nothing to measure beside, so the width that was set is the width
    // read back.
    object_attr_setlong(plain, gensym("drawerwidth"), 120);
    EXPECT_EQ(120, object_attr_getlong(plain, gensym("drawerwidth")));

    auto *window = static_cast<FixedWindow *>(object_alloc(windowClass));
    t_object *view = windowView(patcher, window);
    ASSERT_NE(nullptr, view);
    canvas(view)->setBounds(100, 50, 300, 200);
    // The point is the view's top right corner: x is 100 + 300 and y is 50. The display it lies on
    // decides how much space there is.
    const auto *display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint({400, 50});
    ASSERT_NE(nullptr, display);
    // The 440 is the view's right edge at 400 plus 40. On a display that ends at 1280 the drawer
    // gets 840.
    EXPECT_EQ(display->totalArea.getRight() - 440, object_attr_getlong(view, gensym("drawerwidth")));
    // Once the window can grow, the space beside it no longer counts and the stored width is
    // answered again.
    window->hasgrow = 1;
    object_attr_setlong(view, gensym("drawerwidth"), 120);
    EXPECT_EQ(120, object_attr_getlong(view, gensym("drawerwidth")));
    object_free(view);
    object_free(window);
}

TEST_F(ViewTest, AViewsSaveAsCommandGoesToItsWindowOnce)
{
    t_object *alone = newView();
    object_method(alone, gensym("windsaveas")); // no window: nothing to save through
    auto *window = static_cast<FixedWindow *>(object_alloc(fixedWindowClass()));
    t_object *view = windowView(patcher, window);
    ASSERT_NE(nullptr, view);
    object_method(view, gensym("windsaveas"));
    // The exact count matters: 0 would mean that the message was not passed on, 2 that it was sent
    // twice.
    EXPECT_EQ(1, window->saveAs);
    object_free(view);
    object_free(window);
}

TEST_F(ViewTest, LockAndUnlockSetTheViewsOwnLock)
{
    t_object *view = newView();
    // The view starts unlocked, so the first message is a real change. The repeated "unlock" shows
    // that the messages set the lock and do not toggle it.
    for (const char *message : {"lock", "unlock", "unlock", "lock"}) {
        object_method(view, gensym(message));
        EXPECT_EQ(patcherview_get_locked(view), std::string(message) == "lock" ? 1 : 0) << message;
    }
}

TEST_F(ViewTest, DeactivatingTheDrawerHidesItsVisibleView)
{
    static t_class *drawerClass = [] {
        t_class *c = class_new("viewtestdrawer", nullptr, nullptr, sizeof(Drawer), nullptr, 0);
        class_addattr(c, attr_offset_new("activeview", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(Drawer, activeview)));
        class_register(gensym("nobox"), c);
        return c;
    }();
    t_object *view = newView();
    object_method(view, gensym("deactivatedrawerview"));  // no controller: nothing happens
    t_object *side = newView();
    // The side view has to be visible first, or the check at the end would pass without anything
    // being hidden.
    object_method(side, gensym("makevisible"));
    ASSERT_EQ(1, patcherview_get_visible(side));
    auto *drawer = static_cast<Drawer *>(object_alloc(drawerClass));
    // Written straight into the field; the view finds it through the attribute "activeview", which
    // reads the same memory.
    drawer->activeview = side;
    object_attr_setobj(view, gensym("drawercontroller"), &drawer->ob);
    EXPECT_EQ(&drawer->ob, object_attr_getobj(view, gensym("drawercontroller")));
    object_method(view, gensym("deactivatedrawerview"));
    EXPECT_EQ(0, patcherview_get_visible(side));
    // The view owns its drawer controller: it frees it with itself.
}

TEST_F(ViewTest, ATitleSetOnTheViewOverridesThePatchersUntilCleared)
{
    t_object *view = newView();
    // The title without an override, whatever the view works it out to be. Symbols of equal text
    // are one pointer, so comparing pointers compares titles.
    t_symbol *computed = object_attr_getsym(view, gensym("title"));
    object_attr_setsym(view, gensym("title"), gensym("Mixer"));
    EXPECT_EQ(gensym("Mixer"), object_attr_getsym(view, gensym("title")));
    // An empty symbol is not taken as a title of its own; it removes the override, and the
    // computed title shows again.
    object_attr_setsym(view, gensym("title"), gensym(""));
    EXPECT_EQ(computed, object_attr_getsym(view, gensym("title")));
}

} // namespace

namespace {

/* A window as the view's window rows see one: it answers "close" and "topmost", names its
   system window and may name the view it shows first ("assoc"). */
struct TestWindow {
    t_object ob;
    t_object *assoc;
    t_object *commandtarget;
    int closes, visCalls, invisCalls;
};

t_atom_long windowClose(TestWindow *x)
{
    ++x->closes;
    // A value no neutral answer uses, so the test can tell that "wclose" passes the window's own
    // result through.
    return 5;
}
// Adding 100 tells the window's answer from the view's: a flag of 3 comes back as 103 through a
// window and as 3 without one.
t_atom_long windowTopmost(TestWindow *, t_object *, t_atom_long flag) { return flag + 100; }
void *windowSysWind(TestWindow *x) { return x; }
void windowVis(TestWindow *x, t_object *) { ++x->visCalls; }
void windowInvis(TestWindow *x, t_object *) { ++x->invisCalls; }

t_class *testWindowClass()
{
    static t_class *c = [] {
        t_class *k = class_new("viewtestwindow", nullptr, nullptr, sizeof(TestWindow), nullptr, 0);
        class_addmethod(k, zov::asMethod(&windowClose), "close", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&windowTopmost), "topmost", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&windowSysWind), "getsyswind", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&windowVis), "vis", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&windowInvis), "invis", ATOM_NOTCALLABLE, 0);
        class_addattr(k, attr_offset_new("assoc", gensym("object"), 0, nullptr, nullptr, offsetof(TestWindow, assoc)));
        class_addattr(k, attr_offset_new("commandtarget", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(TestWindow, commandtarget)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Sends a message and reads the pointer it returns as an integer. Both arguments are passed on
// even when left out, as null, and small integers travel in them cast to pointers.
t_atom_long answer(t_object *view, const char *message, void *a = nullptr, void *b = nullptr)
{
    return reinterpret_cast<t_atom_long>(object_method(view, gensym(message), a, b));
}

TEST_F(ViewTest, WindowRowsGoToTheWindowOrAnswerTheirNeutralValue)
{
    t_object *bare = newView();
    EXPECT_EQ(0, answer(bare, "wclose"));
    // Without a window the flag itself is the answer, and "savewindow" below likewise returns the
    // symbol it was given.
    EXPECT_EQ(3, answer(bare, "topmost", nullptr, reinterpret_cast<void *>(3)));
    EXPECT_EQ(reinterpret_cast<t_atom_long>(gensym("kept")), answer(bare, "savewindow", nullptr, gensym("kept")));
    EXPECT_EQ(0, answer(bare, "getsyswind"));
    void *native = bare;
    object_method(bare, gensym("nativewindow"), &native);
    EXPECT_EQ(nullptr, native);
    t_object *root = nullptr;
    // With no window to name another view, a view is its own root. The root comes through the
    // argument, while the returned number is 0.
    EXPECT_EQ(0, answer(bare, "rootpatcherview", &root));
    EXPECT_EQ(bare, root);
    // The number is an index: 0 gives the view's patcher, and 1 finds nothing and answers 0.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(patcher), answer(bare, "subpatcher", reinterpret_cast<void *>(0)));
    EXPECT_EQ(0, answer(bare, "subpatcher", reinterpret_cast<void *>(1)));

    auto *window = static_cast<TestWindow *>(object_alloc(testWindowClass()));
    t_object *view = windowView(patcher, window);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(0, object_attr_getlong(view, gensym("viewownswindow")));
    EXPECT_EQ(5, answer(view, "wclose"));
    EXPECT_EQ(103, answer(view, "topmost", nullptr, reinterpret_cast<void *>(3)));
    EXPECT_EQ(reinterpret_cast<t_atom_long>(window), answer(view, "getsyswind"));
    object_method(view, gensym("nativewindow"), &native);
    EXPECT_EQ(window, native);
    // A window that shows another view first closes only through that one.
    window->assoc = bare;
    EXPECT_EQ(0, answer(view, "wclose"));
    // Still the one close from before "assoc" was set; the refused "wclose" never reached the
    // window.
    EXPECT_EQ(1, window->closes);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(bare), answer(view, "rootpatcherview", &root));
    EXPECT_EQ(bare, root);
    object_free(view);
    object_free(window);  // the view did not own it: still here to free
}

} // namespace

namespace {

/* An object of the class "active": it records what it hears. */
std::vector<t_atom_long> g_activeHeard;

void *activeNew(t_symbol *, long, t_atom *)
{
    return object_alloc(class_findbyname(gensym("box"), gensym("active")));
}
void activeInt(t_object *, t_atom_long on) { g_activeHeard.push_back(on); }

TEST_F(ViewTest, ActivationMovesTheCommandTargetAndTellsActiveObjects)
{
    // The class name is shared with a later test that registers it only if it is missing, so
    // either test can run alone or first.
    static bool registered = [] {
        t_class *c = class_new("active", zov::asMethod(&activeNew), nullptr, sizeof(t_object), nullptr, ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(&activeInt), "int", ATOM_LONG, 0);
        class_register(gensym("box"), c);
        return true;
    }();
    (void)registered;
    make(R"({"zovclass": "newobj", "text": "active", "patching_rect": [10, 10, 50, 20]})");
    // Cleared after the box is made, so the list holds just what the activations below send.
    g_activeHeard.clear();
    auto *window = static_cast<TestWindow *>(object_alloc(testWindowClass()));
    // Both views share one window, which has a single command target. That is what makes them
    // compete.
    t_object *first = windowView(patcher, window);
    t_object *second = windowView(patcher, window);
    ASSERT_TRUE(first && second);

    object_method(first, gensym("activate"), reinterpret_cast<void *>(1));
    EXPECT_EQ(first, window->commandtarget);
    EXPECT_EQ(1, object_attr_getchar(first, gensym("active")));
    object_method(first, gensym("activate"), reinterpret_cast<void *>(1));  // no change: nothing told
    EXPECT_EQ(std::vector<t_atom_long>{1}, g_activeHeard);

    // The next view to become active takes the window's commands and deactivates the first.
    object_method(second, gensym("activate"), reinterpret_cast<void *>(1));
    EXPECT_EQ(second, window->commandtarget);
    EXPECT_EQ(0, object_attr_getchar(first, gensym("active")));
    // The 0 from the first view's deactivation arrives before the 1 of the second's activation, so
    // an "active" object ends on 1.
    EXPECT_EQ((std::vector<t_atom_long>{1, 0, 1}), g_activeHeard);

    // A view going while it is the command target leaves none behind.
    object_free(second);
    EXPECT_EQ(nullptr, window->commandtarget);
    object_free(first);
    object_free(window);
}

/* A window whose "window" message does what a window's "exec" may: it activates the view
   and hides it. Its arguments and the peer question are recorded. */
struct ExecWindow {
    t_object ob;
    t_object *commandtarget;
    t_object *view;
    // A pointer and not a vector, because object_alloc runs no constructors; the test owns the
    // vector and sets this before the window gets a message.
    std::vector<std::string> *heard;
};

void execWindowWindow(ExecWindow *x, t_symbol *, long argc, t_atom *argv)
{
    std::string line = "window";
    for (long i = 0; i < argc; ++i)
        line += std::string(" ") + (atom_gettype(argv + i) == ATOM_SYMBOL ? atom_getsym(argv + i)->s_name : "#");
    x->heard->push_back(line);
    // This calls back into the view while the view is still passing the message on, so the view's
    // state changes in the middle of its own handler.
    if (argc > 0 && atom_getsym(argv) == gensym("exec")) {
        object_method(x->view, gensym("activate"), reinterpret_cast<void *>(1));
        object_method(x->view, gensym("invis"));
    }
}
void execWindowFullscreen(ExecWindow *x, t_object *, t_atom_long flag)
{
    x->heard->push_back("fullscreen " + std::to_string(flag));
}
void execWindowShow(ExecWindow *, t_object *) {}
void execWindowPeer(ExecWindow *x, juce::ComponentPeer **out)
{
    // Recorded and answered with null, so the test can see when the view asks for a peer, and the
    // view has to cope with getting none.
    x->heard->push_back("getcomponentpeer");
    *out = nullptr;
}

/* Records "closebang" as the patcher's boxes hear it. */
std::vector<std::string> *g_closebangHeard = nullptr;
void closebangHeard(t_object *) { g_closebangHeard->push_back("closebang"); }
void *closebangNew(t_symbol *, long, t_atom *)
{
    return object_alloc(class_findbyname(gensym("box"), gensym("viewtestclosebang")));
}

TEST_F(ViewTest, AWindowExecSkipsTheCloseBangAndTheNextActivationWalk)
{
    static t_class *const windowClass = [] {
        t_class *k = class_new("viewtestexecwindow", nullptr, nullptr, sizeof(ExecWindow), nullptr, 0);
        class_addmethod(k, zov::asMethod(&execWindowWindow), "window", ATOM_VARLIST, 0);
        class_addmethod(k, zov::asMethod(&execWindowFullscreen), "fullscreen", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&execWindowPeer), "getcomponentpeer", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&execWindowShow), "vis", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&execWindowShow), "invis", ATOM_NOTCALLABLE, 0);
        class_addattr(k, attr_offset_new("commandtarget", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(ExecWindow, commandtarget)));
        class_register(gensym("nobox"), k);
        t_class *b = class_new("viewtestclosebang", zov::asMethod(&closebangNew), nullptr, sizeof(t_object), nullptr,
                               ATOM_VARLIST, 0);
        class_addmethod(b, zov::asMethod(&closebangHeard), "closebang", 0);
        class_register(gensym("box"), b);
        // An earlier test may have registered "active" already; looking it up first keeps it from
        // being registered twice.
        t_class *a = class_findbyname(gensym("box"), gensym("active"));
        if (!a) {
            a = class_new("active", zov::asMethod(&activeNew), nullptr, sizeof(t_object), nullptr, ATOM_VARLIST, 0);
            class_addmethod(a, zov::asMethod(&activeInt), "int", ATOM_LONG, 0);
            class_register(gensym("box"), a);
        }
        return k;
    }();
    std::vector<std::string> heard;
    g_closebangHeard = &heard;
    make(R"({"zovclass": "newobj", "text": "active", "patching_rect": [10, 10, 50, 20]})");
    make(R"({"zovclass": "newobj", "text": "viewtestclosebang", "patching_rect": [10, 40, 50, 20]})");
    g_activeHeard.clear();
    auto *window = static_cast<ExecWindow *>(object_alloc(windowClass));
    window->heard = &heard;
    t_object *view = windowView(patcher, window);
    ASSERT_NE(nullptr, view);
    // The window has to exist before the view can be made in it, so the way back is filled in
    // afterwards.
    window->view = view;
    // The view is shown first, so that the hiding inside the exec is a real change from visible to
    // hidden.
    object_method(view, gensym("vis"));

    // The exec activates and hides the view: no "active" object hears it, no closebang.
    t_atom a[2];
    atom_setsym(a, gensym("exec"));
    atom_setsym(a + 1, gensym("bringtofront"));
    object_method_typed(view, gensym("window"), 2, a, nullptr);
    EXPECT_EQ((std::vector<std::string>{"window exec bringtofront", "getcomponentpeer"}), heard);
    EXPECT_TRUE(g_activeHeard.empty());
    // The view did go hidden, so the missing "closebang" in the list above was skipped and not
    // simply never due.
    EXPECT_EQ(0, object_attr_getchar(view, gensym("visible")));

    // The skip was for one change; a plain "window" is only forwarded; hiding now closebangs.
    object_method(view, gensym("activate"), reinterpret_cast<void *>(0));
    // The skip was used up by the exec's activation, so this change is told as usual, and only the
    // 0 is in the list.
    EXPECT_EQ(std::vector<t_atom_long>{0}, g_activeHeard);
    heard.clear();
    atom_setsym(a, gensym("title"));
    object_method_typed(view, gensym("window"), 1, a, nullptr);
    object_method(view, gensym("vis"));
    object_method(view, gensym("invis"));
    // No "getcomponentpeer" follows "window title", unlike after an exec, and the ordinary hiding
    // sends the "closebang" that the exec left out.
    EXPECT_EQ((std::vector<std::string>{"window title", "closebang"}), heard);

    heard.clear();
    object_method(view, gensym("fullscreen"), nullptr, reinterpret_cast<void *>(1));
    EXPECT_EQ((std::vector<std::string>{"fullscreen 1", "getcomponentpeer"}), heard);
    object_free(view);
    object_free(window);
    // The vector is local to this test, so the global must not keep its address.
    g_closebangHeard = nullptr;
}

TEST_F(ViewTest, TemporaryWindowsFollowTheProcessUntilTheViewHides)
{
    t_object *view = newView();
    auto *window = static_cast<TestWindow *>(object_alloc(testWindowClass()));
    object_method(view, gensym("processactive"), reinterpret_cast<void *>(1));  // none yet
    object_method(view, gensym("makevisible"));
    object_method(view, gensym("addtempwindow"), window);
    object_method(view, gensym("processactive"), reinterpret_cast<void *>(1));
    // The window added meanwhile is shown once; the earlier "processactive" had no window to tell.
    EXPECT_EQ(1, window->visCalls);
    object_method(view, gensym("removetempwindow"), window);
    object_method(view, gensym("processactive"), reinterpret_cast<void *>(0));
    // The window was taken off the list before the process went inactive, so it is not told to
    // hide.
    EXPECT_EQ(0, window->invisCalls);
    object_method(view, gensym("addtempwindow"), window);
    object_method(view, gensym("invis"));
    object_method(view, gensym("processactive"), reinterpret_cast<void *>(0));
    EXPECT_EQ(0, window->invisCalls);  // hiding dropped the list
    object_free(window);
}

} // namespace

namespace {

TEST_F(ViewTest, SaveRowsAnswerThePatchersTypeWithoutAnOwner)
{
    t_object *view = newView();
    long count = 0;
    uint32_t *types = nullptr;
    EXPECT_EQ(0, answer(view, "gettypelist", &count, &types));
    ASSERT_NE(nullptr, types);
    EXPECT_EQ(1, count);
    EXPECT_EQ(jpatcher_filetype(patcher), types[0]);
    // The list is allocated for the caller, who frees it with the kernel's own call.
    sysmem_freeptr(types);
    // Without a place for the count the row refuses with -1.
    EXPECT_EQ(-1, answer(view, "gettypelist", nullptr, &types));
    uint32_t type = 0;
    object_method(view, gensym("getdeftype"), &type);
    EXPECT_EQ(jpatcher_filetype(patcher), type);
    char ext[16] = "";
    object_method(view, gensym("getdefext"), ext);
    t_symbol *first = nullptr;
    fileformat_typetofirstsuffix(type, &first);
    // A type with no suffix, or an empty one, falls back to ".zovpat"; otherwise the first
    // registered suffix is the answer.
    EXPECT_EQ(std::string(first && *first->s_name ? first->s_name : ".zovpat"), ext);
    t_atom_long done = 0;
    // With no owner to do the saving the row answers -1 and leaves the done flag at 0.
    EXPECT_EQ(-1, answer(view, "rawsave", &done));
    EXPECT_EQ(0, done);
}

} // namespace
