/*
 * Tests how cords between boxes are drawn, selected, hidden and hit in a patcher view, along with
 * the badges, grips, sizing handles and scaling overlay that go with them. Most tests make boxes
 * and a view, join the boxes through the fixture, and then check either component state or the
 * pixels of a canvas snapshot. Changes may reach the canvas through queues, so a test that draws
 * or measures after a change runs the queues first. Curving and tracing are settings shared by the
 * whole program, so whoever turns them on has to turn them off again.
 */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "viewtest.h"
#include "box/boxaccessors.h"
#include "graphics/jgraphics.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/traceswitch.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/registration.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherviews.h"
#include "patcher/patchlinegeometry.h"
#include "view/boxcomponent.h"
#include "view/boxscaling.h"
#include "view/cordpaths.h"
#include "view/handles.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/patchlinecomponent.h"

using zov::view::BoxComponent;
using zov::view::PatcherComponent;
using zov::view::PatchlineComponent;
using zovtest::runQueues;

namespace {

class CordView : public zovtest::ViewTest {
protected:
    void TearDown() override
    {
        // Curving applies to all cords, not to one view, so it is switched off here even when a
        // test has stopped halfway.
        jpatchline_setcurved(0);
        ViewTest::TearDown();
    }

    /* A cord from outlet 0 of a to inlet 0 of b, or pending from a when b is null. */
    t_jpatchline *cord(t_jbox *a, t_jbox *b)
    {
        // The cord is made from the patcher, the source box and its outlet, then the target box
        // and its inlet. Leaving out the last two atoms makes a pending cord that has a start but
        // no end.
        std::vector<t_atom> atoms(b ? 5 : 3);
        atom_setobj(&atoms[0], patcher);
        atom_setobj(&atoms[1], a);
        atom_setlong(&atoms[2], 0);
        if (b) {
            atom_setobj(&atoms[3], b);
            atom_setlong(&atoms[4], 0);
        }
        return static_cast<t_jpatchline *>(object_new_typed(gensym("nobox"), gensym("jpatchline"),
                                                            static_cast<long>(atoms.size()), atoms.data()));
    }

    /* A box at (20, 20) joined to one at (20, 200), shown in a view: the badge tests' scene. */
    struct Joined {
        t_object *view;
        PatcherComponent *canvas;
        t_jpatchline *cord;
    };
    Joined joinedPair()
    {
        t_jbox *a = makeAt(zovtest::kPlainBox, 20, 20);
        t_jbox *b = makeAt(zovtest::kPlainBox, 20, 200);
        // The view is made before the cord, so the cord's component comes from the notice of a new
        // cord and not from the view's first build.
        t_object *view = newView();
        return {view, canvas(view), cord(a, b)};
    }

    /* Straightening off, the cord runs down from its outlet to y 100, then across to x 180. */
    void horizontalRunAt100(t_jpatchline *x)
    {
        // With the threshold at zero the corners set below are kept, instead of the cord being
        // straightened.
        x->straightthresh = 0;
        double sx = 0, sy = 0;
        jpatchline_getstartpoint(x, &sx, &sy);
        t_atom pts[4];
        // The first corner shares its x with the start point, which makes the first run vertical.
        // The second has the same y, 100, which gives the horizontal run whose pixels the drawing
        // tests read.
        atom_setfloat(pts, sx);
        atom_setfloat(pts + 1, 100);
        atom_setfloat(pts + 2, 180);
        atom_setfloat(pts + 3, 100);
        object_attr_setvalueof(x, gensym("midpoints"), 4, pts);
        // Lets the view take in the new corners before a test draws.
        runQueues();
    }

    static t_rect bounds(t_jpatchline *x)
    {
        // Zeros to begin with, so a cord that fills nothing in reports an empty rectangle.
        t_rect r{};
        object_method(x, gensym("getbounds"), &r);
        return r;
    }

    // Measures the path itself, without the margin that getbounds adds. A cord with no path gives
    // an empty rectangle.
    static juce::Rectangle<float> pathExtent(t_jpatchline *x)
    {
        auto *p = static_cast<t_jpath *>(object_method(x, gensym("getpath")));
        return p ? jgraphics_juce_path_from_path(p)->getBounds() : juce::Rectangle<float>();
    }

    /* The canvas drawn at zoom 1 over the canvas rectangle (0, 0, w, h). */
    static juce::Image shot(PatcherComponent *c, double w = 300, double h = 300)
    {
        // The component is sized to the area drawn, so at zoom 1 a pixel of the image has the same
        // coordinates as the canvas point.
        c->setSize(static_cast<int>(w), static_cast<int>(h));
        const t_rect area{0, 0, w, h};
        return c->createPatcherSnapshot(&area, false, true);
    }
};

TEST_F(CordView, OneComponentPerCordFromNewToFree)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 10, 10);
    t_jbox *b = makeAt(zovtest::kPlainBox, 10, 100);
    // Made before there is a view, so its component has to come from the view's first pass over
    // the patcher. The cord called late covers the other way in, being made while the view is
    // open.
    t_jpatchline *early = cord(a, b);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    ASSERT_EQ(1u, c->getLineComponents().size());
    EXPECT_NE(nullptr, c->lineComponentFromLine(&early->ob));
    t_jpatchline *late = cord(b, a);
    ASSERT_EQ(2u, c->getLineComponents().size());
    PatchlineComponent *lc = c->lineComponentFromLine(&late->ob);
    ASSERT_NE(nullptr, lc);
    // Both begin as true, so the check below fails unless the component really reports false for
    // each.
    bool self = true, children = true;
    lc->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self || children) << "cords never take clicks themselves";
    EXPECT_EQ(c->cordLayer, lc->getParentComponent());
    object_free(late);
    EXPECT_EQ(1u, c->getLineComponents().size());
    EXPECT_EQ(nullptr, c->lineComponentFromLine(&late->ob));
}

// The margin is on each side, so it counts twice in the size: 2 units move the left edge by 2 and
// add 4 to the width, and 3 units for a pending cord add 6 to the height.
TEST_F(CordView, BoundsAreThePathGrownByTwoOrByThreeWhenPending)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 10, 10);
    t_jbox *b = makeAt(zovtest::kPlainBox, 80, 120);
    newView();
    t_jpatchline *whole = cord(a, b);
    const juce::Rectangle<float> e = pathExtent(whole);
    const t_rect r = bounds(whole);
    EXPECT_DOUBLE_EQ(e.getX() - 2.0, r.x);
    EXPECT_DOUBLE_EQ(e.getWidth() + 4.0, r.width);
    t_jpatchline *pending = cord(a, nullptr);
    // A pending cord has no target, so this point at (60, 90) is what gives it an extent to
    // measure.
    object_method(pending, gensym("insertsegment"), reinterpret_cast<void *>(-1), 60.0, 90.0);
    const juce::Rectangle<float> pe = pathExtent(pending);
    const t_rect pr = bounds(pending);
    EXPECT_DOUBLE_EQ(pe.getY() - 3.0, pr.y);
    EXPECT_DOUBLE_EQ(pe.getHeight() + 6.0, pr.height);
}

TEST_F(CordView, NonFiniteCordHasNoPathAndZeroBounds)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 10, 10);
    t_jbox *b = makeAt(zovtest::kPlainBox, 80, 120);
    newView();
    t_jpatchline *x = cord(a, b);
    // One bad coordinate is enough: the y of this corner is an ordinary 50.
    double pts[2] = {std::nan(""), 50};
    t_atom at[2];
    atom_setfloat(at, pts[0]);
    atom_setfloat(at + 1, pts[1]);
    // Set before the corners, so straightening cannot drop the bad one and leave an ordinary path
    // behind.
    x->straightthresh = 0;
    object_attr_setvalueof(x, gensym("midpoints"), 2, at);
    EXPECT_EQ(nullptr, object_method(x, gensym("getpath")));
    const t_rect r = bounds(x);
    // Follows from the missing path: the rectangle stays empty and takes no value from the bad
    // corner.
    EXPECT_EQ(0.0, r.width);
}

/* The control points of the one curve of a straight cord drawn curved. */
std::vector<t_pt> curvePoints(t_jpatchline *x)
{
    auto *p = static_cast<t_jpath *>(object_method(x, gensym("getpath")));
    std::vector<t_pt> out;
    t_jgraphics_path_elem *elems = nullptr;
    // With no path the count is 0 and the loop does not run, so the caller gets an empty list.
    const long n = p ? jgraphics_path_getpathelems(p, &elems) : 0;
    // Elements of type 3 hold three points: two control points and the end. Each one found
    // replaces the last, so the result is meant for paths with a single curve.
    for (long i = 0; i < n; ++i)
        if (elems[i].type == 3)
            out = {{elems[i].x1, elems[i].y1}, {elems[i].x2, elems[i].y2}, {elems[i].x3, elems[i].y3}};
    // The elements are a copy made for the caller, who has to free it.
    sysmem_freeptr(elems);
    return out;
}

TEST_F(CordView, CurvedCordsBendThirtyOrFiftyFourUnits)
{
    // Affects every cord made from here on, until the fixture's TearDown switches it off.
    jpatchline_setcurved(1);
    struct Case {
        double dx, dy, bend;
    };
    // Both boxes are 150 apart in x; only the drop differs. A drop of 40 bends by 30 units and one
    // of 250 by 54.
    for (const Case &c : {Case{150, 40, 30}, Case{150, 250, 54}}) {
        t_jbox *a = makeAt(zovtest::kPlainBox, 10, 10);
        t_jbox *b = makeAt(zovtest::kPlainBox, 10 + c.dx, 10 + c.dy);
        newView();
        t_jpatchline *x = cord(a, b);
        double sx = 0, sy = 0, ex = 0, ey = 0;
        jpatchline_getstartpoint(x, &sx, &sy);
        jpatchline_getendpoint(x, &ex, &ey);
        const std::vector<t_pt> pts = curvePoints(x);
        ASSERT_EQ(3u, pts.size()) << "bend " << c.bend;
        // Control points are cut to a whole unit and then moved to the middle of it. A start at y
        // 29.7 with a bend of 30 gives 59.7, then 59, then 59.5.
        EXPECT_DOUBLE_EQ(std::trunc(sy + c.bend) + 0.5, pts[0].y) << "bend " << c.bend;
        // The second control point lies above the end by the same bend, so the cord enters the
        // inlet from above.
        EXPECT_DOUBLE_EQ(std::trunc(ey - c.bend) + 0.5, pts[1].y) << "bend " << c.bend;
        EXPECT_DOUBLE_EQ(std::trunc(ex) + 0.5, pts[2].x);
    }
}

// Reads single pixels across the horizontal run at y 100. A cord 2 units wide reaches from 99 to
// 101, so the pixel at 103 must still be background.
TEST_F(CordView, PlainCordPaintsOutlinedAndSelectionAddsABlueBand)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 20, 20);
    t_jbox *b = makeAt(zovtest::kPlainBox, 200, 200);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    t_jpatchline *x = cord(a, b);
    horizontalRunAt100(x);
    const juce::Image plain = shot(c);
    const juce::Colour background = ViewTest::pixel(plain, 120, 130);
    const juce::Colour centre = ViewTest::pixel(plain, 120, 100);
    EXPECT_NE(background, centre) << "the cord is drawn";
    EXPECT_EQ(background, ViewTest::pixel(plain, 120, 103)) << "2 units wide, no more";

    // Selects through the same list of atoms that the attribute uses, here with a single entry
    // built in place.
    c->setSelectedLines(1, std::vector<t_atom>{[&] {
                               t_atom at;
                               atom_setobj(&at, x);
                               return at;
                           }()}.data());
    ASSERT_TRUE(c->lineComponentFromLine(&x->ob)->isSelected());
    const juce::Image selected = shot(c);
    // A band of 5 units centred on y 100 reaches 102.5, so it covers part of this pixel, which the
    // plain cord leaves alone.
    const juce::Colour band = ViewTest::pixel(selected, 120, 102);
    EXPECT_NE(background, band) << "the selection band is 5 units wide";
    EXPECT_GT(band.getBlue(), band.getRed());
}

/* A cord's path is kept from one paint to the next: after each change the picture is the one
   drawn from a path made afresh, and it shows the change. */
TEST_F(CordView, KeptPathFollowsEndsColourMidpointsAndZoom)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 20, 20);
    t_jbox *b = makeAt(zovtest::kPlainBox, 200, 200);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    t_jpatchline *x = cord(a, b);
    runQueues();
    // Compares sizes first and then every pixel exactly, with no tolerance. That is fair because
    // both pictures come from the same drawing code.
    auto samePixels = [](const juce::Image &one, const juce::Image &other) {
        if (one.getBounds() != other.getBounds())
            return false;
        for (int y = 0; y < one.getHeight(); ++y)
            for (int px = 0; px < one.getWidth(); ++px)
                if (one.getPixelAt(px, y) != other.getPixelAt(px, y))
                    return false;
        return true;
    };
    auto setFloats = [](t_object *o, const char *attr, std::vector<double> values) {
        std::vector<t_atom> atoms(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            atom_setfloat(&atoms[i], values[i]);
        object_attr_setvalueof(o, gensym(attr), static_cast<long>(atoms.size()), atoms.data());
    };
    // The changes pile up: each is applied on top of the earlier ones, and the picture before it
    // is the one left by the previous round.
    const struct {
        const char *change;
        std::function<void()> apply;
    } changes[] = {
        {"its end's box moved", [&] { setFloats(&b->b_ob, "patching_rect", {120, 240, 40, 20}); }},
        {"its colour", [&] {
             t_jrgba red{0.9, 0.1, 0.1, 1};
             jpatchline_setcolor(x, &red);
         }},
        {"its midpoints", [&] { x->straightthresh = 0; setFloats(&x->ob, "midpoints", {24, 150, 140, 150}); }},
        {"the zoom", [&] { patcherview_set_zoomfactor(view, 1.5); }},
    };
    juce::Image before = shot(c);
    for (const auto &change : changes) {
        change.apply();
        runQueues();
        const juce::Image kept = shot(c);
        // Throws the kept path away, so the next drawing has to build a new one from the cord's
        // present state.
        zov::patcher::cordPathSeams().dropPath(x);
        const juce::Image afresh = shot(c);
        // Without this check the next one could pass for a change that had no effect, since two
        // unchanged pictures are equal as well.
        EXPECT_FALSE(samePixels(before, kept)) << change.change << " shows";
        EXPECT_TRUE(samePixels(kept, afresh)) << change.change << ": the kept path is the one made afresh";
        before = kept;
    }
}

TEST_F(CordView, SignalCordIsDashedInTwoColours)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 20, 20);
    t_jbox *b = makeAt(zovtest::kPlainBox, 200, 200);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    t_jpatchline *x = cord(a, b);
    object_attr_setsym(x, gensym("defpaintmethod"), gensym("signal"));
    // Setting the attribute has to find a paint method. If it found none, the cord would be drawn
    // plainly and the pixel checks would fail for a less obvious reason.
    ASSERT_NE(nullptr, x->paintmethod);
    horizontalRunAt100(x);
    const juce::Image img = shot(c);
    // Sixteen neighbouring pixels along the run at y 100, from x 60 to 75: two full periods of the
    // dash pattern.
    std::vector<juce::Colour> run;
    for (int px = 60; px < 76; ++px)
        run.push_back(ViewTest::pixel(img, px, 100));
    int changes = 0;
    for (size_t i = 1; i < run.size(); ++i)
        changes += run[i] != run[i - 1];
    // Colour edges lie 4 pixels apart, so sixteen pixels contain at least three of them wherever
    // the pattern starts. Blended edge pixels can only add to the count.
    EXPECT_GE(changes, 3) << "4-on 4-off dashes change colour every 4 units";
    // Indexes 1 and 5 are half a period apart and so fall in different colours, while 1 and 9 are
    // a full period apart and must match.
    EXPECT_NE(run[1], run[5]);
    EXPECT_EQ(run[1], run[9]) << "the pattern repeats every 8 units";
}

TEST_F(CordView, HitSquareIsThreeAndAHalfUnitsAtLeastOnePixel)
{
    // The side scales with the zoom and is rounded: 3.5 at zoom 1 becomes 4, and 0.875 at zoom
    // 0.25 becomes 1.
    EXPECT_EQ(4, PatchlineComponent::hitSquareSide(1.0));
    EXPECT_EQ(1, PatchlineComponent::hitSquareSide(0.25));
    t_jbox *a = makeAt(zovtest::kPlainBox, 20, 20);
    t_jbox *b = makeAt(zovtest::kPlainBox, 20, 200);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    c->setSize(400, 400);
    t_jpatchline *x = cord(a, b);
    runQueues();
    double sx = 0, sy = 0;
    jpatchline_getstartpoint(x, &sx, &sy);
    int px = 0, py = 0;
    // Both boxes have the same x, so the cord runs straight down and a point 60 units below its
    // start lies on it. The hit test takes component pixels, so the point is converted first.
    c->canvasToComponentPosition(c, sx, sy + 60, px, py);
    // A value the hit test does not give for this cord, so the 0 below proves that it was written.
    int part = -7;
    EXPECT_EQ(c->lineComponentFromLine(&x->ob), c->getPatchLineAt(px, py, &part));
    EXPECT_EQ(0, part);
    // Ten pixels to the side is well outside a square 4 pixels wide.
    EXPECT_EQ(nullptr, c->getPatchLineAt(px + 10, py));
}

TEST_F(CordView, BadgesMarkDisabledAndWatchedCords)
{
    const auto [view, c, x] = joinedPair();
    PatchlineComponent *lc = c->lineComponentFromLine(&x->ob);
    ASSERT_NE(nullptr, lc);
    EXPECT_EQ(nullptr, lc->getBadge());
    t_atom tap[2];
    // The first number is what the badge shows. Zero there means the cord is not watched.
    atom_setlong(tap, 3);
    atom_setlong(tap + 1, 0);
    object_attr_setvalueof(x, gensym("wiretap_info"), 2, tap);
    ASSERT_NE(nullptr, lc->getBadge());
    EXPECT_EQ(juce::String("3"), lc->getBadge()->label());
    // The cord is still watched with number 3, so this also shows that being disabled wins over
    // the number.
    object_attr_setlong(x, gensym("disabled"), 1);
    EXPECT_EQ(juce::String("x"), lc->getBadge()->label());
    const juce::Image disc = lc->getBadge()->createComponentSnapshot(lc->getBadge()->getLocalBounds(), false);
    const juce::Colour centre = disc.getPixelAt(4, 8);
    EXPECT_GT(centre.getRed(), centre.getGreen()) << "a disabled cord's disc is red";
    // There are two reasons for a badge, so it goes only once both are taken away: first the
    // number, then the disabled state.
    atom_setlong(tap, 0);
    object_attr_setvalueof(x, gensym("wiretap_info"), 2, tap);
    object_attr_setlong(x, gensym("disabled"), 0);
    EXPECT_EQ(nullptr, lc->getBadge());
}

TEST_F(CordView, BadgesFollowTheTraceSwitch)
{
    const auto [view, c, x] = joinedPair();
    t_atom tap[2];
    atom_setlong(tap, 4);
    atom_setlong(tap + 1, 1);
    object_attr_setvalueof(x, gensym("wiretap_info"), 2, tap);
    // Fetched once and used throughout, so the badge has to adapt to the trace switch and the lock
    // without being replaced.
    zov::view::PatchlineBadgeComponent *badge = c->lineComponentFromLine(&x->ob)->getBadge();
    ASSERT_NE(nullptr, badge);
    // The disc's alpha near its left edge, clear of the label.
    auto discAlpha = [&] {
        const juce::Image disc = badge->createComponentSnapshot(badge->getLocalBounds(), false);
        return disc.getPixelAt(3, 8).getAlpha();
    };
    struct Case {
        bool tracing, locked;
        int minAlpha, maxAlpha;
    };
    // Without tracing, 40 % of 255 is about 102, which lies inside 60 to 200. With tracing the
    // disc is opaque, and then it stays visible in a locked view too.
    const Case cases[] = {
        {false, false, 60, 200},  // 40 %, over the disc's shadow
        {true, false, 250, 255},
        {false, true, 0, 0},      // a watched cord's badge hides in a locked view
        {true, true, 250, 255},
    };
    for (const Case &k : cases) {
        trace_enable(k.tracing ? 1 : 0);
        patcherview_set_locked(view, k.locked ? 1 : 0);
        const int alpha = discAlpha();
        EXPECT_GE(alpha, k.minAlpha) << "tracing " << k.tracing << " locked " << k.locked;
        EXPECT_LE(alpha, k.maxAlpha) << "tracing " << k.tracing << " locked " << k.locked;
    }
    // The switch is shared by the whole program, so it must not stay on for other tests.
    trace_enable(0);
    // A disabled cord's badge shows in a locked view with tracing off.
    object_attr_setlong(x, gensym("disabled"), 1);
    // The last case left the view locked, so what keeps the badge visible here is the disabled
    // state alone.
    EXPECT_GT(discAlpha(), 90);
}

TEST_F(CordView, SetHiddenMarksExactlyTheGivenObjects)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 20, 20);
    t_jbox *b = makeAt(zovtest::kPlainBox, 20, 200);
    t_jbox *d = makeAt(zovtest::kPlainBox, 200, 200);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    t_jpatchline *ab = cord(a, b);
    // Hidden below and then not named in the list, so it has to be shown again, as a is among the
    // boxes.
    t_jpatchline *ad = cord(a, d);
    jbox_set_hidden(&a->b_ob, 1);  // hidden now, not named below: shown again
    jpatchline_set_hidden(&ad->ob, 1);
    std::vector<t_atom> atoms(3);
    atom_setobj(&atoms[0], b);
    atom_setobj(&atoms[1], ab);  // a cord among boxes: nothing of the box kind
    atom_setlong(&atoms[2], 7);
    // Entries of the wrong kind are passed over without an error: the cord and the number 7 do
    // nothing, and only b is taken as a box.
    EXPECT_EQ(ZOV_ERR_NONE, c->setHiddenBoxes(3, atoms.data()));
    EXPECT_EQ((std::vector<char>{0, 1, 0}),
              (std::vector<char>{jbox_get_hidden(&a->b_ob), jbox_get_hidden(&b->b_ob), jbox_get_hidden(&d->b_ob)}));
    // The same three atoms read as cords: now b and the number are passed over and ab is hidden,
    // while ad, hidden before, comes back.
    EXPECT_EQ(ZOV_ERR_NONE, c->setHiddenLines(3, atoms.data()));
    EXPECT_EQ(1, jpatchline_get_hidden(&ab->ob));
    EXPECT_EQ(0, jpatchline_get_hidden(&ad->ob));
    // An empty list names nothing, so every cord is shown.
    EXPECT_EQ(ZOV_ERR_NONE, c->setHiddenLines(0, nullptr));
    EXPECT_EQ(0, jpatchline_get_hidden(&ab->ob));
}

/* Counts the view's "attr_modified" notifications by attribute name. */
struct AttrWatcher {
    // Has to stay the first member, because the object system handles the watcher through a
    // pointer to its header.
    t_object ob;
    long boxes, lines;
};

// The data sent with "attr_modified" is the attribute that changed, so its name is asked of it.
// Other messages, and notices without data, are let through uncounted.
t_zov_err watcherNotify(AttrWatcher *x, t_symbol *, t_symbol *msg, void *, void *data)
{
    if (msg != gensym("attr_modified") || !data)
        return ZOV_ERR_NONE;
    t_symbol *name = static_cast<t_symbol *>(object_method(data, gensym("getname")));
    if (name == gensym("selectedboxes"))
        ++x->boxes;
    else if (name == gensym("selectedlines"))
        ++x->lines;
    return ZOV_ERR_NONE;
}

AttrWatcher *newWatcher(t_object *view)
{
    // The class is registered on the first call only; later calls reuse it.
    static t_class *cls = [] {
        t_class *c = class_new("cordviewwatcher", nullptr, nullptr, sizeof(AttrWatcher), nullptr, 0);
        class_addmethod(c, zov::asMethod(&watcherNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    auto *w = static_cast<AttrWatcher *>(object_alloc(cls));
    w->boxes = w->lines = 0;
    // From here on the view's notifications reach the watcher. The caller has to detach and then
    // free it.
    object_attach_byptr(w, view);
    return w;
}

std::vector<t_object *> selected(t_object *view, const char *attr)
{
    long ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(view, gensym(attr), &ac, &av);
    std::vector<t_object *> out;
    for (long i = 0; i < ac; ++i)
        out.push_back(static_cast<t_object *>(atom_getobj(av + i)));
    // The getter allocates the array of atoms and the caller frees it. The objects the atoms point
    // to are not affected.
    sysmem_freeptr(av);
    return out;
}

TEST_F(CordView, SelectionAttributesSkipWhatTheViewDoesNotShow)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 20, 20);
    t_jbox *b = makeAt(zovtest::kPlainBox, 20, 200);
    t_object *view = newView();
    t_jpatchline *x = cord(a, b);
    // A second patcher supplies something that is real but not shown in this view. It is freed at
    // the end.
    t_jpatcher *other = zovtest::newPatcher();
    t_object *foreign = jpatcher_get_firstobject(other);
    AttrWatcher *w = newWatcher(view);

    std::vector<t_atom> wanted(6);
    atom_setobj(&wanted[0], b);
    atom_setobj(&wanted[1], x);          // a cord in the box list: skipped
    atom_setlong(&wanted[2], 5);         // wrong kind
    atom_setobj(&wanted[3], a);
    atom_setobj(&wanted[4], b);          // duplicate
    atom_setsym(&wanted[5], gensym("no-such-id"));
    PatcherComponent *c = canvas(view);
    c->setSelectedBoxes(6, wanted.data());
    // Of the six entries two are left, in the order given: b, then a. The second b adds nothing.
    EXPECT_EQ((std::vector<t_object *>{&b->b_ob, &a->b_ob}), selected(view, "selectedboxes"));
    EXPECT_EQ(2, w->boxes) << "one notification per change";
    c->setSelectedBoxes(6, wanted.data());
    EXPECT_EQ(2, w->boxes) << "the same selection again changes nothing";
    // Through the attribute, which adds its own notice of being set.
    object_attr_setvalueof(view, gensym("selectedboxes"), 1, wanted.data());
    // Leaving out a is one change and setting the attribute sends one notice more, which takes the
    // count from 2 to 4.
    EXPECT_EQ((std::vector<t_object *>{&b->b_ob}), selected(view, "selectedboxes"));
    EXPECT_EQ(4, w->boxes);

    std::vector<t_atom> lines(3);
    atom_setobj(&lines[0], x);
    atom_setobj(&lines[1], a);  // a box in the cord list: skipped
    // Falls back on the patcher itself if the other patcher has no box. Either way it is nothing
    // this view shows as a cord.
    atom_setobj(&lines[2], foreign ? foreign : &other->ob);
    c->setSelectedLines(3, lines.data());
    EXPECT_EQ((std::vector<t_object *>{&x->ob}), selected(view, "selectedlines"));
    EXPECT_EQ(1, w->lines);

    c->setSelectedBoxes(0, nullptr);
    EXPECT_TRUE(selected(view, "selectedboxes").empty());
    // Only b was still selected, so emptying the selection is a single change.
    EXPECT_EQ(5, w->boxes);
    object_free(x);
    EXPECT_TRUE(selected(view, "selectedlines").empty()) << "a freed cord leaves the selection";
    // Detached before it is freed, so the view does not notify an object that is gone.
    object_detach_byptr(w, view);
    object_free(w);
    object_free(other);
}

TEST_F(CordView, SelectedBoxGetsCornerHandlesThatSizeItsWidth)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 20, 20, 60, 20);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    BoxComponent *bc = c->boxComponentFromBox(&a->b_ob);
    c->getSelectedBoxes().selectOnly(bc);
    std::vector<std::pair<int, int>> handles;
    // The overlay holds other kinds of component as well, so the sizing handles are picked out by
    // type.
    for (int i = 0; i < c->overlayLayer->getNumChildComponents(); ++i)
        if (auto *h = dynamic_cast<zov::view::BoxSizingComponent *>(c->overlayLayer->getChildComponent(i)))
            handles.push_back({h->position, h->behaviour});
    // Pairs of position and behaviour. The handles stand at positions 0, 2, 4 and 6, and
    // behaviours 3 and 7 size the width only, which is why no handle here has a diagonal
    // behaviour.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 7}, {2, 3}, {4, 3}, {6, 7}}), handles);
    // The top-left handle is centred on the corner of the box's 1-unit border: 8 units at zoom 1.
    double x = 0, y = 0, w = 0, h = 0;
    zov::view::BoxSizingComponent::getBoundsCanvasRelativeForBox(bc, 0, x, y, w, h);
    // The corner is at 20, the middle of the 1-unit border is half a unit further in, and half of
    // the 8-unit handle is taken off: 16.5.
    EXPECT_DOUBLE_EQ(20 + 0.5 - 4, x);
    EXPECT_DOUBLE_EQ(8.0, w);
    patcherview_set_zoomfactor(view, 0.2);
    zov::view::BoxSizingComponent::getBoundsCanvasRelativeForBox(bc, 0, x, y, w, h);
    // Eight units at zoom 0.2 would be 1.6 pixels. The minimum of 2 pixels divided by 0.2 makes 10
    // units.
    EXPECT_DOUBLE_EQ(10.0, w) << "never under 2 pixels";
    c->getSelectedBoxes().deselectAll();
    for (int i = 0; i < c->overlayLayer->getNumChildComponents(); ++i)
        EXPECT_EQ(nullptr, dynamic_cast<zov::view::BoxSizingComponent *>(c->overlayLayer->getChildComponent(i)));
}

/* Each handle shows the resize cursor of its direction, also when its box is selected again after
   every handle of the canvas went (the canvas keeps the cursors it made between selections). */
TEST_F(CordView, SizingHandlesShowTheirDirectionsCursorEachTimeTheyAreMade)
{
    using Cursor = juce::MouseCursor;
    t_jbox *wide = makeAt(zovtest::kPlainBox, 20, 20, 60, 20);
    t_jbox *both = makeAt(zovtest::kPlainBox, 120, 20, 60, 20);
    // Lets this box grow in both directions, so its corner handles get diagonal cursors where the
    // other box's get horizontal ones.
    object_attr_setchar(both, gensym("growboth"), 1);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    auto cursors = [&] {
        std::vector<std::pair<int, bool>> out;  // position, cursor of its direction
        for (int i = 0; i < c->overlayLayer->getNumChildComponents(); ++i)
            if (auto *h = dynamic_cast<zov::view::BoxSizingComponent *>(c->overlayLayer->getChildComponent(i))) {
                // Indexed by behaviour, not by position: a corner handle of a box that sizes only
                // its width has behaviour 3 or 7 and shows the left-right cursor.
                const Cursor::StandardCursorType expected[] = {
                    Cursor::BottomRightCornerResizeCursor, Cursor::UpDownResizeCursor,
                    Cursor::BottomLeftCornerResizeCursor,  Cursor::LeftRightResizeCursor,
                    Cursor::BottomRightCornerResizeCursor, Cursor::UpDownResizeCursor,
                    Cursor::BottomLeftCornerResizeCursor,  Cursor::LeftRightResizeCursor};
                out.push_back({h->position, h->getMouseCursor() == expected[h->behaviour]});
            }
        return out;
    };
    const std::vector<std::pair<int, bool>> fourRight{{0, true}, {2, true}, {4, true}, {6, true}};
    // The second round makes the handles again after all earlier ones are gone, which is when a
    // cursor kept by the canvas would show up if it were wrong.
    for (int round = 0; round < 2; ++round)
        for (t_jbox *box : {wide, both}) {
            c->getSelectedBoxes().selectOnly(c->boxComponentFromBox(&box->b_ob));
            EXPECT_EQ(fourRight, cursors()) << "round " << round;
            c->getSelectedBoxes().deselectAll();
            EXPECT_TRUE(cursors().empty());
        }
    c->getSelectedBoxes().selectOnly(c->boxComponentFromBox(&wide->b_ob));
    c->getSelectedBoxes().addToSelection(c->boxComponentFromBox(&both->b_ob));
    // With both boxes selected there are eight handles at once, and each must have the cursor of
    // its own box.
    int horizontal = 0, diagonal = 0;
    for (int i = 0; i < c->overlayLayer->getNumChildComponents(); ++i)
        if (auto *h = dynamic_cast<zov::view::BoxSizingComponent *>(c->overlayLayer->getChildComponent(i))) {
            horizontal += h->getMouseCursor() == Cursor::LeftRightResizeCursor;
            diagonal += h->getMouseCursor() == Cursor::BottomRightCornerResizeCursor ||
                        h->getMouseCursor() == Cursor::BottomLeftCornerResizeCursor;
        }
    EXPECT_EQ(4, horizontal) << "the wide box's four handles size its width";
    EXPECT_EQ(4, diagonal) << "the other box's size both ways";
}

TEST_F(CordView, ScalingOverlayFramesTheSelectedBoxesUntilTheSelectionChanges)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 20, 20, 60, 20);
    t_jbox *b = makeAt(zovtest::kPlainBox, 120, 100, 60, 20);
    t_jbox *outside = makeAt(zovtest::kPlainBox, 300, 300);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    t_jpatchline *inside = cord(a, b);
    // One of its ends is a box that will not be selected, so the overlay has to leave it out.
    t_jpatchline *leaving = cord(a, outside);
    c->getSelectedBoxes().selectOnly(c->boxComponentFromBox(&a->b_ob));
    c->getSelectedBoxes().addToSelection(c->boxComponentFromBox(&b->b_ob));
    // Counts overlay children of the type its argument points to. The argument's value is not
    // used, which is why null pointers are passed in.
    auto count = [&](auto *kind) {
        int n = 0;
        for (int i = 0; i < c->overlayLayer->getNumChildComponents(); ++i)
            n += dynamic_cast<decltype(kind)>(c->overlayLayer->getChildComponent(i)) != nullptr;
        return n;
    };
    const auto *sizing = static_cast<zov::view::BoxSizingComponent *>(nullptr);
    const auto *scaling = static_cast<zov::view::BoxScalingComponent *>(nullptr);
    // Two selected boxes with four handles each.
    ASSERT_EQ(8, count(sizing));

    c->menu_scale();
    zov::view::BoxScalingComponent *overlay = c->scalingComponent.getComponent();
    ASSERT_NE(nullptr, overlay);
    EXPECT_EQ(0, count(sizing)) << "the overlay replaces the sizing handles";
    ASSERT_EQ(1u, overlay->lines.size()) << "only the cord between the two boxes";
    EXPECT_EQ(&inside->ob, atom_getobj(&overlay->lines[0]));
    double x = 0, y = 0, w = 0, h = 0;
    overlay->getBoundsCanvasRelative(x, y, w, h);
    t_atom pair[2];
    atom_setobj(pair, a);
    atom_setobj(pair + 1, b);
    t_rect span{};
    ASSERT_EQ(ZOV_ERR_NONE, jpatcher_boxspan(patcher, view, 2, pair, &span));
    // The overlay is larger than the span of the two boxes by 6 units on each side, hence 6 off
    // the position and 12 on the width.
    EXPECT_DOUBLE_EQ(span.x - 6, x);
    EXPECT_DOUBLE_EQ(span.width + 12, w);
    // Component pixels at zoom 1: the frame starts 6 in; handles straddle its corners and edges.
    const int left = 6, top = 6, right = 6 + static_cast<int>(span.width), bottom = 6 + static_cast<int>(span.height);
    struct Probe {
        int x, y, wanted;
    };
    // Corners are numbered 0, 2, 4, 6 clockwise from the top left and the left edge is 7; 8 is the
    // inside and -1 is nothing. The probe 2 pixels left of the frame still gives 7, since handles
    // reach into the margin.
    for (const Probe &p : {Probe{left, top, 0}, Probe{right, top, 2}, Probe{right, bottom, 4}, Probe{left, bottom, 6},
                           Probe{left - 2, (top + bottom) / 2, 7}, Probe{(left + right) / 2, (top + bottom) / 2, 8},
                           Probe{1, 1, -1}})
        EXPECT_EQ(p.wanted, overlay->whichSizingRect(p.x, p.y)) << p.x << ", " << p.y;
    EXPECT_FALSE(overlay->hitTest(1, 1)) << "the margin lets clicks through";
    EXPECT_TRUE(overlay->hitTest((left + right) / 2, (top + bottom) / 2));

    c->menu_scale();
    EXPECT_EQ(0, count(scaling)) << "a second call turns it off";
    EXPECT_EQ(8, count(sizing)) << "and the selected boxes get their handles back";
    c->menu_scale();
    ASSERT_EQ(1, count(scaling));
    // Box b goes while a stays selected, so the overlay has to close even though the selection is
    // not empty.
    c->getSelectedBoxes().deselect(c->boxComponentFromBox(&b->b_ob));
    EXPECT_EQ(0, count(scaling)) << "a selection change turns it off";
    EXPECT_EQ(4, count(sizing)) << "the box still selected";
    (void)leaving;
}

TEST_F(CordView, SelectedCordGetsTwoEndGrips)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 20, 20);
    t_jbox *b = makeAt(zovtest::kPlainBox, 20, 200);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    t_jpatchline *x = cord(a, b);
    (void)bounds(x);  // grips sit on a drawn path
    c->getSelectedLines().selectOnly(c->lineComponentFromLine(&x->ob));
    // The grips are counted only after the queues have run, both here and after the deselection.
    runQueues();
    auto grips = [&] {
        std::vector<juce::Rectangle<int>> out;
        for (int i = 0; i < c->overlayLayer->getNumChildComponents(); ++i)
            if (auto *h = dynamic_cast<zov::view::PatchlineHandleComponent *>(c->overlayLayer->getChildComponent(i)))
                out.push_back(h->getBounds());
        return out;
    };
    ASSERT_EQ(2u, grips().size());
    // Relies on the order of children in the overlay: the grip at the outlet is made first, and
    // the box with the outlet is the higher one.
    EXPECT_LT(grips()[0].getY(), grips()[1].getY()) << "the outlet grip above the inlet grip";
    c->getSelectedLines().deselectAll();
    runQueues();
    EXPECT_TRUE(grips().empty());
}

// One thread keeps asking for the cord's bounds while the test's own thread keeps dropping and
// redrawing the path. Both may have to build it at the same moment.
TEST_F(CordView, CordPathsAskedOnAnotherThreadWhileTheViewPaints)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 20, 20);
    t_jbox *b = makeAt(zovtest::kPlainBox, 150, 200);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    t_jpatchline *x = cord(a, b);
    // Atomic because both are used by the two threads with no other lock around them.
    std::atomic<bool> stop{false};
    std::atomic<long> asked{0};
    std::thread asker([&] {
        while (!stop) {
            t_rect r{};
            object_method(x, gensym("getbounds"), &r);
            // The cord has a shape throughout, so an empty rectangle would mean the asker had seen
            // the path while it was dropped or only partly built.
            EXPECT_GT(r.width, 0.0);
            ++asked;
        }
    });
    // Ends the loop after a minute if one side stops making progress, so a stall shows as a failed
    // count and not as a loop without end.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    long painted = 0;
    // Goes on until both sides have had at least 20 turns, so the two threads really overlap
    // whichever of them is faster.
    while ((painted < 20 || asked < 20) && std::chrono::steady_clock::now() < guard) {
        jpatchline_notifychanged(x);  // drops the path: both sides build it again
        runQueues();
        (void)shot(c, 200, 250);
        ++painted;
    }
    stop = true;
    // The thread uses local variables and the cord, so it has to finish before they go. A thread
    // destroyed without being joined would also end the whole program.
    asker.join();
    EXPECT_GE(asked.load(), 20);
}

} // namespace
