/* Paths: the elements the building operations leave (arcs and their angles, rectangles,
   rounded corners, relative moves), the queries of the current path, path objects, the
   direct drawing and the geometry tests. */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphicstest.h"

namespace {

using zovtest::Canvas;

constexpr double kPi = 3.14159265358979323846;

// Takes a snapshot of the current path. The path copy and the element array both belong to the
// caller, so the elements are copied into the vector before the two are released. Points come out
// with the user matrix already applied, as the scaled tests below show.
std::vector<t_jgraphics_path_elem> elementsOf(t_jgraphics *g)
{
    t_jpath *path = jgraphics_copy_path(g);
    t_jgraphics_path_elem *elems = nullptr;
    const long n = jgraphics_path_getpathelems(path, &elems);
    std::vector<t_jgraphics_path_elem> out(elems, elems + n);
    sysmem_freeptr(elems);
    jgraphics_path_destroy(path);
    return out;
}

struct Extents {
    double x1, y1, x2, y2;
};

Extents extentsOf(t_jgraphics *g)
{
    Extents e{};
    jgraphics_fill_extents(g, &e.x1, &e.y1, &e.x2, &e.y2);
    return e;
}

// The type numbers are 0 for a move, 1 for a line, 3 for a curve and 4 for a close. A curve keeps
// its end point in x3 and y3, and a close carries zero coordinates.
TEST(Path, ElementsCarryTheirPointsAndTypes)
{
    Canvas canvas;
    jgraphics_move_to(canvas.g, 1, 2);
    jgraphics_line_to(canvas.g, 3, 4);
    jgraphics_curve_to(canvas.g, 5, 6, 7, 8, 9, 10);
    jgraphics_close_path(canvas.g);
    const auto e = elementsOf(canvas.g);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].type, 0);
    EXPECT_EQ(e[1].type, 1);
    EXPECT_EQ(e[1].x1, 3);
    EXPECT_EQ(e[2].type, 3);
    EXPECT_EQ(e[2].x3, 9);
    EXPECT_EQ(e[2].y3, 10);
    EXPECT_EQ(e[3].type, 4);
    EXPECT_EQ(e[3].x1, 0);
    // Starts as a non-null dummy so that the check for null proves the call wrote the pointer
    // itself. Stroking a null path gives an empty path object, which still has to be destroyed.
    t_jgraphics_path_elem *none = reinterpret_cast<t_jgraphics_path_elem *>(1);
    t_jpath *empty = jgraphics_path_createstroked(nullptr, 1, 0, 0);
    EXPECT_EQ(jgraphics_path_getpathelems(empty, &none), 0);
    EXPECT_EQ(none, nullptr);
    jgraphics_path_destroy(empty);
}

// A negative size moves the origin: 10 - 5 = 5, so both calls describe the square from (5, 5) to
// (10, 10). Five elements are expected, and the loop compares the four that hold corners.
TEST(Path, ARectangleWithNegativeSizesRunsClockwiseFromItsTopLeft)
{
    Canvas a, b;
    jgraphics_rectangle(a.g, 10, 10, -5, -5);
    jgraphics_rectangle(b.g, 5, 5, 5, 5);
    const auto ea = elementsOf(a.g), eb = elementsOf(b.g);
    ASSERT_EQ(ea.size(), 5u);
    ASSERT_EQ(eb.size(), 5u);
    const float expected[4][2] = {{5, 5}, {10, 5}, {10, 10}, {5, 10}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ea[i].x1, expected[i][0]);
        EXPECT_EQ(ea[i].y1, expected[i][1]);
        EXPECT_EQ(eb[i].x1, expected[i][0]);
        EXPECT_EQ(eb[i].y1, expected[i][1]);
    }
}

TEST(Path, ArcAnglesRunInTheArcsDirection)
{
    struct Case {
        double a1, a2;
        bool negative;
        // NAN marks a case whose end points aren't checked one by one; only the distance between
        // them is.
        double startX, startY, endX, endY; // on a circle of radius 10 at the origin
        double minX, maxX;
    };
    // When the end angle lies behind the start, a turn is added: 3π/2 to π/2 runs on to 5π/2 and
    // passes the rightmost point, so x spans 0 to 10. A sweep of 7π is cut to one full turn, so it
    // ends at its start (10, 0) and not at (-10, 0), where angle 7π would lie.
    const Case cases[] = {
        {3 * kPi / 2, kPi / 2, false, 0, -10, 0, 10, 0, 10},   // half a turn through angle 0
        {0, 7 * kPi, false, 10, 0, 10, 0, -10, 10},            // one full turn, no more
        {kPi / 2, 3 * kPi / 2, true, 0, 10, 0, -10, 0, 10},    // negative: through angle 0 too
        {1e15, 1e15 + kPi, false, NAN, NAN, NAN, NAN, -10, 10}, // far angles: half a turn
    };
    for (const Case &c : cases) {
        Canvas canvas;
        if (c.negative)
            jgraphics_arc_negative(canvas.g, 0, 0, 10, c.a1, c.a2);
        else
            jgraphics_arc(canvas.g, 0, 0, 10, c.a1, c.a2);
        const auto e = elementsOf(canvas.g);
        ASSERT_GE(e.size(), 2u);
        EXPECT_EQ(e[0].type, 0) << "an empty path starts a sub-path at the arc";
        if (!std::isnan(c.startX)) {
            EXPECT_NEAR(e.front().x1, c.startX, 1e-3);
            EXPECT_NEAR(e.front().y1, c.startY, 1e-3);
            EXPECT_NEAR(e.back().x1, c.endX, 1e-3);
            EXPECT_NEAR(e.back().y1, c.endY, 1e-3);
            const Extents x = extentsOf(canvas.g);
            EXPECT_NEAR(x.x1, c.minX, 0.05) << c.a1 << " to " << c.a2;
            EXPECT_NEAR(x.x2, c.maxX, 0.05) << c.a1 << " to " << c.a2;
        } else {
            // Near 1e15 a double moves in steps of 0.125, so the sum with π really adds 3.125. The
            // chord is still almost the full diameter of 20, which the tolerance of 0.5 allows
            // for.
            const double along = std::hypot(e.back().x1 - e.front().x1, e.back().y1 - e.front().y1);
            EXPECT_NEAR(along, 20, 0.5) << "half a turn ends opposite its start";
        }
    }
}

TEST(Path, AnArcOnAPathJoinsItWithALineAndNonFiniteAnglesAddNothing)
{
    Canvas canvas;
    // With a current point present, the arc begins with a line to its own start, (20 + 5, 20) at
    // angle 0. The loop then makes sure that no further move splits the figure.
    jgraphics_move_to(canvas.g, 0, 0);
    jgraphics_arc(canvas.g, 20, 20, 5, 0, kPi);
    const auto e = elementsOf(canvas.g);
    EXPECT_EQ(e[1].type, 1);
    EXPECT_NEAR(e[1].x1, 25, 1e-4);
    EXPECT_NEAR(e[1].y1, 20, 1e-4);
    for (size_t i = 1; i < e.size(); ++i)
        EXPECT_NE(e[i].type, 0);
    // The next three calls each carry a NaN or infinite angle and must leave the path as it is,
    // without even the joining line.
    const size_t before = e.size();
    jgraphics_arc(canvas.g, 20, 20, 5, NAN, 1);
    jgraphics_arc(canvas.g, 20, 20, 5, 0, INFINITY);
    jgraphics_piesegment(canvas.g, 20, 20, 5, -INFINITY, 1, 0.5);
    EXPECT_EQ(elementsOf(canvas.g).size(), before);
}

TEST(Path, ArcsUnderANonUniformScaleAreEllipticalAndEarlierPointsStay)
{
    Canvas canvas;
    jgraphics_scale(canvas.g, 2, 1);
    jgraphics_move_to(canvas.g, 1, 1);
    jgraphics_arc(canvas.g, 10, 10, 5, 0, 2 * kPi);
    const auto e = elementsOf(canvas.g);
    // The matrix is applied when a point is added, so (1, 1) is stored as (2, 1) and the later arc
    // doesn't shift it.
    EXPECT_NEAR(e[0].x1, 2, 1e-4);
    EXPECT_NEAR(e[0].y1, 1, 1e-4);
    double x1, y1, x2, y2;
    // Resetting the matrix leaves the path alone, so new_path has to empty it before the second
    // measurement. The matrix is reset again before the extents are read, so they come out
    // unscaled: the centre at x = 20 with a half width of 10 gives 10 to 30, while y stays 5 to
    // 15.
    jgraphics_identity_matrix(canvas.g);
    jgraphics_new_path(canvas.g);
    jgraphics_scale(canvas.g, 2, 1);
    jgraphics_arc(canvas.g, 10, 10, 5, 0, 2 * kPi);
    jgraphics_identity_matrix(canvas.g);
    jgraphics_fill_extents(canvas.g, &x1, &y1, &x2, &y2);
    EXPECT_NEAR(x1, 10, 0.05);
    EXPECT_NEAR(x2, 30, 0.05);
    EXPECT_NEAR(y1, 5, 0.05);
    EXPECT_NEAR(y2, 15, 0.05);
}

TEST(Path, RelativeMovesReadTheCurrentPointInUserCoordinates)
{
    Canvas canvas;
    jgraphics_scale(canvas.g, 2, 2);
    jgraphics_move_to(canvas.g, 5, 5);
    // The offset counts in user units: from (5, 5) the line runs to (15, 5), stored as (30, 10)
    // under the scale of 2. The current point is reported in user units again, and either output
    // pointer may be null.
    jgraphics_rel_line_to(canvas.g, 10, 0);
    const auto e = elementsOf(canvas.g);
    EXPECT_EQ(e[1].x1, 30);
    EXPECT_EQ(e[1].y1, 10);
    double x = 0, y = 0;
    jgraphics_get_current_point(canvas.g, &x, nullptr);
    jgraphics_get_current_point(canvas.g, nullptr, &y);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 5);
}

TEST(Path, RoundedRectangleCornersAreLimitedToTheSize)
{
    Canvas canvas;
    // The corner sizes are full widths and heights, not radii. A width of 40 can't fit and is
    // limited to the rectangle's 20; the height of 4 puts the start at 10 + 4 / 2 = 12.
    jgraphics_rectangle_rounded(canvas.g, 10, 10, 20, 10, 40, 4);
    const auto e = elementsOf(canvas.g);
    EXPECT_EQ(e[0].x1, 10);
    EXPECT_EQ(e[0].y1, 12) << "starts half a corner height down the left edge";
    const Extents x = extentsOf(canvas.g);
    EXPECT_NEAR(x.x1, 10, 1e-4);
    EXPECT_NEAR(x.x2, 30, 1e-4);
    EXPECT_NEAR(x.y1, 10, 1e-4);
    EXPECT_NEAR(x.y2, 20, 1e-4);
    EXPECT_EQ(jgraphics_in_fill(canvas.g, 20, 15), 1);
    // The corner ellipse is centred on (20, 12) with radii 10 and 2. For (10.3, 10.3) the sum is
    // 0.97² + 0.85² = 1.66, above 1, so the point lies outside the curve.
    EXPECT_EQ(jgraphics_in_fill(canvas.g, 10.3, 10.3), 0) << "the corner is cut";

    Canvas plain;
    // One zero corner dimension is enough to make all four corners square, even with the other at
    // 5.
    jgraphics_rectangle_rounded(plain.g, 0, 0, 10, 10, 0, 5);
    const auto p = elementsOf(plain.g);
    ASSERT_EQ(p.size(), 5u) << "a zero corner gives a plain rectangle";
    EXPECT_EQ(p[0].x1, 0);
    EXPECT_EQ(p[0].y1, 0);
}

// Both shapes are built at half scale and measured after the matrix is reset. The oval keeps its
// width of 20, while the ellipse was halved to 10 when it was added.
TEST(Path, AnOvalIgnoresTheUserTransformAndAnEllipseFollowsIt)
{
    Canvas oval, ellipse;
    jgraphics_scale(oval.g, 0.5, 0.5);
    jgraphics_scale(ellipse.g, 0.5, 0.5);
    jgraphics_oval(oval.g, 0, 0, 20, 20);
    jgraphics_ellipse(ellipse.g, 0, 0, 20, 20);
    jgraphics_identity_matrix(oval.g);
    jgraphics_identity_matrix(ellipse.g);
    EXPECT_NEAR(extentsOf(oval.g).x2, 20, 0.05);
    EXPECT_NEAR(extentsOf(ellipse.g).x2, 10, 0.05);
}

// The empty result is an inside-out box, its minimum above its maximum, so callers can recognise
// it by x1 > x2. All four output pointers may also be null.
TEST(Path, FillExtentsOfAnEmptyPathAreTheStartValues)
{
    Canvas canvas;
    const Extents e = extentsOf(canvas.g);
    EXPECT_EQ(e.x1, 1e9);
    EXPECT_EQ(e.y1, 1e9);
    EXPECT_EQ(e.x2, -1e9);
    EXPECT_EQ(e.y2, -1e9);
    jgraphics_fill_extents(canvas.g, nullptr, nullptr, nullptr, nullptr);
}

TEST(Path, EvenOddFillLeavesTheInnerFigureOpen)
{
    // Both rectangles run the same way round, so the winding rule (0) counts the inner one as
    // filled and the even-odd rule (1) leaves it open. The fill must preserve the path, because
    // in_fill asks about it afterwards.
    for (int rule : {0, 1}) {
        Canvas canvas(32, 32);
        jgraphics_set_fill_rule(canvas.g, rule);
        jgraphics_rectangle(canvas.g, 4, 4, 24, 24);
        jgraphics_rectangle(canvas.g, 12, 12, 8, 8);
        jgraphics_fill_preserve(canvas.g);
        EXPECT_EQ(canvas.alpha(16, 16), rule ? 0 : 255);
        EXPECT_EQ(canvas.alpha(6, 6), 255);
        EXPECT_EQ(jgraphics_in_fill(canvas.g, 16, 16), rule ? 0 : 1) << "the rule the path last received";
    }
}

TEST(Path, PathObjectsMeasureAndStroke)
{
    Canvas canvas;
    jgraphics_move_to(canvas.g, 0, 0);
    jgraphics_line_to(canvas.g, 10, 0);
    t_jpath *line = jgraphics_copy_path(canvas.g);
    EXPECT_NEAR(jgraphics_path_getlength(line), 10, 1e-5);
    double x = -1, y = -1;
    jgraphics_path_getpointalongpath(line, 4, &x, &y);
    EXPECT_NEAR(x, 4, 1e-5);
    // The return value is the distance along the path to the nearest point, not the distance from
    // (7, 3), which would be 3. The point itself comes back through x and y.
    EXPECT_NEAR(jgraphics_path_getnearestpoint(line, 7, 3, &x, &y), 7, 1e-4);
    EXPECT_NEAR(y, 0, 1e-5);
    EXPECT_EQ(jgraphics_path_intersectsline(line, 5, -1, 5, 1), 1);
    EXPECT_EQ(jgraphics_path_intersectsline(line, 11, -1, 11, 1), 0);
    // A width of 4 reaches 2 to either side of the line and the ends aren't extended, so the
    // bounds are exactly 10 by 4 starting at y = -2.
    t_jpath *outline = jgraphics_path_createstroked(line, 4, 0, 0);
    EXPECT_EQ(jgraphics_juce_path_from_path(outline)->getBounds(), juce::Rectangle<float>(0, -2, 10, 4));
    jgraphics_path_destroy(outline);
    jgraphics_path_destroy(line);
    jgraphics_path_destroy(nullptr);
}

// Position and size are rounded separately: 0.4 becomes 0 and 1.2 becomes 1, giving one pixel.
// Rounding the far corner at 1.6 instead would give two. Full alpha shows that the edges aren't
// smoothed.
TEST(DirectDrawing, FastRectanglesRoundTheirCornersAndSizes)
{
    Canvas canvas(8, 8);
    jgraphics_rectangle_fill_fast(canvas.g, 0.4, 0.4, 1.2, 1.2);
    EXPECT_EQ(canvas.ink(), juce::Rectangle<int>(0, 0, 1, 1));
    EXPECT_EQ(canvas.alpha(0, 0), 255);

    Canvas outline(16, 16);
    jgraphics_set_source_rgba(outline.g, 0, 1, 0, 1);
    jgraphics_rectangle_draw_fast(outline.g, 2, 2, 10, 10, 2);
    EXPECT_EQ(outline.ink(), juce::Rectangle<int>(2, 2, 10, 10));
    EXPECT_EQ(outline.alpha(3, 3), 255);
    EXPECT_EQ(outline.alpha(4, 4), 0) << "drawn inside the rectangle, two pixels thick";
}

// A zero or NaN thickness and a zero, negative or infinite size must draw nothing. The last call
// has no check on its picture; what counts is that so tiny a thickness still returns.
TEST(DirectDrawing, DiagonalHatchingRefusesDegenerateSizes)
{
    struct Case {
        double t, w, h;
    };
    for (const Case &c : {Case{0, 10, 10}, Case{1, 10, 0}, Case{1, -3, 10}, Case{NAN, 10, 10}, Case{1, INFINITY, 5}}) {
        Canvas canvas(16, 16);
        jgraphics_diagonal_line_fill(canvas.g, c.t, 0, 0, c.w, c.h);
        EXPECT_TRUE(canvas.blank()) << c.t << " " << c.w << " " << c.h;
    }
    Canvas canvas(16, 16);
    jgraphics_diagonal_line_fill(canvas.g, 1, 0, 0, 16, 16);
    EXPECT_FALSE(canvas.blank());
    jgraphics_diagonal_line_fill(canvas.g, 1e-9, 0, 0, 16, 16); // capped at 100,000 lines
}

// A rectangle owns its left and top edges but not its right and bottom ones, so neighbours never
// share a point. For the rounded test 2 and 10 act as corner radii, width first: (0.2, 2.5) gives
// 0.9² + 0.75² = 1.37, above 1 and so outside.
TEST(Geometry, PointsAndRectangles)
{
    const t_rect r{0, 0, 100, 100};
    EXPECT_EQ(jgraphics_ptinrect({0, 0}, r), 1);
    EXPECT_EQ(jgraphics_ptinrect({100, 50}, r), 0);
    EXPECT_EQ(jgraphics_ptinrect({50, 100}, r), 0);
    EXPECT_EQ(jgraphics_ptinroundedrect({0.2, 2.5}, r, 2, 10), 0);
    EXPECT_EQ(jgraphics_ptinroundedrect({50, 0.5}, r, 2, 10), 1);
    EXPECT_EQ(jgraphics_ptinroundedrect({1.5, 9}, r, 2, 10), 1);

    struct Case {
        t_rect a, b;
        // Both answers use -1 for yes, unlike the point tests above, which return 1. The second
        // asks whether a contains b; an empty a intersects nothing, even when it lies inside b.
        int intersects, contains;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 0, 5, 5}, 0, 0},   // touching
        {{0, 0, 10, 10}, {5, 5, 10, 10}, -1, 0}, // overlapping
        {{0, 0, 10, 10}, {2, 2, 3, 3}, -1, -1},  // inside
        {{0, 0, 10, 10}, {0, 0, 10, 10}, -1, -1}, // the same, edges touch
        {{2, 2, 0, 3}, {0, 0, 10, 10}, 0, 0},    // empty first, inside the second
    };
    // Each case is copied because the two calls take pointers to writable rectangles.
    for (Case c : cases) {
        EXPECT_EQ(jgraphics_rectintersectsrect(&c.a, &c.b), c.intersects);
        EXPECT_EQ(jgraphics_rectcontainsrect(&c.a, &c.b), c.contains);
    }
}

TEST(Geometry, SegmentsAgainstRectanglesAndLines)
{
    double ix = 0, iy = 0;
    // Crossing means meeting an edge: the first segment enters through the left side at (0, 5),
    // while one lying wholly inside the rectangle reports 0.
    EXPECT_EQ(jgraphics_line_intersects_rect(-5, 5, 5, 5, {0, 0, 10, 10}, &ix, &iy), 1);
    EXPECT_EQ(ix, 0);
    EXPECT_EQ(iy, 5);
    EXPECT_EQ(jgraphics_line_intersects_rect(2, 2, 8, 8, {0, 0, 10, 10}, &ix, &iy), 0);
    EXPECT_EQ(jgraphics_points_on_same_side_of_line(0, 1, 5, 2, 0, 0, 10, 0), 1);
    EXPECT_EQ(jgraphics_points_on_same_side_of_line(0, 1, 5, -2, 0, 0, 10, 0), 0);
    EXPECT_EQ(jgraphics_points_on_same_side_of_line(0, 0, 5, 2, 0, 0, 10, 0), 0) << "on the line";

    juce::Rectangle<int> out;
    // Covers each conversion to int: values too large or too small stop at the limits, NaN becomes
    // 0 and 2.9 loses its fraction. The lowest int is written as a subtraction because 2147483648
    // doesn't fit an int literal.
    const t_rect big{1e20, -1e20, NAN, 2.9};
    juce_rectangle_from_rect(&big, &out);
    EXPECT_EQ(out, juce::Rectangle<int>(2147483647, -2147483647 - 1, 0, 2));
    t_rect back{};
    rect_from_juce_rectangle(&out, &back);
    EXPECT_EQ(back.height, 2);
    juce_rectangle_from_rect(nullptr, &out);
}

} // namespace

namespace {

// Both canvases get the same two open triangles. Pixels (30, 10) and (8, 30) lie inside one each,
// and (12, 22) lies in the gap between them, so filling must close each figure on its own without
// joining them.
TEST(Path, FillingClosesOpenSubPathsAndStrokingLeavesThemOpen)
{
    zovtest::Canvas filled(40, 40), stroked(40, 40);
    for (t_jgraphics *g : {filled.g, stroked.g}) {
        jgraphics_move_to(g, 5, 5);
        jgraphics_line_to(g, 35, 5);
        jgraphics_line_to(g, 35, 35);
        jgraphics_move_to(g, 5, 20); // a second open figure
        jgraphics_line_to(g, 20, 35);
        jgraphics_line_to(g, 5, 35);
    }
    jgraphics_fill(filled.g);
    EXPECT_EQ(filled.alpha(30, 10), 255);
    EXPECT_EQ(filled.alpha(8, 30), 255);
    EXPECT_EQ(filled.alpha(12, 22), 0);
    jgraphics_stroke(stroked.g);
    // The first triangle's missing side would run from (35, 35) back to (5, 5), straight through
    // this pixel.
    EXPECT_EQ(stroked.alpha(20, 20), 0) << "no closing edge along the diagonal";
    // The line lies on the boundary between rows 4 and 5 and may cover this row only in part, so
    // the test asks for clear ink rather than full alpha.
    EXPECT_GT(stroked.alpha(20, 5), 100);
}

} // namespace

namespace {

// Puts awkward sequences through the corner rounding: a line straight after a close, a move with
// nothing drawn from it, and a move at the very end. The result may hold only the known element
// types 0 to 4 and must still finish with the move to (50, 50).
TEST(Path, RoundingCornersKeepsEveryFigureWhole)
{
    zovtest::Canvas canvas(64, 64);
    jgraphics_move_to(canvas.g, 4, 4);
    jgraphics_line_to(canvas.g, 40, 4);
    jgraphics_line_to(canvas.g, 40, 40);
    jgraphics_close_path(canvas.g);
    jgraphics_line_to(canvas.g, 4, 40); // on from the figure's start after the close
    jgraphics_line_to(canvas.g, 20, 60);
    jgraphics_move_to(canvas.g, 30, 30);
    jgraphics_move_to(canvas.g, 50, 50); // a final move after a lone one
    jgraphics_path_roundcorners(canvas.g, 3);
    t_jpath *path = jgraphics_copy_path(canvas.g);
    t_jgraphics_path_elem *elems = nullptr;
    const long n = jgraphics_path_getpathelems(path, &elems);
    // Stops the test early on a short result, since elems[n - 1] is read below.
    ASSERT_GT(n, 6);
    for (long i = 0; i < n; ++i)
        EXPECT_TRUE(elems[i].type >= 0 && elems[i].type <= 4) << i;
    EXPECT_EQ(elems[n - 1].type, 0);
    EXPECT_EQ(elems[n - 1].x1, 50);
    sysmem_freeptr(elems);
    jgraphics_path_destroy(path);
    jgraphics_set_line_width(canvas.g, 2);
    jgraphics_stroke(canvas.g);
    // After the close the current point is back at (4, 4), so the next line runs down x = 4 to (4,
    // 40). Its middle is at y = 22, and a width of 2 covers column 4.
    EXPECT_GT(canvas.alpha(4, 22), 100) << "the line after the close is drawn";
}

} // namespace
