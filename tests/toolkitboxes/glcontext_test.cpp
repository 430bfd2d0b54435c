/* The OpenGL box view with a real context on the X server: an owner that attaches a
   juce::OpenGLContext to the host "nativewindow" gives it and clears it to red. The red lies
   over the box on the screen and follows its window; presses there reach the box and the
   canvas through the peer (the GL child window selects no button events); the owner hears
   one notice per move and of hiding only; the owner or its
   view freed while the context renders, and the host moved and hidden under it, stop the
   render thread cleanly. Mesa's software renderer (llvmpipe) draws on the test's own Xvfb. */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "glcontextowner.h"
#include "toolkit/boxes/glbox.h"
#include "toolkitboxestest.h"
#include "view/patcherview.h"
#include "waiting.h"
#include "xsession.h"
#include "zov/geometry.h"

namespace zovtest {
namespace {

namespace xs = xsession;

/* Frames drawn by every red context of the process: the render threads count, the test reads. */
std::atomic<long> g_redFrames{0};
/* What the red owners heard, in order. */
std::vector<std::string> g_redHeard;

class RedRenderer : public juce::OpenGLRenderer {
public:
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override
    {
        juce::OpenGLHelpers::clear(juce::Colours::red);
        g_redFrames.fetch_add(1, std::memory_order_relaxed);
    }
    void openGLContextClosing() override {}
};

t_class *g_redOwnerClass = nullptr;

void *redOwnerNew(t_symbol *, long argc, t_atom *argv)
{
    return glContextOwnerMake(g_redOwnerClass, new RedRenderer, argc, argv);
}

void redOwnerMoved(GLContextOwner *, t_object *) { g_redHeard.push_back("boxscreenrectchanged"); }
void redOwnerInvis(GLContextOwner *, t_object *) { g_redHeard.push_back("patcherview_invis"); }
void redOwnerMouseDown(GLContextOwner *, t_object *, t_pt, long) { g_redHeard.push_back("mousedown"); }
long redOwnerContextMenu(GLContextOwner *, t_object *, t_pt, long)
{
    g_redHeard.push_back("boxcontextmenu");
    return 1;
}

class GLContextBox : public ToolkitBoxTest {
protected:
    static void SetUpTestSuite()
    {
        // Real input goes to a server of this process's own when it starts the toolkit here; a
        // process whose toolkit already runs drives the server it has.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        // Mesa unloads its software driver when the toolkit's display closes at exit, and the
        // leak checker, which names frames only in libraries still loaded, could then name no
        // library for the driver's own blocks (scripts/sanitizers/lsan.supp names it): a
        // reference of the suite's own keeps it loaded.
        dlopen(ZOV_TEST_MESA_DRIVER, RTLD_LAZY);
        s_xready = juce::MessageManager::getInstanceWithoutCreating() == nullptr ? xs::start(false) : xs::attach();
        ToolkitBoxTest::SetUpTestSuite();
        if (g_redOwnerClass)
            return;
        t_class *c = glContextOwnerClass("testredglowner", zov::asMethod(&redOwnerNew));
        class_addmethod(c, zov::asMethod(&redOwnerMoved), "boxscreenrectchanged", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&redOwnerInvis), "patcherview_invis", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&redOwnerMouseDown), "mousedown", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&redOwnerContextMenu), "boxcontextmenu", ATOM_NOTCALLABLE, 0);
        class_register(gensym("box"), c);
        g_redOwnerClass = c;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_xready) << "no X server with XTest";
        ToolkitBoxTest::SetUp();
        g_redHeard.clear();
        owner = reinterpret_cast<GLContextOwner *>(make(R"({"zovclass": "testredglowner", "patching_rect": [20, 30, 160, 120]})"));
        ASSERT_NE(owner, nullptr);
        ASSERT_NE(owner->gl, nullptr);
    }
    void TearDown() override
    {
        xs::button(1, false);
        xs::button(3, false);
        if (view)
            object_free(view);
        ToolkitBoxTest::TearDown();
    }

    /* A view of the patcher in a window of its own at (100, 100), 400 by 300, shown. */
    void showView(bool locked)
    {
        view = newView();
        ASSERT_NE(view, nullptr);
        if (locked)
            patcherview_set_locked(view, 1);
        window = canvas(view);
        window->setBounds(100, 100, 400, 300);
        window->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        window->setVisible(true);
        ASSERT_NE(host(), nullptr);
    }
    zov::toolkitboxes::GLBoxComponent *host() const
    {
        return reinterpret_cast<t_jglbox *>(owner->gl)->g_component.getComponent();
    }
    static bool pumpUntil(const std::function<bool()> &holds)
    {
        return eventually([&] {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
            return holds();
        });
    }
    /* Whether the screen shows red all over the inner part of the rectangle. */
    static bool redOver(juce::Rectangle<int> r)
    {
        r = r.reduced(4);
        const std::vector<unsigned> pixels = xs::screenPixels(r.getX(), r.getY(), r.getWidth(), r.getHeight());
        if (pixels.empty())
            return false;
        for (unsigned p : pixels)
            if (p != 0xFF0000)
                return false;
        return true;
    }
    static bool redNowhereOver(juce::Rectangle<int> r)
    {
        const std::vector<unsigned> pixels = xs::screenPixels(r.getX(), r.getY(), r.getWidth(), r.getHeight());
        for (unsigned p : pixels)
            if (p == 0xFF0000)
                return false;
        return !pixels.empty();
    }
    /* Frames keep coming: the render thread draws. */
    static bool framesGrow()
    {
        const long before = g_redFrames.load();
        return pumpUntil([&] { return g_redFrames.load() > before + 2; });
    }
    static int heard(const char *what)
    {
        int n = 0;
        for (const std::string &s : g_redHeard)
            n += s == what;
        return n;
    }

    static inline bool s_xready = false;
    GLContextOwner *owner = nullptr;
    t_object *view = nullptr;
    zov::view::PatcherComponent *window = nullptr;
};

TEST_F(GLContextBox, TheRedLiesOverTheBoxAndFollowsItsWindow)
{
    ASSERT_NO_FATAL_FAILURE(showView(true));
    const juce::Rectangle<int> before = host()->getScreenBounds();
    EXPECT_EQ(before, juce::Rectangle<int>(120, 130, 160, 120)) << "the host does not lie over the box";
    EXPECT_TRUE(pumpUntil([&] { return redOver(before); })) << "no red on the screen over the box";

    g_redHeard.clear();
    window->setTopLeftPosition(500, 400);
    const juce::Rectangle<int> after = host()->getScreenBounds();
    EXPECT_EQ(after, before + juce::Point<int>(400, 300));
    EXPECT_TRUE(pumpUntil([&] { return redOver(after) && redNowhereOver(before); }))
        << "the red did not follow the window";
    EXPECT_EQ(heard("boxscreenrectchanged"), 1);
}

TEST_F(GLContextBox, PressesOverTheContextReachTheBoxThroughTheCanvas)
{
    ASSERT_NO_FATAL_FAILURE(showView(true));
    const juce::Rectangle<int> r = host()->getScreenBounds();
    ASSERT_TRUE(pumpUntil([&] { return redOver(r); }));
    struct Case {
        int button;
        const char *told;
    } cases[] = {{1, "mousedown"}, {3, "boxcontextmenu"}};
    for (const Case &c : cases) {
        g_redHeard.clear();
        // The first motion may reach the window before it knows the pointer: move until it does.
        ASSERT_TRUE(pumpUntil([&] {
            xs::moveTo(r.getCentreX() + 1, r.getCentreY());
            xs::moveTo(r.getCentreX(), r.getCentreY());
            return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() == host();
        }));
        xs::button(c.button, true);
        xs::button(c.button, false);
        EXPECT_TRUE(pumpUntil([&] { return heard(c.told) == 1; })) << "button " << c.button;
    }
}

TEST_F(GLContextBox, MovedHiddenAndShownUnderItsRenderThreadTheContextGoesOnDrawing)
{
    ASSERT_NO_FATAL_FAILURE(showView(false));
    ASSERT_TRUE(framesGrow()) << "the context does not draw";
    for (int i = 0; i < 10; ++i) {
        window->setTopLeftPosition(100 + 20 * i, 100 + 10 * i);
        object_method(owner->gl, gensym("setvisible"), reinterpret_cast<void *>(0));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        object_method(owner->gl, gensym("setvisible"), reinterpret_cast<void *>(1));
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    EXPECT_TRUE(framesGrow()) << "the context stopped drawing after being hidden and shown";
    EXPECT_TRUE(pumpUntil([&] { return redOver(host()->getScreenBounds()); }));
}

/* What the owner hears of each change to its view's window while its context draws: one
   notice per move notification, and "patcherview_invis" only for the window hidden. */
TEST_F(GLContextBox, TheOwnerHearsOneNoticePerMoveAndOfHidingOnly)
{
    ASSERT_NO_FATAL_FAILURE(showView(false));
    ASSERT_TRUE(framesGrow());
    struct Case {
        const char *change;
        std::function<void(juce::Component &, t_object *)> before, make;
        int moved, invis;
    } cases[] = {
        {"moved", {}, [](juce::Component &w, t_object *) { w.setTopLeftPosition(150, 120); }, 1, 0},
        {"resized", {}, [](juce::Component &w, t_object *) { w.setSize(420, 310); }, 1, 0},
        {"moved and resized at once", {}, [](juce::Component &w, t_object *) { w.setBounds(90, 80, 380, 290); }, 1, 0},
        {"bounds set unchanged", {}, [](juce::Component &w, t_object *) { w.setBounds(w.getBounds()); }, 0, 0},
        {"host hidden by its owner", {},
         [](juce::Component &, t_object *gl) { object_method(gl, gensym("setvisible"), reinterpret_cast<void *>(0)); }, 0, 0},
        {"window hidden", {}, [](juce::Component &w, t_object *) { w.setVisible(false); }, 0, 1},
        {"window shown", [](juce::Component &w, t_object *) { w.setVisible(false); },
         [](juce::Component &w, t_object *) { w.setVisible(true); }, 0, 0},
    };
    for (const Case &c : cases) {
        window->setBounds(100, 100, 400, 300);
        window->setVisible(true);
        object_method(owner->gl, gensym("setvisible"), reinterpret_cast<void *>(1));
        if (c.before)
            c.before(*window, owner->gl);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        g_redHeard.clear();
        c.make(*window, owner->gl);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        EXPECT_EQ(heard("boxscreenrectchanged"), c.moved) << c.change;
        EXPECT_EQ(heard("patcherview_invis"), c.invis) << c.change;
    }
    window->setVisible(true);
    EXPECT_TRUE(framesGrow()) << "the context stopped drawing";
}

/* Whatever goes first while the context draws, its render thread ends with it and nothing
   draws after. */
TEST_F(GLContextBox, TheOwnerOrItsViewFreedWhileTheContextDrawsStopsIt)
{
    for (const bool ownerFirst : {true, false}) {
        SCOPED_TRACE(ownerFirst ? "owner first" : "view first");
        if (!owner) {
            owner = reinterpret_cast<GLContextOwner *>(make(R"({"zovclass": "testredglowner", "patching_rect": [20, 30, 160, 120]})"));
            ASSERT_NE(owner, nullptr);
        }
        ASSERT_NO_FATAL_FAILURE(showView(false));
        ASSERT_TRUE(framesGrow());
        if (ownerFirst) {
            object_free(owner);
            owner = nullptr;
        } else {
            object_free(view);
            view = nullptr;
            EXPECT_EQ(host(), nullptr);
        }
        const long stopped = g_redFrames.load();
        for (int i = 0; i < 20; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        EXPECT_EQ(g_redFrames.load(), stopped) << "a frame was drawn after the free";
        if (view) {
            object_free(view);
            view = nullptr;
        }
    }
}

} // namespace
} // namespace zovtest
