/* The zoom controller's mappings between canvas and world pixels, the placing of zoomable
   components (each corner rounded on its own, bad canvas data kept to finite bounds), the
   walk's order, refused factors, and the animator on a showing window of the test Xvfb. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "toolkit/zoomablecomponent.h"
#include "toolkit/zoomcontroller.h"
#include "xserver.h"

using zov::toolkit::ZoomableComponent;
using zov::toolkit::ZoomController;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

/* A zoomable component with a canvas rectangle of its own; it records its updates in a log. */
struct Box : ZoomableComponent {
    // Without a log nothing is recorded. The log belongs to the test and has to outlive the box.
    Box(ZoomController *zc, std::string name, juce::Rectangle<double> canvas, std::vector<std::string> *log = nullptr)
        : ZoomableComponent(zc), name(std::move(name)), canvas(canvas), log(log)
    {
    }
    // Asked for whenever the box is placed, so the log lists the boxes in the order the walk
    // updates them. canvas is read afresh each time, so a test can change it and update again.
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override
    {
        if (log)
            log->push_back(name);
        x = canvas.getX();
        y = canvas.getY();
        w = canvas.getWidth();
        h = canvas.getHeight();
    }
    /* Fills its canvas rectangle, in canvas units from its own corner, through the zoom. */
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override
    {
        painted = t;
        g.setColour(juce::Colours::black);
        g.fillRect(juce::Rectangle<float>(0, 0, float(canvas.getWidth()), float(canvas.getHeight())).transformedBy(t));
    }
    std::string name;
    juce::Rectangle<double> canvas;
    std::vector<std::string> *log;
    // Starts as a shift that no zoom produces, so a box that was never painted cannot pass for one
    // painted through the right transform.
    juce::AffineTransform painted{juce::AffineTransform::translation(99, 99)};
};

/* A patcher component and its world as the view lays them out: the world scrolled so that
   canvas (0, 0) sits at the root's (100, 50). */
struct View {
    // The world is 65536 pixels each way with canvas (0, 0) at its pixel 32768. Moving it by 100 -
    // 32768 and 50 - 32768 brings that pixel to the root's (100, 50).
    View()
    {
        root.setBounds(0, 0, 400, 300);
        world.setBounds(100 - 32768, 50 - 32768, 65536, 65536);
        root.addAndMakeVisible(world);
    }
    juce::Component root;
    juce::Component world;
    // Last, because it takes the addresses of the other two, and so the first to be destroyed.
    // Boxes keep a pointer to it, which is why tests delete the world's children before the View
    // ends.
    ZoomController zoom{&root, &world};
};

// The world x for a canvas x, checking on the way that canvas y 0 stays at 32768 at any zoom used.
int worldX(ZoomController &zc, double x)
{
    int wx = 0, wy = 0;
    zc.canvasToWorld(x, 0.0, wx, wy);
    EXPECT_EQ(wy, 32768);
    return wx;
}

TEST(ZoomController, StartsAtOneWithTheOriginAt32768)
{
    View v;
    EXPECT_EQ(v.zoom.getZoom(), 1.0);
    EXPECT_TRUE(v.zoom.getTransform().isIdentity());
    EXPECT_TRUE(v.zoom.getInverseTransform().isIdentity());
    EXPECT_EQ(v.zoom.getAnimationDuration(), 0);
    // Starts at -1 so that the zeros expected below must have been written by the call.
    double x = -1, y = -1;
    v.zoom.worldToCanvas(32768, 32768, x, y);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);
}

TEST(ZoomController, CanvasToWorldRoundsHalvesUpAfterTheFloatScale)
{
    // Just below a half in double, above it with 1.1 narrowed to float (1.10000002384...).
    const double justBelowHalf = (1100.5 - 1e-6) / 1.1;
    // Halves go up for negative values too: -1.0 at zoom 1.5 is -1.5, which becomes -1 and so
    // 32767, and -3.25 at zoom 2 is -6.5, which becomes -6 and so 32762.
    struct Case {
        double zoom, x;
        int world;
    } cases[] = {
        {1.0, 0.0, 32768},       {1.0, 0.5, 32769},  {1.0, -0.5, 32768},   {1.0, 0.4999999, 32768},
        {1.0, 0.49999999, 32769}, // within the 1.5e-8 the device rounding adds
        {1.5, 1.0, 32770},       {1.5, -1.0, 32767}, {2.0, -3.25, 32762},  {1.1, 1000.0, 33868},
        {1.1, justBelowHalf, 33869}, {0.25, 6.0, 32770},
    };
    for (const Case &c : cases) {
        View v;
        v.zoom.ZoomTo(c.zoom);
        EXPECT_EQ(worldX(v.zoom, c.x), c.world) << c.zoom << " " << c.x;
    }
}

TEST(ZoomController, WorldToCanvasUsesTheFloatInverseWithoutRounding)
{
    View v;
    v.zoom.ZoomTo(1.1);
    double x = 0, y = 0;
    v.zoom.worldToCanvas(32768 + 1100, 32768 - 11, x, y);
    EXPECT_NE(x, 1000.0); // 1100 / 1.10000002384...
    EXPECT_NEAR(x, 1000.0, 1e-3);
    EXPECT_NEAR(y, -10.0, 1e-5);
    v.zoom.ZoomTo(4.0);
    // One world pixel either side of the origin at zoom 4 is a quarter of a canvas unit, and 0.25
    // is exact in float, so the results can be compared without a tolerance.
    v.zoom.worldToCanvas(32769, 32767, x, y);
    EXPECT_EQ(x, 0.25);
    EXPECT_EQ(y, -0.25);
}

TEST(ZoomController, RoundTripsReturnThePointUpToOnePixelsRounding)
{
    const double zooms[] = {0.1, 0.5, 1.0, 1.1, 1.5, 3.0, 16.0};
    const double points[] = {0.0, 0.3, -0.7, 10.5, 123.456, -5000.25, 20000.0};
    for (double z : zooms) {
        View v;
        v.zoom.ZoomTo(z);
        for (double p : points) {
            int wx = 0, wy = 0;
            // x and y get opposite signs, so each point also tests its negative.
            v.zoom.canvasToWorld(p, -p, wx, wy);
            double x = 0, y = 0;
            v.zoom.worldToCanvas(wx, wy, x, y);
            // Rounding moves a point by up to half a world pixel, which is 0.5 / z canvas units: 5
            // at zoom 0.1 but 0.03125 at zoom 16. The second term allows for the float inverse,
            // whose error grows with the distance, and the last keeps a little room at point 0.
            const double halfPixel = 0.5 / z + 1e-6 * std::abs(p) + 1e-9;
            EXPECT_NEAR(x, p, halfPixel) << z << " " << p;
            EXPECT_NEAR(y, -p, halfPixel) << z << " " << p;
        }
    }
}

TEST(ZoomController, ComponentPositionsGoThroughTheWorld)
{
    View v;
    v.zoom.ZoomTo(2.0);
    int px = 0, py = 0;
    // 10 at zoom 2 is 20 pixels right of the origin at the root's x 100, so 120; -5 is 10 pixels
    // above y 50, so 40.
    v.zoom.canvasToComponentPosition(&v.root, 10.0, -5.0, px, py);
    EXPECT_EQ(px, 120);
    EXPECT_EQ(py, 40);
    double x = 0, y = 0;
    v.zoom.componentPositionToCanvas(&v.root, 120, 40, x, y);
    EXPECT_EQ(x, 10.0);
    EXPECT_EQ(y, -5.0);
    // Asked for the world itself, the root's scrolling plays no part: 32768 + 20 and 32768 - 10.
    v.zoom.canvasToComponentPosition(&v.world, 10.0, -5.0, px, py);
    EXPECT_EQ(px, 32788);
    EXPECT_EQ(py, 32758);
}

TEST(ZoomableComponent, EachCornerIsRoundedOnItsOwn)
{
    struct Case {
        double zoom;
        juce::Rectangle<double> canvas;
        juce::Rectangle<int> world;
    } cases[] = {
        {1.0, {10, 10, 20.4, 20.4}, {32778, 32778, 20, 20}},   // 30.4 rounds to 30
        {1.0, {10.5, 10.5, 20, 20}, {32779, 32779, 20, 20}},   // 10.5 up, 30.5 up
        {1.0, {10.4, 10.6, 0.2, 0.2}, {32778, 32779, 1, 0}},   // 10.6 up, 10.8 up: width 1 from 0.2
        {1.5, {1, -1, 1, 1}, {32770, 32767, 1, 1}},            // 1.5 and -1.5 both up
        {2.0, {-10, 5, 7.3, 0}, {32748, 32778, 15, 0}},
    };
    for (const Case &c : cases) {
        View v;
        auto *b = new Box(&v.zoom, "b", c.canvas);
        v.world.addAndMakeVisible(b);
        v.zoom.ZoomTo(c.zoom);
        // The size is the distance between the rounded corners, not the rounded size. In the last
        // case x runs from -20 to -5.4, which rounds to -5, so the width is 15, and the height of
        // 0 stays 0.
        EXPECT_EQ(b->getBounds(), c.world) << c.canvas.toString();
        // Frees the box while the controller it points to still exists.
        v.world.deleteAllChildren();
    }
}

TEST(ZoomableComponent, ChildrenArePlacedRelativeToTheirParent)
{
    View v;
    auto *outer = new Box(&v.zoom, "outer", {10, 10, 40, 40});
    auto *inner = new Box(&v.zoom, "inner", {15, 20, 5, 5});
    outer->addAndMakeVisible(inner);
    v.world.addAndMakeVisible(outer);
    v.zoom.ZoomTo(1.5);
    EXPECT_EQ(outer->getBounds(), juce::Rectangle<int>(32783, 32783, 60, 60));
    // The corners are rounded in world pixels first and outer's corner, 15, is then taken off: 23
    // - 15 = 8 and 30 - 15 = 15. The size 7 by 8 comes from 30 - 23 and 38 - 30, though both sides
    // are 7.5 at this zoom.
    EXPECT_EQ(inner->getBounds(), juce::Rectangle<int>(8, 15, 7, 8)); // 22.5 -> 23, 30 -> 30, 37.5 -> 38
    v.world.deleteAllChildren();
}

TEST(ZoomableComponent, BadCanvasRectanglesGiveFiniteBoundsThatAreNotNegative)
{
    const double big = 1e12;
    const juce::Rectangle<double> cases[] = {
        {kNaN, kNaN, kNaN, kNaN}, {kInf, 0, 10, 10},   {-kInf, -kInf, kInf, kInf}, {0, 0, -kInf, 10},
        {big, big, big, big},     {-big, -big, 5, 5},  {-big, 0, 2 * big, 10},     {10, 10, -20, -30},
        {0, 0, kNaN, 10},         {kNaN, 0, 10, kInf}, {2e9, -2e9, 1e9, 4e9},
    };
    for (double zoom : {1.0, 3.0}) {
        for (const auto &canvas : cases) {
            View v;
            v.zoom.ZoomTo(zoom);
            Box b(&v.zoom, "b", canvas);
            // Added without being made visible, and placed by the explicit update that follows.
            v.world.addChildComponent(b);
            b.updateComponentBounds();
            const juce::Rectangle<int> r = b.getBounds();
            EXPECT_GE(r.getWidth(), 0) << canvas.toString();
            EXPECT_GE(r.getHeight(), 0) << canvas.toString();
            // Summed in 64 bits, since x plus width could overflow an int, which is the very thing
            // being ruled out.
            EXPECT_LE(std::int64_t(r.getX()) + r.getWidth(), std::numeric_limits<int>::max());
            EXPECT_LE(std::int64_t(r.getY()) + r.getHeight(), std::numeric_limits<int>::max());
            // The box is a local, so it is taken out of the world rather than deleted with the
            // children.
            v.world.removeChildComponent(&b);
        }
    }
    // Far past the int range the corners saturate, origin included.
    View v;
    int wx = 0, wy = 0;
    v.zoom.canvasToWorld(big, -big, wx, wy);
    EXPECT_EQ(wx, std::numeric_limits<int>::max());
    EXPECT_EQ(wy, std::numeric_limits<int>::min());
    // 2147483646.6 in world pixels rounds to the largest int itself, the last step before
    // saturation. NaN falls back to the origin.
    v.zoom.canvasToWorld(2147483647.0 - 32768.0 - 0.4, kNaN, wx, wy);
    EXPECT_EQ(wx, std::numeric_limits<int>::max());
    EXPECT_EQ(wy, 32768);
}

TEST(ZoomController, NotifyZoomUpdatesParentsFirstAndTheLastChildFirst)
{
    std::vector<std::string> log;
    View v;
    auto *a = new Box(&v.zoom, "A", {0, 0, 50, 50}, &log);
    a->addAndMakeVisible(new Box(&v.zoom, "A1", {1, 1, 2, 2}, &log));
    a->addAndMakeVisible(new Box(&v.zoom, "A2", {2, 2, 2, 2}, &log));
    // A local between two heap components, so it has to leave the world before deleteAllChildren
    // below.
    juce::Component plain; // not zoomable: skipped, its children still visited
    plain.addAndMakeVisible(new Box(&v.zoom, "C1", {3, 3, 2, 2}, &log));
    v.world.addAndMakeVisible(a);
    v.world.addAndMakeVisible(plain);
    v.world.addAndMakeVisible(new Box(&v.zoom, "B", {4, 4, 2, 2}, &log));
    v.zoom.ZoomTo(2.0);
    // The world's children are visited from the last added to the first: B, then C1 inside plain,
    // then A. A is placed before its own children, again last first, because their bounds are
    // relative to it. The log was not cleared before the zoom, so adding the boxes must not have
    // placed them.
    EXPECT_EQ(log, (std::vector<std::string>{"B", "C1", "A", "A2", "A1"}));
    plain.deleteAllChildren();
    v.world.removeChildComponent(&plain);
    v.world.deleteAllChildren();
}

TEST(ZoomController, RefusesFactorsThatAreNotFiniteAndAboveZero)
{
    // The last two are finite and above zero as doubles, but as floats 1e-50 becomes 0 and 1e300
    // infinity.
    const double refused[] = {0.0, -0.0, -1.0, -2.5, kNaN, kInf, -kInf, 1e-50, 1e300};
    for (double z : refused) {
        std::vector<std::string> log;
        View v;
        auto *b = new Box(&v.zoom, "b", {10, 10, 20, 20}, &log);
        v.world.addAndMakeVisible(b);
        // A factor other than the starting 1 is set first, so that keeping the old zoom can be
        // told from falling back to the default.
        v.zoom.ZoomTo(2.0);
        const juce::Rectangle<int> placed = b->getBounds();
        // Drops the entry of the accepted zoom; a refused one must not place anything.
        log.clear();
        v.zoom.ZoomTo(z);
        EXPECT_EQ(v.zoom.getZoom(), 2.0) << z;
        EXPECT_EQ(v.zoom.getTransform().mat00, 2.0f) << z;
        EXPECT_EQ(v.zoom.getInverseTransform().mat00, 0.5f) << z;
        EXPECT_TRUE(log.empty()) << z;
        EXPECT_EQ(b->getBounds(), placed) << z;
        double x = 0, y = 0;
        v.zoom.componentPositionToCanvas(&v.root, 140, 70, x, y);
        // 40 pixels right of the origin at x 100, divided by the zoom of 2.
        EXPECT_EQ(x, 20.0) << z;
        v.world.deleteAllChildren();
    }
}

TEST(ZoomableComponent, CarriesTheZoomablePropertyAndDeletesItsChildren)
{
    View v;
    auto *b = new Box(&v.zoom, "b", {0, 0, 10, 10});
    EXPECT_EQ(ZoomableComponent::PROP_ZOOMABLECOMPONENT.toString(), "ZoomableComponent");
    EXPECT_TRUE(bool(b->getProperties()[ZoomableComponent::PROP_ZOOMABLECOMPONENT]));
    EXPECT_FALSE(v.world.getProperties().contains(ZoomableComponent::PROP_ZOOMABLECOMPONENT));
    // A SafePointer turns null when its component is deleted, which is how the deletion is seen
    // below. Both components are direct children of b, one plain and one zoomable.
    juce::Component::SafePointer<juce::Component> child = new juce::Component;
    juce::Component::SafePointer<juce::Component> grandchild = new Box(&v.zoom, "g", {0, 0, 1, 1});
    b->addAndMakeVisible(child.getComponent());
    b->addAndMakeVisible(grandchild.getComponent());
    EXPECT_EQ(b->getZoomController(), &v.zoom);
    delete b;
    EXPECT_EQ(child.getComponent(), nullptr);
    EXPECT_EQ(grandchild.getComponent(), nullptr);
}

TEST(ZoomableComponent, PaintsThroughThePlainScale)
{
    View v;
    v.zoom.ZoomTo(2.0);
    auto *b = new Box(&v.zoom, "b", {3, 3, 4, 2});
    v.world.addAndMakeVisible(b);
    juce::Image image(juce::Image::ARGB, 20, 20, true);
    {
        // The inner block ends the Graphics before the pixels are read.
        juce::Graphics g(image);
        b->paintEntireComponent(g, false);
    }
    // A pure scale without any shift: neither the box's canvas position (3, 3) nor the world's
    // origin at 32768 reaches paint.
    EXPECT_EQ(b->painted, juce::AffineTransform::scale(2.0f));
    // 4 x 2 canvas units at zoom 2 from the component's own corner: 8 x 4 pixels.
    EXPECT_EQ(image.getPixelAt(7, 3).getAlpha(), 255);
    EXPECT_EQ(image.getPixelAt(8, 3).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(7, 4).getAlpha(), 0);
    v.world.deleteAllChildren();
}

TEST(ZoomableComponent, AHiddenComponentJumpsWhileAnAnimationDurationIsSet)
{
    View v;
    auto *b = new Box(&v.zoom, "b", {10, 10, 20, 20});
    v.world.addAndMakeVisible(b);
    v.zoom.setAnimationDuration(400);
    v.zoom.ZoomTo(2.0);
    // The root was never put on the desktop, so nothing in it is showing. The 400 ms are then
    // ignored and the bounds are final as soon as ZoomTo returns.
    EXPECT_FALSE(b->isShowing());
    EXPECT_FALSE(v.zoom.getAnimator().isAnimating(b));
    EXPECT_EQ(b->getBounds(), juce::Rectangle<int>(32788, 32788, 40, 40));
    v.world.deleteAllChildren();
}

/* On a window of the test X server: the animator moves a showing component to its bounds;
   hidden again mid-way, it stops where it stands and jumps to its new bounds. */
TEST(ZoomableComponentOnScreen, AShowingComponentReachesItsBoundsThroughTheAnimator)
{
    ASSERT_TRUE(zovtest::startOwnXServer());
    View v;
    auto *b = new Box(&v.zoom, "b", {10, 10, 20, 20});
    v.world.addAndMakeVisible(b);
    // Places the box while the duration is still 0, so the first animation starts from known
    // bounds.
    v.zoom.ZoomTo(1.0);
    v.root.addToDesktop(0);
    v.root.setVisible(true);
    // The animator is used for showing components, so the window has to be up before the zoom.
    ASSERT_TRUE(zovtest::pumpUntil([&] { return b->isShowing(); }));

    v.zoom.setAnimationDuration(150);
    v.zoom.ZoomTo(2.0);
    const juce::Rectangle<int> target(32788, 32788, 40, 40);
    EXPECT_TRUE(v.zoom.getAnimator().isAnimating(b));
    EXPECT_NE(b->getBounds(), target); // not moved before the animator's first step
    // The animator works from the message loop, so it advances while pumpUntil runs it.
    EXPECT_TRUE(zovtest::pumpUntil([&] { return !v.zoom.getAnimator().isAnimating(b); }));
    EXPECT_EQ(b->getBounds(), target);
    EXPECT_EQ(b->getAlpha(), 1.0f);

    // A second animation, cut short: hidden, it jumps to the new bounds, not the animation's end.
    v.zoom.setAnimationDuration(60000);
    v.zoom.ZoomTo(3.0);
    // With a duration of a minute the animation cannot be over already, so whatever stops it below
    // is the hiding and the update.
    ASSERT_TRUE(v.zoom.getAnimator().isAnimating(b));
    b->setVisible(false);
    // Moves the target away from the animation's end. That would be (32798, 32798) with sides of
    // 60; the new rectangle at zoom 3 is at 32768 with sides of 30, so the two outcomes cannot be
    // confused.
    b->canvas = {0, 0, 10, 10};
    b->updateComponentBounds();
    EXPECT_FALSE(v.zoom.getAnimator().isAnimating(b));
    EXPECT_EQ(b->getBounds(), juce::Rectangle<int>(32768, 32768, 30, 30));
    v.zoom.setAnimationDuration(0);
    // The window is taken down before the components in it are deleted.
    v.root.removeFromDesktop();
    v.world.deleteAllChildren();
}

} // namespace
