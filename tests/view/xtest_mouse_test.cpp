/* The box mouse and key routing under real X input (XTest), where the toolkit reads the X
   server's state rather than the events the other mouse suite hands its peer: the pointer's
   modifier mask (Super), which keys are down, the pointer's warps. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

#include "mouserouting.h"
#include "platform/x11window.h"
#include "platform/xdisplay.h"
#include "view/boxcomponent.h"
#include "waiting.h"
#include "xsession.h"

namespace xs = zovtest::xsession;
using zov::view::BoxComponent;
using zovtest::g_rec;
using zovtest::Heard;
using Names = std::vector<std::string>;

namespace {

class XTestMouse : public zovtest::MouseRouting {
protected:
    static void SetUpTestSuite()
    {
        // The toolkit follows DISPLAY only when it starts. A process that starts it here gets a
        // server of its own, so that its real input reaches no other test program; one whose
        // toolkit already runs (the whole program in one process) drives the server it has.
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            s_ready = xs::start(false);
        else
            s_ready = xs::attach();
        MouseRouting::SetUpTestSuite();
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_ready) << "no X server with XTest for real input";
        MouseRouting::SetUp();
        // Real clicks come quicker than a user's: none of them may pair up as a double click.
        savedDoubleClick = juce::MouseEvent::getDoubleClickTimeout();
        juce::MouseEvent::setDoubleClickTimeout(1);
    }

    void TearDown() override
    {
        for (const char *key : {"Super_L", "a", "b", "c", "d"})
            xs::key(key, false);
        xs::button(1, false);
        juce::MouseEvent::setDoubleClickTimeout(savedDoubleClick);
        MouseRouting::TearDown();
    }

    /* Runs the toolkit's loop until the condition holds (false on the hang guard). */
    static bool pumpUntil(const std::function<bool()> &holds)
    {
        return zovtest::eventually([&] {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
            return holds();
        });
    }

    /* The screen point of a canvas point. */
    juce::Point<int> screenPoint(double cx, double cy)
    {
        int px = 0, py = 0;
        canvas()->canvasToComponentPosition(canvas(), cx, cy, px, py);
        return juce::Desktop::getInstance().getDisplays().logicalToPhysical(canvas()->localPointToGlobal(juce::Point<int>(px, py)));
    }

    /* Puts the pointer on a canvas point once the window is on the screen and the toolkit sees
       the pointer there (an early move reaches no window: move again until one does). */
    juce::Point<int> hover(double cx, double cy)
    {
        const juce::Point<int> p = screenPoint(cx, cy);
        int nudge = 0;
        const bool over = pumpUntil([&] {
            xs::moveTo(p.x + (++nudge % 2), p.y);
            xs::moveTo(p.x, p.y);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
            return canvas()->isMouseOver(true);
        });
        EXPECT_TRUE(over) << "the window never showed under the pointer";
        return p;
    }

    size_t count(const char *what, t_object *box = nullptr) const
    {
        size_t n = 0;
        for (const Heard &h : g_rec.heard)
            n += h.what == what && (!box || h.box == box);
        return n;
    }

    bool heard(const char *what, size_t times = 1) { return pumpUntil([&] { return count(what) >= times; }); }

    /* A press and release of the left button where the pointer is, each handled before the next. */
    void realClick(const std::function<bool()> &pressed)
    {
        xs::button(1, true);
        EXPECT_TRUE(pumpUntil(pressed));
        xs::button(1, false);
        EXPECT_TRUE(pumpUntil([] { return !juce::Desktop::getInstance().getMainMouseSource().isDragging(); }));
    }

    /* Gives the window the X focus and a box the toolkit's. The toolkit hands its focus to the
       window's top component when the server's FocusIn is handled, which may come after the box
       took it; and an event already read off the connection waits there until more arrive. So:
       nudge the pointer (new events flush the queue), take the focus back when it went, and
       settle once it has stayed for a few rounds. */
    void focus(t_jbox *b, juce::Point<int> pointer)
    {
        BoxComponent *bc = canvas()->boxComponentFromBox(&b->b_ob);
        int stable = 0, nudge = 0;
        ASSERT_TRUE(pumpUntil([&] {
            canvas()->getPeer()->grabFocus();
            xs::moveTo(pointer.x + (++nudge % 2), pointer.y);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
            const bool held = bc->hasKeyboardFocus(false) && canvas()->getPeer()->isFocused();
            if (!bc->hasKeyboardFocus(false))
                bc->grabKeyboardFocus();
            stable = held ? stable + 1 : 0;
            return stable >= 5;
        }));
        xs::moveTo(pointer.x, pointer.y);
    }

    static inline bool s_ready = false;
    int savedDoubleClick = 400;
};

TEST_F(XTestMouse, AClickInEachMode)
{
    struct Case {
        bool locked;
        Names heard;
        bool selected;
    };
    for (const Case &c : {Case{true, {"mousedown", "mouseup"}, false}, Case{false, {}, true}}) {
        SCOPED_TRACE(c.locked ? "locked" : "unlocked");
        t_jbox *b = setUpView(c.locked);
        BoxComponent *bc = canvas()->boxComponentFromBox(&b->b_ob);
        hover(50, 48);
        if (c.locked) {
            realClick([&] { return count("mousedown") > 0; });
            ASSERT_TRUE(heard("mouseup"));
            EXPECT_DOUBLE_EQ(10.0, first("mousedown")->x) << "relative to the box";
            EXPECT_DOUBLE_EQ(8.0, first("mousedown")->y);
            EXPECT_EQ(16, first("mousedown")->mods) << "the left button alone";
        } else {
            realClick([&] { return bc->isSelected(); });
        }
        EXPECT_EQ(c.heard, names());
        EXPECT_EQ(c.selected, bc->isSelected());
        EXPECT_EQ(watcher->starts, watcher->ends);
        TearDown();
        SetUp();
    }
}

TEST_F(XTestMouse, SuperHeldIsTheContextModifier)
{
    setUpView(true);
    hover(50, 48);
    xs::key("Super_L", true);
    ASSERT_NE(0u, zov::platform::x11::heldModifiers() & zov::platform::XMod4Super)
        << "the server maps Super to the fourth modifier";
    // The box takes the contextual press: no "mousedown" follows.
    g_rec.contextMenuAnswer = 1;
    realClick([&] { return count("boxcontextmenu") > 0; });
    EXPECT_EQ(Names{"boxcontextmenu"}, names());
    const long controlAndContext = 4 | 128;
    EXPECT_EQ(controlAndContext | 16, first("boxcontextmenu")->mods);
    // It declines: the press goes on to the object with the same bits.
    g_rec.heard.clear();
    g_rec.contextMenuAnswer = 0;
    realClick([&] { return count("mousedown") > 0; });
    ASSERT_TRUE(heard("mouseup"));
    EXPECT_EQ((Names{"boxcontextmenu", "mousedown", "mouseup"}), names());
    EXPECT_EQ(controlAndContext | 16, first("mousedown")->mods);
    // Super released: a plain press again.
    xs::key("Super_L", false);
    g_rec.heard.clear();
    realClick([&] { return count("mousedown") > 0; });
    ASSERT_TRUE(heard("mouseup"));
    EXPECT_EQ((Names{"mousedown", "mouseup"}), names());
    EXPECT_EQ(16, first("mousedown")->mods);
}

/* A held key repeats: X sends each repeat as a release and a press, and the toolkit reads which
   keys are down from the server. The box hears "key" per repeat and one "keyup" when the key is
   really released; a key owed to one box is never sent to another. */
TEST_F(XTestMouse, AHeldKeyRepeatsAndItsKeyupGoesOnceToTheBoxThatGotIt)
{
    t_jbox *a = setUpView(true);
    t_jbox *b = makeAt(zovtest::kRecBox, 150, 40, 40, 20);
    // Boxes of a locked view take the keyboard focus only when their class asks for it.
    for (t_jbox *box : {a, b}) {
        box->b_canhilite = 1;
        canvas()->boxComponentFromBox(&box->b_ob)->notify_canhilite(true);
    }
    const juce::Point<int> at = hover(50, 48);
    ASSERT_TRUE(xs::setAutoRepeat(true, 100, 20));
    focus(a, at);
    xs::key("a", true);
    ASSERT_TRUE(heard("key", 4)) << "the held key repeats";
    EXPECT_EQ(0u, count("keyup")) << "a repeat is no release";
    xs::key("a", false);
    ASSERT_TRUE(heard("keyup"));
    const Heard *down = first("key");
    ASSERT_NE(nullptr, first("keyup"));
    EXPECT_EQ(down->x, first("keyup")->x) << "the key that went up";
    EXPECT_EQ(&a->b_ob, first("keyup")->box);

    // A key still held when the focus moves on goes up at the box that got it, once.
    g_rec.heard.clear();
    xs::setAutoRepeat(false, 0, 0);
    xs::key("c", true);
    ASSERT_TRUE(heard("key"));
    focus(b, at);
    xs::key("d", true);
    ASSERT_TRUE(pumpUntil([&] { return count("key", &b->b_ob) > 0; }));
    xs::key("c", false);
    xs::key("d", false);
    ASSERT_TRUE(pumpUntil([&] { return count("keyup", &b->b_ob) > 0; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(1u, count("keyup", &a->b_ob)) << "c, at the focus change";
    EXPECT_EQ(1u, count("keyup", &b->b_ob)) << "d only";
    EXPECT_EQ(1u, count("key", &a->b_ob));
    EXPECT_EQ(1u, count("key", &b->b_ob));
}

/* A drag-delta box: the cursor hides at the press, each pointer move becomes a delta, a pointer
   near the screen's edge is warped back to the middle (and the deltas go on from there), and
   the release puts the pointer back where it was pressed. */
TEST_F(XTestMouse, DragDeltasHideAndWarpThePointer)
{
    t_jbox *box = setUpView(true, zovtest::kDeltaBox);
    BoxComponent *bc = canvas()->boxComponentFromBox(&box->b_ob);
    const juce::Point<int> press = hover(50, 48);
    xs::button(1, true);
    ASSERT_TRUE(heard("mousedown"));
    EXPECT_TRUE(bc->getMouseCursor() == juce::MouseCursor::NoCursor) << "hidden while dragging";

    xs::moveTo(press.x + 7, press.y + 4);
    ASSERT_TRUE(heard("mousedragdelta"));
    EXPECT_DOUBLE_EQ(7.0, g_rec.heard.back().x);
    EXPECT_DOUBLE_EQ(4.0, g_rec.heard.back().y);

    const juce::Rectangle<int> area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const juce::Point<int> middle = juce::Desktop::getInstance().getDisplays().logicalToPhysical(area.getCentre());
    xs::moveTo(3, 3);
    ASSERT_TRUE(heard("mousedragdelta", 2));
    EXPECT_DOUBLE_EQ(3.0 - (press.x + 7), g_rec.heard.back().x);
    int x = 0, y = 0;
    EXPECT_TRUE(pumpUntil([&] { return xs::pointer(x, y) && x == middle.x && y == middle.y; }))
        << "warped to " << x << "," << y << ", not the middle " << middle.x << "," << middle.y;
    xs::moveTo(middle.x - 5, middle.y + 2);
    ASSERT_TRUE(heard("mousedragdelta", 3));
    EXPECT_DOUBLE_EQ(-5.0, g_rec.heard.back().x) << "measured from the warp";
    EXPECT_DOUBLE_EQ(2.0, g_rec.heard.back().y);

    xs::button(1, false);
    ASSERT_TRUE(heard("mouseup"));
    EXPECT_DOUBLE_EQ(10.0, first("mouseup")->x) << "the release carries the press point";
    EXPECT_TRUE(pumpUntil([&] { return xs::pointer(x, y) && x == press.x && y == press.y; }))
        << "back at the press: " << x << "," << y;
    EXPECT_FALSE(bc->getMouseCursor() == juce::MouseCursor::NoCursor) << "shown again";
    EXPECT_EQ(3u, count("mousedragdelta")) << "the warps themselves are no moves";
}

} // namespace
