/* A patcher's "front", "frontnocheck" and "select" reaching real windows: they run later, on
   the main thread; "front" shows the patcher's window, makes it the active one and brings it
   back onto the display; "frontnocheck" leaves it where it is; "select" gives the keyboard
   to the canvas of the active window only when that window shows the patcher. */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "view/patcherview.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"
#include "waiting.h"
#include "windowtest.h"

namespace {

using zov::window::ZovTopLevelWindow;
using zovtest::WindowTest;

class PatcherFront : public WindowTest {
protected:
    void TearDown() override
    {
        for (t_jpatcher *p : extra)
            object_free(p);
        WindowTest::TearDown();
    }
    t_jpatcher *another()
    {
        extra.push_back(zovtest::newPatcher());
        return extra.back();
    }
    static ZovTopLevelWindow *topOf(t_jpatcher *p) { return zov::window::topLevelOf(windowOf(p)); }
    /* Runs the deferred queues once (the queued bodies), then the message loop until the
       condition holds. */
    static bool settles(const std::function<bool()> &condition)
    {
        zovtest::runQueues();
        return zovtest::eventually([&] {
            pump(10);
            return condition();
        });
    }
    static bool isActive(t_jpatcher *p) { return windowOf(p) && jwind_getactive() == windowOf(p); }
    static bool hasFocus(t_jpatcher *p)
    {
        t_object *view = jpatcher_get_firstview(p);
        return view && object_method(view, gensym("hasfocus"));
    }
    std::vector<t_jpatcher *> extra;
};

TEST_F(PatcherFront, FrontShowsThePatcherLaterAndMakesItsWindowTheActiveOne)
{
    object_method(patcher, gensym("front"));
    EXPECT_EQ(jpatcher_get_firstview(patcher), nullptr) << "nothing happens before the main thread's queue runs";
    ASSERT_TRUE(settles([&] { return isActive(patcher); }));
    EXPECT_TRUE(topOf(patcher)->isVisible());

    t_object *view = jpatcher_get_firstview(patcher);
    t_jpatcher *other = another();
    object_method(other, gensym("vis"));
    pump(50);
    object_method(other, gensym("front"));
    ASSERT_TRUE(settles([&] { return isActive(other); }));
    object_method(patcher, gensym("front"));
    ASSERT_TRUE(settles([&] { return isActive(patcher); })) << "the first window is raised again";
    EXPECT_EQ(jpatcher_get_firstview(patcher), view) << "its window's view is reused";
    EXPECT_EQ(object_attr_getlong(patcher, gensym("numviews")), 1);
}

TEST_F(PatcherFront, FrontBringsAWindowBackOntoTheDisplayAndFrontNoCheckLeavesIt)
{
    object_method(patcher, gensym("vis"));
    ZovTopLevelWindow *t = topOf(patcher);
    ASSERT_NE(t, nullptr);
    const juce::Rectangle<int> area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const juce::Point<int> off{area.getRight() + 500, 100};

    t->setTopLeftPosition(off);
    pump(50);
    // A window manager may refuse the place itself; then only the bare server shows the move.
    // Whether a manager activates a window wholly off the display is its own choice: the test
    // waits for the queued show to have run, then only checks the place.
    if (t->getPosition() == off) {
        object_method(patcher, gensym("frontnocheck"));
        zovtest::runQueues();
        pump(100);
        EXPECT_EQ(t->getPosition(), off);
    }
    object_method(patcher, gensym("front"));
    ASSERT_TRUE(settles([&] { return area.contains(t->getPosition()); }));
}

TEST_F(PatcherFront, SelectFocusesTheCanvasOnlyWhenTheActiveWindowShowsThePatcher)
{
    object_method(patcher, gensym("front"));
    ASSERT_TRUE(settles([&] { return isActive(patcher); }));
    // The activation's own focus changes land first.
    ASSERT_TRUE(settles([&] { return hasFocus(patcher); }));
    pump(100);
    juce::Component::unfocusAllComponents();
    pump(50);
    ASSERT_FALSE(hasFocus(patcher));

    // The active window shows another patcher than the one told: nothing gets the keyboard.
    object_method(another(), gensym("select"));
    zovtest::runQueues();
    pump(50);
    EXPECT_FALSE(hasFocus(patcher));

    object_method(patcher, gensym("select"));
    EXPECT_TRUE(settles([&] { return hasFocus(patcher); }));
}

TEST_F(PatcherFront, ActionsQueuedForAPatcherFreedBeforeTheyRunDoNothing)
{
    t_jpatcher *p = zovtest::newPatcher();
    object_method(p, gensym("front"));
    object_method(p, gensym("select"));
    const long windows = jwind_getcount();
    object_free(p);
    zovtest::runQueues();
    pump(50);
    EXPECT_EQ(jwind_getcount(), windows);
}

/* A patcher shown tells all its views; a view without a window of its own (as inside a box)
   is left as it was, and the keyboard goes to the window's canvas. */
TEST_F(PatcherFront, ShowingLeavesAViewWithoutAWindowAsItWas)
{
    t_atom a[2];
    atom_setobj(a, patcher);
    atom_setsym(a + 1, gensym(""));
    auto *inside = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
    ASSERT_NE(inside, nullptr);
    ASSERT_EQ(object_attr_getlong(inside, gensym("viewownswindow")), 0);
    const long visibleBefore = object_attr_getlong(inside, gensym("visible"));
    object_method(patcher, gensym("vis"));
    t_object *windowed = nullptr;
    for (t_object *v = jpatcher_get_firstview(patcher); v; v = patcherview_get_nextview(v))
        if (object_attr_getlong(v, gensym("viewownswindow")))
            windowed = v;
    ASSERT_NE(windowed, nullptr) << "showing made a view with a window";
    t_object *window = nullptr;
    object_method(windowed, gensym("getwind"), &window);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(settles([&] { return jwind_getactive() == window && object_method(windowed, gensym("hasfocus")); }))
        << "the window is the active one and its canvas has the keyboard";
    EXPECT_EQ(object_attr_getlong(inside, gensym("visible")), visibleBefore);
    EXPECT_EQ(object_method(inside, gensym("hasfocus")), nullptr);
    object_free(inside);
}

} // namespace
