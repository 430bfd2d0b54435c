/* Windows as the X server and the window manager see them, read back with xprop and wmctrl: the
   modified mark in the title properties, frame buttons and window types, transient panels; with
   openbox the manager's close, activation, maximising and frame extents; full screen in both. */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "platform/x11window.h"
#include "testowner.h"
#include "waiting.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"
#include "window/windowseams.h"
#include "window/windowstartup.h"
#include "windowtest.h"
#include "xsession.h"

namespace {

namespace x11 = zov::platform::x11;
namespace xs = zovtest::xsession;
using zov::window::ZovTopLevelWindow;
using zovtest::TestOwner;



class X11Windows : public zovtest::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_TRUE(xs::started()) << "no X server of the suite's own";
        // Other suites replace the window-manager calls with recorders and clear them after:
        // starting the layer again puts the X calls back (the rest of it is already there).
        zov::window::start(false);
        zovtest::alertPrompts().clear();
        zovtest::alertAnswers().clear();
    }

    void TearDown() override
    {
        for (TestOwner *o : owners)
            zovtest::freeOwner(o);
        owners.clear();
        zov::window::setWindowSeams({});
        zovtest::unbindApplicationStandIn(app);
        app = nullptr;
        WindowTest::TearDown();
    }

    /* A shown window of a scripted owner titled as named. */
    ZovTopLevelWindow *shown(const char *name, double x = 0, double y = 0)
    {
        TestOwner *o = zovtest::newOwner(name, true, x, y, 300, 200);
        owners.push_back(o);
        object_attr_setsym(o, gensym("title"), gensym(name));
        object_method(o->window, gensym("vis"));
        ZovTopLevelWindow *t = zov::window::topLevelOf(o->window);
        EXPECT_NE(t, nullptr);
        EXPECT_TRUE(pumpUntil([t] { return t && t->nativeId() != 0; }));
        if (xs::hasWindowManager()) {
            EXPECT_TRUE(pumpUntil([t] { return managed(t->nativeId()); })) << name;
        }
        // Mapped, and placed where a manager puts it.
        EXPECT_TRUE(pumpUntil([t] { return t->placementSettled(); })) << name;
        return t;
    }

    static bool managed(unsigned long id)
    {
        for (unsigned long w : xs::managedWindows())
            if (w == id)
                return true;
        return false;
    }

    /* The property reads as expected once the toolkit's own writes have reached the server,
       and still does after another round of the loop (a late write of the toolkit's would
       overwrite it). */
    static void expectProperty(ZovTopLevelWindow *t, const char *property, const std::string &expected)
    {
        SCOPED_TRACE(property);
        std::string now;
        EXPECT_TRUE(pumpUntil([&] { return (now = xs::xprop(t->nativeId(), property)) == expected; }))
            << "reads " << now;
        pump(50);
        EXPECT_EQ(xs::xprop(t->nativeId(), property), expected);
    }

    TestOwner *ownerOf(ZovTopLevelWindow *t)
    {
        for (TestOwner *o : owners)
            if (o->window == t->windowObject())
                return o;
        return nullptr;
    }

    std::vector<TestOwner *> owners;
    zovtest::TestApplicationObject *app = nullptr;
};

TEST_F(X11Windows, TheTitlePropertiesCarryTheModifiedMark)
{
    ZovTopLevelWindow *t = shown("doc");
    TestOwner *o = ownerOf(t);
    struct Step {
        std::function<void()> change;
        const char *title;
    } steps[] = {
        {[] {}, "\"doc\""},
        {[o] { object_attr_setchar(o, gensym("dirty"), 1); }, "\"* doc\""},
        {[o] { object_attr_setsym(o, gensym("title"), gensym("renamed")); }, "\"* renamed\""},
        {[o] { object_attr_setchar(o, gensym("dirty"), 0); }, "\"renamed\""},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.title);
        s.change();
        expectProperty(t, "_NET_WM_NAME", s.title);
        expectProperty(t, "WM_NAME", s.title);
    }
}

TEST_F(X11Windows, StyleReachesTheWindowManager)
{
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, long>> attributes;
        const char *motif; /* flags, functions, decorations, input mode, status */
        const char *type;
    };
    const Case cases[] = {
        {"document", {}, "0x3, 0x3e, 0x7e, 0x0, 0x0", "_NET_WM_WINDOW_TYPE_NORMAL"},
        {"no close, no zoom", {{"hasclose", 0}, {"haszoom", 0}}, "0x3, 0xe, 0x3e, 0x0, 0x0",
         "_NET_WM_WINDOW_TYPE_NORMAL"},
        {"no title bar", {{"hastitlebar", 0}}, "0x3, 0x4, 0x0, 0x0, 0x0", "_NET_WM_WINDOW_TYPE_NORMAL"},
        {"floating", {{"floating", 1}}, "0x3, 0x3e, 0x7e, 0x0, 0x0", "_NET_WM_WINDOW_TYPE_UTILITY"},
        {"heads-up", {{"ishud", 1}}, "0x3, 0x3e, 0x7e, 0x0, 0x0", "_NET_WM_WINDOW_TYPE_UTILITY"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZovTopLevelWindow *t = shown(c.name);
        for (const auto &[attribute, value] : c.attributes)
            object_attr_setlong(t->windowObject(), gensym(attribute), value);
        expectProperty(t, "_MOTIF_WM_HINTS", c.motif);
        expectProperty(t, "_NET_WM_WINDOW_TYPE", c.type);
    }
}

TEST_F(X11Windows, AFloatingPanelIsTransientForTheActiveDocument)
{
    app = zovtest::bindApplicationStandIn();
    ZovTopLevelWindow *document = shown("document");
    ZovTopLevelWindow *panel = shown("panel");
    // The document is the active one when the panel turns floating (the panel, shown last,
    // may have been published as active meanwhile).
    app->activenonfloatingwindow = document->windowObject();
    object_attr_setlong(panel->windowObject(), gensym("floating"), 1);
    expectProperty(panel, "WM_TRANSIENT_FOR", "window id # " + xs::hexId(document->nativeId()));
    object_attr_setlong(panel->windowObject(), gensym("floating"), 0);
    expectProperty(panel, "WM_TRANSIENT_FOR", "");
    expectProperty(document, "WM_TRANSIENT_FOR", "");
}

TEST_F(X11Windows, TheManagersCloseRunsTheCloseProtocol)
{
    if (!xs::hasWindowManager())
        GTEST_SKIP() << "needs a window manager";
    zov::window::WindowSeams seams;
    seams.saveAlert = &zovtest::scriptedAlert;
    zov::window::setWindowSeams(seams);
    ZovTopLevelWindow *t = shown("edited");
    TestOwner *o = ownerOf(t);
    object_attr_setchar(o, gensym("dirty"), 1);
    t_object *w = o->window;
    // A loaded manager may drop a request that comes while it is still settling the new
    // window: ask again until the close arrives (each arrival asks the alert once more).
    int polls = 0;
    EXPECT_TRUE(pumpUntil([&] {
        if (polls++ % 100 == 0)
            xs::wmctrl({"-i", "-c", xs::hexId(t->nativeId())});
        return !zovtest::alertPrompts().empty();
    })) << "the alert is asked";
    EXPECT_TRUE(zov::window::isWindowObject(w)) << "Cancel keeps the window";
    EXPECT_TRUE(t->isVisible());
}

TEST_F(X11Windows, ManagedWindowsActivateMaximiseAndPublishTheirFrames)
{
    if (!xs::hasWindowManager())
        GTEST_SKIP() << "needs a window manager";
    ZovTopLevelWindow *a = shown("a");
    ZovTopLevelWindow *b = shown("b");

    // The frame the manager drew is the window's border.
    EXPECT_TRUE(pumpUntil([a] { return a->frameBorder().getTop() > 0; }));
    const x11::Edges e = x11::frameExtents(a->nativeId());
    EXPECT_EQ(a->frameBorder(), juce::BorderSize<int>(e.top, e.left, e.bottom, e.right));

    // Bringing a window to the front makes it the manager's active window.
    for (ZovTopLevelWindow *t : {a, b, a}) {
        object_method(t->windowObject(), gensym("bringtofront"));
        EXPECT_TRUE(pumpUntil([t] { return xs::activeWindow() == t->nativeId(); })) << t->getName();
    }

    // Zoom is the manager's maximised state, and back.
    object_attr_setlong(b->windowObject(), gensym("zoomed"), 1);
    EXPECT_TRUE(pumpUntil([b] { return x11::isMaximised(b->nativeId()); }));
    EXPECT_TRUE(pumpUntil([b] { return object_attr_getlong(b->windowObject(), gensym("zoomed")) == 1; }));
    object_attr_setlong(b->windowObject(), gensym("zoomed"), 0);
    EXPECT_TRUE(pumpUntil([b] { return !x11::isMaximised(b->nativeId()); }));
}

TEST_F(X11Windows, FullScreenCoversTheScreenAndComesBack)
{
    ZovTopLevelWindow *t = shown("wide");
    const juce::Rectangle<int> before = t->getScreenBounds();
    object_attr_setlong(t->windowObject(), gensym("fullscreen"), 1);
    const juce::Rectangle<int> screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    EXPECT_TRUE(pumpUntil([t, screen] { return t->getScreenBounds() == screen; })) << t->getScreenBounds().toString();
    EXPECT_EQ(xs::xprop(t->nativeId(), "_MOTIF_WM_HINTS"), "0x3, 0x4, 0x0, 0x0, 0x0") << "no frame";
    object_attr_setlong(t->windowObject(), gensym("fullscreen"), 0);
    EXPECT_TRUE(pumpUntil([t, before] { return t->getScreenBounds() == before; })) << t->getScreenBounds().toString();
}

TEST_F(X11Windows, AMoveAfterPlacementFreesTheCascadePosition)
{
    ASSERT_EQ(zov::window::cascadeCounters(), (std::array<int, zov::window::kCascadePositions>{}))
        << "an earlier window still holds a cascade position";
    ZovTopLevelWindow *first = shown("first");
    ZovTopLevelWindow *second = shown("second");
    // Mapping, and a manager's placing moves with it, leave each window on its position.
    pump(50);
    EXPECT_EQ(first->cascadeSlot(), 0);
    EXPECT_EQ(second->cascadeSlot(), 1);

    // Another client moving the first window frees its position for the next new window.
    const std::string id = xs::hexId(first->nativeId());
    if (xs::hasWindowManager())
        EXPECT_TRUE(xs::wmctrl({"-i", "-r", id, "-e", "0,400,300,-1,-1"}));
    else
        EXPECT_EQ(xs::run({"xdotool", "windowmove", id, "400", "300"}).status, 0);
    EXPECT_TRUE(pumpUntil([first] { return first->cascadeSlot() == zov::window::kNoCascadeSlot; }))
        << first->getScreenBounds().toString();
    EXPECT_EQ(second->cascadeSlot(), 1);
    EXPECT_EQ(shown("third")->cascadeSlot(), 0);
}

TEST_F(X11Windows, AWindowMovedBeforeTheManagerPlacedItStaysWherePut)
{
    // Moved at once after it is shown, before the loop handles any notice of the manager's (as
    // a loaded machine has it): the toolkit does not know the frame yet.
    TestOwner *o = zovtest::newOwner("early", true, 0, 0, 300, 200);
    owners.push_back(o);
    object_method(o->window, gensym("vis"));
    ZovTopLevelWindow *t = zov::window::topLevelOf(o->window);
    ASSERT_TRUE(t && t->nativeId() != 0);
    const juce::Rectangle<int> put(310, 260, 320, 220);
    t->setReportedBounds(put);

    auto serverShows = [t](juce::Point<int> at) {
        int x = 0, y = 0;
        return x11::shownAt(t->nativeId(), x, y) && juce::Point<int>(x, y) == at;
    };
    EXPECT_TRUE(pumpUntil([&] { return t->placementSettled() && serverShows(put.getPosition()); }))
        << "the toolkit has " << t->getScreenBounds().toString();
    // No notice of the manager's still coming moves it away again.
    pump(200);
    EXPECT_TRUE(serverShows(put.getPosition()));
    EXPECT_EQ(t->getScreenBounds(), put) << t->getScreenBounds().toString();
    EXPECT_EQ(t->reportedBounds(), put) << t->reportedBounds().toString();
}

/* The program windows, frontmost first, as "next" walks them from the top window. */
std::vector<std::string> nativeOrder()
{
    std::vector<std::string> names;
    for (t_object *w = jwind_gettopwindow(); w && names.size() < 10; w = object_attr_getobj(w, gensym("next")))
        names.push_back(zov::window::topLevelOf(w)->getName().toStdString());
    return names;
}

TEST_F(X11Windows, WindowsStepThroughTheNativeOrder)
{
    ZovTopLevelWindow *a = shown("a");
    ZovTopLevelWindow *b = shown("b");
    ZovTopLevelWindow *c = shown("c");
    using Order = std::vector<std::string>;
    auto orderIs = [](const Order &expected) {
        Order now;
        const bool reached = pumpUntil([&] { return (now = nativeOrder()) == expected; });
        if (!reached)
            ADD_FAILURE() << "the order stays " << testing::PrintToString(now);
        return reached;
    };
    for (ZovTopLevelWindow *t : {a, b, c})
        object_method(t->windowObject(), gensym("bringtofront"));
    ASSERT_TRUE(orderIs({"c", "b", "a"}));
    EXPECT_EQ(object_attr_getobj(b->windowObject(), gensym("prev")), c->windowObject());
    EXPECT_EQ(object_attr_getobj(b->windowObject(), gensym("next")), a->windowObject());
    long count = 0;
    t_atom *atoms = nullptr;
    EXPECT_NE(object_attr_getvalueof(c->windowObject(), gensym("prev"), &count, &atoms), 0) << "none in front of c";
    if (atoms)
        sysmem_freeptr(atoms);

    // "sendbehind" puts the window directly behind the other one.
    object_method(c->windowObject(), gensym("sendbehind"), a->windowObject());
    EXPECT_TRUE(orderIs({"b", "a", "c"}));
    // "previouswindow" from the front one has none in front: the backmost comes to the front.
    object_method(b->windowObject(), gensym("previouswindow"));
    EXPECT_TRUE(orderIs({"c", "b", "a"}));
    // "nextwindow" sends this one to the back and brings the next one to the front.
    object_method(c->windowObject(), gensym("nextwindow"));
    EXPECT_TRUE(orderIs({"b", "a", "c"}));
    // "sendtoback" goes behind the backmost.
    object_method(b->windowObject(), gensym("sendtoback"));
    EXPECT_TRUE(orderIs({"a", "c", "b"}));
}

TEST_F(X11Windows, ZoomAndMinimiseReadBackWhatTheWindowShows)
{
    ZovTopLevelWindow *t = shown("state");
    t_object *w = t->windowObject();
    auto reads = [w](const char *attribute, long value) {
        return pumpUntil([=] { return object_attr_getlong(w, gensym(attribute)) == value; });
    };
    const juce::Rectangle<int> before = t->getBounds();
    object_attr_setlong(w, gensym("zoomed"), 1);
    EXPECT_TRUE(reads("zoomed", 1));
    if (xs::hasWindowManager()) {
        EXPECT_NE(xs::xprop(t->nativeId(), "_NET_WM_STATE").find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos);
    } else {
        // Without a manager to ask, the window fills the work area itself.
        EXPECT_TRUE(pumpUntil([t] { return t->getScreenBounds() == ZovTopLevelWindow::workAreaAt({0, 0}); }))
            << t->getScreenBounds().toString();
    }
    object_attr_setlong(w, gensym("zoomed"), 0);
    EXPECT_TRUE(reads("zoomed", 0));
    if (!xs::hasWindowManager()) {
        EXPECT_TRUE(pumpUntil([t, before] { return t->getBounds() == before; })) << t->getBounds().toString();
    }

    object_attr_setlong(w, gensym("fullscreen"), 1);
    EXPECT_TRUE(reads("fullscreen", 1));
    object_attr_setlong(w, gensym("fullscreen"), 0);
    EXPECT_TRUE(reads("fullscreen", 0));

    if (!xs::hasWindowManager())
        return; // minimising asks a window manager, and nothing answers without one
    object_attr_setlong(w, gensym("minimized"), 1);
    EXPECT_TRUE(reads("minimized", 1));
    EXPECT_NE(xs::xprop(t->nativeId(), "_NET_WM_STATE").find("_NET_WM_STATE_HIDDEN"), std::string::npos);
    object_method(w, gensym("restore"));
    EXPECT_TRUE(reads("minimized", 0));
}

} // namespace
