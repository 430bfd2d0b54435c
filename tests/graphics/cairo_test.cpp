/* The same figures drawn by the drawing interface and by cairo at half alpha: arcs, even-odd
   fills, dashes and transforms. Antialiasing differs between the two renderers, so the
   comparison is of masks (pixels more than half covered) and allows under 1% of the ink. */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <functional>

#include "graphicstest.h"

namespace {

constexpr int kSize = 120;
constexpr double kPi = 3.14159265358979323846;

// One figure told twice, once for each interface. Each function gets a fresh context with the
// half-transparent source already set, and must do its own fill or stroke.
struct Figure {
    const char *name;
    std::function<void(t_jgraphics *)> ours;
    std::function<void(cairo_t *)> theirs;
};

// Draws both versions on surfaces of the same size, reduces each to a mask and counts the pixels
// where the masks disagree, relative to cairo's ink.
void compare(const Figure &f)
{
    zovtest::Canvas canvas(kSize, kSize);
    jgraphics_set_source_rgba(canvas.g, 0, 0, 0, 0.5);
    f.ours(canvas.g);

    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    f.theirs(cr);
    // Cairo may hold drawing back, so the surface is flushed before its pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);

    int ink = 0, differ = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // A fully covered pixel has alpha near 128 at half alpha, so above 64 means more than
            // half covered. Rows are stride bytes apart, which may exceed 4 * kSize.
            const bool theirs = data[y * stride + x * 4 + 3] > 64; // little-endian ARGB: alpha last
            const bool ours = canvas.alpha(x, y) > 64;
            ink += theirs;
            differ += theirs != ours;
        }
    // Freed before the assertion below, which returns from the function when it fails.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    ASSERT_GT(ink, 200) << f.name << " draws something";
    // The floating-point division keeps the limit exact: with 250 pixels of ink, 2 may differ and
    // 3 may not.
    EXPECT_LT(differ, ink / 100.0) << f.name << ": " << differ << " of " << ink << " pixels differ";
}

TEST(AgainstCairo, Arcs)
{
    compare({"a stroked arc joined to a line",
             [](t_jgraphics *g) {
                 // The current point at (10, 10) makes the arc begin with a straight line to its
                 // own start.
                 jgraphics_set_line_width(g, 6);
                 jgraphics_move_to(g, 10, 10);
                 jgraphics_arc(g, 60, 60, 40, 0.3, 2.5);
                 jgraphics_stroke(g);
             },
             [](cairo_t *cr) {
                 cairo_set_line_width(cr, 6);
                 cairo_move_to(cr, 10, 10);
                 cairo_arc(cr, 60, 60, 40, 0.3, 2.5);
                 cairo_stroke(cr);
             }});
    compare({"a negative arc across angle 0, filled",
             [](t_jgraphics *g) {
                 // Runs backwards from 1.0 through 0 to -2.0, a sweep of 3 radians; closing adds
                 // the chord.
                 jgraphics_arc_negative(g, 60, 60, 50, 1.0, -2.0);
                 jgraphics_close_path(g);
                 jgraphics_fill(g);
             },
             [](cairo_t *cr) {
                 cairo_arc_negative(cr, 60, 60, 50, 1.0, -2.0);
                 cairo_close_path(cr);
                 cairo_fill(cr);
             }});
    compare({"an arc whose end lies below its start",
             [](t_jgraphics *g) {
                 // The end is raised by a full turn to 5 * kPi / 2, so the sweep is kPi, through
                 // angle 0: the right half of the disc, as y points down.
                 jgraphics_arc(g, 60, 60, 45, 3 * kPi / 2, kPi / 2);
                 jgraphics_fill(g);
             },
             [](cairo_t *cr) {
                 cairo_arc(cr, 60, 60, 45, 3 * kPi / 2, kPi / 2);
                 cairo_fill(cr);
             }});
}

TEST(AgainstCairo, EvenOddFills)
{
    // Steps of 144 degrees visit every second corner, so the edges cross. The first point is (60,
    // 10), where both callers have already moved. The line function is a parameter so that both
    // interfaces share the same corners.
    const auto star = [](auto lineTo) {
        for (int i = 0; i < 5; ++i) {
            const double a = -kPi / 2 + i * 4 * kPi / 5;
            lineTo(60 + 50 * std::cos(a), 60 + 50 * std::sin(a));
        }
    };
    compare({"a star, even-odd",
             [&](t_jgraphics *g) {
                 jgraphics_set_fill_rule(g, 1);
                 jgraphics_move_to(g, 60, 10);
                 star([g](double x, double y) { jgraphics_line_to(g, x, y); });
                 jgraphics_close_path(g);
                 // This box gives the circle of radius 15 about (60, 60) that cairo draws as an
                 // arc. The star winds twice around its centre, leaving a hole under this rule;
                 // the circle just fits in it (the hole reaches about 15.4 from the centre) and is
                 // filled again.
                 jgraphics_ellipse(g, 45, 45, 30, 30);
                 jgraphics_fill(g);
             },
             [&](cairo_t *cr) {
                 cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
                 cairo_move_to(cr, 60, 10);
                 star([cr](double x, double y) { cairo_line_to(cr, x, y); });
                 cairo_close_path(cr);
                 // Without a new subpath, cairo would join the star to the circle with a line.
                 cairo_new_sub_path(cr);
                 cairo_arc(cr, 60, 60, 15, 0, 2 * kPi);
                 cairo_fill(cr);
             }});
}

TEST(AgainstCairo, TransformsAndDashes)
{
    compare({"rotated, scaled rectangles and a curve",
             [](t_jgraphics *g) {
                 // The order matters: points are scaled first, then rotated, then moved to the
                 // middle, and cairo's calls must follow the same order.
                 jgraphics_translate(g, 60, 60);
                 jgraphics_rotate(g, 0.4);
                 jgraphics_scale(g, 1.3, 0.8);
                 jgraphics_rectangle(g, -30, -30, 40, 50);
                 jgraphics_fill(g);
                 jgraphics_move_to(g, -40, 30);
                 jgraphics_curve_to(g, -10, 80, 20, -60, 40, 30);
                 jgraphics_set_line_width(g, 3);
                 jgraphics_stroke(g);
             },
             [](cairo_t *cr) {
                 cairo_translate(cr, 60, 60);
                 cairo_rotate(cr, 0.4);
                 cairo_scale(cr, 1.3, 0.8);
                 cairo_rectangle(cr, -30, -30, 40, 50);
                 cairo_fill(cr);
                 cairo_move_to(cr, -40, 30);
                 cairo_curve_to(cr, -10, 80, 20, -60, 40, 30);
                 cairo_set_line_width(cr, 3);
                 // Our line width scales by the transform's scale factor: the same width there.
                 cairo_identity_matrix(cr);
                 // Cairo's pen would be stretched by the uneven scale, so the stroke is made
                 // without a transform, at 3 * sqrt((1.69 + 0.64) / 2), about 3.24 pixels. The
                 // curve stays put, as its points were transformed when added.
                 cairo_set_line_width(cr, 3 * std::sqrt((1.3 * 1.3 + 0.8 * 0.8) / 2));
                 cairo_stroke(cr);
             }});
    compare({"a dashed line under a uniform scale",
             [](t_jgraphics *g) {
                 double dashes[] = {4, 2};
                 jgraphics_scale(g, 2, 2);
                 jgraphics_set_dash(g, dashes, 2, 0);
                 jgraphics_set_line_width(g, 2);
                 jgraphics_move_to(g, 5, 10);
                 jgraphics_line_to(g, 55, 50);
                 jgraphics_stroke(g);
             },
             [](cairo_t *cr) {
                 double dashes[] = {4, 2};
                 cairo_scale(cr, 2, 2);
                 cairo_set_dash(cr, dashes, 2, 0);
                 cairo_set_line_width(cr, 2);
                 cairo_move_to(cr, 5, 10);
                 cairo_line_to(cr, 55, 50);
                 cairo_stroke(cr);
             }});
}

} // namespace
