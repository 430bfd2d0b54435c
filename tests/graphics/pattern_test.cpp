/* Patterns: gradients fixed where they were installed, stops and proportions, opacity per
   use, surface patterns that tile and move with their matrix, fill specs as
   sources, matrices, and the gradients the renderer cannot draw. */
#include <gtest/gtest.h>

#include <cmath>

#include "graphicstest.h"

namespace {

using zovtest::Canvas;

// Stop 0 is opaque black and stop 1 opaque white, so a canvas pixel reads about 255 * x / 100 when
// the ends are 0 and 100. The caller owns the pattern and must destroy it.
t_jpattern *blackToWhite(double x0, double x1)
{
    t_jpattern *p = jgraphics_pattern_create_linear(x0, 0, x1, 0);
    jgraphics_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 1);
    jgraphics_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 1);
    return p;
}

TEST(Pattern, AGradientStaysWhereItWasInstalled)
{
    Canvas moved(101, 4), still(101, 4);
    t_jpattern *p = blackToWhite(0, 100);
    jgraphics_set_source(moved.g, p);
    // The translate comes between two installs of the same pattern. If the second install took up
    // the new transform, the black end would move to canvas x = 50 and the greys below would no
    // longer match.
    jgraphics_translate(moved.g, 50, 0);
    jgraphics_set_source(moved.g, p); // the same pattern again keeps its source transform
    // Under the translate by 50 this rectangle covers canvas x 0 to 101, so each column of the
    // canvas can be compared.
    jgraphics_rectangle(moved.g, -50, 0, 101, 4);
    jgraphics_fill(moved.g);
    jgraphics_set_source(still.g, p);
    jgraphics_paint(still.g);
    for (int x : {0, 25, 50, 75, 100})
        EXPECT_NEAR(moved.at(x, 2).getRed(), still.at(x, 2).getRed(), 3) << x;
    // Two flat canvases would also pass the comparison above, so this proves that a gradient was
    // drawn at all.
    EXPECT_LT(still.at(10, 2).getRed(), still.at(90, 2).getRed());
    jgraphics_pattern_destroy(p);
}

TEST(Pattern, AColourForAProportionMovesTheMiddleColour)
{
    Canvas canvas(101, 2);
    t_jpattern *p = blackToWhite(0, 100);
    // The colour halfway between the ends now sits at a quarter of the length. From there to the
    // end the rest is stretched: the centre of pixel 62 is 62.5, and (62.5 - 25) / 75 = 0.5, which
    // gives 0.75 * 255 = 191.
    jgraphics_pattern_add_color_for_proportion(p, 0.25);
    jgraphics_set_source(canvas.g, p);
    jgraphics_paint(canvas.g);
    EXPECT_NEAR(canvas.at(25, 0).getRed(), 128, 3);
    EXPECT_NEAR(canvas.at(62, 0).getRed(), 191, 4);
    jgraphics_pattern_destroy(p);
}

TEST(Pattern, OpacityBelongsToEachUse)
{
    Canvas canvas(32, 32);
    t_jpattern *p = jgraphics_pattern_create_rgba(1, 0, 0, 1);
    jgraphics_set_source(canvas.g, p);
    jgraphics_rectangle(canvas.g, 4, 4, 20, 20);
    // The preserving fill leaves the rectangle in the path, so the stroke below has something to
    // draw without building it again.
    jgraphics_fill_preserve_with_alpha(canvas.g, 0.5);
    EXPECT_NEAR(canvas.alpha(14, 14), 128, 1);
    jgraphics_set_line_width(canvas.g, 2);
    jgraphics_stroke(canvas.g);
    // A line of width 2 centred on x = 4 covers x 3 to 5, so pixel 4 lies wholly inside it. Had
    // the 0.5 stayed with the source, the stroke over the half-opaque fill would reach only about
    // 191.
    EXPECT_EQ(canvas.alpha(4, 14), 255) << "the stroke at full opacity";
    jgraphics_pattern_destroy(p);

    t_jsurface *red = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 2, 2);
    for (int i = 0; i < 4; ++i)
        jgraphics_image_surface_set_pixel(red, i % 2, i / 2, {1, 0, 0, 1});
    t_jpattern *image = jgraphics_pattern_create_for_surface(red);
    // One pattern serves two fresh canvases. An opacity kept in the pattern and multiplied in
    // again would give 64 on the second pass. Pixel (5, 5) lies outside the 2 by 2 image, so it
    // also relies on tiling.
    for (int use = 0; use < 2; ++use) {
        Canvas c(8, 8);
        jgraphics_set_source(c.g, image);
        jgraphics_paint_with_alpha(c.g, 0.5);
        EXPECT_NEAR(c.alpha(5, 5), 128, 1) << "use " << use;
    }
    jgraphics_pattern_destroy(image);
    jgraphics_surface_destroy(red);
}

TEST(Pattern, SurfacePatternsTileAndFollowTheirMatrix)
{
    t_jsurface *dot = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 4, 4);
    // One opaque pixel in a 4 by 4 tile makes the repeats easy to find: (8, 4) is two tiles right
    // and one down, while (1, 0) falls on a transparent part.
    jgraphics_image_surface_set_pixel(dot, 0, 0, {0, 0, 1, 1});
    t_jpattern *p = jgraphics_pattern_create_for_surface(dot);
    jgraphics_pattern_set_extend(p, 0); // recorded only: it still tiles
    EXPECT_EQ(jgraphics_pattern_get_extend(p), 0);
    EXPECT_EQ(jgraphics_pattern_get_surface(p), dot);
    Canvas first(12, 12);
    jgraphics_set_source(first.g, p);
    jgraphics_paint(first.g);
    EXPECT_EQ(first.alpha(0, 0), 255);
    EXPECT_EQ(first.alpha(8, 4), 255);
    EXPECT_EQ(first.alpha(1, 0), 0);
    // The pattern's matrix leads from the canvas to the image, so the image moves the opposite
    // way. Canvas (1, 2) now reads image (0, 0), and canvas (0, 0) reads (-1, -2), which wraps to
    // the transparent (3, 2).
    jgraphics_pattern_translate(p, -1, -2);
    Canvas second(12, 12);
    jgraphics_set_source(second.g, p);
    jgraphics_paint(second.g);
    EXPECT_EQ(second.alpha(1, 2), 255);
    EXPECT_EQ(second.alpha(0, 0), 0);
    jgraphics_pattern_destroy(p);
    jgraphics_surface_destroy(dot);

    Canvas surfaceSource(12, 12);
    // The surface is as large as the canvas, so at the offset (3, 5) a repeated dot would fall at
    // 15 or 17, outside the canvas, and the ink is one pixel either way.
    t_jsurface *another = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 12, 12);
    jgraphics_image_surface_set_pixel(another, 0, 0, {0, 1, 0, 1});
    jgraphics_set_source_surface(surfaceSource.g, another, 3, 5);
    // The caller lets go of the surface before the fill, so the context has to keep the image
    // available by itself.
    jgraphics_surface_destroy(another);
    jgraphics_rectangle(surfaceSource.g, 0, 0, 12, 12);
    jgraphics_fill(surfaceSource.g);
    EXPECT_EQ(surfaceSource.ink(), juce::Rectangle<int>(3, 5, 1, 1));
}

TEST(Pattern, WhatTheRendererCannotDrawDrawsNothing)
{
    // Takes over the pattern and destroys it, so callers must not use it again. Both paint and a
    // filled rectangle are tried on a new canvas, since either could leave ink.
    const auto nothingDrawn = [](t_jpattern *p, const char *what) {
        Canvas canvas(16, 16);
        jgraphics_set_source(canvas.g, p);
        jgraphics_paint(canvas.g);
        jgraphics_rectangle(canvas.g, 0, 0, 16, 16);
        jgraphics_fill(canvas.g);
        EXPECT_TRUE(canvas.blank()) << what;
        jgraphics_pattern_destroy(p);
    };
    nothingDrawn(jgraphics_pattern_create_linear(0, 0, 10, 0), "a gradient without stops");
    nothingDrawn(jgraphics_pattern_create_for_surface(nullptr), "a surface pattern without an image");
    t_jpattern *point = jgraphics_pattern_create_linear(3, 3, 3, 3);
    jgraphics_pattern_add_color_stop_rgba(point, 0, 1, 0, 0, 1);
    nothingDrawn(point, "a gradient whose ends meet");
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 2, 2);
    t_jpattern *flat = jgraphics_pattern_create_for_surface(s);
    jgraphics_surface_destroy(s);
    // The determinant is 0 * 1 = 0, so the matrix has no inverse and no canvas point can be
    // matched to a single image point.
    jgraphics_pattern_scale(flat, 0, 1);
    nothingDrawn(flat, "an image under a singular matrix");
}

TEST(Pattern, AFirstStopAboveZeroHoldsItsColourBeforeIt)
{
    Canvas canvas(101, 2);
    t_jpattern *p = jgraphics_pattern_create_linear(0, 0, 100, 0);
    // With no stop at 0, the stretch from x = 0 to 50 has only this colour to take. Blending
    // begins after it: at pixel 99, (0.995 - 0.5) / 0.5 = 0.99, so blue is about 252.
    jgraphics_pattern_add_color_stop_rgba(p, 0.5, 1, 0, 0, 1);
    jgraphics_pattern_add_color_stop_rgba(p, 1, 0, 0, 1, 1);
    jgraphics_set_source(canvas.g, p);
    jgraphics_paint(canvas.g);
    for (int x : {0, 20, 49})
        EXPECT_EQ(canvas.at(x, 0), juce::Colours::red) << x;
    EXPECT_GT(canvas.at(99, 0).getBlue(), 240);
    jgraphics_pattern_destroy(p);
}

TEST(Pattern, ConcentricRadialGradientsRunFromTheInnerToTheOuterCircle)
{
    Canvas canvas(100, 100);
    // Offsets count from the inner circle, not from the centre. Pixel 75 is 25 away, and (25 - 10)
    // / (40 - 10) = 0.5, an even mix. Pixel 95 is 45 away, past the outer circle, and holds the
    // last colour.
    t_jpattern *p = jgraphics_pattern_create_radial(50, 50, 10, 50, 50, 40);
    EXPECT_EQ(jgraphics_pattern_get_type(p), JGRAPHICS_PATTERN_TYPE_RADIAL);
    jgraphics_pattern_add_color_stop_rgba(p, 0, 1, 0, 0, 1);
    jgraphics_pattern_add_color_stop_rgba(p, 1, 0, 0, 1, 1);
    jgraphics_set_source(canvas.g, p);
    jgraphics_paint(canvas.g);
    EXPECT_EQ(canvas.at(55, 50), juce::Colours::red) << "inside the inner circle";
    EXPECT_GT(canvas.at(95, 50).getBlue(), 245);
    const juce::Colour middle = canvas.at(75, 50);
    EXPECT_NEAR(middle.getRed(), 127, 12);
    EXPECT_NEAR(middle.getBlue(), 127, 12);
    jgraphics_pattern_destroy(p);
}

TEST(Pattern, TypesAndReferences)
{
    t_jpattern *solid = jgraphics_pattern_create_rgba(0, 0, 0, 1);
    t_jpattern *linear = jgraphics_pattern_create_linear(0, 0, 1, 1);
    t_jpattern *surface = jgraphics_pattern_create_for_surface(nullptr);
    // The plain numbers pin the values callers see, so reordering the constants fails here.
    EXPECT_EQ(jgraphics_pattern_get_type(solid), 0);
    EXPECT_EQ(jgraphics_pattern_get_type(surface), 1);
    EXPECT_EQ(jgraphics_pattern_get_type(linear), 2);
    EXPECT_EQ(jgraphics_pattern_get_extend(linear), 3);
    EXPECT_EQ(jgraphics_pattern_get_surface(linear), nullptr);
    jgraphics_pattern_add_color_stop_rgba(solid, 0, 1, 1, 1, 1); // ignored
    EXPECT_EQ(jgraphics_pattern_reference(solid), solid);
    // The solid pattern is listed twice because the reference taken above needs a destroy of its
    // own.
    for (t_jpattern *p : {solid, solid, linear, surface})
        jgraphics_pattern_destroy(p);
    jgraphics_pattern_destroy(nullptr);
    jgraphics_pattern_translate(nullptr, 1, 1);
}

TEST(Matrix, OperationsFollowTheMatrixInSinglePrecision)
{
    t_jmatrix m;
    jgraphics_matrix_init(&m, 0, 0, 0, 0, 5, 5);
    jgraphics_matrix_invert(&m);
    EXPECT_TRUE(m.xx == 0 && m.yy == 0 && m.x0 == 5 && m.y0 == 5) << "a singular matrix stays";

    jgraphics_matrix_init_scale(&m, 2, 3);
    // The offset is added after the scale: 1 * 2 + 1 = 3 and 1 * 3 + 1 = 4. Applied before the
    // scale it would give 4 and 6.
    jgraphics_matrix_translate(&m, 1, 1);
    double x = 1, y = 1;
    jgraphics_matrix_transform_point(&m, &x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    jgraphics_matrix_invert(&m);
    jgraphics_matrix_transform_point(&m, &x, &y);
    EXPECT_NEAR(x, 1, 1e-6);
    EXPECT_NEAR(y, 1, 1e-6);

    t_jmatrix a, b, r;
    jgraphics_matrix_init_translate(&a, 10, 0);
    jgraphics_matrix_init_rotate(&b, 3.14159265358979 / 2);
    // The first operand acts first: the origin moves to (10, 0), and a quarter turn takes it to
    // (0, 10). In the other order the result would be (10, 0).
    jgraphics_matrix_multiply(&r, &a, &b); // translate, then rotate
    x = 0, y = 0;
    jgraphics_matrix_transform_point(&r, &x, &y);
    EXPECT_NEAR(x, 0, 1e-5);
    EXPECT_NEAR(y, 10, 1e-5);
    t_jmatrix single;
    jgraphics_matrix_init(&single, 0.1, 0, 0, 1, 0, 0);
    jgraphics_matrix_scale(&single, 1, 1);
    // 0.1 has no exact binary form, so its float and double values differ. Equality with the
    // widened float shows that the result passed through single precision.
    EXPECT_EQ(single.xx, static_cast<double>(0.1f));
}

// The empty braces zero the fields not set here. A proportion of 0.5 leaves the middle colour
// halfway, and an autogradient of 0 leaves color2 in use.
t_fillspec gradientSpec(double angle, double autogradient = 0)
{
    t_fillspec f{};
    f.gradient = 1;
    f.angle = angle;
    f.proportion = 0.5;
    f.color1 = {1, 0, 0, 1};
    f.color2 = {0, 0, 1, 1};
    f.autogradient = autogradient;
    return f;
}

TEST(FillSpec, AngleNinetyRunsFromTheBottomToTheTop)
{
    Canvas canvas(20, 100);
    t_fillspec f = gradientSpec(90);
    t_rect r{0, 0, 20, 100};
    // The call installs the gradient as the source and also returns it. The caller has to destroy
    // what it gets.
    t_jpattern *p = jgraphics_setfill_fromfillspec(canvas.g, &f, &r);
    ASSERT_NE(p, nullptr);
    jgraphics_paint(canvas.g);
    EXPECT_GT(canvas.at(10, 99).getRed(), 250) << "color1 at the bottom";
    EXPECT_GT(canvas.at(10, 0).getBlue(), 250) << "color2 at the top";
    EXPECT_EQ(canvas.at(0, 50), canvas.at(19, 50)) << "level across";
    jgraphics_pattern_destroy(p);
}

TEST(FillSpec, AutogradientDerivesTheSecondColour)
{
    Canvas canvas(20, 100);
    t_fillspec f = gradientSpec(90, 0.5);
    // Each channel of color1 is multiplied by the autogradient of 0.5: 0.8 gives 102, 0.6 gives 77
    // and 0.4 gives 51. The blue color2 set by the helper has no part in it.
    f.color1 = {0.8, 0.6, 0.4, 1};
    t_rect r{0, 0, 20, 100};
    t_jpattern *p = jgraphics_setfill_fromfillspec(canvas.g, &f, &r);
    jgraphics_paint(canvas.g);
    const juce::Colour top = canvas.at(10, 0);
    EXPECT_NEAR(top.getRed(), 102, 2);
    EXPECT_NEAR(top.getGreen(), 77, 2);
    EXPECT_NEAR(top.getBlue(), 51, 2);
    jgraphics_pattern_destroy(p);

    t_fillspec plain{};
    plain.color = {0, 1, 0, 1};
    // A spec without a gradient installs its flat colour and returns null, so null here is no
    // failure and there is nothing to destroy.
    EXPECT_EQ(jgraphics_setfill_fromfillspec(canvas.g, &plain, &r), nullptr);
    jgraphics_paint(canvas.g);
    EXPECT_EQ(canvas.at(3, 3), juce::Colours::lime);
}

TEST(FillSpec, ToolkitFillTypesPlaceTheStoredPoints)
{
    t_fillspec f = gradientSpec(0);
    f.pt1 = {0, 0.5};
    f.pt2 = {1, 0.5};
    f.proportion = 0.25;
    juce::FillType fill;
    // The stored points are fractions of the rectangle: (0, 0.5) becomes (10 + 0 * 100, 20 + 0.5 *
    // 40) = (10, 40). The proportion adds a third colour between the two ends.
    jgraphics_filltype_from_fillspec(&f, 10, 20, 100, 40, fill);
    ASSERT_TRUE(fill.isGradient());
    EXPECT_EQ(fill.gradient->point1, juce::Point<float>(10, 40));
    EXPECT_EQ(fill.gradient->point2, juce::Point<float>(110, 40));
    EXPECT_EQ(fill.gradient->getNumColours(), 3);
    EXPECT_EQ(fill.gradient->getColourPosition(1), 0.25);
    t_fillspec plain{};
    plain.color = {0, 0, 1, 1};
    // The fill still holds the gradient from above, so this also checks that a flat spec replaces
    // it.
    jgraphics_filltype_from_fillspec(&plain, 0, 0, 1, 1, fill);
    EXPECT_EQ(fill.colour, juce::Colours::blue);
}

} // namespace
