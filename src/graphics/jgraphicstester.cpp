/* "jgraphics_tester": every paint fills the box with the pattern (when there is one) and runs
   the selected sample under the user matrix. The samples are fixed routines; the object being
   painted is known to the image, vector-image and text-layout samples only while one runs. */

#include "graphics/jgraphicstester.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "data/dictionaryattributes.h"
#include "graphics/jmouse.h"
#include "graphics/viewcontext.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherseams.h"
#include "zov/boxaccessors.h"
#include "zov/deferred.h"
#include "zov/filedialogs.h"
#include "zov/searchpath.h"

namespace {

// Set at the very end of jgraphics_tester_initclass. While it is null testerNew makes no object,
// and once it is set a second registration returns at once.
t_class *g_testerClass = nullptr;
// The sample signature carries just a context and a size, so this pointer is how a sample reaches
// the fields of the box being painted. paint sets it right before the call and clears it right
// after, so a sample run from elsewhere finds null here and has to cope with that.
t_jgraphics_tester *s_current_graphics_tester = nullptr;

constexpr double kPi = 3.141592653589793;
// The last factor is 1/180, so 90 degrees gives 90 x pi / 180 = 1.5708 radians.
double radiansOf(double degrees) { return degrees * kPi * 0.005555555555555556; }

// Lets a sample draw in a unit square whatever the box size: after the scale, coordinate 1 lies at
// the right and bottom edges. The line width is in these scaled units too, so 0.04 is 4 percent of
// a side, about 5 pixels in a box of 128. When autoscale is on, paint passes 1 x 1, the scale here
// changes nothing, and the matrix set by paint does the enlarging.
void unitSetup(t_jgraphics *g, double w, double h)
{
    jgraphics_scale(g, w, h);
    jgraphics_set_line_width(g, 0.04);
}

void rgba(t_jgraphics *g, double r, double gr, double b, double a = 1) { jgraphics_set_source_rgba(g, r, gr, b, a); }

// The rectangle is centred on the origin, not on the unit square. With an identity user matrix
// just its lower right quarter falls inside the box, with a corner at (0.5, 0.5).
void sampleRectangle(t_jgraphics *g, double w, double h)
{
    unitSetup(g, w, h);
    rgba(g, 0, 0, 0);
    jgraphics_rectangle(g, -0.5, -0.5, 1, 1);
    jgraphics_stroke(g);
}

/* Process-wide, as the negative arc reads them. */
double xc = 0.5, yc = 0.5, radius = 0.4, angle1 = kPi / 4, angle2 = kPi;

// Draws one arc, then a translucent dot at its centre and the two radii to its ends. The two
// directions share the helper marks; the negative form takes its geometry from the file-level
// values, the other from literals equal to their initial values.
void arcSample(t_jgraphics *g, double w, double h, bool negative)
{
    unitSetup(g, w, h);
    if (negative)
        jgraphics_arc_negative(g, xc, yc, radius, angle1, angle2);
    else
        jgraphics_arc(g, 0.5, 0.5, 0.4, kPi / 4, kPi);
    jgraphics_stroke(g);
    rgba(g, 1, 0.2, 0.2, 0.6);
    jgraphics_arc(g, 0.5, 0.5, 0.05, 0, 2 * kPi);
    jgraphics_fill(g);
    jgraphics_set_line_width(g, 0.03);
    // An arc whose start equals its end has no sweep and serves just for its point on the circle;
    // line_to then draws the radius from there to the centre. The second pair does the same for
    // the end angle, and one stroke covers both.
    jgraphics_arc(g, 0.5, 0.5, 0.4, kPi / 4, kPi / 4);
    jgraphics_line_to(g, 0.5, 0.5);
    jgraphics_arc(g, 0.5, 0.5, 0.4, kPi, kPi);
    jgraphics_line_to(g, 0.5, 0.5);
    jgraphics_stroke(g);
}
void sampleArc(t_jgraphics *g, double w, double h) { arcSample(g, w, h, false); }
void sampleArcNegative(t_jgraphics *g, double w, double h) { arcSample(g, w, h, true); }

// A rounded shape made of four cubics, one for each corner, with both control points on the corner
// itself. The first curve therefore bends close to (0.1, 0.1) without touching it: halfway along
// it passes (0.15, 0.15). The curves end at the middles of the sides, so the line_to calls between
// them go to the point already reached and have no length.
void sampleCurveRectangle(t_jgraphics *g, double w, double h)
{
    unitSetup(g, w, h);
    jgraphics_move_to(g, 0.1, 0.5);
    jgraphics_curve_to(g, 0.1, 0.1, 0.1, 0.1, 0.5, 0.1);
    jgraphics_line_to(g, 0.5, 0.1);
    jgraphics_curve_to(g, 0.9, 0.1, 0.9, 0.1, 0.9, 0.5);
    jgraphics_line_to(g, 0.9, 0.5);
    jgraphics_curve_to(g, 0.9, 0.9, 0.9, 0.9, 0.5, 0.9);
    jgraphics_line_to(g, 0.5, 0.9);
    jgraphics_curve_to(g, 0.1, 0.9, 0.1, 0.9, 0.1, 0.5);
    jgraphics_close_path(g);
    rgba(g, 0.5, 0.5, 1);
    jgraphics_fill_preserve(g);
    rgba(g, 0.5, 0, 0, 0.5);
    jgraphics_stroke(g);
}

// Shows a cubic with its two control handles. The curve runs from (0.1, 0.5) to (0.9, 0.5) and
// crosses (0.5, 0.5) halfway; the red lines join each end to its control point. The second move_to
// starts a new subpath, so the handles stay separate although one stroke draws them.
void sampleCurveTo(t_jgraphics *g, double w, double h)
{
    unitSetup(g, w, h);
    jgraphics_move_to(g, 0.1, 0.5);
    jgraphics_curve_to(g, 0.4, 0.9, 0.6, 0.1, 0.9, 0.5);
    jgraphics_stroke(g);
    rgba(g, 1, 0.2, 0.2, 0.6);
    jgraphics_set_line_width(g, 0.03);
    jgraphics_move_to(g, 0.1, 0.5);
    jgraphics_line_to(g, 0.4, 0.9);
    jgraphics_move_to(g, 0.6, 0.1);
    jgraphics_line_to(g, 0.9, 0.5);
    jgraphics_stroke(g);
}

// Builds the path and leaves it open and undrawn, because the callers differ: fillAndStroke closes
// it first, while the path and dash samples stroke it as it is. The relative line goes from (0.9,
// 0.9) to (0.5, 0.9), and the curve ends at (0.5, 0.5).
void pathOfSample10(t_jgraphics *g)
{
    jgraphics_move_to(g, 0.5, 0.1);
    jgraphics_line_to(g, 0.9, 0.9);
    jgraphics_rel_line_to(g, -0.4, 0);
    jgraphics_curve_to(g, 0.2, 0.9, 0.2, 0.5, 0.5, 0.5);
}

// The fill keeps the path so that the stroke can outline the same shape; a plain fill would leave
// the stroke nothing to draw.
void fillAndStroke(t_jgraphics *g, double w, double h, bool diamond)
{
    unitSetup(g, w, h);
    pathOfSample10(g);
    jgraphics_close_path(g);
    if (diamond) {
        // A second closed subpath beside the first, with corners (0.25, 0.1), (0.45, 0.3), (0.25,
        // 0.5) and (0.05, 0.3). Both are filled and stroked together.
        jgraphics_move_to(g, 0.25, 0.1);
        jgraphics_rel_line_to(g, 0.2, 0.2);
        jgraphics_rel_line_to(g, -0.2, 0.2);
        jgraphics_rel_line_to(g, -0.2, -0.2);
        jgraphics_close_path(g);
    }
    rgba(g, 0, 0, 1);
    jgraphics_fill_preserve(g);
    rgba(g, 0, 0, 0);
    jgraphics_stroke(g);
}
void sampleFillAndStroke2(t_jgraphics *g, double w, double h) { fillAndStroke(g, w, h, true); }
void sampleFillAndStroke(t_jgraphics *g, double w, double h) { fillAndStroke(g, w, h, false); }

// A vertical fade from white at y = 0 to black at y = 1 fills the square, and a radial one shades
// a disc of radius 0.3 over it. The radial pattern's two circles have different centres, (0.45,
// 0.4) and (0.4, 0.4), which moves the bright spot off the middle. Each pattern belongs to this
// function and is destroyed after the fill that uses it.
void sampleGradient(t_jgraphics *g, double w, double h)
{
    unitSetup(g, w, h);
    t_jpattern *linear = jgraphics_pattern_create_linear(0, 0, 0, 1);
    jgraphics_pattern_add_color_stop_rgba(linear, 1, 0, 0, 0, 1);
    jgraphics_pattern_add_color_stop_rgba(linear, 0, 1, 1, 1, 1);
    jgraphics_rectangle(g, 0, 0, 1, 1);
    jgraphics_set_source(g, linear);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(linear);
    t_jpattern *radial = jgraphics_pattern_create_radial(0.45, 0.4, 0.1, 0.4, 0.4, 0.5);
    jgraphics_pattern_add_color_stop_rgba(radial, 0, 1, 1, 1, 1);
    jgraphics_pattern_add_color_stop_rgba(radial, 1, 0, 0, 0, 1);
    jgraphics_set_source(g, radial);
    jgraphics_arc(g, 0.5, 0.5, 0.3, 0, 2 * kPi);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(radial);
}

/* The sample image, or null with the console line. */
t_jsurface *prototypeImage()
{
    // The lookup takes this buffer together with the folder, and both then go to the loader, so
    // the pair has to stay together.
    char name[2048] = "prototypes1.png";
    short folder = 0;
    uint32_t type = 0;
    if (locatefile_extended(name, &folder, &type, nullptr, 0) != 0) {
        error("can't find prototypes1.png");
        return nullptr;
    }
    // The caller owns the surface and must destroy it. The result can be null even for a file that
    // was found, when its bytes do not decode; no console line is printed for that case, so
    // callers test the result.
    return jgraphics_image_surface_create_from_file(name, folder);
}

// Looks up and loads the file again at each paint, then draws it turned by 45 degrees and centred.
void sampleImage(t_jgraphics *g, double w, double h)
{
    t_jsurface *image = prototypeImage();
    unitSetup(g, w, h);
    if (!image)
        return;
    const double iw = jgraphics_image_surface_get_width(image), ih = jgraphics_image_surface_get_height(image);
    // The call nearest the drawing acts on the image first, so read these upwards: the image's
    // centre moves to the origin, the image shrinks to one unit a side, turns, and moves to the
    // middle of the square. The pixel (iw / 2, ih / 2) thus goes to (0, 0) and ends at (0.5, 0.5).
    // In another order the turn would swing the image about its corner.
    jgraphics_translate(g, 0.5, 0.5);
    jgraphics_rotate(g, kPi / 4);
    jgraphics_scale(g, 1 / iw, 1 / ih);
    jgraphics_translate(g, -iw / 2, -ih / 2);
    jgraphics_set_source_surface(g, image, 0, 0);
    jgraphics_paint(g);
    jgraphics_surface_destroy(image);
}

// Fills a turned square with copies of the image through a surface pattern. The pattern draws from
// the surface, so both are kept until the fill is done and are then destroyed, pattern first.
void sampleImagePattern(t_jgraphics *g, double w, double h)
{
    t_jsurface *image = prototypeImage();
    unitSetup(g, w, h);
    if (!image)
        return;
    const double iw = jgraphics_image_surface_get_width(image), ih = jgraphics_image_surface_get_height(image);
    t_jpattern *p = jgraphics_pattern_create_for_surface(image);
    jgraphics_pattern_set_extend(p, 1);
    jgraphics_translate(g, 0.5, 0.5);
    jgraphics_rotate(g, kPi / 4);
    // The factor is 1 / sqrt(2). A unit square turned by 45 degrees is 1.414 wide across its
    // corners, and 1.414 x 0.7071 = 1, so the turned square just fits the box.
    jgraphics_scale(g, 0.7071067811865475, 0.7071067811865475);
    jgraphics_translate(g, -0.5, -0.5);
    t_jmatrix m;
    // Takes unit coordinates to image pixels: 1 becomes 5 x iw, so the unit square spans five
    // image widths and five image heights.
    jgraphics_matrix_init_scale(&m, 5 * iw, 5 * ih);
    jgraphics_pattern_set_matrix(p, &m);
    jgraphics_set_source(g, p);
    jgraphics_rectangle(g, 0, 0, 1, 1);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(p);
    jgraphics_surface_destroy(image);
}

void samplePath(t_jgraphics *g, double w, double h)
{
    unitSetup(g, w, h);
    pathOfSample10(g);
    jgraphics_stroke(g);
}

// The loop index doubles as the cap value, so the three thick lines show caps 0, 1 and 2 from left
// to right. The thin red lines over them run between the same end points, 0.2 and 0.8, and so show
// how far a cap reaches beyond the end of its line.
void sampleLineCap(t_jgraphics *g, double w, double h)
{
    unitSetup(g, w, h);
    jgraphics_set_line_width(g, 0.12);
    const double xs[3] = {0.25, 0.5, 0.75};
    for (int i = 0; i < 3; ++i) {
        jgraphics_set_line_cap(g, i);
        jgraphics_move_to(g, xs[i], 0.2);
        jgraphics_line_to(g, xs[i], 0.8);
        jgraphics_stroke(g);
    }
    rgba(g, 1, 0.2, 0.2);
    jgraphics_set_line_width(g, 0.01);
    for (double x : xs) {
        jgraphics_move_to(g, x, 0.2);
        jgraphics_line_to(g, x, 0.8);
    }
    jgraphics_stroke(g);
}

// Three open chevrons, one below the other. Each starts at its y, rises 0.2 to the apex and comes
// back, so the first one, at 0.33, peaks at 0.13. The joins come from their own table because they
// are not in numeric order from top to bottom. The join can be set after the path is built, since
// the stroke is what reads it.
void sampleLineJoin(t_jgraphics *g, double w, double h)
{
    unitSetup(g, w, h);
    jgraphics_set_line_width(g, 0.16);
    const double ys[3] = {0.33, 0.63, 0.93};
    const int joins[3] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
        jgraphics_move_to(g, 0.3, ys[i]);
        jgraphics_rel_line_to(g, 0.2, -0.2);
        jgraphics_rel_line_to(g, 0.2, 0.2);
        jgraphics_set_line_join(g, joins[i]);
        jgraphics_stroke(g);
    }
}

void sampleDash(t_jgraphics *g, double w, double h)
{
    unitSetup(g, w, h);
    // Lengths of ink and gap in turn: 0.2 on, 0.05 off, 0.05 on, 0.05 off, a pattern that repeats
    // after 0.35. They are in unit-square coordinates because unitSetup has already scaled the
    // context.
    double dashes[4] = {0.2, 0.05, 0.05, 0.05};
    jgraphics_set_dash(g, dashes, 4, 0);
    pathOfSample10(g);
    jgraphics_stroke(g);
}

// Draws vertical lines that run far outside the box, which puts the clipping of long strokes to
// work. The first goes from -50 to 50 at x = 0.1 while the box covers 0 to 1; the last goes from
// -80 to 80 at x = 0.4.
void sampleLongLines(t_jgraphics *g, double w, double h)
{
    unitSetup(g, w, h);
    const double colours[4][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        const double x = 0.1 * (i + 1), reach = 50 + 10 * i;
        rgba(g, colours[i][0], colours[i][1], colours[i][2]);
        jgraphics_move_to(g, x, -reach);
        jgraphics_line_to(g, x, reach);
        jgraphics_stroke(g);
    }
}

// Three separate segments in one path, drawn by a single stroke, so the cap has to appear at six
// ends. Width and cap are set after the path is built and still count, because they are read at
// the stroke.
void sampleMultiSegmentCaps(t_jgraphics *g, double w, double h)
{
    unitSetup(g, w, h);
    for (double y : {0.3, 0.5, 0.7}) {
        jgraphics_move_to(g, 0.2, y);
        jgraphics_line_to(g, 0.8, y);
    }
    jgraphics_set_line_width(g, 0.12);
    jgraphics_set_line_cap(g, 1);
    jgraphics_stroke(g);
}

// The path doubles back on itself: right to 0.7, back to 0.5, then down. With a width of 0.22 the
// outline overlaps itself heavily around the turn and the corner.
void sampleSelfIntersect(t_jgraphics *g, double w, double h)
{
    unitSetup(g, w, h);
    jgraphics_move_to(g, 0.3, 0.3);
    jgraphics_line_to(g, 0.7, 0.3);
    jgraphics_line_to(g, 0.5, 0.3);
    jgraphics_line_to(g, 0.5, 0.7);
    jgraphics_set_line_width(g, 0.22);
    jgraphics_set_line_cap(g, 1);
    jgraphics_set_line_join(g, 1);
    jgraphics_stroke(g);
}

// Draws a clock face with fixed hands; it does not read the time. It skips unitSetup because it
// sets its own, thicker line. After the translation the origin is the centre of the face, and the
// hands are plain offsets from there: the first is 0.4 long (0.3464 across, 0.2 up), the second
// 0.2 long.
void sampleClock(t_jgraphics *g, double w, double h)
{
    jgraphics_scale(g, w, h);
    rgba(g, 1, 1, 1);
    jgraphics_paint(g);
    jgraphics_set_line_cap(g, 1);
    jgraphics_set_line_width(g, 0.1);
    rgba(g, 0, 0, 0);
    jgraphics_translate(g, 0.5, 0.5);
    jgraphics_arc(g, 0, 0, 0.4, 0, 2 * kPi);
    jgraphics_stroke(g);
    rgba(g, 1, 1, 1, 0.6);
    jgraphics_arc(g, 2.2662155590591917e-16, 0.4, 0.05, 0, 2 * kPi);
    jgraphics_fill(g);
    rgba(g, 0.2, 0.2, 1, 0.6);
    jgraphics_move_to(g, 0, 0);
    jgraphics_line_to(g, -0.34641016151377546, -0.2);
    jgraphics_stroke(g);
    jgraphics_move_to(g, 0, 0);
    jgraphics_line_to(g, 0.19890437907365466, -0.02090569265353069);
    jgraphics_stroke(g);
}

// Uses the line width the context already has, so callers run unitSetup first. Both callers
// composite the result at half alpha, one through a group and one through a surface, which makes
// their outputs comparable.
void greenSquareStrokedBlue(t_jgraphics *g)
{
    jgraphics_rectangle(g, 0.2, 0.2, 0.6, 0.6);
    rgba(g, 0, 1, 0);
    jgraphics_fill_preserve(g);
    rgba(g, 0, 0, 1);
    jgraphics_stroke(g);
}

void sampleGroup(t_jgraphics *g, double w, double h)
{
    unitSetup(g, w, h);
    rgba(g, 1, 0, 0);
    jgraphics_paint(g);
    jgraphics_push_group(g);
    greenSquareStrokedBlue(g);
    jgraphics_pop_group_to_source(g);
    jgraphics_paint_with_alpha(g, 0.5);
}

// Drops the fraction, so 128.9 gives 128. Zero, negative values, NaN (which fails both
// comparisons) and anything from 16384 upwards give 1, which keeps the cast within the range of an
// int.
int wholePart(double v) { return v > 0 && v < 16384 ? static_cast<int>(v) : 1; }

// Does by hand what sampleGroup does with a group: draws the square into its own surface, then
// blends that surface at half alpha over the red. The surface starts from the whole-number box
// size, while its context is scaled by the exact size.
void sampleOffscreen(t_jgraphics *g, double w, double h)
{
    unitSetup(g, w, h);
    rgba(g, 1, 0, 0);
    jgraphics_paint(g);
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, wholePart(w), wholePart(h));
    t_jgraphics *og = jgraphics_create(s);
    unitSetup(og, w, h);
    greenSquareStrokedBlue(og);
    jgraphics_destroy(og);
    t_jpattern *p = jgraphics_pattern_create_for_surface(s);
    t_jmatrix m;
    // By now the context's matrix includes the scale from unitSetup. As the pattern's matrix it
    // takes unit coordinate 1 to w, the width of the surface in pixels, when the user matrix is
    // the identity. Without it one unit would span a single surface pixel.
    jgraphics_get_matrix(g, &m);
    jgraphics_pattern_set_matrix(p, &m);
    jgraphics_set_source(g, p);
    jgraphics_paint_with_alpha(g, 0.5);
    jgraphics_pattern_destroy(p);
    jgraphics_surface_destroy(s);
}

// Works in box coordinates, without the unit square. Two squares of 100 sit in opposite corners of
// the box; in a box of 128 the second starts at 28, so both cover 28 to 100, and the fill rule
// decides whether that overlap is painted.
void sampleDoughnut(t_jgraphics *g, double w, double h)
{
    rgba(g, 0.2, 0.8, 0);
    jgraphics_set_fill_rule(g, 1);
    jgraphics_rectangle(g, 0, 0, 100, 100);
    jgraphics_rectangle(g, w - 100, h - 100, 100, 100);
    jgraphics_fill(g);
}

// Draws diagonal stripes into a surface and uses it as the source for a rounded shape. Both axes
// of the surface's context are scaled by w, so a unit is equally long in each direction and the
// stripes run at 45 degrees. Dividing by w turns pixels into these units: the stripes are 5 pixels
// thick and start 12.5 pixels apart.
void sampleFillPathWithSurface(t_jgraphics *g, double w, double h)
{
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, wholePart(w), wholePart(h));
    t_jgraphics *og = jgraphics_create(s);
    jgraphics_scale(og, w, w);
    jgraphics_set_line_width(og, 5 / w);
    // Stripes lean to the left, so the last ones must start beyond the right edge to cover the
    // lower corner. In a square box the limit is 2: a stripe from x = 2 reaches x = 1 at the
    // bottom. A height of 0 makes the limit infinite, and the 1e6 bound then ends the loop.
    const double limit = std::max(2 * w / h, 2 * h / w);
    for (double x = 0; x < limit && x < 1e6; x += 12.5 / w) {
        jgraphics_move_to(og, x, 0);
        jgraphics_rel_line_to(og, -h / w, h / w);
        jgraphics_stroke(og);
    }
    jgraphics_destroy(og);
    // The corner sizes are those of the box itself. The path survives the textured fill, so the
    // black outline of width 2 follows the same edge.
    jgraphics_rectangle_rounded(g, 0, 0, w, h, w, h);
    jgraphics_set_source_surface(g, s, 0, 0);
    jgraphics_fill_preserve(g);
    rgba(g, 0, 0, 0);
    jgraphics_set_line_width(g, 2);
    jgraphics_stroke(g);
    jgraphics_surface_destroy(s);
}

void strokeLine(t_jgraphics *g, double x1, double y1, double x2, double y2)
{
    jgraphics_move_to(g, x1, y1);
    jgraphics_line_to(g, x2, y2);
    jgraphics_stroke(g);
}

// Compares lines of width 1 at different pixel offsets. In a box 128 wide the first is centred on
// 64.5 and covers exactly the column from 64 to 65; the second, at 74, covers 73.5 to 74.5 and so
// spreads over two columns. The other two slant by 90 across the height.
void sampleAntialiasedLines(t_jgraphics *g, double w, double h)
{
    rgba(g, 0, 0, 0);
    jgraphics_set_line_width(g, 1);
    strokeLine(g, w / 2 + 0.5, 0, w / 2 + 0.5, h);
    strokeLine(g, w / 2 + 10, 0, w / 2 + 10, h);
    strokeLine(g, w / 2 + 10, 0, w / 2 + 100, h);
    strokeLine(g, w / 2 - 10.5, 0, w / 2 - 100.5, h);
}

// Sets 256 x 256 = 65,536 pixels one at a time at each paint, then stretches the surface over the
// box; the first rectangle is the part taken, the second the place it goes to.
void sampleImageSurfaceDraw(t_jgraphics *g, double w, double h)
{
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            jgraphics_image_surface_set_pixel(s, x, y, t_jrgba{0.1, 0.1, 1, 1});
    jgraphics_image_surface_draw(g, s, t_rect{0, 0, 256, 256}, t_rect{0, 0, w, h});
    jgraphics_surface_destroy(s);
}

// Refills one layout for nine cells of a 3 x 3 grid, outlining each. The cell index runs down a
// column before it moves right, so 9, 33 and 17 fill the left column, 12, 36 and 20 the middle
// one, and 10, 34 and 18 the right one. Without a current tester the text falls back to an empty
// string.
void sampleTextLayout(t_jgraphics *g, double w, double h)
{
    t_jtextlayout *layout = jtextlayout_create();
    t_jfont *font = jfont_create("Arial", 0, 0, 16);
    const long justifications[9] = {9, 33, 17, 12, 36, 20, 10, 34, 18};
    const char *text = s_current_graphics_tester && s_current_graphics_tester->text
                           ? s_current_graphics_tester->text->s_name
                           : "";
    const t_jrgba black = {0, 0, 0, 1};
    for (int column = 0, cell = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row, ++cell) {
            const double cx = column * w / 3, cy = row * h / 3;
            jtextlayout_set(layout, text, font, cx, cy, w / 3, h / 3, justifications[cell], 0);
            rgba(g, 0, 0, 0);
            jgraphics_rectangle(g, cx, cy, w / 3, h / 3);
            jgraphics_stroke(g);
            jtextlayout_settextcolor(layout, &black);
            jtextlayout_draw(layout, g);
        }
    jfont_destroy(font);
    jtextlayout_destroy(layout);
}

/* The scroll sample's surface, kept for the process at the size of its first paint. */
t_jsurface *s_scrollSurface = nullptr;
// The grey background is laid once; filling it again would wipe the trace that the scrolling
// builds up.
bool s_scrollFilled = false;
// Counts the paints of this sample since the process began, over all tester boxes, because the
// surface is shared by them too. It is the row of the next dark mark.
long s_scrollRow = 0;

// Moves the kept picture one pixel to the right at each paint and draws a new first column with
// one dark mark, a row lower than the last. After three paints the marks of rows 0, 1 and 2 stand
// in columns 2, 1 and 0, so a diagonal grows.
void sampleScroll(t_jgraphics *g, double w, double h)
{
    if (!s_scrollSurface)
        s_scrollSurface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, wholePart(w), wholePart(h));
    t_jgraphics *sg = jgraphics_create(s_scrollSurface);
    const int sw = jgraphics_image_surface_get_width(s_scrollSurface);
    const int sh = jgraphics_image_surface_get_height(s_scrollSurface);
    if (!s_scrollFilled) {
        rgba(sg, 0.7, 0.7, 0.7);
        jgraphics_rectangle_fill_fast(sg, 0, 0, sw, sh);
        s_scrollFilled = true;
    }
    // The context is closed before the surface is scrolled, and a new one is opened for the new
    // column.
    jgraphics_destroy(sg);
    jgraphics_image_surface_scroll(s_scrollSurface, 0, 0, wholePart(w), wholePart(h), 1, 0, nullptr);
    sg = jgraphics_create(s_scrollSurface);
    rgba(sg, 0.9, 0.9, 0.9);
    jgraphics_rectangle_fill_fast(sg, 0, 0, 1, h);
    rgba(sg, 0.3, 0.3, 0.3);
    jgraphics_rectangle_fill_fast(sg, 0, static_cast<double>(s_scrollRow), 1, 1);
    jgraphics_destroy(sg);
    ++s_scrollRow;
    jgraphics_image_surface_draw(g, s_scrollSurface, t_rect{0, 0, w, h}, t_rect{0, 0, w, h});
}

// Ignores the size and draws one small letter at a fixed place. The move_to sets where the text
// starts, so it has to come before show_text.
void sampleShowText(t_jgraphics *g, double, double)
{
    rgba(g, 0.7, 0.7, 0.7);
    jgraphics_set_line_width(g, 2);
    jgraphics_move_to(g, 5, 13);
    jgraphics_select_font_face(g, "Arial", 0, 1);
    jgraphics_set_font_size(g, 8);
    jgraphics_show_text(g, "f");
}

// The outline lies 50 inside the box and the stroke reaches 25 to either side of it, so the ink
// covers 25 to 75 from the edges. In a box of 128 the rectangle is just 28 wide and the stroke
// closes over its middle.
void sampleStrokeRoundedRect(t_jgraphics *g, double w, double h)
{
    rgba(g, 0, 0, 0);
    jgraphics_rectangle_rounded(g, 50, 50, w - 100, h - 100, 10, 10);
    jgraphics_set_line_width(g, 50);
    jgraphics_stroke(g);
}

// Draws one layout twice without setting it again; the second copy moves to the lower half through
// the context's matrix alone, which shows that a layout follows the transform.
void sampleTextLayoutTransformed(t_jgraphics *g, double w, double h)
{
    t_jtextlayout *layout = jtextlayout_create();
    t_jfont *font = jfont_create("Arial", 0, 0, 16);
    const t_jrgba black = {0, 0, 0, 1};
    jtextlayout_set(layout, "herding cats", font, 0, 0, w, h / 2, 36, 0);
    jtextlayout_settextcolor(layout, &black);
    jtextlayout_draw(layout, g);
    jgraphics_translate(g, 0, h / 2);
    jtextlayout_draw(layout, g);
    jfont_destroy(font);
    jtextlayout_destroy(layout);
}

// Draws the two shapes in the same rectangle, green over red, at half size. Red that stays visible
// marks where the oval and the ellipse differ.
void sampleEllipseVsOval(t_jgraphics *g, double w, double h)
{
    jgraphics_scale(g, 0.5, 0.5);
    rgba(g, 1, 0, 0);
    jgraphics_oval(g, 0, 0, w, h);
    jgraphics_stroke(g);
    jgraphics_ellipse(g, 0, 0, w, h);
    rgba(g, 0, 1, 0);
    jgraphics_stroke(g);
}

// The position in this table is the number that the "int" message and jgraphics_tester_sample
// take, so moving an entry renumbers the samples. The size 30 is repeated in both range checks and
// has to change with the table.
const t_jgraphics_tester_sample s_paint_methods[30] = {
    &sampleRectangle,     &sampleArc,           &sampleArcNegative,      &sampleCurveRectangle,
    &sampleCurveTo,       &sampleFillAndStroke2, &sampleFillAndStroke,   &sampleGradient,
    &sampleImage,         &sampleImagePattern,  &samplePath,             &sampleLineCap,
    &sampleLineJoin,      &sampleDash,          &sampleLongLines,        &sampleMultiSegmentCaps,
    &sampleSelfIntersect, &sampleClock,         &sampleGroup,            &sampleOffscreen,
    &sampleDoughnut,      &sampleFillPathWithSurface, &sampleAntialiasedLines, &sampleImageSurfaceDraw,
    &sampleTextLayout,    &sampleScroll,        &sampleShowText,         &sampleStrokeRoundedRect,
    &sampleTextLayoutTransformed, &sampleEllipseVsOval,
};

/* The samples "read" selects. */
void sampleHeldImage(t_jgraphics *g, double w, double h)
{
    // Null when the sample runs outside a paint, so this is tested before the image.
    t_jgraphics_tester *x = s_current_graphics_tester;
    if (!x || !x->image)
        return;
    jgraphics_scale(g, w, h);
    jgraphics_set_line_width(g, 0.04);
    // With the earlier scale this takes image pixels to the box: an image 64 wide in a box of 128
    // is drawn at 2 to 1. Width and height are scaled apart, so the image fills the box whatever
    // its proportions.
    jgraphics_scale(g, 1.0 / jgraphics_image_surface_get_width(x->image),
                    1.0 / jgraphics_image_surface_get_height(x->image));
    jgraphics_set_source_surface(g, x->image, 0, 0);
    jgraphics_paint(g);
}

// Draws the vector image in a row of copies from left to right. Both axes are scaled by h, so a
// copy is h wide and h high.
void sampleHeldVectorImage(t_jgraphics *g, double w, double h)
{
    t_jgraphics_tester *x = s_current_graphics_tester;
    if (!x || !x->svg)
        return;
    double sw = 0, sh = 0;
    jsvg_get_size(x->svg, &sw, &sh);
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones; the divisions below need both sizes above 0.
    if (!(sw > 0) || !(sh > 0))
        return;
    jgraphics_scale(g, h, h);
    jgraphics_set_line_width(g, 0.04);
    jgraphics_scale(g, 1 / sw, 1 / sh);
    // For a box of 300 x 100 this is floor(300 / 105) + 1 = 3 copies, the last of which may run
    // past the right edge. The loop also stops at 4096 copies, for a box that is very wide and
    // low.
    const double copies = std::floor(w / (h + 5)) + 1;
    for (long i = 0; i < copies && i < 4096; ++i) {
        jsvg_render(x->svg, g);
        jgraphics_translate(g, sw + 5, 0);
    }
}

/* ---- the messages ---- */

void redraw(t_jgraphics_tester *x) { jbox_redraw(&x->box); }

// Makes trailing message arguments optional: an index at or past the count gives the fallback, so
// the atoms are never read beyond their end.
double numberAt(long ac, t_atom *av, long i, double fallback) { return i < ac ? atom_getfloat(av + i) : fallback; }

// The pointer is cleared so that paint skips the background and a later call does not destroy the
// same pattern twice.
void releasePattern(t_jgraphics_tester *x)
{
    if (x->pattern)
        jgraphics_pattern_destroy(x->pattern);
    x->pattern = nullptr;
}

// Makes the pattern anew from the stored coordinates and stops; whatever pattern was there before
// goes first, a plain colour included. With fewer than two stops no pattern is made, and the
// coordinates wait for further "addcolorstop" messages.
void rebuildGradient(t_jgraphics_tester *x)
{
    releasePattern(x);
    if (x->stopcount < 2)
        return;
    // Both kinds share the radial layout: a point in slots 0 and 1 with its radius in 2, and a
    // second point in 3 and 4 with its radius in 5. A linear gradient skips the two radii.
    const double *v = x->gradient;
    x->pattern = x->radial ? jgraphics_pattern_create_radial(v[0], v[1], v[2], v[3], v[4], v[5])
                           : jgraphics_pattern_create_linear(v[0], v[1], v[3], v[4]);
    for (t_atom_long i = 0; i < x->stopcount; ++i) {
        // Five numbers a stop: offset, red, green, blue, alpha. Stop 2 takes indexes 10 to 14.
        const double *s = x->stops + 5 * i;
        jgraphics_pattern_add_color_stop_rgba(x->pattern, s[0], s[1], s[2], s[3], s[4]);
    }
    redraw(x);
}

// Just stores the choice; it takes effect the next time the mouse enters the box. Values from 0 up
// are handed on as cursor numbers, -2 asks for the drawn cursor, and other negative values leave
// the cursor alone.
void setmouse(t_jgraphics_tester *x, t_atom_long cursor) { x->cursor = cursor; }

void mouseenter(t_jgraphics_tester *x, t_object *view, t_pt, long)
{
    if (x->cursor >= 0) {
        jmouse_setcursor(view, &x->box.b_ob, static_cast<int>(x->cursor));
        return;
    }
    if (x->cursor != -2)
        return;
    // The disc of radius 15 about (16, 16) spans 1 to 31, and its outline of width 1 reaches 0.5
    // to 31.5, so it fits the 32-pixel surface uncut. The same centre is passed as the cursor's
    // hot spot.
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 32, 32);
    t_jgraphics *g = jgraphics_create(s);
    jgraphics_arc(g, 16, 16, 15, 0, 2 * kPi);
    jgraphics_close_path(g);
    jgraphics_set_line_width(g, 1);
    rgba(g, 0.8, 0.1, 0.1, 0.5);
    jgraphics_fill_preserve(g);
    rgba(g, 0, 0, 0);
    jgraphics_stroke(g);
    jmouse_setcursor_surface(view, &x->box.b_ob, s, 16, 16);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
}

// Finds the file by the given name or, without one, through a dialog, then loads it and selects
// the matching sample. A failed lookup or a nonzero answer from the dialog leaves the box as it
// was.
void doRead(t_jgraphics_tester *x, t_symbol *s, long, t_atom *)
{
    char name[2048] = "";
    short folder = 0;
    uint32_t type = 0;
    if (s && s != gensym("")) {
        std::snprintf(name, sizeof name, "%s", s->s_name);
        if (locatefile_extended(name, &folder, &type, nullptr, 0) != 0)
            return;
    } else if (open_dialog(name, &folder, &type, nullptr, 0) != 0) {
        return;
    }
    const size_t length = std::strlen(name);
    // The length test keeps the suffix pointer inside the name and asks for at least one character
    // before the suffix. Case does not matter, so "LOGO.SVG" counts as a vector image.
    if (length >= 5 && strcasecmp(name + length - 4, ".svg") == 0) {
        // The new image is loaded before the old one is destroyed, so a file that fails to load
        // leaves the earlier picture and sample in place. The raster branch works the same way,
        // and the two kinds are held side by side.
        if (t_jsvg *svg = jsvg_create_from_file(name, folder)) {
            if (x->svg)
                jsvg_destroy(x->svg);
            x->svg = svg;
            x->paintmethod = &sampleHeldVectorImage;
        }
    } else if (length > 0) {
        if (t_jsurface *image = jgraphics_image_surface_create_from_file(name, folder)) {
            if (x->image)
                jgraphics_surface_destroy(x->image);
            x->image = image;
            x->paintmethod = &sampleHeldImage;
        }
    }
    redraw(x);
}

void readMessage(t_jgraphics_tester *x, t_symbol *s)
{
    // Puts the work on the low-priority queue, since doRead may open a dialog and read a file,
    // which should not happen inside the message call.
    defer_low(x, zov::asMethod(&doRead), s, 0, nullptr);
}

void paint(t_jgraphics_tester *x, t_object *view)
{
    t_jgraphics *g = zov::graphics::viewContext(view);
    if (!g)
        return;
    t_rect r{};
    jbox_get_rect_for_view(&x->box.b_ob, view, &r);
    t_jmatrix m = x->usermatrix;
    // With autoscale the enlarging moves into the matrix and the sample is told its box is 1 x 1;
    // without it the sample gets the real size and scales itself. The local copy keeps the stored
    // user matrix free of the box size, which would otherwise pile up from paint to paint.
    if (x->autoscale) {
        t_jmatrix scale;
        jgraphics_matrix_init_scale(&scale, r.width, r.height);
        jgraphics_matrix_multiply(&m, &scale, &x->usermatrix);
    }
    jgraphics_set_matrix(g, &m);
    if (x->pattern) {
        // Applied at each paint because the pattern messages change just the stored matrix, and
        // because a rebuilt pattern knows nothing of it.
        jgraphics_pattern_set_matrix(x->pattern, &x->patternmatrix);
        jgraphics_set_source(g, x->pattern);
        jgraphics_paint(g);
    }
    if (x->paintmethod) {
        // The background may have left the pattern as the source. Samples that set no colour
        // before their first stroke, such as the arcs and the lines, count on black here.
        rgba(g, 0, 0, 0);
        s_current_graphics_tester = x;
        if (x->autoscale)
            x->paintmethod(g, 1, 1);
        else
            x->paintmethod(g, r.width, r.height);
        s_current_graphics_tester = nullptr;
    }
}

/* The user matrix and the pattern matrix take the same messages. */
using TesterMatrix = t_jmatrix t_jgraphics_tester::*;

// The member pointer is a template argument, so each instance is an ordinary function bound to one
// matrix, which can be registered as a message handler.
template <TesterMatrix m> void matrixIdentity(t_jgraphics_tester *x)
{
    jgraphics_matrix_init_identity(&(x->*m));
    redraw(x);
}
// Changes pile up on the matrix from message to message until an identity message resets it.
template <TesterMatrix m> void matrixTranslate(t_jgraphics_tester *x, double tx, double ty)
{
    jgraphics_matrix_translate(&(x->*m), tx, ty);
    redraw(x);
}
template <TesterMatrix m> void matrixScale(t_jgraphics_tester *x, double sx, double sy)
{
    jgraphics_matrix_scale(&(x->*m), sx, sy);
    redraw(x);
}

/* Followed by translation (-cx, -cy), the rotation, translation (cx, cy): a turn about the
   centre. */
void rotateMessage(t_jgraphics_tester *x, t_symbol *, long ac, t_atom *av)
{
    // "rotate 90 64 64" turns about the middle of a box of 128; with the angle alone the turn is
    // about the origin.
    const double angle = radiansOf(numberAt(ac, av, 0, 0));
    const double cx = numberAt(ac, av, 1, 0), cy = numberAt(ac, av, 2, 0);
    jgraphics_matrix_translate(&x->usermatrix, -cx, -cy);
    jgraphics_matrix_rotate(&x->usermatrix, angle);
    jgraphics_matrix_translate(&x->usermatrix, cx, cy);
    redraw(x);
}

void patternRotate(t_jgraphics_tester *x, double degrees)
{
    jgraphics_matrix_rotate(&x->patternmatrix, radiansOf(degrees));
    redraw(x);
}

// Takes "linear" with two points, "radial" with two circles, or a plain colour as numbers. The old
// pattern is released before the arguments are looked at, so a first argument of another kind
// leaves the box without a background; a message with no arguments changes nothing.
void setpattern(t_jgraphics_tester *x, t_symbol *, long ac, t_atom *av)
{
    if (ac < 1)
        return;
    releasePattern(x);
    t_symbol *first = atom_gettype(av) == ATOM_SYMBOL ? atom_getsym(av) : nullptr;
    if (first == gensym("linear")) {
        // "setpattern linear 0 0 128 0" fills slots 0, 1, 3 and 4, the ones rebuildGradient reads
        // for a line. Slots 2 and 5 keep their old values.
        x->gradient[0] = numberAt(ac, av, 1, 0);
        x->gradient[1] = numberAt(ac, av, 2, 0);
        x->gradient[3] = numberAt(ac, av, 3, 0);
        x->gradient[4] = numberAt(ac, av, 4, 0);
        x->radial = 0;
        rebuildGradient(x);
    } else if (first == gensym("radial")) {
        const double defaults[6] = {0, 0, 1, 0, 0, 1};
        for (int i = 0; i < 6; ++i)
            x->gradient[i] = numberAt(ac, av, 1 + i, defaults[i]);
        x->radial = 1;
        rebuildGradient(x);
    } else if (atom_gettype(av) == ATOM_FLOAT) {
        // Only a float as the first argument selects a colour; the alpha is 1 when it is left out.
        x->pattern = jgraphics_pattern_create_rgba(numberAt(ac, av, 0, 0), numberAt(ac, av, 1, 0),
                                                   numberAt(ac, av, 2, 0), numberAt(ac, av, 3, 1));
    }
    redraw(x);
}

// Adds a stop by copying the list into a block one stop longer, then rebuilds the gradient. If the
// allocation fails, the old list stays in use.
void addcolorstop(t_jgraphics_tester *x, t_symbol *, long ac, t_atom *av)
{
    // At this cap the list holds 5 x 2^20 doubles, about 42 million bytes, so the size sum below
    // stays far from overflow.
    if (x->stopcount >= (t_atom_long(1) << 20))
        return;
    auto *grown = reinterpret_cast<double *>(
        sysmem_newptr(static_cast<t_ptr_uint>(5 * (x->stopcount + 1)) * sizeof(double)));
    if (!grown)
        return;
    // The first stop has no old list to copy. For later ones the copy must come before the old
    // block is freed.
    if (x->stops)
        std::memcpy(grown, x->stops, static_cast<size_t>(5 * x->stopcount) * sizeof(double));
    sysmem_freeptr(x->stops);
    x->stops = grown;
    double *s = x->stops + 5 * x->stopcount;
    // Arguments left out give offset 0, black and full alpha.
    const double defaults[5] = {0, 0, 0, 0, 1};
    for (int i = 0; i < 5; ++i)
        s[i] = numberAt(ac, av, i, defaults[i]);
    ++x->stopcount;
    rebuildGradient(x);
}

void clearcolorstops(t_jgraphics_tester *x)
{
    sysmem_freeptr(x->stops);
    x->stops = nullptr;
    x->stopcount = 0;
    if (x->pattern) {
        const int type = jgraphics_pattern_get_type(x->pattern);
        // Pattern types 2 and 3 are rebuilt, which with no stops left comes down to releasing
        // them; a pattern of another type stays.
        if (type == 2 || type == 3)
            rebuildGradient(x);
    }
}

void autoscaleMessage(t_jgraphics_tester *x, t_atom_long on)
{
    x->autoscale = on;
    redraw(x);
}

void sizeMessage(t_jgraphics_tester *x, t_atom_long width, t_atom_long height)
{
    t_size size = {static_cast<double>(width), static_cast<double>(height)};
    jbox_set_size(&x->box.b_ob, &size);
}

// The messages count from 1 and the array from 0, so "param1" sets param[0].
template <int i> void paramMessage(t_jgraphics_tester *x, double v)
{
    x->param[i] = v;
    redraw(x);
}

void settext(t_jgraphics_tester *x, t_symbol *s)
{
    x->text = s;
    redraw(x);
}

void intMessage(t_jgraphics_tester *x, t_atom_long n)
{
    // A number outside the table keeps the current sample, though the box is still redrawn.
    if (n >= 0 && n < 30)
        x->paintmethod = s_paint_methods[n];
    redraw(x);
}

void paintmeth(t_jgraphics_tester *x, t_symbol *s)
{
    // Any other word clears the sample, so the box then shows just its pattern, if it has one.
    x->paintmethod = s == gensym("rectangle") ? &sampleRectangle : nullptr;
    redraw(x);
}

// Needs the registered class and a dictionary among the arguments, and gives null without either.
void *testerNew(t_symbol *, long ac, t_atom *av)
{
    t_dictionary *d = object_dictionaryarg(ac, av);
    if (!d || !g_testerClass)
        return nullptr;
    auto *x = static_cast<t_jgraphics_tester *>(object_alloc(g_testerClass));
    if (!x)
        return nullptr;
    if (jbox_new(&x->box, 329, ac, av) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    // Points the first inlet at the object itself, so messages arriving there reach the handlers
    // registered below.
    x->box.b_firstin = &x->box.b_ob;
    x->cursor = -1;
    x->paintmethod = nullptr;
    for (double &p : x->param)
        p = 0;
    jgraphics_matrix_init_identity(&x->usermatrix);
    x->pattern = nullptr;
    jgraphics_matrix_init_identity(&x->patternmatrix);
    x->image = nullptr;
    x->svg = nullptr;
    for (double &v : x->gradient)
        v = 0;
    x->radial = 0;
    x->stopcount = 0;
    x->stops = nullptr;
    x->autoscale = 0;
    x->text = gensym("testing the textlayout stuff");
    // Comes after the defaults above so that saved attributes override them, and before
    // jbox_ready, which announces a fully set up box.
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

// Takes the box down first, then destroys what its paint drew from.
void testerFree(t_jgraphics_tester *x)
{
    jbox_free(&x->box);
    releasePattern(x);
    if (x->image)
        jgraphics_surface_destroy(x->image);
    if (x->svg)
        jsvg_destroy(x->svg);
    sysmem_freeptr(x->stops);
    x->image = nullptr;
    x->svg = nullptr;
    x->stops = nullptr;
}

} // namespace

extern "C" {

// Hands a sample to callers outside the box, or null for an index outside the table. Run this way
// there is no current tester, so the text-layout sample draws its grid with empty text.
t_jgraphics_tester_sample jgraphics_tester_sample(long index)
{
    return index >= 0 && index < 30 ? s_paint_methods[index] : nullptr;
}

void jgraphics_tester_initclass(void)
{
    if (g_testerClass)
        return;
    t_class *c = class_new("jgraphics_tester", zov::asMethod(&testerNew), zov::asMethod(&testerFree),
                           sizeof(t_jgraphics_tester), nullptr, ATOM_VARLIST, 0);
    if (!c)
        return;
    // Makes the constructor receive its arguments as a dictionary, which testerNew insists on.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0x100000);
    class_addmethod(c, zov::asMethod(&setmouse), "setmouse", ATOM_LONG, 0);
    // Not callable by a message from a patcher: like "paint" below, it takes a view and raw C
    // arguments that atoms cannot supply.
    class_addmethod(c, zov::asMethod(&mouseenter), "mouseenter", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&readMessage), "read", ATOM_SYMBOL_OPT, 0);
    class_addmethod(c, zov::asMethod(&paint), "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&matrixIdentity<&t_jgraphics_tester::usermatrix>), "identity", 0);
    class_addmethod(c, zov::asMethod(&matrixTranslate<&t_jgraphics_tester::usermatrix>), "translate", ATOM_FLOAT, ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&rotateMessage), "rotate", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&matrixScale<&t_jgraphics_tester::usermatrix>), "scale", ATOM_FLOAT, ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&matrixIdentity<&t_jgraphics_tester::patternmatrix>), "patternidentity", 0);
    class_addmethod(c, zov::asMethod(&matrixTranslate<&t_jgraphics_tester::patternmatrix>), "patterntranslate", ATOM_FLOAT, ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&patternRotate), "patternrotate", ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&matrixScale<&t_jgraphics_tester::patternmatrix>), "patternscale", ATOM_FLOAT, ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&setpattern), "setpattern", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&addcolorstop), "addcolorstop", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&clearcolorstops), "clearcolorstops", 0);
    class_addmethod(c, zov::asMethod(&autoscaleMessage), "autoscale", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&sizeMessage), "size", ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&paramMessage<0>), "param1", ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&paramMessage<1>), "param2", ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&paramMessage<2>), "param3", ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&paramMessage<3>), "param4", ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&settext), "settext", ATOM_SYMBOL, 0);
    class_addmethod(c, zov::asMethod(&intMessage), "int", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&paintmeth), "paintmeth", ATOM_SYMBOL, 0);
    // A new box is 128 x 128 unless its saved rectangle says otherwise.
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0. 0. 128. 128.");
    class_register(gensym("box"), c);
    // Stored last, so testerNew cannot make an object from a class whose methods are still being
    // added.
    g_testerClass = c;
}

} // extern "C"
