/* The drawing layer's windows on the process's own Xvfb, driven through XTest: popup menus
   shown modally (the item under the mouse reported, a click choosing it, Escape choosing
   nothing), their placement beside and above points, desktop windows' clicks as messages
   and their owners' hit tests making them transparent to clicks, cursors set on a view's box
   and content as the server shows them, the pointer moved, and the displays (one screen, then
   the screen split into two monitors side by side). */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/jdesktopui.h"
#include "graphics/jmouse.h"
#include "graphics/jpopupmenu.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "xcursor.h"
#include "xinput.h"
#include "xmonitors.h"
#include "xserver.h"

using namespace zovtest;

namespace {

/* Runs steps one after another from the message loop, each when the one before says it is
   done: how a test acts while a menu's modal loop has the thread. A hang guard far above the
   time the steps take closes every menu. */
class Script : private juce::Timer {
public:
    // The timer starts at once, but no step runs until something pumps the message loop; so a
    // script can be built before the call that blocks in a menu.
    explicit Script(std::vector<std::function<bool()>> steps) : steps_(std::move(steps)) { startTimer(10); }
    ~Script() override { stopTimer(); }
    // Tells a test whether all steps were done, as opposed to the menu having closed early or the
    // guard having stepped in; step() then names the one that was stuck.
    bool finished() const { return next_ >= steps_.size(); }
    size_t step() const { return next_; }

private:
    void timerCallback() override
    {
        // 3000 ticks of 10 ms are about 30 seconds. From then on no step runs any more, so
        // finished() stays false and the test fails instead of hanging.
        if (++ticks_ > 3000) {
            juce::PopupMenu::dismissAllActiveMenus();
            return;
        }
        // At most one step runs per tick, and one that returns false is called again on the next
        // tick. Steps that wait must therefore bear repetition, while those that act return true
        // at once so that they act only once.
        if (!finished() && steps_[next_]())
            ++next_;
    }
    std::vector<std::function<bool()>> steps_;
    size_t next_ = 0;
    int ticks_ = 0;
};

/* A step that waits until the toolkit takes a click on the shown menu: it ignores releases
   in the first 250 ms after the menu appeared. */
std::function<bool()> settled()
{
    // Shared, because std::function copies its callable when the step is put into the script, and
    // all copies must see one start time. The 0 means not started: the clock begins at the first
    // call, once the steps before are done, and not when the script is built.
    auto since = std::make_shared<juce::uint32>(0);
    return [since] {
        if (*since == 0)
            *since = juce::Time::getMillisecondCounter();
        // 400 ms leaves a margin over the 250 ms during which releases are ignored.
        return juce::Time::getMillisecondCounter() > *since + 400;
    };
}

// The menu is found as the current modal component, so this gives null before the menu is up and
// after it has closed.
juce::Component *shownMenu()
{
    juce::Component *window = juce::Component::getCurrentlyModalComponent();
    return window && window->isShowing() ? window : nullptr;
}

/* The centre of the shown menu's n-th item on the screen (its items are tooltip clients). */
juce::Point<int> itemCentre(juce::Component *window, int n)
{
    int seen = 0;
    // The order of the condition matters: seen goes up only for children that are items, so n
    // counts items from 0 and skips other children. If there are too few items the result is the
    // point (0, 0).
    for (auto *child : window->getChildren())
        if (dynamic_cast<juce::TooltipClient *>(child) != nullptr && seen++ == n)
            return child->getScreenBounds().getCentre();
    return {};
}

struct Hovered {
    std::vector<long> ids;
};

void noteHover(void *arg, const char *, long id, long, long, long, void *)
{
    // The items' ids start at 1, so 0 names none of them and is left out; the last entry is then
    // the item hovered last.
    if (id != 0)
        static_cast<Hovered *>(arg)->ids.push_back(id);
}

// Ids run from 1 to 4 because a popup answers 0 when nothing was chosen. The caller destroys the
// menu.
t_jpopupmenu *fourItems()
{
    t_jpopupmenu *m = jpopupmenu_create();
    for (int id = 1; id <= 4; ++id)
        jpopupmenu_additem(m, id, ("Item " + std::to_string(id)).c_str(), nullptr, 0, 0, nullptr);
    return m;
}

// Gives each test a running X server and a process that has the focus, and closes whatever menu a
// failed test may have left open. The small focus window sits in the top left corner, away from
// the points the tests use.
class GraphicsWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(startOwnXServer()); }
    /* A menu of a process without the focus closes itself: a click on a window of the
       test's own gives it the focus first. */
    void SetUp() override
    {
        focusWindow = std::make_unique<juce::Component>();
        focusWindow->setBounds(0, 0, 60, 60);
        focusWindow->addToDesktop(0);
        focusWindow->setVisible(true);
        ASSERT_TRUE(pumpUntil([&] { return focusWindow->isShowing(); }));
        // (20, 20) lies inside the 60 x 60 window, which has to be showing first, or the click
        // would reach nothing.
        xinput::moveTo(20, 20);
        xinput::button(1, true);
        xinput::button(1, false);
        ASSERT_TRUE(pumpUntil([] { return juce::Process::isForegroundProcess(); }));
        pumpIdle();
    }
    void TearDown() override
    {
        // Menus are closed and their messages handled before the window that holds the focus goes
        // away.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpIdle();
        focusWindow.reset();
    }
    std::unique_ptr<juce::Component> focusWindow;
};

TEST_F(GraphicsWindows, AShownMenuReportsTheHoveredItemAndAnswersTheClickedOne)
{
    t_jpopupmenu *m = fourItems();
    Hovered hovered;
    // The callback is set for all menus, not for m alone, and points at a local variable; it has
    // to be taken back before the test ends.
    jpopupmenu_setitemcallback(&noteHover, &hovered);
    juce::Point<int> third;
    // Built before jpopupmenu_popup, which does not return until the menu closes; the timer calls
    // the steps from inside the menu's own loop.
    Script script({[] { return shownMenu() != nullptr; },
                   [&] {
                       // Index 2 is the third item, the one with id 3, which both the hover report
                       // and the popup's answer must give.
                       third = itemCentre(shownMenu(), 2);
                       xinput::moveTo(third.x, third.y);
                       xinput::sync();
                       return true;
                   },
                   [&] { return !hovered.ids.empty() && hovered.ids.back() == 3; },
                   settled(),
                   [&] {
                       xinput::button(1, true);
                       xinput::button(1, false);
                       xinput::sync();
                       return true;
                   }});
    EXPECT_EQ(jpopupmenu_popup(m, t_pt{200, 150}, 0), 3);
    EXPECT_TRUE(script.finished()) << "stopped at step " << script.step() << ", item at " << third.x << " " << third.y;
    ASSERT_FALSE(hovered.ids.empty());
    EXPECT_EQ(hovered.ids.back(), 3);
    jpopupmenu_setitemcallback(nullptr, nullptr);

    Script escape({[] { return shownMenu() != nullptr; },
                   settled(),
                   [] {
                       xinput::key("Escape", true);
                       xinput::key("Escape", false);
                       xinput::sync();
                       return true;
                   }});
    // The same menu is shown a second time, so this also checks that a menu can be used again
    // after a choice; closing without one gives 0.
    EXPECT_EQ(jpopupmenu_popup(m, t_pt{200, 150}, 0), 0);
    EXPECT_TRUE(escape.finished());
    jpopupmenu_destroy(m);
}

TEST_F(GraphicsWindows, MenusOpenLeftOfAPointAndAboveARectangle)
{
    t_jpopupmenu *m = fourItems();
    juce::Rectangle<int> shown;
    // Notes where the menu stands and closes it in the same step, since the bounds can only be
    // read while it shows. It returns false until then, so the script keeps trying.
    auto closeOnceShown = [&] {
        if (juce::Component *w = shownMenu()) {
            shown = w->getScreenBounds();
            juce::PopupMenu::dismissAllActiveMenus();
            return true;
        }
        return false;
    };
    int w = 0, h = 0;
    m->menu.getSize(w, h);
    ASSERT_GT(w, 0);
    {
        Script script({closeOnceShown});
        jpopupmenu_popup_leftofpt(m, t_pt{600, 400}, 0, 0);
    }
    EXPECT_LE(shown.getRight(), 600) << "it opens to the left of the point";
    // The menu may be shifted a little from the exact middle, so the centre only has to be within
    // half its height and 20 pixels of the point.
    EXPECT_NEAR(shown.getCentreY(), 400, h / 2 + 20);

    t_rect work{};
    jmonitor_getdisplayrect_forpoint(1, &work, 300, 300);
    // The rectangle begins 20 pixels above the bottom of the work area and is 10 high, so only 10
    // pixels remain below it, too few for four items.
    const double top = work.y + work.height - 20;
    {
        Script script({closeOnceShown});
        jpopupmenu_popup_aboverect(m, t_rect{300, top, 40, 10}, 0);
    }
    // top is a double; cutting it to a whole pixel can lose a fraction, for which one pixel is
    // allowed.
    EXPECT_LE(shown.getBottom(), static_cast<int>(top) + 1) << "no room below: it opens above the rectangle's top";

    // Wide spacing changes only a menu's own look.
    jpopupmenu_setstandardstyle(m, 1, 0, 0);
    {
        Script script({closeOnceShown});
        jpopupmenu_popup_leftofpt(m, t_pt{600, 400}, 0, 1);
    }
    EXPECT_EQ(m->lookAndFeel->itemHeightFactor, 1.3);
    EXPECT_EQ(m->lookAndFeel->itemMargin, 5);
    jpopupmenu_destroy(m);
}

TEST_F(GraphicsWindows, AMenuDestroyedByItsCallbackStillCloses)
{
    t_jpopupmenu *m = fourItems();
    struct Doomed {
        t_jpopupmenu *menu;
    } doomed{m};
    // The menu is destroyed from within its own popup call, while jpopupmenu_popup(m) is still
    // waiting. The pointer is cleared because further hover reports may follow, and each would
    // otherwise destroy the menu again.
    jpopupmenu_setitemcallback(
        [](void *arg, const char *, long id, long, long, long, void *) {
            auto *d = static_cast<Doomed *>(arg);
            if (id != 0 && d->menu) {
                jpopupmenu_destroy(d->menu);
                d->menu = nullptr;
            }
        },
        &doomed);
    Script script({[] { return shownMenu() != nullptr; },
                   [] {
                       const juce::Point<int> p = itemCentre(shownMenu(), 1);
                       xinput::moveTo(p.x, p.y);
                       xinput::sync();
                       return true;
                   },
                   [&] { return doomed.menu == nullptr; },
                   [] {
                       juce::PopupMenu::dismissAllActiveMenus();
                       return true;
                   }});
    // m must not be used after this call, and there is no jpopupmenu_destroy at the end, because
    // the callback has already done it.
    EXPECT_EQ(jpopupmenu_popup(m, t_pt{200, 150}, 0), 0);
    EXPECT_EQ(doomed.menu, nullptr);
    jpopupmenu_setitemcallback(nullptr, nullptr);
}

/* An owner that records its "mousedown" messages and answers "hittest" with its field. */
struct Owner {
    t_object ob;
    long hit;
    std::vector<long> *modifiers;
    std::vector<juce::Point<double>> *points;
};
t_class *g_ownerClass = nullptr;

void ownerDown(Owner *x, t_jdesktopui *, long modifiers, double px, double py)
{
    x->modifiers->push_back(modifiers);
    x->points->push_back({px, py});
}
long ownerHit(Owner *x, t_jdesktopui *, long, long) { return x->hit; }
void *ownerNew(t_symbol *, long, t_atom *) { return object_alloc(g_ownerClass); }

/* A plain window that counts the presses it gets. */
struct Below : juce::Component {
    void mouseDown(const juce::MouseEvent &) override { ++presses; }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::grey); }
    int presses = 0;
};

// Moves first and then presses and releases, so the click belongs to the window at that point; the
// events still have to be pumped by the caller before their effect shows.
void clickAt(int x, int y, int buttonNumber)
{
    xinput::moveTo(x, y);
    xinput::button(buttonNumber, true);
    xinput::button(buttonNumber, false);
    xinput::sync();
}

TEST_F(GraphicsWindows, DesktopWindowClicksArriveAsMessagesOrPassThrough)
{
    // A class is registered once per process; the pointer keeps it for a repeated run, and
    // ownerNew needs it to allocate.
    if (!g_ownerClass) {
        g_ownerClass = class_new("graphicswindows_owner", zov::asMethod(&ownerNew), nullptr, sizeof(Owner), nullptr,
                                 ATOM_VARLIST, 0);
        class_addmethod(g_ownerClass, zov::asMethod(&ownerDown), "mousedown", ATOM_NOTCALLABLE, 0);
        class_addmethod(g_ownerClass, zov::asMethod(&ownerHit), "hittest", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), g_ownerClass);
    }
    std::vector<long> modifiers;
    std::vector<juce::Point<double>> points;
    auto *owner = static_cast<Owner *>(object_new_typed(gensym("nobox"), gensym("graphicswindows_owner"), 0, nullptr));
    owner->modifiers = &modifiers;
    owner->points = &points;
    owner->hit = 1;

    Below below;
    // This window covers (80, 80) to (280, 230) and so surrounds the desktop window at (100, 100)
    // to (220, 190): each click lands in one or the other.
    below.setBounds(80, 80, 200, 150);
    below.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    below.setVisible(true);
    pumpUntil([&] { return below.isShowing(); });

    t_jdesktopui *w = jdesktopui_new(&owner->ob, JDESKTOPUI_FLAGS_FIRSTFLAG, t_rect{100, 100, 120, 90});
    jdesktopui_setalwaysontop(w, 1);
    jdesktopui_setvisible(w, 1);
    pumpUntil([&] { return w->isShowing(); });
    pumpIdle();
    t_rect r{};
    jdesktopui_getrect(w, &r);
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.width, 120);

    // (120, 130) on the screen is (20, 30) from the window's corner at (100, 100), and (150, 110)
    // below is (50, 10). Waiting for each message before the next click keeps the two lists in
    // order.
    clickAt(120, 130, 1);
    pumpUntil([&] { return modifiers.size() == 1; });
    clickAt(150, 110, 3);
    pumpUntil([&] { return modifiers.size() == 2; });
    ASSERT_EQ(modifiers.size(), 2u);
    // Button 1 arrives as 16 and button 3 as 160 in the modifiers.
    EXPECT_EQ(modifiers[0], 16);
    EXPECT_EQ(modifiers[1], 160);
    EXPECT_EQ(points[0], juce::Point<double>(20, 30)) << "in the window's own coordinates";
    EXPECT_EQ(points[1], juce::Point<double>(50, 10));
    EXPECT_EQ(below.presses, 0);
    // Ten pixels left of and above the desktop window's corner, but still inside the window below.
    clickAt(90, 90, 1);
    pumpUntil([&] { return below.presses == 1; });
    ASSERT_EQ(below.presses, 1) << "the window below takes clicks beside the desktop window";

    // An owner answering 0 everywhere makes its window transparent to clicks once it paints;
    // one answering 1 again takes them back.
    owner->hit = 0;
    // The new answer takes effect with a paint, so a redraw is asked for and the peer's state
    // awaited before clicking; an earlier click would still go to the desktop window.
    jdesktopui_redraw(w);
    ASSERT_TRUE(pumpUntil([&] { return w->getPeer()->isWindowTransparentToHitTest(); }));
    clickAt(130, 140, 1);
    EXPECT_TRUE(pumpUntil([&] { return below.presses == 2; })) << "the click lands in the window below";
    // The owner's count must stay at 2 while the other window's rises, so the click went to one
    // window and not to both.
    EXPECT_EQ(modifiers.size(), 2u);
    owner->hit = 1;
    jdesktopui_redraw(w);
    EXPECT_TRUE(pumpUntil([&] { return !w->getPeer()->isWindowTransparentToHitTest(); }));
    clickAt(130, 140, 1);
    pumpUntil([&] { return modifiers.size() == 3; });
    EXPECT_EQ(modifiers.size(), 3u);
    EXPECT_EQ(below.presses, 2);

    // The window goes before its owner, to which it sends messages.
    jdesktopui_destroy(w);
    object_free(owner);
}

TEST_F(GraphicsWindows, ThePointerMovesAndTheDisplaysAreTheScreens)
{
    jmouse_setposition_global(321, 234);
    xinput::sync();
    int x = 0, y = 0;
    jmouse_getposition_global(&x, &y);
    EXPECT_EQ(x, 321);
    EXPECT_EQ(y, 234);
    // Both pointers may be null; the call only has to return.
    jmouse_getposition_global(nullptr, nullptr);

    EXPECT_EQ(jmonitor_getnumdisplays(), 1);
    // none starts with ones, so the zeros checked below must have been written by the call.
    t_rect whole{}, none{1, 1, 1, 1}, all{}, outside{};
    jmonitor_getdisplayrect(0, 0, &whole);
    EXPECT_EQ(whole.width, 1024);
    EXPECT_EQ(whole.height, 768);
    jmonitor_getdisplayrect(0, 5, &none);
    EXPECT_EQ(none.width + none.height, 0) << "an index out of range gives an empty rectangle";
    jmonitor_getdisplayrect_foralldisplays(0, &all);
    EXPECT_EQ(all.width, 1024);
    // No display holds this point, and still a whole one is given back, not an empty rectangle.
    jmonitor_getdisplayrect_forpoint(0, &outside, -5000, 99999);
    EXPECT_EQ(outside.width, 1024) << "the nearest display";
    EXPECT_GE(jkeyboard_getcurrentmodifiers_realtime(), 0);
}

/* The screen split into two monitors for one test; the server's own monitor is back, and
   read again, however the test ends. Asking for the display at a point reads them again. */
struct SplitScreen {
    explicit SplitScreen(int leftWidth) : split(xmonitors::split(leftWidth)) {}
    ~SplitScreen()
    {
        // The order counts: the query only brings back the single screen if the server has already
        // dropped the split.
        xmonitors::unsplit();
        t_rect any{};
        jmonitor_getdisplayrect_forpoint(0, &any, 0, 0);
    }
    // False when the server could not be split; the test stops there, and the destructor still
    // runs.
    const bool split;
};

TEST_F(GraphicsWindows, TheDisplaysAreTheMonitorsSideBySide)
{
    SplitScreen screen(600);
    ASSERT_TRUE(screen.split) << "the server has no RandR 1.5 monitors";
    auto same = [](const t_rect &r, const t_rect &expected) {
        return r.x == expected.x && r.y == expected.y && r.width == expected.width && r.height == expected.height;
    };
    // The right display takes what 600 leaves of the 1024 pixels, which is 424.
    const t_rect left{0, 0, 600, 768}, right{600, 0, 424, 768};

    struct AtPoint {
        double x, y;
        // The border belongs to the right display: 599.5 is still left, and exactly 600 is right.
        // Points outside the screen, such as 5000 or -50, go to the nearer side.
        t_rect display;
    } points[] = {{100, 100, left}, {700, 100, right}, {599.5, 767, left}, {600, 0, right},
                  {5000, 100, right}, {-50, 300, left}};
    for (const AtPoint &p : points)
        for (long workarea : {0L, 1L}) {
            SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y) + (workarea ? " (work area)" : ""));
            t_rect r{};
            jmonitor_getdisplayrect_forpoint(workarea, &r, p.x, p.y);
            EXPECT_TRUE(same(r, p.display)) << r.x << " " << r.y << " " << r.width << " " << r.height;
        }

    ASSERT_EQ(jmonitor_getnumdisplays(), 2);
    const t_rect byIndex[] = {left, right};
    for (long i = 0; i < 2; ++i)
        for (long workarea : {0L, 1L}) {
            t_rect r{};
            jmonitor_getdisplayrect(workarea, i, &r);
            EXPECT_TRUE(same(r, byIndex[i])) << "display " << i << " (the primary one first), work area " << workarea;
        }
    t_rect none{1, 1, 1, 1}, all{};
    // With two displays the valid indices are 0 and 1, so 2 is the first one out of range and must
    // empty the rectangle.
    jmonitor_getdisplayrect(0, 2, &none);
    EXPECT_TRUE(same(none, t_rect{0, 0, 0, 0}));
    jmonitor_getdisplayrect_foralldisplays(0, &all);
    EXPECT_TRUE(same(all, t_rect{0, 0, 1024, 768})) << "both displays together";
}

/* A view that answers the messages the pointer and cursor functions send: its box's
   component and its content are plain windows, and canvas (0, 0) lies at screen (100, 100). */
struct CursorView {
    t_object ob;
    juce::Component *box;
    juce::Component *content;
};
t_class *g_cursorViewClass = nullptr;

// Ignores which box is asked about and always gives the one component, which is why the test can
// pass the view itself as the box.
void cursorViewBox(CursorView *x, t_object *, juce::Component **out) { *out = x->box; }
void cursorViewContent(CursorView *x, juce::Component **out) { *out = x->content; }
void cursorViewToScreen(CursorView *, double cx, double cy, long *sx, long *sy)
{
    *sx = static_cast<long>(100 + cx);
    *sy = static_cast<long>(100 + cy);
}
void *cursorViewNew(t_symbol *, long, t_atom *) { return object_alloc(g_cursorViewClass); }

struct Plain : juce::Component {
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
};

TEST_F(GraphicsWindows, CursorsShowOverTheBoxAndTheViewTheyWereSetOn)
{
    if (!g_cursorViewClass) {
        g_cursorViewClass = class_new("graphicswindows_cursorview", zov::asMethod(&cursorViewNew), nullptr,
                                      sizeof(CursorView), nullptr, ATOM_VARLIST, 0);
        class_addmethod(g_cursorViewClass, zov::asMethod(&cursorViewBox), "boxcomponent", ATOM_NOTCALLABLE, 0);
        class_addmethod(g_cursorViewClass, zov::asMethod(&cursorViewContent), "patchercontentcomponent",
                        ATOM_NOTCALLABLE, 0);
        class_addmethod(g_cursorViewClass, zov::asMethod(&cursorViewToScreen), "canvastoscreen", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), g_cursorViewClass);
    }
    Plain box, content;
    box.setBounds(300, 300, 80, 60);
    content.setBounds(500, 300, 80, 60);
    for (Plain *p : {&box, &content}) {
        p->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        p->setVisible(true);
    }
    ASSERT_TRUE(pumpUntil([&] { return box.isShowing() && content.isShowing(); }));
    auto *view = static_cast<CursorView *>(object_new_typed(gensym("nobox"), gensym("graphicswindows_cursorview"), 0, nullptr));
    view->box = &box;
    view->content = &content;
    t_object *anyBox = &view->ob; // the stand-in view answers for any box

    // The pointer goes to the view's canvas point.
    jmouse_setposition_view(&view->ob, 240, 230);
    xinput::sync();
    int px = 0, py = 0;
    jmouse_getposition_global(&px, &py);
    EXPECT_EQ(px, 340);
    EXPECT_EQ(py, 330);
    // Without a view there is no canvas to convert from; the call only has to return.
    jmouse_setposition_view(nullptr, 0, 0);

    // Sets the cursor on the box, or on the view's content when boxArg is null, then moves the
    // pointer over that component and asks the server what it shows.
    auto shownAfter = [&](int cursor, t_object *boxArg) {
        jmouse_setcursor(&view->ob, boxArg, cursor);
        // Two moves, both inside the target (x from 300 to 380 for the box, 500 to 580 for the
        // content), make sure the pointer really moves there each time, even when the call before
        // left it at the second point.
        xinput::moveTo(boxArg ? 330 : 530, 321);
        xinput::moveTo(boxArg ? 340 : 540, 330);
        xinput::sync();
        pumpIdle();
        pumpIdle();
        return xcursor::current();
    };
    const xcursor::Shown none = shownAfter(0, anyBox);
    const xcursor::Shown arrow = shownAfter(1, anyBox);
    const xcursor::Shown hand = shownAfter(6, anyBox);
    ASSERT_FALSE(arrow.argb.empty()) << "the server tells the cursor";
    EXPECT_TRUE(none.blank()) << "cursor 0 shows nothing";
    EXPECT_FALSE(arrow.blank());
    // The two must differ, or a call that changed nothing would pass the comparisons below.
    EXPECT_FALSE(hand == arrow);
    EXPECT_EQ(shownAfter(25, anyBox), arrow) << "numbers outside the table give the arrow";
    EXPECT_EQ(shownAfter(-1, anyBox), arrow);
    // Blank first and then the hand, so each result on the content differs from the one before and
    // cannot be left over from it.
    EXPECT_EQ(shownAfter(0, nullptr).blank(), true) << "set on the view's content";
    EXPECT_EQ(shownAfter(6, nullptr), hand);
    object_free(view);
}

} // namespace
