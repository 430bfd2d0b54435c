/* The host device window without a host: "uvrawind" made for a stand-in patcher view, placed
   by the device rectangles (extreme ones kept within X11's coordinates), its rectangle rounded,
   a host window the server does not know refused, and "iterate" over every device window. */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "paramwindowtest.h"
#include "parameters/windows/uvradevice.h"
#include "zov/dispatch.h"

namespace zovtest {
namespace {

/* The patcher view a device window serves: its window rectangle, and its canvas. */
struct StandInView {
    // The header must be the first member, since object_alloc's memory is used as a t_object. The
    // count and the four doubles below are reached by their offsets through the "windowrect"
    // attribute, so they belong together.
    t_object ob;
    long nwindowrect;
    double windowrect[4];
    juce::Component *canvas;
    long activations;
};
t_class *g_viewClass = nullptr;

void standInGetComponent(StandInView *x, juce::Component **out)
{
    // The answer goes through the pointer rather than the return value, and a null pointer is let
    // pass.
    if (out)
        *out = x->canvas;
}
void standInActivate(StandInView *x, t_atom_long) { ++x->activations; }
void standInIgnore(StandInView *, t_object *) {}

class UvraDevice : public ParamWindowTest {
protected:
    static void SetUpTestSuite()
    {
        ParamWindowTest::SetUpTestSuite();
        uvrawind_initclass();
        if (g_viewClass)
            return;
        t_class *c = class_new("uvrastandinview", nullptr, nullptr, sizeof(StandInView), nullptr, 0);
        class_addattr(c, attr_offset_array_new("windowrect", gensym("float64"), 4, 0, nullptr, nullptr,
                                               offsetof(StandInView, nwindowrect), offsetof(StandInView, windowrect)));
        class_addmethod(c, zov::asMethod(&standInGetComponent), "getcomponent", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&standInActivate), "activate", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&standInIgnore), "seteventcontextparam", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        g_viewClass = c;
    }
    StandInView *view(double x, double y, double w, double h)
    {
        auto *v = static_cast<StandInView *>(object_alloc(g_viewClass));
        // The count is set along with the values, because the attribute gives out as many doubles
        // as nwindowrect says.
        v->nwindowrect = 4;
        v->windowrect[0] = x, v->windowrect[1] = y, v->windowrect[2] = w, v->windowrect[3] = h;
        v->canvas = &canvas_;
        v->activations = 0;
        views_.push_back(v);
        return v;
    }
    t_uvrawind *window(StandInView *v)
    {
        t_atom a = zov::objectAtom(v);
        // The view travels as the single object argument of the new window.
        auto *w = static_cast<t_uvrawind *>(object_new_typed(gensym("nobox"), gensym("uvrawind"), 1, &a));
        if (w)
            windows_.push_back(w);
        return w;
    }
    static void setRects(t_uvrawind *w, std::vector<t_atom_long> values)
    {
        std::vector<t_atom> atoms;
        for (t_atom_long v : values)
            atoms.push_back(zov::longAtom(v));
        object_attr_setvalueof(w, gensym("devicerects"), static_cast<long>(atoms.size()), atoms.data());
    }
    void TearDown() override
    {
        // Windows are freed before the views they serve, and the patcher world goes last. The
        // canvas is a member of the fixture, so it outlives both.
        for (t_uvrawind *w : windows_)
            object_free(w);
        for (StandInView *v : views_)
            object_free(v);
        windows_.clear();
        views_.clear();
        ParamWindowTest::TearDown();
    }
    juce::Component canvas_;
    std::vector<t_uvrawind *> windows_;
    std::vector<StandInView *> views_;
};

TEST_F(UvraDevice, DeviceRectanglesPlaceTheComponentWithinXCoordinates)
{
    // The eight numbers are two rectangles of x, y, width and height. The component sits at the
    // sum of both origins with the second size, and the child at the negated second origin with
    // the first size. In the first case 100 + 10 gives x 110 with size 300 by 200, and the child
    // lies at -10 with size 400 by 200. Positions are held to -32768..32767 and sizes to 0..32767;
    // two INT64_MAX origins must saturate to 32767 and not overflow while being added.
    struct Case {
        std::vector<t_atom_long> rects;
        juce::Rectangle<int> component, child;
    } cases[] = {
        {{100, 50, 400, 200, 10, 0, 300, 200}, {110, 50, 300, 200}, {-10, 0, 400, 200}},
        {{0, 0, -5, -5, 0, 0, -1, -1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{INT64_MAX, 10, 40, 40, INT64_MAX, 0, 40, 40}, {32767, 10, 40, 40}, {-32768, 0, 40, 40}},
        {{-40000, INT64_MIN, 1 << 20, 70000, INT64_MIN, -1, 70000, 1 << 20}, {-32768, -32768, 32767, 32767},
         {32767, 1, 32767, 32767}},
    };
    t_uvrawind *w = window(view(0, 0, 300, 200));
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->component, nullptr);
    // Each case is checked twice, once on the pure calculation and once through the attribute on a
    // real window, so a difference between the two paths shows.
    for (const Case &c : cases) {
        const zov::paramwindows::DevicePlacement p = zov::paramwindows::placeDevice(c.rects.data());
        EXPECT_EQ(p.component, c.component) << c.rects[0];
        EXPECT_EQ(p.child, c.child) << c.rects[0];
        setRects(w, c.rects);
        EXPECT_EQ(w->component->getBounds(), c.component) << "the attribute places the component";
    }
    const juce::Rectangle<int> before = w->component->getBounds();
    // The bounds left by the last case are the reference: a list that is too short must be refused
    // as a whole, not applied in part.
    setRects(w, {1, 2, 3, 4});
    EXPECT_EQ(w->component->getBounds(), before) << "fewer than eight values change nothing";
}

TEST_F(UvraDevice, TheRectangleIsRoundedToTheNearestPixel)
{
    // The view's own rectangle is rounded when the window is made: 300.4 becomes 300 and 200.6
    // becomes 201.
    t_uvrawind *w = window(view(20, 30, 300.4, 200.6));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->component->getBounds(), juce::Rectangle<int>(20, 30, 300, 201));
    // A half goes up: 100.5 is read back as 101, while 10.4 falls to 10 and 20.6 rises to 21. The
    // position is rounded in the same way as the size.
    double set[4] = {10.4, 20.6, 300.2, 100.5};
    EXPECT_EQ(reinterpret_cast<long>(object_method(w, gensym("setrect"), set)), -1);
    double got[4] = {0, 0, 0, 0};
    EXPECT_EQ(reinterpret_cast<long>(object_method(w, gensym("getrect"), got)), -1);
    EXPECT_EQ(std::vector<double>(got, got + 4), (std::vector<double>{10, 21, 300, 101}));
    EXPECT_EQ(object_method(w, gensym("getwind")), static_cast<void *>(w));
    EXPECT_EQ(object_method(w, gensym("getassoc")), static_cast<void *>(views_.back()));
}

TEST_F(UvraDevice, AHostWindowTheServerDoesNotKnowIsRefused)
{
    t_uvrawind *w = window(view(0, 0, 300, 200));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(object_attr_usercanset(&w->ob, gensym("windowhandle")), 0) << "only code names the host's window";
    // Written straight into the field, because the attribute is closed to users, as the line above
    // checks.
    w->windowhandle = 0x7ffffff1;
    object_method(w, gensym("vis"));
    EXPECT_FALSE(w->component->isShownInHost());
    EXPECT_FALSE(w->component->isOnDesktop());
    // The second "vis" comes without an "invis" between. One "invis" afterwards must be enough to
    // let the canvas go.
    object_method(w, gensym("vis"));
    EXPECT_EQ(canvas_.getParentComponent(), w->component) << "the canvas is held once";
    object_method(w, gensym("invis"));
    EXPECT_EQ(canvas_.getParentComponent(), nullptr);
}

long g_visited = 0;
// Answers 0 to go on and 7 on the second call to stop. The count is a global beside the vector, so
// both must be reset before each walk.
long visitUntilSecond(t_object *, void *argument, t_uvrawind *w)
{
    auto *seen = static_cast<std::vector<t_uvrawind *> *>(argument);
    seen->push_back(w);
    return ++g_visited == 2 ? 7 : 0;
}

TEST_F(UvraDevice, IterateVisitsTheDeviceWindowsInOrderUntilOneAnswers)
{
    t_uvrawind *a = window(view(0, 0, 10, 10)), *b = window(view(0, 0, 10, 10)), *c = window(view(0, 0, 10, 10));
    ASSERT_TRUE(a && b && c);
    std::vector<t_uvrawind *> seen;
    g_visited = 0;
    using Iterate = long (*)(t_uvrawind *, long (*)(t_object *, void *, t_uvrawind *), void *);
    // The method comes back under a general type, and calling it with three arguments needs its
    // true signature; the cast passes through a plain function pointer on the way. Going through
    // object_method would not carry the long result and the callback's type as directly.
    auto iterate = reinterpret_cast<Iterate>(reinterpret_cast<void (*)()>(zgetfn(&a->ob, gensym("iterate"))));
    ASSERT_NE(iterate, nullptr);
    // The 7 from the callback is also what the walk returns, and c is not visited because the walk
    // ended at b.
    EXPECT_EQ(iterate(a, &visitUntilSecond, &seen), 7);
    EXPECT_EQ(seen, (std::vector<t_uvrawind *>{a, b}));
    /* A window whose view went is passed over. */
    object_free(views_[0]);
    // Taken off the list because it is already freed; TearDown would free it again. The window a
    // stays in windows_ and is still freed there.
    views_.erase(views_.begin());
    EXPECT_EQ(a->assoc, nullptr);
    seen.clear();
    g_visited = 0;
    // The walk is started through a, which has lost its view and is not visited itself. The
    // callback sees b first and c second, so the 7 now comes from c.
    EXPECT_EQ(iterate(a, &visitUntilSecond, &seen), 7);
    EXPECT_EQ(seen, (std::vector<t_uvrawind *>{b, c}));
    // Showing and closing a window without a view has no expectation attached; the calls only have
    // to return, and TearDown must still be able to free the window.
    object_method(a, gensym("vis"));
    object_method(a, gensym("close"));
}

} // namespace
} // namespace zovtest
