/* The OpenGL box view: where "setrect" places the host, "nativewindow" with and without a view,
   the owner told of each move and of hiding, a second view without the first freed, a
   jglbox freed under its component, and the host's mouse reaching the box. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/boxes/glbox.h"
#include "toolkitboxestest.h"
#include "view/patcherview.h"
#include "zov/geometry.h"

namespace zovtest {
namespace {

using zov::toolkitboxes::GLBoxComponent;

/* A box owning a jglbox, counting what it is told. */
struct GLOwner {
    // Stays the first member, since the pointer newWidgetBox returns is used both as the whole
    // struct and as its box.
    t_jbox box;
    // Owned by this box: glOwnerNew makes it and glOwnerFree releases it, unless a test has freed
    // it and set this to null.
    t_object *gl;
};
t_class *g_glOwner = nullptr;
// Shared by all owners and filled by the handlers below, so tests clear it just before the step
// they measure.
std::vector<std::string> g_glTold;

void *glOwnerNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<GLOwner *>(zov::toolkitboxes::newWidgetBox(g_glOwner, argc, argv, &d));
    if (!x)
        return nullptr;
    // The owner passes itself as the sole argument, which is how the jglbox learns whom to notify.
    t_atom a = zov::objectAtom(x);
    x->gl = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jglbox"), 1, &a));
    // Called once gl is set, so the box is complete when it is declared ready.
    jbox_ready(&x->box);
    return x;
}
void glOwnerFree(GLOwner *x)
{
    // The jglbox goes first because it refers back to this box. The null check covers the test
    // that frees it early.
    if (x->gl)
        object_free(x->gl);
    jbox_free(&x->box);
}
// The owner is the one told of views, so it must hand them on: until this call reaches the jglbox
// there is no host component.
void glOwnerNewView(GLOwner *x, t_object *view) { object_method(x->gl, gensym("newpatcherview"), view); }
void glOwnerFreeView(GLOwner *x, t_object *view) { object_method(x->gl, gensym("freepatcherview"), view); }
void glOwnerMoved(GLOwner *, t_object *) { g_glTold.push_back("boxscreenrectchanged"); }
void glOwnerInvis(GLOwner *, t_object *) { g_glTold.push_back("patcherview_invis"); }
void glOwnerMouseDown(GLOwner *, t_object *, t_pt, long) { g_glTold.push_back("mousedown"); }

class GLBox : public ToolkitBoxTest {
protected:
    static void SetUpTestSuite()
    {
        ToolkitBoxTest::SetUpTestSuite();
        // The class stays registered for the life of the process, so a repeated run of the suite
        // must not register it again.
        if (g_glOwner)
            return;
        t_class *c = zov::toolkitboxes::newWidgetClass("testglowner", zov::asMethod(&glOwnerNew),
                                                        zov::asMethod(&glOwnerFree), sizeof(GLOwner), 0);
        class_addmethod(c, zov::asMethod(&glOwnerNewView), "newpatcherview", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&glOwnerFreeView), "freepatcherview", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&glOwnerMoved), "boxscreenrectchanged", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&glOwnerInvis), "patcherview_invis", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&glOwnerMouseDown), "mousedown", ATOM_NOTCALLABLE, 0);
        class_register(gensym("box"), c);
        g_glOwner = c;
    }
    void SetUp() override
    {
        ToolkitBoxTest::SetUp();
        g_glTold.clear();
        owner = reinterpret_cast<GLOwner *>(make(R"({"zovclass": "testglowner", "patching_rect": [20, 30, 160, 120]})"));
        ASSERT_NE(owner, nullptr);
        ASSERT_NE(owner->gl, nullptr);
    }
    // Needs a live owner->gl. The result is null when no host component exists, so tests check it
    // before use.
    GLBoxComponent *host() const { return reinterpret_cast<t_jglbox *>(owner->gl)->g_component.getComponent(); }
    int told(const char *what) const
    {
        int n = 0;
        for (const std::string &s : g_glTold)
            n += s == what;
        return n;
    }

    GLOwner *owner = nullptr;
};

// All rows act on the same host in order, and the last two expect the bounds the third row left,
// so the order of the table matters. Truncation takes -3.7 to -3, where rounding down would give
// -4. Finite values too large for an int are clamped to its limits, and one non-finite field
// rejects the whole rectangle.
TEST_F(GLBox, SetRectTruncatesTowardZeroAndRefusesWhatIsNotFinite)
{
    newView();
    ASSERT_NE(host(), nullptr);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
    struct Case {
        t_rect r;
        juce::Rectangle<int> bounds;
    } cases[] = {
        {{10.9, 20.2, 99.99, 50.5}, {10, 20, 99, 50}},
        {{-3.7, -0.2, 7.9, 1.1}, {-3, 0, 7, 1}},
        {{1e300, -1e300, 40, 30}, {big, small, 40, 30}},
        {{nan, 1, 2, 3}, {big, small, 40, 30}},  // not finite: left where it was
        {{1, 2, inf, 3}, {big, small, 40, 30}},
    };
    for (const Case &c : cases) {
        // A modifiable copy, since the message takes a plain pointer and the table row is const
        // here.
        t_rect r = c.r;
        object_method(owner->gl, gensym("setrect"), &r);
        EXPECT_EQ(host()->getBounds(), c.bounds) << c.r.x << " " << c.r.y << " " << c.r.width << " " << c.r.height;
    }
}

TEST_F(GLBox, NativeWindowIsTheHostOfTheNewestView)
{
    // A marker that is neither null nor a real component, so that "left alone" can be told from
    // "set to null".
    void *out = reinterpret_cast<void *>(0x1);
    object_method(owner->gl, gensym("nativewindow"), &out);
    EXPECT_EQ(out, reinterpret_cast<void *>(0x1)) << "untouched before any view";
    newView();
    object_method(owner->gl, gensym("nativewindow"), &out);
    // The cast matters: out is compared as a bare address, and a base class pointer may differ
    // from one to the derived object.
    EXPECT_EQ(out, static_cast<juce::Component *>(host()));
    EXPECT_FALSE(host()->isVisible()) << "hidden until the owner shows it";
    EXPECT_TRUE(host()->isOpaque());
    object_method(owner->gl, gensym("setvisible"), reinterpret_cast<void *>(1));
    EXPECT_TRUE(host()->isVisible());
    // A null destination has no result to check; the test only needs the call to return.
    object_method(owner->gl, gensym("nativewindow"), nullptr);
}

TEST_F(GLBox, TheOwnerHearsEachMoveAndOnlyHiding)
{
    t_object *view = newView();
    zov::view::PatcherComponent *c = canvas(view);
    c->setSize(300, 200);
    c->addToDesktop(0);
    c->setVisible(true);
    // Sizing and showing the window may already have sent notices, so counting starts here.
    g_glTold.clear();
    for (int i = 1; i <= 3; ++i)
        c->setTopLeftPosition(10 * i, 5 * i);
    // Three moves to different places and this one resize add up to the four notices. JUCE reports
    // nothing when the bounds stay the same, so each step must change them.
    c->setSize(320, 210);
    EXPECT_EQ(told("boxscreenrectchanged"), 4) << "one per move or resize";
    EXPECT_EQ(told("patcherview_invis"), 0);
    c->setVisible(false);
    EXPECT_EQ(told("patcherview_invis"), 1);
    c->setVisible(true);
    EXPECT_EQ(told("patcherview_invis"), 1) << "showing tells nothing";
    c->removeFromDesktop();
}

TEST_F(GLBox, ASecondViewWithoutTheFirstFreedIsReported)
{
    newView();
    // Kept only for comparing addresses; it is not dereferenced after the second view arrives.
    GLBoxComponent *first = host();
    newView();
    EXPECT_NE(host(), first);
    bool reported = false;
    for (const std::string &line : consoleTexts())
        reported = reported || line.find("ERROR GLBoxComponent should be NULL") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(GLBox, AFreedJglboxLeavesItsHostTellingNothing)
{
    t_object *view = newView();
    GLBoxComponent *c = host();
    ASSERT_NE(c, nullptr);
    object_free(owner->gl);
    // Without this, glOwnerFree would free the jglbox a second time.
    owner->gl = nullptr;
    // The component belongs to the view and outlives the jglbox, so its back pointer must be
    // cleared: the move below would otherwise go through a dangling pointer.
    EXPECT_EQ(c->glbox, nullptr);
    g_glTold.clear();
    canvas(view)->setTopLeftPosition(40, 40);
    EXPECT_TRUE(g_glTold.empty());
}

TEST_F(GLBox, TheHostsPressesReachTheBoxUnlessTheBoxSentThem)
{
    t_object *view = newView();
    patcherview_set_locked(view, 1);
    GLBoxComponent *c = host();
    ASSERT_NE(c, nullptr);
    object_method(owner->gl, gensym("setvisible"), reinterpret_cast<void *>(1));
    juce::Component *boxComponent = c->getParentComponent();
    const juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> at(30, 30);
    // The event's originator is the only thing that differs between the passes. A press starting
    // at the host is passed to the box and counted once; one that came from the box component is
    // dropped, as sending it back would loop.
    for (juce::Component *from : {static_cast<juce::Component *>(c), boxComponent}) {
        g_glTold.clear();
        c->mouseDown(juce::MouseEvent(source, at, {}, 1.0f, 0, 0, 0, 0, c, from, now, at, now, 1, false));
        EXPECT_EQ(told("mousedown"), from == c ? 1 : 0);
    }
}

} // namespace
} // namespace zovtest
