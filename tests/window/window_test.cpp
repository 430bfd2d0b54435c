/* The window object's state and the top-level window: untitled names, creation placement and
   the cascade, the older "window" protocol with "savewindow", constraints, moving back onto
   the display, and the title's modified mark. */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/atomtext.h"
#include "messaging/outlets.h"
#include "kernel/memory.h"
#include "object/atomformats.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "testowner.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"
#include "waiting.h"
#include "windowexercise.h"
#include "windowtest.h"
#include "xinput.h"
#include "xsession.h"

namespace {

using zov::window::ZovTopLevelWindow;
using zovtest::TestOwner;
using zovtest::WindowTest;

/* What a patcher's "thispatcher" outlet sends: the window answers go out of the outlet bound to
   "g_thispatcher_out", here into a recorder that keeps each "window" message as text. */
struct AnswerRecorder {
    // The header stands first, so the pointer from object_alloc serves both as the recorder and as
    // a plain object.
    t_object ob;
};
// Shared by all recorders and kept between tests, so a test clears it before the step it wants to
// check.
std::vector<std::string> g_answers;

// Gets its arguments as a count and an array because it is bound with ATOM_VARLIST. The message
// name is not kept: "window size 10 20 410 320" is stored as "size 10 20 410 320".
void recordAnswer(AnswerRecorder *, t_symbol *, long argc, t_atom *argv)
{
    char text[256];
    zov::atomsToText(text, sizeof text, argc, argv);
    g_answers.emplace_back(text);
}

AnswerRecorder *newAnswerRecorder()
{
    // The static initialiser runs on the first call alone, so the class is registered once and
    // later calls just allocate. The caller frees the object with object_free.
    static t_class *c = [] {
        t_class *k = class_new("windowtestanswers", nullptr, nullptr, sizeof(AnswerRecorder), nullptr, 0);
        class_addmethod(k, zov::asMethod(&recordAnswer), "window", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<AnswerRecorder *>(object_alloc(c));
}

// Fixture that keeps the owners a test makes and frees them afterwards. A test that frees an owner
// itself must also take it off the list, or TearDown would free it a second time.
class Window : public WindowTest {
protected:
    void TearDown() override
    {
        // Windows go while the calls a test installed are still in place; those calls are then
        // reset so the next test does not inherit them. The base class comes last, once no owner
        // is left.
        for (TestOwner *o : owners)
            zovtest::freeOwner(o);
        zov::window::setWindowManagerCalls({});
        WindowTest::TearDown();
    }
    // The default rectangle starts at 0, 0, which puts the window in the cascade instead of at a
    // fixed place.
    TestOwner *owner(const char *name, double x = 0, double y = 0, double w = 400, double h = 300)
    {
        TestOwner *o = zovtest::newOwner(name, true, x, y, w, h);
        owners.push_back(o);
        return o;
    }
    static ZovTopLevelWindow *top(TestOwner *o) { return zov::window::topLevelOf(o->window); }
    /* "window" followed by the words and numbers of the text, as a patcher sends it. */
    static void window(TestOwner *o, const std::string &text)
    {
        // atom_setparse allocates the array when handed a null pointer, hence the sysmem_freeptr
        // at the end. "size 10 20 410 320" becomes five atoms, the symbol "size" first, which is
        // the word the window acts on.
        long argc = 0;
        t_atom *argv = nullptr;
        atom_setparse(&argc, &argv, text.c_str());
        object_method_typed(o->window, gensym("window"), argc, argv, nullptr);
        sysmem_freeptr(argv);
    }
    std::vector<TestOwner *> owners;
};

TEST_F(Window, UntitledNamesCountUpAndNeverReuse)
{
    // The counter is shared by the whole process, so the test reads where it stands and checks
    // relative to that. If the first name is "Untitled3", n is 3, the next must be "Untitled4",
    // and after 10 is marked as in use the next is "Untitled11".
    const std::string first = jwind_nextuntitled()->s_name;
    ASSERT_EQ(first.rfind("Untitled", 0), 0u);
    // Skips the eight letters of "Untitled". The assertion above has made sure they are there, as
    // std::stol throws when it finds no digits.
    const long n = std::stol(first.substr(8));
    EXPECT_EQ(std::string(jwind_nextuntitled()->s_name), "Untitled" + std::to_string(n + 1));
    // A restored "Untitled" n + 7 moves the counter past it; a lower one leaves it.
    jwind_setuntitlednum_inuse(n + 7);
    jwind_setuntitlednum_inuse(n + 3);
    EXPECT_EQ(std::string(jwind_nextuntitled()->s_name), "Untitled" + std::to_string(n + 8));
    EXPECT_STREQ(jwind_getuntitledprefix(), "Untitled");
}

TEST_F(Window, CreationPlacesByTheOwnersWindowRect)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An origin of 0, 0 or with a NaN in it sends the window to the cascade. Sizes are repaired
    // one by one: a width of -5 becomes 50, a height of 1e308 becomes 32767, and a NaN height
    // becomes 600 while the valid width of 300 beside it stays.
    struct Row {
        double x, y, w, h;
        bool cascade;       /* keeps the cascade position */
        int ex, ey, ew, eh; /* expected bounds (position only when not cascaded) */
    } rows[] = {
        {0, 0, 400, 300, true, 0, 0, 400, 300},
        {10, 20, 400, 300, false, 10, 20, 400, 300},
        {10, 20, -5, 1e308, false, 10, 20, 50, 32767},
        {nan, 20, 300, nan, true, 0, 0, 300, 600},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << " " << r.y << " " << r.w << " " << r.h);
        TestOwner *o = owner("placed", r.x, r.y, r.w, r.h);
        ZovTopLevelWindow *t = top(o);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getWidth(), r.ew);
        EXPECT_EQ(t->getHeight(), r.eh);
        // Where a cascaded window lands depends on the slot it got, so the row checks that it
        // holds one and leaves the position alone.
        if (r.cascade) {
            EXPECT_NE(t->cascadeSlot(), zov::window::kNoCascadeSlot);
        } else {
            EXPECT_EQ(t->getX(), r.ex);
            EXPECT_EQ(t->getY(), r.ey);
        }
        // Freed inside the loop so that the next row starts without this window. The pop_back
        // keeps TearDown from freeing it again.
        zovtest::freeOwner(o);
        owners.pop_back();
    }
}

TEST_F(Window, NewWindowsCascadeAndAMovedOneFreesItsPosition)
{
    std::vector<ZovTopLevelWindow *> windows;
    for (int i = 0; i < 4; ++i)
        windows.push_back(top(owner("c")));
    // Each window stands 25 pixels right of and below the one before, so the third is 50 pixels
    // from the first on both axes.
    for (std::size_t i = 1; i < windows.size(); ++i) {
        EXPECT_EQ(windows[i]->getX() - windows[i - 1]->getX(), 25);
        EXPECT_EQ(windows[i]->getY() - windows[i - 1]->getY(), 25);
    }
    const juce::Point<int> third = windows[2]->getPosition();
    // Rebuilding the native window puts the same bounds back: the window keeps its position.
    object_attr_setlong(windows[1]->windowObject(), gensym("floating"), 1);
    // Slots count from 0, so the second window still holds slot 1.
    EXPECT_EQ(windows[1]->cascadeSlot(), 1);
    // The program moving a window it has not shown yet frees the position for the next one.
    windows[2]->setTopLeftPosition(300, 300);
    EXPECT_EQ(windows[2]->cascadeSlot(), zov::window::kNoCascadeSlot);
    // The new window fills the gap. Had the slot stayed taken, it would have gone on to a fifth
    // position, 100 pixels from the first instead of 50.
    EXPECT_EQ(top(owner("d"))->getPosition(), third);
}

TEST_F(Window, TheOlderProtocolAppliesFlagsOnceAtExec)
{
    TestOwner *o = owner("old");
    ZovTopLevelWindow *t = top(o);
    // Counted from here, because creating the window may already have raised the number. Two
    // changed flags must then cost a single rebuild of the native window.
    const int before = t->recreations();
    window(o, "flags nogrow float");
    EXPECT_EQ(object_attr_getlong(o->window, gensym("floating")), 0) << "queued until exec";
    window(o, "exec");
    EXPECT_EQ(object_attr_getlong(o->window, gensym("hasgrow")), 0);
    EXPECT_EQ(object_attr_getlong(o->window, gensym("floating")), 1);
    EXPECT_EQ(t->recreations() - before, 1);
    EXPECT_TRUE(t->getDesktopWindowStyleFlags() & zov::window::kStyleFloating);

    // Twenty flags are kept; the twenty-first ("nofloat") is dropped.
    std::string twenty = "flags";
    for (int i = 0; i < 20; ++i)
        twenty += " float";
    window(o, twenty + " nofloat");
    window(o, "exec");
    EXPECT_EQ(object_attr_getlong(o->window, gensym("floating")), 1);

    // The message gives left, top, right and bottom, while "rect" holds x, y, width and height:
    // 410 - 10 is 400 and 320 - 20 is 300.
    window(o, "size 10 20 410 320");
    window(o, "exec");
    double r[4] = {};
    object_attr_getdouble_array(o, gensym("rect"), 4, r);
    EXPECT_EQ((std::vector<double>(r, r + 4)), (std::vector<double>{10, 20, 400, 300}));
}

TEST_F(Window, BadWindowMessagesAreIgnoredOrReported)
{
    TestOwner *o = owner("bad");
    t_atom n;
    atom_setlong(&n, 3);
    // Emptied first, so that the two lines expected below come from the two calls alone: one
    // without arguments, one that starts with a number where a word belongs.
    zov::ConsoleSink::instance().clear();
    object_method_typed(o->window, gensym("window"), 0, nullptr, nullptr);
    object_method_typed(o->window, gensym("window"), 1, &n, nullptr);
    EXPECT_EQ(consoleTexts(), (std::vector<std::string>{"patcher: window: bad arguments",
                                                        "patcher: window: bad arguments"}));
    const double before[4] = {o->rect[0], o->rect[1], o->rect[2], o->rect[3]};
    // Each text is followed by its own exec, since a queued message would otherwise leave the
    // rectangle untouched whether it was accepted or not.
    for (const char *text : {"size 1 2 3", "size a b c d", "windowrect 1 2 3 4 5", "nosuchword 1", "zoom x"}) {
        window(o, text);
        window(o, "exec");
    }
    EXPECT_EQ(std::vector<double>(o->rect, o->rect + 4), std::vector<double>(before, before + 4));
    // Out of X11's range: clamped, and a negative size is 0.
    t_atom far[5];
    // Left -40000 is held at -32768, and the width reaching from there to the far right is held at
    // 32767. The bottom of -1e308 lies above the top of 5, so the height would be negative and
    // ends as 0.
    atom_setsym(far, gensym("size"));
    atom_setlong(far + 1, -40000);
    atom_setlong(far + 2, 5);
    atom_setfloat(far + 3, 1e308);
    atom_setfloat(far + 4, -1e308);
    object_method_typed(o->window, gensym("window"), 5, far, nullptr);
    window(o, "exec");
    EXPECT_EQ(std::vector<double>(o->rect, o->rect + 4), (std::vector<double>{-32768, 5, 32767, 0}));
}

TEST_F(Window, ConstraintsTakeDefaultsAndBounds)
{
    // In the first row both minimums rise from 20 to 50, the maximum width of 10 is lifted to that
    // minimum, and the missing maximum height takes the default 32768. In the last, the minimum
    // width is cut to 32768 and pulls the maximum of 70 up with it.
    struct Row {
        const char *text;
        int minW, minH, maxW, maxH;
    } rows[] = {
        {"constrain 20 20 10", 50, 50, 50, 32768},
        {"constrain", 50, 50, 32768, 32768},
        {"constrain 100 200 300 400", 100, 200, 300, 400},
        {"constrain 99999 60 70 1e9", 32768, 60, 32768, 32768},
    };
    // One window serves all rows, so the bare "constrain" also shows that left-out numbers return
    // to their defaults instead of keeping the previous row's values.
    TestOwner *o = owner("limits");
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        // No exec follows: unlike flags and size, the limits can be read back at once.
        window(o, r.text);
        const auto &c = top(o)->childConstrainer();
        EXPECT_EQ(c.getMinimumWidth(), r.minW);
        EXPECT_EQ(c.getMinimumHeight(), r.minH);
        EXPECT_EQ(c.getMaximumWidth(), r.maxW);
        EXPECT_EQ(c.getMaximumHeight(), r.maxH);
    }
}

TEST_F(Window, SaveWindowWritesWhatRebuildsTheWindow)
{
    TestOwner *o = owner("saved", 0, 0, 400, 300);
    // The fractions show where rounding happens. The right edge is 10.7 + 400.9 = 411.6, saved as
    // 411; cutting each number first would have given 410.
    o->rect[0] = 10.7, o->rect[1] = 20, o->rect[2] = 400.9, o->rect[3] = 300;
    object_attr_setlong(o->window, gensym("haszoom"), 0);
    window(o, "constrain 60 70");
    // The saved text ends with exec because flags and size wait for it when the messages are
    // played back.
    EXPECT_EQ(zovtest::savedWindowText(o->window), "#P window flags grow close nozoom nofloat menu minimize;\r"
                                  "#P window constrain 60 70 32768 32768;\r#P window size 10 20 411 320;\r"
                                  "#P window title;\r#P window exec;\r");
    // Content limits take the place of the window limits set before, so just one of the two kinds
    // is saved. The space after "constrain" in the second search keeps it from matching
    // "constraincontent".
    window(o, "constraincontent 100 100 200 200");
    const std::string text = zovtest::savedWindowText(o->window);
    EXPECT_NE(text.find("#P window constraincontent 100 100 200 200;"), std::string::npos) << text;
    EXPECT_EQ(text.find("window constrain "), std::string::npos) << text;
}

/* The child constrainer limits the canvas, not the window, while an edge is dragged. */
TEST_F(Window, EdgeDragsStopAtTheCanvasLimits)
{
    juce::Component parent, child;
    parent.setBounds(0, 0, 500, 400);
    parent.addAndMakeVisible(child);
    // The child leaves a strip of 20 pixels above it, so a canvas at its maximum height of 450
    // makes the parent 470 high.
    child.setBounds(0, 20, 500, 380);
    zov::window::ChildComponentBoundsConstrainer c;
    c.setChild(&child);
    c.setSizeLimits(100, 100, 600, 450);
    // The edge opposite the dragged one stays put. Dragging the left edge keeps the right one at
    // 500, so the minimum width of 100 puts x at 400; dragging the top keeps the bottom at 400, so
    // a height of 470 puts y at -70.
    struct Row {
        const char *edge;
        juce::Rectangle<int> wanted, expected;
        bool top, left, bottom, right;
    } rows[] = {
        {"right below the minimum", {0, 0, 50, 400}, {0, 0, 100, 400}, false, false, false, true},
        {"right above the maximum", {0, 0, 900, 400}, {0, 0, 600, 400}, false, false, false, true},
        {"left past the minimum", {450, 0, 50, 400}, {400, 0, 100, 400}, false, true, false, false},
        {"bottom below the minimum", {0, 0, 500, 30}, {0, 0, 500, 100}, false, false, true, false},
        {"top past the maximum", {0, -200, 500, 600}, {0, -70, 500, 470}, true, false, false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.edge);
        juce::Rectangle<int> b = r.wanted;
        // Corrects the rectangle in place. The four flags say which edge is being dragged and so
        // which side may give way.
        c.checkBounds(b, parent.getBounds(), {}, r.top, r.left, r.bottom, r.right);
        EXPECT_EQ(b, r.expected);
    }
    // Detaches the child while it still exists.
    c.setChild(nullptr);
}

TEST_F(Window, MovesBackOntoTheDisplay)
{
    // Expected positions are worked out from the display's usable area, as its size and origin
    // depend on where the suite runs.
    const juce::Rectangle<int> area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // A window moves just as far as it must, and an axis that is fine keeps its value. At 100
    // pixels short of the right edge with a width of 200, it goes back by 100. Sideways it stops
    // at the edge itself, but from above it ends 20 pixels below the area's top.
    struct Row {
        const char *what;
        juce::Rectangle<int> bounds;
        juce::Point<int> expected;
    } rows[] = {
        {"inside stays", {100, 100, 200, 100}, {100, 100}},
        {"half off the right edge", {area.getRight() - 100, 100, 200, 100}, {area.getRight() - 200, 100}},
        {"above every display", {100, -300, 200, 100}, {100, area.getY() + 20}},
        {"left of the display", {-500, 50, 200, 100}, {area.getX(), 50}},
    };
    TestOwner *o = owner("off");
    ZovTopLevelWindow *t = top(o);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        t->setBounds(r.bounds);
        object_method(o->window, gensym("moveifoffdisplay"));
        EXPECT_EQ(t->getPosition(), r.expected);
    }
}

/* A manager that has not placed the window yet (nor published its frame), then has. */
ZovTopLevelWindow *g_placing = nullptr;
bool g_placed = false;
// All zeros stands for a frame that is not known yet.
std::array<int, 4> g_frame{0, 0, 0, 0};
std::array<int, 4> lateFrame(unsigned long) { return g_frame; }
// Returns false, leaving x and y alone, until the test says the window is placed. After that it
// reports the component's own screen position, as if the manager had put the window just where it
// was asked to.
bool lateShownAt(unsigned long, int &x, int &y)
{
    if (!g_placed || !g_placing)
        return false;
    x = g_placing->getScreenX();
    y = g_placing->getScreenY();
    return true;
}

TEST_F(Window, AMoveOntoTheDisplayMadeBeforeTheFrameWasKnownIsMadeAgainOnceItIs)
{
    const juce::Rectangle<int> area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    TestOwner *o = owner("late");
    ZovTopLevelWindow *t = top(o);
    g_placing = t;
    g_placed = false;
    g_frame = {0, 0, 0, 0};
    zov::window::WindowManagerCalls calls;
    calls.frameExtents = &lateFrame;
    calls.shownAt = &lateShownAt;
    // Installed before the window is shown, so that showing it already meets a manager that knows
    // neither place nor frame.
    zov::window::setWindowManagerCalls(calls);
    object_method(o->window, gensym("vis"));
    pump(50);
    // Half of the 200 pixels hang over the right edge, so the first correction puts x at the edge
    // minus 200. With a side border of one pixel known later, the repeated move takes it to the
    // edge minus 201.
    t->setBounds(area.getRight() - 100, 100, 200, 100);
    object_method(o->window, gensym("moveifoffdisplay"));
    EXPECT_EQ(t->getX(), area.getRight() - 200) << "with no frame known the window goes to the edge itself";
    /* Placed now, with a frame one pixel wide at the sides: the map notification comes as a
       bring-to-front. */
    g_frame = {1, 1, 20, 1};
    g_placed = true;
    // Called by hand in place of the notification, after the frame and the flag are set, since
    // this is the moment the window looks at both again.
    t->broughtToFront();
    EXPECT_EQ(t->getX(), area.getRight() - 201) << "the frame stands off the display's edge";
    // The window is freed in TearDown with these calls still installed; with no pointer left,
    // lateShownAt answers false instead of reading a dead window.
    g_placing = nullptr;
}

/* The title the window manager shows: "* " in front while dirty, written only on a change. */
std::vector<std::string> g_titles;
bool recordTitle(unsigned long, const std::string &text)
{
    g_titles.push_back(text);
    return true;
}

TEST_F(Window, TheTitleIsMarkedWhileDirtyAndWrittenOnlyOnChange)
{
    zov::window::WindowManagerCalls calls;
    calls.setTitle = &recordTitle;
    zov::window::setWindowManagerCalls(calls);
    // The list is global and may hold titles from an earlier run of the test. It is emptied before
    // the owner exists, so the very first title is caught too.
    g_titles.clear();
    TestOwner *o = owner("doc");
    object_method(o->window, gensym("vis"));
    object_attr_setchar(o, gensym("dirty"), 1);
    // Setting the same value again must add no entry: six settings of dirty give one "* doc" in
    // the list below.
    for (int i = 0; i < 5; ++i)
        object_attr_setchar(o, gensym("dirty"), 1);
    top(o)->setTopLeftPosition(200, 200); // a move writes nothing
    object_attr_setchar(o, gensym("dirty"), 0);
    object_attr_setsym(o, gensym("title"), gensym("renamed"));
    // One entry for each change of the shown text: the plain title, the mark set, the mark
    // removed, the new title.
    EXPECT_EQ(g_titles, (std::vector<std::string>{"doc", "* doc", "doc", "renamed"}));
    EXPECT_EQ(top(o)->getName(), "renamed") << "the component's name stays the title";
}

TEST_F(Window, TheWindowListFindsProgramWindowsOnly)
{
    // A window on the desktop that the toolkit knows but that has no window object behind it. It
    // is made first, so it would show up ahead of the others if the list took it in.
    juce::DocumentWindow other("other", juce::Colours::black, 0, true);
    TestOwner *a = owner("a");
    TestOwner *b = owner("b");
    std::vector<t_object *> found;
    // An index below the count may still give null, so the nulls are skipped and what remains must
    // be the two windows in order of creation.
    for (long i = 0; i < jwind_getcount(); ++i)
        if (t_object *w = jwind_getat(i))
            found.push_back(w);
    EXPECT_EQ(found, (std::vector<t_object *>{a->window, b->window}));
    EXPECT_EQ(jwind_getat(-1), nullptr);
    EXPECT_EQ(jwind_getat(jwind_getcount()), nullptr);
    // The native handle leads back to the window object. A handle of a foreign window, or a null
    // one, gives null.
    EXPECT_EQ(jwind_fromsyswind(top(b)->getPeer()->getNativeHandle()), b->window);
    EXPECT_EQ(jwind_fromsyswind(other.getPeer()->getNativeHandle()), nullptr);
    EXPECT_EQ(jwind_fromsyswind(nullptr), nullptr);
}

TEST_F(Window, ActivationIsPublishedOnTheApplicationObject)
{
    // Stands in for the application object whose fields are read below. It stays bound until the
    // end of the test.
    zovtest::TestApplicationObject *app = zovtest::bindApplicationStandIn();
    TestOwner *a = owner("a");
    TestOwner *b = owner("b");
    object_attr_setlong(b->window, gensym("floating"), 1);
    // Activation arrives through the event queue, so the condition is tried again after each short
    // pump instead of being read once.
    auto activeIs = [&](TestOwner *o) {
        return zovtest::eventually([&] {
            pump(10);
            return app->activewindow == o->window;
        });
    };
    object_method(a->window, gensym("vis"));
    ASSERT_TRUE(activeIs(a));
    EXPECT_EQ(app->activenonfloatingwindow, a->window);
    EXPECT_EQ(object_attr_getlong(a->window, gensym("active")), 1);
    object_method(b->window, gensym("vis"));
    ASSERT_TRUE(activeIs(b));
    EXPECT_EQ(app->activenonfloatingwindow, a->window) << "a floating window is never the document window";
    // Not put on the desktop and not one of the program's windows: both questions must answer
    // false for it.
    juce::DocumentWindow plain("plain", juce::Colours::black, 0, false);
    EXPECT_TRUE(jwind_isactivenonfloatingwindow(top(a)));
    EXPECT_FALSE(jwind_isactivenonfloatingwindow(top(b)));
    EXPECT_FALSE(jwind_isactivenonfloatingwindow(&plain));
    EXPECT_TRUE(jwind_isfloating(top(b)));
    EXPECT_FALSE(jwind_isfloating(top(a)));
    EXPECT_FALSE(jwind_isfloating(&plain));
    // Activating the second window took the mark from the first, even though the first is still
    // the active document window.
    EXPECT_EQ(object_attr_getlong(a->window, gensym("active")), 0);
    const std::vector<std::string> &log = zovtest::ownerLog();
    // The owner is told of both changes, gaining activation as -1 and losing it as 0. The search
    // does not check their order.
    EXPECT_NE(std::find(log.begin(), log.end(), "a: activate -1"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "a: activate 0"), log.end());
    // A freed window is no longer named by the application.
    t_object *gone = b->window;
    zovtest::freeOwner(b);
    owners.pop_back();
    EXPECT_NE(app->activewindow, gone);
    zovtest::unbindApplicationStandIn(app);
}

/* What the window asks to activate; the manager's answer is the row's. */
std::vector<unsigned long> g_activated;
// Set per row and returned by recordActivation: true plays a manager that took the request, false
// the lack of one.
bool g_managerTakes = false;
bool recordActivation(unsigned long window)
{
    g_activated.push_back(window);
    return g_managerTakes;
}

TEST_F(Window, WithoutAManagerFloatingWindowsAreRaisedOverTheOneBroughtToFront)
{
    TestOwner *document = owner("document");
    TestOwner *panel = owner("panel", 0, 0, 200, 100);
    TestOwner *hidden = owner("hidden", 0, 0, 200, 100);
    object_attr_setlong(panel->window, gensym("floating"), 1);
    object_attr_setlong(hidden->window, gensym("floating"), 1);
    object_method(document->window, gensym("vis"));
    object_method(panel->window, gensym("vis"));
    pump(50);
    // Read after the windows are shown and the queue has run. Both must be nonzero, or the
    // recorded ids would say nothing about which window was meant.
    const unsigned long d = top(document)->nativeId(), p = top(panel)->nativeId();
    ASSERT_TRUE(d && p);
    ASSERT_FALSE(top(hidden)->isVisible());
    zov::window::WindowManagerCalls calls;
    calls.activate = &recordActivation;
    zov::window::setWindowManagerCalls(calls);
    // The order counts: the document is activated first and the panel after it, so the panel ends
    // on top. The hidden floating window is in no row, because a panel that is not shown must not
    // be raised.
    const struct Row {
        const char *what;
        bool managerTakes;
        TestOwner *front;
        std::vector<unsigned long> activated;
    } rows[] = {
        {"no manager: the shown panel goes over the document", false, document, {d, p}},
        {"a manager keeps its panels itself", true, document, {d}},
        {"a panel brought to front raises nothing else", false, panel, {p}},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // Leaves just the activations of this row's "bringtofront" in the list.
        g_activated.clear();
        g_managerTakes = r.managerTakes;
        object_method(r.front->window, gensym("bringtofront"));
        EXPECT_EQ(g_activated, r.activated);
    }
}

/* A list whose rows offer their number as what a drag carries, and a target that keeps what
   was let go over it. */
struct NumberedRows : juce::ListBoxModel {
    // The toolkit's list starts a drag when getDragSourceDescription gives a non-void value. Here
    // it is the first selected row's number as text, so row 2 carries "row 2".
    int getNumRows() override { return 4; }
    void paintListBoxItem(int, juce::Graphics &, int, int, bool) override {}
    juce::var getDragSourceDescription(const juce::SparseSet<int> &rows) override { return "row " + juce::String(rows[0]); }
};
// Accepts every drag source, as the toolkit delivers a drop just to targets that declare an
// interest.
struct DropKeeper : juce::Component, juce::DragAndDropTarget {
    juce::String dropped;
    bool isInterestedInDragSource(const SourceDetails &) override { return true; }
    void itemDropped(const SourceDetails &details) override { dropped = details.description.toString(); }
};

/* Each window is the drag container of what it shows: a list row dragged out of one window
   (the list finds no container otherwise, and drags nothing) is let go over another window. */
TEST_F(Window, ARowDraggedOutOfOneWindowIsDroppedOnAnother)
{
    // The first window spans x from 20 to 320 and the second starts at 520, so they do not overlap
    // and the pointer crosses bare screen between them.
    TestOwner *from = owner("from", 20, 40, 300, 200);
    TestOwner *to = owner("to", 520, 40, 300, 200);
    // Declared before the list that points to it, so it outlives the list. List and keeper are
    // locals and are gone before TearDown frees the windows that showed them.
    NumberedRows rows;
    juce::ListBox list("rows", &rows);
    list.setBounds(0, 0, 300, 200);
    list.updateContent();
    from->component->addAndMakeVisible(list);
    DropKeeper keeper;
    keeper.setBounds(0, 0, 300, 200);
    to->component->addAndMakeVisible(keeper);
    object_method(from->window, gensym("vis"));
    object_method(to->window, gensym("vis"));
    ASSERT_TRUE(pumpUntil([&] { return list.isShowing() && keeper.isShowing(); }));
    pump(100);

    namespace xs = zovtest::xsession;
    // Row numbers start at 0, so this is the centre of the third row, turned into screen
    // coordinates for the simulated pointer.
    const juce::Point<int> start = list.localPointToGlobal(list.getRowPosition(2, true).getCentre());
    const juce::Point<int> end = keeper.getScreenBounds().getCentre();
    // An end point inside the list would make this a drag within one window.
    ASSERT_FALSE(list.getScreenBounds().contains(end));
    // A click first selects the row (and shows the press arrives), the drag starts from it.
    ASSERT_TRUE(zovtest::gestureArrives([&] { xs::moveTo(start.x, start.y); xs::click(); },
                                        [&] { return list.getSelectedRow() == 2; }));
    pump(600); // apart from the click, so that the press is no double click
    xs::button(1, true);
    // The pointer moves in small steps with the queue run between them, so the list sees a drag
    // develop before the release. Multiplying before dividing makes the twelfth step land exactly
    // on the end point.
    for (int i = 1; i <= 12; ++i) {
        xs::moveTo(start.x + (end.x - start.x) * i / 12, start.y + (end.y - start.y) * i / 12);
        pump(20);
    }
    pump(100);
    xs::button(1, false);
    EXPECT_TRUE(pumpUntil([&] { return keeper.dropped.isNotEmpty(); })) << "nothing was dropped on the other window";
    EXPECT_EQ(keeper.dropped, "row 2");
    // The dragged picture fades out through a window of its own, which must go before the
    // display does at the suite's end.
    EXPECT_TRUE(pumpUntil([] { return !juce::Desktop::getInstance().getAnimator().isAnimating(); }));
}

TEST_F(Window, TheGetWordsAnswerThroughThisPatchersOutlet)
{
    TestOwner *o = owner("asked");
    // The answers cut each number before adding, unlike the saved text: 10.7 and 400.9 become 10 +
    // 400 = 410. In the other rectangle the width of 1e308 is held at 32767, so its right edge is
    // -5 + 32767 = 32762, and its bottom is 40 + 20 = 60.
    o->rect[0] = 10.7, o->rect[1] = 20.2, o->rect[2] = 400.9, o->rect[3] = 300;
    o->windowrect[0] = -5, o->windowrect[1] = 40, o->windowrect[2] = 1e308, o->windowrect[3] = 20;
    AnswerRecorder *recorder = newAnswerRecorder();
    t_outlet *out = c_outlet_new(&recorder->ob, nullptr);
    ASSERT_EQ(outlet_add(out, &recorder->ob), 0);
    struct Row {
        const char *text;
        std::vector<std::string> answers;
    } rows[] = {
        {"gettitle", {"title"}},
        {"getsize", {"size 10 20 410 320"}},
        {"getwindowrect", {"windowrect -5 40 32762 60"}},
        {"getvisiblecanvasrect", {}}, // the owner has no such rectangle
        {"getflags", {"flags grow close zoom nofloat minimize"}},
    };
    // Unbound, the words answer nothing.
    g_answers.clear();
    // Sent before the outlet is bound, so the empty list shows that the words depend on the
    // binding and do not fail without it.
    for (const Row &r : rows)
        window(o, r.text);
    EXPECT_TRUE(g_answers.empty());
    // The symbol holds the address of the local pointer variable, not the outlet itself, so that
    // variable must stay alive for as long as the binding does.
    gensym("g_thispatcher_out")->s_thing = reinterpret_cast<t_object *>(&out);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        g_answers.clear();
        window(o, r.text);
        EXPECT_EQ(g_answers, r.answers);
    }
    // The answers follow the window's style; without a title bar there are no buttons at all.
    object_attr_setlong(o->window, gensym("haszoom"), 0);
    object_attr_setlong(o->window, gensym("floating"), 1);
    object_attr_setlong(o->window, gensym("hasgrow"), 0);
    g_answers.clear();
    window(o, "getflags");
    object_attr_setlong(o->window, gensym("hastitlebar"), 0);
    window(o, "gettitle");
    window(o, "getflags");
    EXPECT_EQ(g_answers, (std::vector<std::string>{"flags nogrow close nozoom float minimize", "notitle",
                                                   "flags nogrow noclose nozoom float nominimize"}));
    // Unbound before the recorder is freed and before the local pointer ends, so nothing can reach
    // either through the symbol afterwards.
    gensym("g_thispatcher_out")->s_thing = nullptr;
    object_free(recorder);
}

} // namespace
