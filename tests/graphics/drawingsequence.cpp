/*
 * Turns a string of bytes into jgraphics calls on one context. exerciseDrawing makes the surface
 * and context, then calls Run::step until the bytes run out or a step limit is reached; each step
 * takes an operation number and its arguments from the shared Reader. Patterns and surfaces made
 * on the way stay in Run's vectors, where later steps pick them by index, and depth counts the
 * open saves and groups. At the end the levels are unwound, the objects released, and the surface
 * is checked for leftover references.
 */
#include "drawingsequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "graphics/jgraphics.h"
#include "kernel/memory.h"

namespace zovtest {

namespace {

// Reads past the end give 0 instead of failing, so a step that starts on the last byte still gets
// all its arguments. The bytes are borrowed, not copied, and must outlive the Reader.
class Reader {
public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // The cast gives -128 to 127: byte 200 becomes -56, so sizes, positions and enumeration values
    // are often negative or out of range.
    int integer() { return static_cast<int8_t>(byte()); }
    /* Mostly ordinary coordinates, often the values that break arithmetic. */
    double number()
    {
        // The position in this table is part of the input format: byte b below 32 means
        // special[b]. Reordering or inserting entries changes what existing inputs do. Entry 0 is
        // 0.0, which is also what number() returns once the bytes have run out.
        static const double special[] = {0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 2.5, -1.5,
                                         1e300, -1e300, std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                         1e-300, 16777216.0, 2147483648.0, 1e15, 1e10, 1e-7, 3.14159265358979,
                                         6.28318530717959, 64.0, 32.0, -64.0, 1e12, 4294967296.0, -2147483649.0,
                                         1e-9, 100000.0, 0.70710678, 255.0, 65536.0};
        const uint8_t b = byte();
        if (b < sizeof special / sizeof special[0])
            return special[b];
        // First bytes from 32 to 255 give steps of 0.75 from -84 to 83.25, and a second byte adds
        // a fraction below 1. Bytes 200 and 128 give 56 * 0.75 + 0.5 = 42.5. Ordinary numbers thus
        // take two bytes and special ones a single byte.
        return (static_cast<int>(b) - 144) * 0.75 + byte() / 256.0;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

// The state carried from step to step. The pointers in patterns and surfaces are released by
// exerciseDrawing after the last step, so a step that stores one there must not destroy it as
// well.
struct Run {
    Reader in;
    t_jsurface *surface;
    t_jgraphics *g;
    std::vector<t_jpattern *> patterns;
    std::vector<t_jsurface *> surfaces;
    // One counter serves both kinds and doesn't record which of them opened a level, so a group
    // pop can come when a save is the innermost level.
    int depth = 0; // saves and groups open

    double n() { return in.number(); }

    // Gives null while no pattern has been made, without taking a byte, so the calls that use it
    // are also tried with a null pattern.
    t_jpattern *pattern()
    {
        return patterns.empty() ? nullptr : patterns[in.byte() % patterns.size()];
    }

    void makePattern()
    {
        t_jpattern *p = nullptr;
        switch (in.byte() % 4) {
        case 0:
            p = jgraphics_pattern_create_rgba(n(), n(), n(), n());
            break;
        case 1:
            p = jgraphics_pattern_create_linear(n(), n(), n(), n());
            break;
        case 2: {
            // Declarations are evaluated left to right, which ties each byte to a fixed parameter.
            // Arguments written straight into a call may be evaluated in any order the compiler
            // likes.
            const double x0 = n(), y0 = n(), r0 = n(), x1 = n(), y1 = n(), r1 = n();
            p = jgraphics_pattern_create_radial(x0, y0, r0, x1, y1, r1);
            break;
        }
        default:
            // Before the first surface exists, this asks for a pattern on a null surface.
            p = jgraphics_pattern_create_for_surface(surfaces.empty() ? nullptr : surfaces[in.byte() % surfaces.size()]);
        }
        // Stored without a check, so a null from a failed creation would stay in the list, and
        // pattern() could hand it out later.
        patterns.push_back(p);
    }

    // Keeps at most four surfaces, and once they exist returns without reading a byte. Width and
    // height run from -128 to 127, so zero and negative sizes are requested too; if creation gives
    // null, nothing is stored.
    void makeSurface()
    {
        if (surfaces.size() >= 4)
            return;
        const int format = in.byte() % 3;
        const int w = in.integer(), h = in.integer();
        if (t_jsurface *s = jgraphics_image_surface_create(format, w, h)) {
            // The position is read independently of w and h, so it can lie outside the surface
            // just made.
            jgraphics_image_surface_set_pixel(s, in.integer(), in.integer(), {n(), n(), n(), n()});
            surfaces.push_back(s);
        }
    }

    // Six free numbers, so singular and non-finite matrices come up; with no bytes left, the
    // matrix is all zeros.
    t_jmatrix matrix()
    {
        t_jmatrix m;
        const double xx = n(), yx = n(), xy = n(), yy = n(), x0 = n(), y0 = n();
        jgraphics_matrix_init(&m, xx, yx, xy, yy, x0, y0);
        return m;
    }

    // Runs the read-only questions on the current path, then works on a copy of it. The step does
    // change the context at its end, because the stroked outline is appended to the current path
    // and later fills and strokes will include it.
    void pathQueries()
    {
        double x = 0, y = 0, x2 = 0, y2 = 0;
        jgraphics_get_current_point(g, &x, &y);
        jgraphics_in_fill(g, n(), n());
        const double a = n(), b = n(), c = n(), d = n();
        jgraphics_path_intersects_line(g, a, b, c, d);
        jgraphics_fill_extents(g, &x, &y, &x2, &y2);
        // The corners found by the extents call are reused as input here, one converted each way.
        // All four start at 0, so they have a value even if that call writes nothing.
        jgraphics_device_to_user(g, &x, &y);
        jgraphics_user_to_device(g, &x2, &y2);
        t_jpath *copy = jgraphics_copy_path(g);
        jgraphics_path_getlength(copy);
        jgraphics_path_getpointalongpath(copy, n(), &x, &y);
        jgraphics_path_getnearestpoint(copy, n(), n(), &x, nullptr);
        t_jgraphics_path_elem *elems = nullptr;
        const long count = jgraphics_path_getpathelems(copy, &elems);
        // The element array belongs to the caller: a count of 0 must come with a null pointer and
        // any other count with an array, which is freed with sysmem_freeptr.
        EXPECT_TRUE(count == 0 ? elems == nullptr : elems != nullptr);
        sysmem_freeptr(elems);
        t_jpath *stroked = jgraphics_path_createstroked(copy, n(), in.integer(), in.integer());
        jgraphics_append_path(g, stroked);
        jgraphics_path_destroy(stroked);
        jgraphics_path_destroy(copy);
    }

    void colours()
    {
        // Braced lists are evaluated left to right, so the bytes fill the members of a and b in
        // their declared order.
        t_jrgba a{n(), n(), n(), n()}, b{n(), n(), n(), n()}, out{};
        const double amount = n();
        jgraphics_jrgba_darker(&out, &a, amount);
        jgraphics_jrgba_brighter(&out, &a, amount);
        jgraphics_jrgba_contrasting(&out, &a, amount);
        jgraphics_jrgba_contrastwith(&out, &a, &b);
        jgraphics_jrgba_overlay(&out, &a, &b);
        jgraphics_jrgba_interpolate(&out, &a, &b, amount);
        // This call and jgraphics_clip_rgba below are given a and b themselves, not out, so the
        // fill specification further down gets the colours as these calls leave them.
        jgraphics_jrgba_set_brightness(&a, amount);
        double h, s, v;
        jgraphics_jrgba_gethsb(&b, &h, &s, &v);
        jgraphics_jrgba_fromhsb(&out, n(), n(), n(), n());
        jgraphics_clip_rgba(&b);
        jgraphics_round(amount);
        t_fillspec f{};
        // The two flags are 0 or 1 independently, so all four combinations of gradient and points
        // can occur.
        f.gradient = static_cast<char>(in.byte() % 2);
        f.points = static_cast<char>(in.byte() % 2);
        f.pt1 = {n(), n()};
        f.pt2 = {n(), n()};
        f.angle = n();
        f.proportion = n();
        f.color1 = a;
        f.color2 = b;
        f.autogradient = n();
        t_rect r{n(), n(), n(), n()};
        // The returned pattern is released at once and isn't added to patterns, so the final
        // clean-up must not see it.
        jgraphics_pattern_destroy(jgraphics_setfill_fromfillspec(g, &f, &r));
        fillspec_getfillcolor_atposition(&f, amount, &out);
    }

    // Plain rectangle and point arithmetic that doesn't touch the context. The results are
    // dropped, and ix and iy are never read, so only returning counts.
    void geometry()
    {
        t_rect a{n(), n(), n(), n()}, b{n(), n(), n(), n()};
        const t_pt p{n(), n()};
        jgraphics_ptinrect(p, a);
        jgraphics_ptinroundedrect(p, a, n(), n());
        double ix, iy;
        const double x1 = n(), y1 = n(), x2 = n(), y2 = n();
        jgraphics_line_intersects_rect(x1, y1, x2, y2, a, &ix, &iy);
        jgraphics_rectintersectsrect(&a, &b);
        jgraphics_rectcontainsrect(&a, &b);
    }

    void step()
    {
        // Values 0 to 58 have a case and 59 goes to default; byte 73, for example, gives 13.
        // Adding a case means changing the modulus, which gives the bytes of existing inputs
        // another meaning.
        const uint8_t op = in.byte() % 60;
        switch (op) {
        case 0:
            if (depth < 10000) {
                jgraphics_save(g);
                ++depth;
            }
            break;
        case 1:
            // Called even at depth 0, so restores without a save are tried too; the counter then
            // stays at 0. The group pops below are only tried when some level is open.
            jgraphics_restore(g);
            depth = depth > 0 ? depth - 1 : 0;
            break;
        case 2:
            // depth includes saves, so no group is opened once 64 levels of either kind are open.
            if (depth < 64) {
                jgraphics_push_group(g);
                ++depth;
            }
            break;
        case 3:
            if (depth > 0) {
                // The popped pattern joins the list whatever its length: the limit of 16 applies
                // only to operation 47, so the list can grow beyond it.
                patterns.push_back(jgraphics_pop_group(g));
                --depth;
            }
            break;
        case 4:
            if (depth > 0) {
                jgraphics_pop_group_to_source(g);
                --depth;
            }
            break;
        case 5:
            if (depth > 0) {
                jgraphics_surface_destroy(jgraphics_pop_group_surface(g));
                --depth;
            }
            break;
        case 6: {
            const double r = n(), gr = n(), b = n(), a = n();
            jgraphics_set_source_rgba(g, r, gr, b, a);
            break;
        }
        case 7:
            jgraphics_set_source(g, pattern());
            break;
        case 8:
            jgraphics_set_source_shared(g, in.integer());
            break;
        case 9:
            if (!surfaces.empty()) {
                t_jsurface *s = surfaces[in.byte() % surfaces.size()];
                const double x = n(), y = n();
                jgraphics_set_source_surface(g, s, x, y);
            }
            break;
        case 10: {
            const double r = n(), gr = n(), b = n(), a = n();
            jgraphics_scale_source_rgba(g, r, gr, b, a);
            break;
        }
        case 11: {
            const double r = n(), gr = n(), b = n(), a = n();
            jgraphics_translate_source_rgba(g, r, gr, b, a);
            break;
        }
        case 12:
            jgraphics_set_line_width(g, n());
            // Cap, join and fill rule take any value from -128 to 127, whether or not such a
            // constant exists.
            jgraphics_set_line_cap(g, in.integer());
            jgraphics_set_line_join(g, in.integer());
            jgraphics_set_fill_rule(g, in.integer());
            break;
        case 13: {
            // Gives -1 to 7: byte 0 passes a negative count and byte 1 an empty list, both with
            // the array unset. The largest count, 7, fits in the 8 places.
            const int count = in.byte() % 9 - 1;
            double dashes[8];
            for (int i = 0; i < count; ++i)
                dashes[i] = n();
            jgraphics_set_dash(g, dashes, count, n());
            break;
        }
        case 14:
            jgraphics_fill_preserve_with_alpha(g, n());
            break;
        case 15:
            jgraphics_stroke_preserve_with_alpha(g, n());
            break;
        case 16:
            jgraphics_fill(g);
            break;
        case 17:
            jgraphics_stroke(g);
            break;
        case 18:
            jgraphics_paint_with_alpha(g, n());
            break;
        case 19: {
            const double x = n(), y = n(), w = n(), h = n();
            jgraphics_clip(g, x, y, w, h);
            break;
        }
        case 20: {
            const double x = n(), y = n();
            jgraphics_translate(g, x, y);
            break;
        }
        case 21:
            jgraphics_rotate(g, n());
            break;
        case 22: {
            const double x = n(), y = n();
            jgraphics_scale(g, x, y);
            break;
        }
        case 23: {
            const t_jmatrix m = matrix();
            jgraphics_transform(g, &m);
            break;
        }
        case 24: {
            const t_jmatrix m = matrix();
            jgraphics_set_matrix(g, &m);
            break;
        }
        case 25:
            jgraphics_identity_matrix(g);
            break;
        case 26:
            jgraphics_new_path(g);
            break;
        case 27:
            jgraphics_close_path(g);
            break;
        case 28: {
            const double x = n(), y = n();
            jgraphics_move_to(g, x, y);
            break;
        }
        case 29: {
            const double x = n(), y = n();
            jgraphics_line_to(g, x, y);
            break;
        }
        case 30: {
            const double a = n(), b = n(), c = n(), d = n(), e = n(), f = n();
            jgraphics_curve_to(g, a, b, c, d, e, f);
            break;
        }
        case 31: {
            const double a = n(), b = n(), c = n(), d = n(), e = n(), f = n();
            jgraphics_rel_curve_to(g, a, b, c, d, e, f);
            jgraphics_rel_line_to(g, n(), n());
            jgraphics_rel_move_to(g, n(), n());
            break;
        }
        case 32: {
            const double x = n(), y = n(), r = n(), a1 = n(), a2 = n();
            jgraphics_arc(g, x, y, r, a1, a2);
            break;
        }
        case 33: {
            const double x = n(), y = n(), r = n(), a1 = n(), a2 = n();
            jgraphics_arc_negative(g, x, y, r, a1, a2);
            break;
        }
        case 34: {
            const double x = n(), y = n(), rx = n(), ry = n(), a1 = n(), a2 = n();
            jgraphics_ovalarc(g, x, y, rx, ry, a1, a2);
            break;
        }
        case 35: {
            const double x = n(), y = n(), r = n(), a1 = n(), a2 = n(), inner = n();
            jgraphics_piesegment(g, x, y, r, a1, a2, inner);
            break;
        }
        case 36: {
            const double x = n(), y = n(), w = n(), h = n();
            jgraphics_rectangle(g, x, y, w, h);
            break;
        }
        case 37: {
            const double x = n(), y = n(), w = n(), h = n(), ow = n(), oh = n();
            jgraphics_rectangle_rounded(g, x, y, w, h, ow, oh);
            break;
        }
        case 38: {
            const double x = n(), y = n(), w = n(), h = n();
            if (in.byte() % 2)
                jgraphics_oval(g, x, y, w, h);
            else
                jgraphics_ellipse(g, x, y, w, h);
            break;
        }
        case 39: {
            const double a = n(), b = n(), c = n(), d = n(), e = n(), f = n();
            jgraphics_triangle(g, a, b, c, d, e, f);
            break;
        }
        case 40: {
            const double x = n(), y = n(), w = n(), h = n(), cs = n(), tx = n(), ty = n();
            const int side = in.integer();
            const double prop = n(), aw = n();
            jgraphics_bubble(g, x, y, w, h, cs, tx, ty, side, prop, aw);
            break;
        }
        case 41:
            jgraphics_path_roundcorners(g, n());
            break;
        case 42:
            pathQueries();
            break;
        case 43: {
            const double x = n(), y = n(), w = n(), h = n();
            jgraphics_rectangle_fill_fast(g, x, y, w, h);
            break;
        }
        case 44: {
            const double x = n(), y = n(), w = n(), h = n(), lw = n();
            jgraphics_rectangle_draw_fast(g, x, y, w, h, lw);
            break;
        }
        case 45: {
            const double x1 = n(), y1 = n(), x2 = n(), y2 = n(), lw = n();
            jgraphics_line_draw_fast(g, x1, y1, x2, y2, lw);
            break;
        }
        case 46: {
            const double t = n(), x = n(), y = n(), w = n(), h = n();
            jgraphics_diagonal_line_fill(g, t, x, y, w, h);
            break;
        }
        case 47:
            if (patterns.size() < 16)
                makePattern();
            break;
        case 48: {
            const double offset = n(), r = n(), gr = n(), b = n(), a = n();
            jgraphics_pattern_add_color_stop_rgba(pattern(), offset, r, gr, b, a);
            break;
        }
        case 49:
            jgraphics_pattern_add_color_for_proportion(pattern(), n());
            break;
        case 50: {
            // Picked once, so the translation, scale and rotation all go to the same pattern,
            // which may be null.
            t_jpattern *p = pattern();
            const double x = n(), y = n();
            jgraphics_pattern_translate(p, x, y);
            jgraphics_pattern_scale(p, n(), n());
            jgraphics_pattern_rotate(p, n());
            break;
        }
        case 51: {
            t_jpattern *p = pattern();
            // With a null pattern the matrix isn't read, so the bytes that would have described it
            // become the next operations.
            if (p) {
                const t_jmatrix m = matrix();
                jgraphics_pattern_set_matrix(p, &m);
                jgraphics_pattern_set_extend(p, in.integer());
            }
            break;
        }
        case 52: {
            t_jmatrix a = matrix(), b = matrix(), r;
            // The outcome isn't looked at: the product uses a as the call leaves it, also when a
            // was singular and has no inverse.
            jgraphics_matrix_invert(&a);
            jgraphics_matrix_multiply(&r, &a, &b);
            jgraphics_matrix_rotate(&r, n());
            jgraphics_matrix_scale(&r, n(), n());
            jgraphics_matrix_translate(&r, n(), n());
            double x = n(), y = n();
            jgraphics_matrix_transform_point(&r, &x, &y);
            break;
        }
        case 53:
            makeSurface();
            break;
        case 54:
            colours();
            break;
        case 55:
            geometry();
            break;
        case 56: {
            t_jrgba c;
            // Positions from -128 to 127 on a surface of 64 x 64, so many reads fall outside it.
            jgraphics_image_surface_get_pixel(surface, in.integer(), in.integer(), &c);
            break;
        }
        case 57: {
            const double x = n(), y = n(), w = n(), h = n(), t = n();
            // A second context on the surface that g draws to, alive for this step only. If it
            // kept a reference after its destruction, the count at the end of exerciseDrawing
            // would show it.
            t_jgraphics *zoomed = jgraphics_create_zoomed(surface, t);
            jgraphics_rectangle(zoomed, x, y, w, h);
            jgraphics_fill(zoomed);
            jgraphics_destroy(zoomed);
            break;
        }
        case 58:
            jgraphics_paint(g);
            break;
        default:
            // Null arguments on purpose: a null colour and a null context both have to be
            // accepted.
            jgraphics_set_source_jrgba(g, nullptr);
            jgraphics_destroy(nullptr);
        }
    }
};

} // namespace

void exerciseDrawing(const uint8_t *data, size_t size)
{
    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 64, 64);
    Run run{Reader(data, size), surface, jgraphics_create(surface), {}, {}};
    // Each step takes at least its operation byte, so the loop ends by itself; the limit bounds
    // the time spent on very long inputs.
    for (int steps = 0; run.in.more() && steps < 4096; ++steps)
        run.step();
    // Checked before unwinding, while groups may still be open: the target must stay the original
    // surface even when drawing goes to a group.
    EXPECT_EQ(jgraphics_get_target(run.g), surface);
    // Restores are used for groups as well as saves. A save followed by a group leaves depth at 2,
    // and two restores must close both, which the next check confirms.
    for (; run.depth > 0; --run.depth)
        jgraphics_restore(run.g);
    EXPECT_EQ(jgraphics_get_group_target(run.g), surface) << "every group popped";
    jgraphics_destroy(run.g);
    for (t_jpattern *p : run.patterns)
        jgraphics_pattern_destroy(p);
    for (t_jsurface *s : run.surfaces)
        jgraphics_surface_destroy(s);
    // The context, patterns and other surfaces are gone by now, so the only reference left must be
    // the one held here. A higher count means that something kept the surface.
    EXPECT_EQ(zov::graphics::surfaceReferences(surface), 1);
    EXPECT_EQ(jgraphics_image_surface_get_width(surface), 64);
    jgraphics_surface_destroy(surface);
}

} // namespace zovtest
