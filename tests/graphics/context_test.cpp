/* Drawing contexts: device rounding and the scale factor, line widths and dashes under the
   user transform, the state stack with the Graphics' clip, source colour factors, groups,
   contexts for component paint, the shared checkerboard, and two contexts on two threads. */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "graphicstest.h"

namespace {

using zovtest::Canvas;

TEST(DeviceRounding, HalvesGoUpwards)
{
    struct Case {
        double in;
        int out;
    };
    // Halves move towards positive infinity, so -1.5 gives -1 and -0.5 gives 0. 1.49999999 is
    // close enough to the half to count as one, while 1.49999 is not. The last value, near the top
    // of int, must come through exactly.
    for (const Case &c : {Case{0.5, 1}, Case{2.5, 3}, Case{-0.5, 0}, Case{-1.5, -1}, Case{1.49999999, 2},
                          Case{1.49999, 1}, Case{-2.6, -3}, Case{0, 0}, Case{2147483000.0, 2147483000}})
        EXPECT_EQ(jgraphics_round(c.in), c.out) << c.in;
}

TEST(DeviceRounding, ScaleFactorOfTransforms)
{
    EXPECT_EQ(jgraphics_scale_factor_from_transform(juce::AffineTransform()), 1.0);
    EXPECT_NEAR(jgraphics_scale_factor_from_transform(juce::AffineTransform::scale(3.0f)), 3.0, 1e-6);
    EXPECT_NEAR(jgraphics_scale_factor_from_transform(juce::AffineTransform::rotation(0.7f)), 1.0, 1e-6);
    // The factor is the root mean square of the two axis scales: sqrt((2 * 2 + 1 * 1) / 2) =
    // sqrt(2.5), about 1.58. A geometric mean would give about 1.41. The cases around it show that
    // rotation and translation have no part in it.
    EXPECT_NEAR(jgraphics_scale_factor_from_transform(juce::AffineTransform::scale(2.0f, 1.0f)), std::sqrt(2.5), 1e-6);
    EXPECT_NEAR(jgraphics_scale_factor_from_transform(juce::AffineTransform::translation(5, 5).scaled(2.0f)), 2.0, 1e-6);
}

TEST(Context, StrokeWidthFollowsTheUserTransform)
{
    struct Case {
        double sx, sy, expected;
    };
    // The width is left at its default of 1 and is multiplied by the transform's scale factor, not
    // by the scale across the line. That is why the 2 by 1 case expects sqrt(2.5) for a horizontal
    // line whose vertical scale is 1.
    for (const Case &c : {Case{1, 1, 1.0}, Case{2, 2, 2.0}, Case{2, 1, std::sqrt(2.5)}}) {
        Canvas canvas;
        jgraphics_scale(canvas.g, c.sx, c.sy);
        // Dividing by sy keeps the line at device row 30 in every case, and column 10 lies inside
        // its span at either horizontal scale, 2 to 25 or 4 to 50.
        jgraphics_move_to(canvas.g, 2, 30 / c.sy);
        jgraphics_line_to(canvas.g, 25, 30 / c.sy);
        jgraphics_stroke(canvas.g);
        EXPECT_NEAR(canvas.columnCoverage(10), c.expected, 0.03) << c.sx << " x " << c.sy;
    }
}

TEST(Context, DashesScaleWithTheUserTransformAndIgnoreTheOffset)
{
    Canvas canvas(80, 16);
    double dashes[] = {2, 2};
    jgraphics_set_dash(canvas.g, dashes, 2, 1.0);
    // The dashes are set before the scale and still grow with it, since 2 user units become 6
    // pixels. The default width becomes 3, centred on device row 6, so the sampled row is covered
    // from edge to edge.
    jgraphics_scale(canvas.g, 3, 3);
    jgraphics_move_to(canvas.g, 0, 2);
    jgraphics_line_to(canvas.g, 24, 2);
    jgraphics_stroke(canvas.g);
    // Dashes 6 on, 6 off from the start: the offset of 1 would shift them by 3.
    for (int x : {0, 1, 4, 5, 12, 16, 17, 24, 28})
        EXPECT_GT(canvas.alpha(x, 6), 200) << x;
    // Ink is expected over 0 to 6, 12 to 18 and 24 to 30, with gaps between. An applied offset
    // would end the first dash at 3 and start the next at 9, so columns 4 and 10 would both fail.
    for (int x : {6, 7, 10, 11, 18, 22, 30, 34})
        EXPECT_EQ(canvas.alpha(x, 6), 0) << x;
}

TEST(Context, UnwalkableDashListsStrokeUndashed)
{
    // Each list would keep a dash walker from finishing or moving sensibly: a zero sum never
    // advances, negative and non-finite entries have no length to step by, and 2e-7 per period
    // would need 320 million periods for 64 pixels.
    const std::vector<std::vector<double>> lists = {{0, 0}, {-1, 2}, {NAN, 2}, {INFINITY, 1}, {1e-7, 1e-7}};
    for (const auto &list : lists) {
        Canvas canvas(64, 16);
        std::vector<double> dashes = list;
        jgraphics_set_dash(canvas.g, dashes.data(), static_cast<int>(dashes.size()), 0);
        // Two pixels around y = 8 cover rows 7 and 8 completely, so the sampled row is solid
        // wherever the line is unbroken.
        jgraphics_set_line_width(canvas.g, 2);
        jgraphics_move_to(canvas.g, 0, 8);
        jgraphics_line_to(canvas.g, 64, 8);
        jgraphics_stroke(canvas.g);
        for (int x = 0; x < 64; x += 7)
            EXPECT_GT(canvas.alpha(x, 8), 200) << list[0] << " at " << x;
    }
}

TEST(Context, SavesAndRestoresPairAndExtraRestoresDoNothing)
{
    Canvas canvas;
    jgraphics_set_line_width(canvas.g, 1);
    jgraphics_save(canvas.g);
    jgraphics_set_line_width(canvas.g, 2);
    jgraphics_save(canvas.g);
    jgraphics_set_line_width(canvas.g, 3);
    jgraphics_restore(canvas.g);
    EXPECT_EQ(jgraphics_get_line_width(canvas.g), 2);
    jgraphics_restore(canvas.g);
    EXPECT_EQ(jgraphics_get_line_width(canvas.g), 1);
    // The stack has no save left at this point, so this call must leave the width at 1.
    jgraphics_restore(canvas.g);
    EXPECT_EQ(jgraphics_get_line_width(canvas.g), 1);
}

TEST(Context, RestoreUndoesTheClipOfItsSave)
{
    Canvas canvas;
    jgraphics_clip(canvas.g, 0, 0, 32, 32);
    jgraphics_save(canvas.g);
    jgraphics_clip(canvas.g, 0, 0, 8, 8);
    // Only the 8 by 8 clip made after the save goes away. Ink of that size would mean the clip had
    // leaked past the restore, and ink beyond 32 by 32 that the outer clip had been dropped as
    // well.
    jgraphics_restore(canvas.g);
    jgraphics_set_source_rgba(canvas.g, 1, 0, 0, 1);
    jgraphics_paint(canvas.g);
    EXPECT_EQ(canvas.ink(), juce::Rectangle<int>(0, 0, 32, 32));
}

TEST(Context, ClipTruncatesTheMappedCorners)
{
    Canvas canvas;
    jgraphics_scale(canvas.g, 2, 2);
    jgraphics_clip(canvas.g, 1.3, 2.9, 5.1, 4.2); // (2.6, 5.8) to (12.8, 14.2)
    jgraphics_set_source_rgba(canvas.g, 0, 0, 1, 1);
    jgraphics_paint(canvas.g);
    // Both corners lose their fractions: (2, 5) to (12, 14) gives a size of 10 by 8. Rounding
    // would have moved the near corner to (3, 6).
    EXPECT_EQ(canvas.ink(), juce::Rectangle<int>(2, 5, 10, 8));
}

TEST(Context, SourceColourFactorsAndOffsetsAreSavedState)
{
    Canvas canvas(4, 4);
    jgraphics_save(canvas.g);
    jgraphics_scale_source_rgba(canvas.g, 0.5, 0.5, 0.5, 1);
    jgraphics_translate_source_rgba(canvas.g, 0.1, 0, 0, 0);
    jgraphics_set_source_rgba(canvas.g, 1, 1, 1, 1);
    jgraphics_paint(canvas.g);
    // The factor applies before the offset: red is 1 * 0.5 + 0.1 = 0.6, byte 153, where the other
    // order would not reach that value. Green and blue are 0.5, byte 128.
    EXPECT_EQ(canvas.at(0, 0), zovtest::bytes(153, 128, 128, 255));
    // The restore brings back the neutral factors and offsets of the save, so the same white now
    // arrives unchanged.
    jgraphics_restore(canvas.g);
    jgraphics_set_source_rgba(canvas.g, 1, 1, 1, 1);
    jgraphics_paint(canvas.g);
    EXPECT_EQ(canvas.at(0, 0), juce::Colours::white);
}

TEST(Context, PointsAddedBeforeATranslateKeepTheirPlace)
{
    Canvas canvas;
    jgraphics_move_to(canvas.g, 1, 1);
    // A point is stored as mapped at the time it is added. The first keeps x = 1, while the same
    // user point after the translate is stored at 1 + 10 = 11.
    jgraphics_translate(canvas.g, 10, 0);
    jgraphics_line_to(canvas.g, 1, 1);
    t_jpath *path = jgraphics_copy_path(canvas.g);
    t_jgraphics_path_elem *elems = nullptr;
    ASSERT_EQ(jgraphics_path_getpathelems(path, &elems), 2);
    EXPECT_EQ(elems[0].x1, 1);
    EXPECT_EQ(elems[1].x1, 11);
    // The element array belongs to the caller and is freed separately from the path it was read
    // from.
    sysmem_freeptr(elems);
    jgraphics_path_destroy(path);
    double x = 0, y = 0;
    jgraphics_get_current_point(canvas.g, &x, &y);
    // The stored 11 is mapped back through the current transform, 11 - 10 = 1.
    EXPECT_EQ(x, 1) << "the current point in user coordinates";
}

TEST(Context, ZoomLivesInTheBaseTransform)
{
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 20, 20);
    t_jgraphics *g = jgraphics_create_zoomed(s, 2.0);
    t_jmatrix m;
    // The matrix reported to the caller is the user transform alone. The zoom is applied beneath
    // it, so drawing code sees an identity matrix at any zoom.
    jgraphics_get_matrix(g, &m);
    EXPECT_EQ(m.xx, 1);
    EXPECT_EQ(m.yy, 1);
    EXPECT_EQ(m.x0, 0);
    // At zoom 2 the square from 1 to 3 covers pixels 2 to 5, so (5, 5) is the last one filled and
    // (6, 6) the first outside.
    jgraphics_rectangle(g, 1, 1, 2, 2);
    jgraphics_fill(g);
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(s, 5, 5, &c);
    EXPECT_EQ(c.alpha, 1.0);
    jgraphics_image_surface_get_pixel(s, 6, 6, &c);
    EXPECT_EQ(c.alpha, 0.0);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
}

/* The same figures at zoom 1 and through a component paint's Graphics at zoom 2. */
void drawFigures(t_jgraphics *g)
{
    // Whole-number coordinates keep all edges on pixel boundaries at both zooms. Without that,
    // antialiasing would differ and the pixels could not be compared exactly.
    jgraphics_set_source_rgba(g, 0.2, 0.4, 0.9, 1);
    jgraphics_rectangle(g, 2, 3, 5, 4);
    jgraphics_fill(g);
    jgraphics_set_source_rgba(g, 0.9, 0.1, 0.1, 0.5);
    // Half-transparent red over part of the blue rectangle, so blending is compared as well as
    // plain fills.
    jgraphics_rectangle_fill_fast(g, 4, 1, 3, 9);
    jgraphics_translate(g, 10, 2);
    jgraphics_rectangle(g, 0, 0, 6, 6);
    // The second rectangle joins the same path, which leaves it to the fill rule whether the inner
    // 2 by 2 square is painted.
    jgraphics_rectangle(g, 2, 2, 2, 2);
    jgraphics_set_fill_rule(g, 1);
    jgraphics_fill(g);
}

TEST(Context, AComponentPaintAtZoomTwoDoublesEveryPixel)
{
    juce::Image single(juce::Image::ARGB, 20, 12, true), doubled(juce::Image::ARGB, 40, 24, true);
    {
        // The Graphics objects live in their own scope, so they are gone before the images are
        // read below.
        juce::Graphics one(single), two(doubled);
        t_jgraphics *g1 = jgraphics_create_internal(one, {}, 20, 12);
        // The scale belongs to the component's paint, and the size is still given in unscaled
        // units. The matrix check below expects no trace of it in the user transform.
        t_jgraphics *g2 = jgraphics_create_internal(two, juce::AffineTransform::scale(2.0f), 20, 12);
        t_jmatrix m;
        jgraphics_get_matrix(g2, &m);
        EXPECT_TRUE(m.xx == 1 && m.yx == 0 && m.xy == 0 && m.yy == 1 && m.x0 == 0 && m.y0 == 0);
        drawFigures(g1);
        drawFigures(g2);
        jgraphics_destroy(g1);
        jgraphics_destroy(g2);
    }
    int inked = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            const juce::Colour c = single.getPixelAt(x, y);
            inked += c.getAlpha() > 0;
            // Each pixel of the small image must appear as a 2 by 2 block of the same colour in
            // the large one.
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    ASSERT_EQ(doubled.getPixelAt(2 * x + dx, 2 * y + dy), c) << x << ", " << y;
        }
    // Two blank images would agree as well, so the amount of ink is checked. The first two
    // rectangles cover 20 + 27 - 12 = 35 pixels, and the third adds at least 32 even with its
    // inner square left out.
    EXPECT_GT(inked, 40);
}

TEST(Context, GroupsOnImageSurfacesTakeTheImageSize)
{
    Canvas canvas(30, 20);
    jgraphics_push_group(canvas.g);
    // While a group is open, drawing goes to the group's own surface, whereas jgraphics_get_target
    // still reports the surface the context was made for.
    EXPECT_NE(jgraphics_get_group_target(canvas.g), canvas.surface);
    EXPECT_EQ(jgraphics_get_target(canvas.g), canvas.surface);
    jgraphics_set_source_rgba(canvas.g, 0, 1, 0, 1);
    jgraphics_rectangle(canvas.g, 20, 10, 8, 8);
    jgraphics_fill(canvas.g);
    // Closing the group makes it the source, and nothing reaches the canvas until the paint that
    // follows. A group smaller than the 30 by 20 image would lose the rectangle near its far
    // corner.
    jgraphics_pop_group_to_source(canvas.g);
    jgraphics_paint(canvas.g);
    EXPECT_EQ(canvas.ink(), juce::Rectangle<int>(20, 10, 8, 8)) << "drawing in the group's far corner is kept";
    EXPECT_EQ(canvas.at(24, 14), juce::Colours::lime);
}

TEST(Context, APoppedGroupSurfaceOutlivesTheContext)
{
    t_jsurface *target = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 16, 8);
    t_jgraphics *g = jgraphics_create(target);
    jgraphics_surface_destroy(target); // the context holds its own reference
    jgraphics_push_group(g);
    jgraphics_set_source_rgba(g, 1, 0, 0, 1);
    jgraphics_paint(g);
    t_jsurface *group = jgraphics_pop_group_surface(g);
    EXPECT_EQ(zov::graphics::surfaceReferences(group), 1) << "the group's state is gone; the caller holds it";
    jgraphics_destroy(g);
    EXPECT_EQ(jgraphics_image_surface_get_width(group), 16);
    t_jrgba c{};
    // (15, 7) is the last pixel of the 16 by 8 target, so its red shows that the group has the
    // full size and that its pixels survive the context.
    jgraphics_image_surface_get_pixel(group, 15, 7, &c);
    EXPECT_EQ(c.red, 1.0);
    // The popped surface's one reference is the caller's, who has to give it back.
    jgraphics_surface_destroy(group);
}

TEST(Context, ANullTargetGivesAOnePixelSurface)
{
    t_jgraphics *g = jgraphics_create(nullptr);
    EXPECT_EQ(jgraphics_image_surface_get_width(jgraphics_get_target(g)), 1);
    jgraphics_set_source_rgba(g, 0, 0, 1, 1);
    // The rectangle spans -5 to 15 and so covers the single pixel completely; fill and readback
    // work as on any other surface.
    jgraphics_rectangle(g, -5, -5, 20, 20);
    jgraphics_fill(g);
    t_jrgba c{};
    jgraphics_image_surface_get_pixel(jgraphics_get_target(g), 0, 0, &c);
    EXPECT_EQ(c.blue, 1.0);
    jgraphics_destroy(g);
}

TEST(Context, TheSharedCheckerboardAlternatesBlackAndWhite)
{
    jgraphics_init();
    Canvas canvas(16, 16);
    jgraphics_set_source_rgba(canvas.g, 1, 0, 0, 1);
    // Index 3 must leave the red source in place, which the paint and check below confirm.
    jgraphics_set_source_shared(canvas.g, 3); // other indexes change nothing
    jgraphics_paint(canvas.g);
    EXPECT_EQ(canvas.at(5, 5), juce::Colours::red);
    jgraphics_set_source_shared(canvas.g, 0);
    jgraphics_paint(canvas.g);
    // The squares are one pixel each: (0, 0) has an even sum and is black, (1, 0) is white.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(canvas.at(x, y), (x + y) % 2 ? juce::Colours::white : juce::Colours::black) << x << ", " << y;
}

TEST(Context, TwoThreadsDrawOnTheirOwnContextsWithTheCheckerboard)
{
    const auto draw = [](juce::Colour *corner, juce::Colour *middle) {
        // Each thread builds its own canvas, so the checkerboard is the one drawing resource they
        // have in common.
        Canvas canvas(64, 64);
        jgraphics_set_source_shared(canvas.g, 0);
        jgraphics_paint(canvas.g);
        for (int i = 0; i < 50; ++i) {
            // The save and restore keep the translate from adding up; without them the ellipse
            // would leave the canvas after a few rounds.
            jgraphics_save(canvas.g);
            jgraphics_translate(canvas.g, 16, 16);
            jgraphics_set_source_rgba(canvas.g, 0, 0, 1, 1);
            jgraphics_ellipse(canvas.g, 0, 0, 32, 32);
            jgraphics_fill(canvas.g);
            jgraphics_restore(canvas.g);
        }
        *corner = canvas.at(1, 0);
        *middle = canvas.at(32, 32);
    };
    juce::Colour corners[2], middles[2];
    // Each thread writes to its own array elements, and these are read after both joins, so no
    // lock is needed.
    std::thread a(draw, &corners[0], &middles[0]), b(draw, &corners[1], &middles[1]);
    a.join();
    b.join();
    for (int i = 0; i < 2; ++i) {
        // (1, 0) lies outside the ellipse and keeps the checkerboard's white, while (32, 32) is
        // the ellipse's centre.
        EXPECT_EQ(corners[i], juce::Colours::white);
        EXPECT_EQ(middles[i], juce::Colours::blue);
    }
}

TEST(Context, FillsBeyondTheRendererRangeDrawNothing)
{
    for (double scale : {5e6, 1e10, 1e12, double(INFINITY), double(NAN)}) {
        Canvas canvas(16, 16);
        // The ellipse is centred on the origin with radius 1, so at 5e6 it would flood the whole
        // canvas if it were drawn. A blank canvas therefore means it was refused, not that it
        // missed.
        jgraphics_scale(canvas.g, scale, scale);
        jgraphics_ellipse(canvas.g, -1, -1, 2, 2);
        // The path is kept so that the stroke gets the same out-of-range figure.
        jgraphics_fill_preserve(canvas.g);
        jgraphics_stroke(canvas.g);
        EXPECT_TRUE(canvas.blank()) << scale;
    }
}

/* A path's bounds leave out a NaN point that is not its first, so the points themselves are
   what is checked: such a path draws nothing and measures as an empty one, wherever the point. */
TEST(Context, ANonFiniteCoordinateDrawsNothingWhereverItStands)
{
    const double corners[4][2] = {{10, 10}, {50, 10}, {50, 50}, {10, 50}};
    for (double bad : {double(NAN), double(INFINITY), -double(INFINITY)}) {
        for (int at = 0; at < 4; ++at) {
            Canvas canvas;
            jgraphics_set_source_rgba(canvas.g, 0, 0, 1, 1);
            for (int i = 0; i < 4; ++i) {
                // One x at a time is replaced, the y staying finite, so a check that looked at the
                // first point alone would miss three of the four positions.
                const double x = i == at ? bad : corners[i][0];
                if (i == 0)
                    jgraphics_move_to(canvas.g, x, corners[i][1]);
                else
                    jgraphics_line_to(canvas.g, x, corners[i][1]);
            }
            jgraphics_close_path(canvas.g);
            jgraphics_fill_preserve(canvas.g);
            jgraphics_stroke_preserve(canvas.g);
            // The fast line bypasses the current path, so its own end point needs the same check.
            jgraphics_line_draw_fast(canvas.g, corners[at][0], corners[at][1], bad, 30, 2);
            EXPECT_TRUE(canvas.blank()) << bad << " at point " << at;
            // (30, 30) is the centre of the square and would be inside if all four corners were
            // finite.
            EXPECT_EQ(jgraphics_in_fill(canvas.g, 30, 30), 0) << bad << " at point " << at;
            t_jpath *path = jgraphics_copy_path(canvas.g);
            // A length summed over the bad point would be NaN or infinite, and neither equals 0.
            EXPECT_EQ(jgraphics_path_getlength(path), 0.0) << bad << " at point " << at;
            // The stroker has to return a path that can be used and destroyed, but with nothing in
            // it.
            t_jpath *outline = jgraphics_path_createstroked(path, 2, 0, 0);
            EXPECT_TRUE(jgraphics_juce_path_from_path(outline)->isEmpty()) << bad << " at point " << at;
            jgraphics_path_destroy(outline);
            jgraphics_path_destroy(path);
        }
    }
}

} // namespace
