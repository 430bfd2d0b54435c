/* Spline curves and strokes: sample counts, ends on the first and last point, constant and
   interpolated parameters, the limits on degree and samples, closed curves meeting themselves,
   and what a basic stroke draws by each method. */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "sketchtest.h"

namespace {

using zovtest::Sketch;

struct StrokeDeleter {
    void operator()(t_sketch_stroke *x) const { object_free(x); }
};
using Stroke = std::unique_ptr<t_sketch_stroke, StrokeDeleter>;

Stroke basic() { return Stroke(static_cast<t_sketch_stroke *>(object_new(gensym("nobox"), gensym("sketch_stroke_basic2d")))); }
Stroke line() { return Stroke(static_cast<t_sketch_stroke *>(object_new(gensym("nobox"), gensym("sketch_stroke_line")))); }

void point(t_sketch_stroke *x, std::initializer_list<double> xy)
{
    std::vector<t_atom> a = zovtest::atoms(xy);
    object_method(x, gensym("strokepoint"), static_cast<long>(a.size()), a.data());
}

// The parameter's name goes first and its values after it; with no values the name is sent alone,
// as for closed.
void param(t_sketch_stroke *x, const char *name, std::initializer_list<double> values = {})
{
    std::vector<t_atom> a(1);
    atom_setsym(&a[0], gensym(name));
    for (const t_atom &v : zovtest::atoms(values))
        a.push_back(v);
    object_method(x, gensym("strokeparam"), static_cast<long>(a.size()), a.data());
}

struct EvalDeleter {
    void operator()(t_spline_curve_eval *e) const { spline_curve_eval_free(e); }
};
using Eval = std::unique_ptr<t_spline_curve_eval, EvalDeleter>;

Eval evaluate(t_sketch_stroke *x)
{
    // A refused evaluation shows as a null e, and unique_ptr does not call its deleter on null.
    t_spline_curve_eval *e = nullptr;
    spline_curve_evaluate(x->curve, x->segments, &e);
    return Eval(e);
}

TEST(Stroke, SampleCountsFollowPointsAndSegments)
{
    // The counts follow intervals x (segments + 1), as both ends of an interval are sampled: four
    // points give 3 x 21 = 63, and closing three points adds a third interval for the same 63.
    // 9000 points at 3000 segments would need 8999 x 3001 = 27,005,999 samples, above 2^24 =
    // 16,777,216.
    const struct {
        const char *name;
        int points;
        t_atom_long segments;
        bool closed;
        t_atom_long samples; // of x; -1: no evaluation
    } cases[] = {
        {"one point", 1, 20, false, 0},         {"two points", 2, 20, false, 21},
        {"four points", 4, 20, false, 63},      {"segments 0 count as 1", 3, 0, false, 4},
        {"closed: one interval more", 3, 20, true, 63}, {"no points", 0, 20, false, -1},
        {"segments 2^62", 3, t_atom_long(1) << 62, false, -1},
        {"over 2^24 samples", 9000, 3000, false, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Stroke s = basic();
        for (int i = 0; i < c.points; ++i)
            point(s.get(), {static_cast<double>(i), static_cast<double>(i % 2)});
        // 2^62 survives the trip through double exactly, but lies above the 4e18 limit in atoms(),
        // so it is sent as a float atom.
        param(s.get(), "segments", {static_cast<double>(c.segments)});
        if (c.closed)
            param(s.get(), "closed");
        Eval e = evaluate(s.get());
        if (c.samples < 0) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->dims[0].count, c.samples);
        EXPECT_EQ(e->dims[1].count, c.samples);
        EXPECT_EQ(e->dims[2].count, 1) << "the fill colour is constant";
    }
}

TEST(Stroke, AnOpenCurveRunsFromTheFirstPointToTheLastThroughSharedJoints)
{
    Stroke s = line();
    point(s.get(), {0, 0, 0});
    point(s.get(), {1, 2, 0});
    point(s.get(), {3, 1});
    point(s.get(), {4}); // y and z repeat
    Eval e = evaluate(s.get());
    ASSERT_NE(e, nullptr);
    const t_spline_curve_eval_dim &x = e->dims[0], &y = e->dims[1];
    // Segments are not set here, so 63 = 3 x 21 also pins the default of 20 segments.
    ASSERT_EQ(x.count, 63);
    EXPECT_DOUBLE_EQ(x.samples[0], 0);
    EXPECT_DOUBLE_EQ(x.samples[62], 4);
    EXPECT_DOUBLE_EQ(y.samples[62], 1);
    // Samples 0 to 20 belong to the first interval and 21 to 41 to the second, so the joints fall
    // at 20/21 and 41/42.
    EXPECT_DOUBLE_EQ(x.samples[20], x.samples[21]) << "the joint appears twice";
    EXPECT_DOUBLE_EQ(y.samples[41], y.samples[42]);
}

TEST(Stroke, AClosedCurveMeetsItselfWhereItWraps)
{
    Stroke s = basic();
    for (const auto &p : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}})
        point(s.get(), {p.first, p.second});
    param(s.get(), "closed");
    EXPECT_EQ(s->flags & SKETCH_STROKE_CLOSED, SKETCH_STROKE_CLOSED);
    Eval e = evaluate(s.get());
    ASSERT_NE(e, nullptr);
    const t_spline_curve_eval_dim &x = e->dims[0], &y = e->dims[1];
    // Four points closed make four intervals: 4 x 21 = 84, with 83 the last index.
    ASSERT_EQ(x.count, 84);
    EXPECT_NEAR(x.samples[0], x.samples[83], 1e-12);
    EXPECT_NEAR(y.samples[0], y.samples[83], 1e-12);
    // A side of length 1 cut into 20 steps moves about 0.05 a sample; a curve that jumped at a
    // joint would exceed 0.2.
    for (t_atom_long i = 0; i + 1 < x.count; ++i)
        ASSERT_LT(std::hypot(x.samples[i + 1] - x.samples[i], y.samples[i + 1] - y.samples[i]), 0.2) << i;
}

TEST(Stroke, ParametersBeforeAndAfterTheFirstPoint)
{
    Stroke s = basic();
    EXPECT_EQ(s->tmpl->values[10], 0.001) << "the width without scale";
    param(s.get(), "color", {1, 0, 0});
    point(s.get(), {0, 0});
    EXPECT_EQ(s->curve->orders[2], -1) << "a colour before any point stays constant";
    EXPECT_EQ(s->tmpl->values[6], 1) << "the outline follows the fill";
    // Sent between the points, this colour belongs to the second one: red (dimension 2) runs from
    // 1 to 0 and blue (dimension 4) from 0 to 1.
    param(s.get(), "color", {0, 0, 1});
    point(s.get(), {1, 0});
    EXPECT_EQ(s->curve->orders[2], 3) << "given after the first point it is interpolated";
    Eval e = evaluate(s.get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->dims[2].count, 21);
    EXPECT_DOUBLE_EQ(e->dims[2].samples[0], 1);
    EXPECT_DOUBLE_EQ(e->dims[2].samples[20], 0);
    EXPECT_DOUBLE_EQ(e->dims[4].samples[20], 1);

    // The order is clamped to 1 through 64, and dimensions marked -1 are passed over.
    param(s.get(), "order", {1e9});
    EXPECT_EQ(s->curve->orders[0], 64);
    EXPECT_EQ(s->curve->orders[10], -1) << "constant dimensions stay constant";
    param(s.get(), "order", {0});
    EXPECT_EQ(s->curve->orders[0], 1);
    param(s.get(), "segments", {0});
    EXPECT_EQ(s->segments, 1);
    param(s.get(), "outcolor");
    EXPECT_EQ(s->flags & SKETCH_STROKE_OUTCOLOR, SKETCH_STROKE_OUTCOLOR);
    param(s.get(), "outline", {0});
    EXPECT_EQ(s->flags & SKETCH_STROKE_OUTLINE, 0);
    // An unknown name has only to return; nothing is expected of it.
    param(s.get(), "nonsense", {5});
}

TEST(Stroke, AHundredThousandPointsEvaluate)
{
    Stroke s = line();
    for (int i = 0; i < 100000; ++i)
        point(s.get(), {i * 1e-5, std::sin(i * 1e-3), 0});
    EXPECT_EQ(s->count, 100000);
    Eval e = evaluate(s.get());
    ASSERT_NE(e, nullptr);
    // 99999 x 21 = 2,099,979 samples, still below the 2^24 limit.
    EXPECT_EQ(e->dims[0].count, 99999 * 21);
}

using StrokeDrawing = zovtest::OpenGLTest;

/* A basic stroke across the middle of a 16 x 16 sketch, filled red, 0.625 wide: its top edge
   (y = 0.3125) runs through the middle of pixel row 5. Answers red x 100 + blue at column 8
   of rows 8 (the middle), 5 (the edge) and 2 (above). */
std::vector<double> drawRibbon(bool outcolour, bool outline)
{
    // Two units span 16 pixels, so a row is 0.125 high: row 5 runs from 0.375 down to 0.25 with
    // its centre at 0.3125. The points at x = -0.5 and 0.5 cover columns 4 to 11, which takes in
    // column 8.
    Sketch s({16, 16});
    object_method(s.x, gensym("nofsaa"), 1L);
    s.sendSymbol("beginstroke", "basic2d");
    s.sendSymbol("strokeparam", "scale", {0.625});
    s.sendSymbol("strokeparam", "color", {1, 0, 0, 1});
    if (outcolour)
        s.sendSymbol("strokeparam", "outcolor", {0, 0, 1, 1});
    s.sendSymbol("strokeparam", "outline", {outline ? 1.0 : 0.0});
    s.send("strokepoint", {-0.5, 0});
    s.send("strokepoint", {0.5, 0});
    s.send("endstroke");
    std::vector<double> rows;
    for (int y : {8, 5, 2}) {
        // The cast is needed because braces refuse an int variable where a double is wanted.
        const std::vector<double> p = s.ask("getpixel", {8, static_cast<double>(y)});
        // 100 is red without blue, 1 blue without red and 101 both at full, as above the ribbon;
        // -1 marks a pixel that was not answered.
        rows.push_back(p.empty() ? -1 : p[0] * 100 + p[2]); // red x 100 + blue
    }
    return rows;
}

TEST_F(StrokeDrawing, EachMethodFillsTheRibbonAndDrawsItsOutline)
{
    // plain[1] is not compared: the edge passes exactly through the centre of row 5, where
    // coverage of the bare fill turns on the rasteriser's rule for ties.
    const std::vector<double> plain = drawRibbon(false, false);
    EXPECT_EQ(plain[0], 100) << "one strip";
    EXPECT_EQ(plain[2], 101);
    EXPECT_EQ(drawRibbon(false, true), (std::vector<double>{100, 100, 101})) << "the loop in the fill colour";
    EXPECT_EQ(drawRibbon(true, true), (std::vector<double>{100, 1, 101})) << "segments with blue side lines";
}

} // namespace
