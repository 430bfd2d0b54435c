/* The two stroke classes: "sketch_stroke_line", a curve in space drawn as a line strip, and
   "sketch_stroke_basic2d", a flat ribbon of a given width drawn as triangle strips with an
   optional outline. Both keep their points in a spline curve whose template carries the
   current parameter values into each new point; a parameter given once points exist becomes
   interpolated along the curve. Closed basic strokes draw no end caps. */

#include "zov/sketch.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

// Null until the matching init function has run; the new functions hand these to object_alloc, so
// init must come first.
t_class *g_lineClass = nullptr;
t_class *g_basicClass = nullptr;

constexpr t_atom_long kLineDimensions = 7;
constexpr t_atom_long kBasicDimensions = 13;

// First index of each value in a point. Fill and Outline each take four places, red, green, blue
// and alpha, so Outline starts at 2 + 4 = 6.
enum BasicDimension { X = 0, Y = 1, Fill = 2, Outline = 6, Width = 10, Texture = 11 };

/* Sets up a stroke of the given dimensions: initial template values, degrees 3 for the
   position and -1 for the rest. */
t_sketch_stroke *makeStroke(t_class *c, t_atom_long dimensions, t_atom_long positions, const double *initial,
                            t_atom_long flags)
{
    auto *x = static_cast<t_sketch_stroke *>(object_alloc(c));
    if (!x)
        return nullptr;
    x->flags = flags;
    x->count = 0;
    x->segments = 20;
    x->curve = spline_curve_new(dimensions, 3);
    x->tmpl = spline_curve_point_new(dimensions, nullptr);
    if (!x->curve || !x->tmpl) {
        object_free(x);
        return nullptr;
    }
    for (t_atom_long d = 0; d < dimensions; ++d) {
        // Written straight into orders, because spline_curve_new would turn -1 into 3. Dimensions
        // at -1 stay constant until setValues gives them a degree.
        x->curve->orders[d] = d < positions ? 3 : -1;
        x->tmpl->values[d] = initial[d];
    }
    return x;
}

void freeStroke(t_sketch_stroke *x)
{
    spline_curve_free(x->curve);
    spline_curve_point_free(x->tmpl);
    x->curve = nullptr;
    x->tmpl = nullptr;
}

// Coordinates left out keep the template's last ones: after a point 3 4, a lone 5 adds 5 4. The
// new point copies the whole template, so it also records the colour, width and texture values in
// force at this moment.
void addPoint(t_sketch_stroke *x, long ac, t_atom *av, int coordinates)
{
    for (int i = 0; i < coordinates && i < ac; ++i)
        x->tmpl->values[i] = static_cast<float>(atom_getfloat(av + i));
    t_spline_curve_point *p = spline_curve_point_new(x->curve->dimcount, x->tmpl);
    if (!p)
        return;
    // A negative index means the list did not take the point, so it must be freed here; count
    // rises only for points the list holds.
    if (linklist_append(x->curve->points, p) < 0) {
        spline_curve_point_free(p);
        return;
    }
    ++x->count;
}

/* Up to `most` values from av[1] on into the template from dimension `first`; when points
   exist, dimensions first ... last take the degree of dimension 0. */
void setValues(t_sketch_stroke *x, long ac, t_atom *av, t_atom_long first, long most, t_atom_long degreeFirst,
               t_atom_long degreeLast)
{
    // Missing values leave the template as it was: color 1 0 0 sets three components and keeps
    // alpha.
    for (long i = 0; i < most && i + 1 < ac; ++i)
        x->tmpl->values[first + i] = atom_getfloat(av + 1 + i);
    // Earlier points already carry the old value, so the curve runs from it to the new one. Before
    // the first point the change only sets the starting value and no degree is touched.
    if (x->count > 0)
        for (t_atom_long d = degreeFirst; d <= degreeLast; ++d)
            x->curve->orders[d] = x->curve->orders[0];
}

/* "order" and "segments" ("slices"), the same for both classes; false for other names. */
bool commonParameter(t_sketch_stroke *x, t_symbol *name, long ac, t_atom *av)
{
    if (name == gensym("segments") || name == gensym("slices")) {
        if (ac >= 2)
            x->segments = atom_getlong(av + 1);
        x->segments = std::max<t_atom_long>(1, x->segments);
        return true;
    }
    if (name == gensym("order")) {
        // order 100 gives 64, order 0 gives 1, and order alone keeps the degree of dimension 0.
        const t_atom_long d = std::clamp<t_atom_long>(ac >= 2 ? atom_getlong(av + 1) : x->curve->orders[0], 1, 64);
        // Constant dimensions are passed over; a positive degree would make them interpolated.
        for (t_atom_long i = 0; i < x->curve->dimcount; ++i)
            if (x->curve->orders[i] > 0)
                x->curve->orders[i] = d;
        return true;
    }
    return false;
}

struct EvalFree {
    void operator()(t_spline_curve_eval *e) const { spline_curve_eval_free(e); }
};

/* The samples of an evaluation, by dimension: the one value of a constant dimension, or
   sample i of an interpolated one. */
struct Samples {
    // Both are borrowed and must outlive this object. The degrees are read again while drawing, so
    // they must not change after the evaluation, or a dimension with one value would be taken for
    // an interpolated one.
    const t_spline_curve *curve;
    const t_spline_curve_eval *eval;

    bool interpolated(t_atom_long d) const { return curve->orders[d] > 0; }
    double at(t_atom_long d, t_atom_long i) const
    {
        const t_spline_curve_eval_dim &dim = eval->dims[d];
        return dim.samples[interpolated(d) ? std::min(i, dim.count - 1) : 0];
    }
    void colour(t_atom_long d, t_atom_long i) const { glColor4d(at(d, i), at(d + 1, i), at(d + 2, i), at(d + 3, i)); }
};

/* Side points of a basic stroke: offsets per sample, and the sample's texture coordinate. */
struct Ribbon {
    const Samples &s;
    std::vector<double> ox, oy;
    bool textured;

    // The left side lies at (x - dx, y + dy): heading along +x with width 2 the offsets are 0 and
    // 1, so left is y + 1 and right y - 1. The first texture coordinate follows the stroke; the
    // second goes from 0 on the left to 1 on the right.
    void left(t_atom_long i, double dx, double dy) const
    {
        if (textured)
            glTexCoord2d(s.at(Texture, i), 0);
        glVertex3d(s.at(X, i) - dx, s.at(Y, i) + dy, 0);
    }
    void right(t_atom_long i, double dx, double dy) const
    {
        if (textured)
            glTexCoord2d(s.at(Texture, i), 1);
        glVertex3d(s.at(X, i) + dx, s.at(Y, i) - dy, 0);
    }
    /* The offsets averaged with the previous sample's (sample 0 its own). */
    double meanX(t_atom_long i) const { return i > 0 ? 0.5 * (ox[i - 1] + ox[i]) : ox[0]; }
    double meanY(t_atom_long i) const { return i > 0 ? 0.5 * (oy[i - 1] + oy[i]) : oy[0]; }
};

// Half the width times the unit direction from sample i to i + 1, stored swapped so that left and
// right can use it as the normal. Direction (0.6, 0.8) with width 10 gives ox 4 and oy 3.
void offsets(const Samples &s, t_atom_long n, std::vector<double> &ox, std::vector<double> &oy)
{
    ox.assign(n, 0.0);
    oy.assign(n, 0.0);
    double ux = 1, uy = 0;
    for (t_atom_long i = 0; i + 1 < n; ++i) {
        const double h = 0.5 * s.at(Width, i);
        const double dx = s.at(X, i + 1) - s.at(X, i), dy = s.at(Y, i + 1) - s.at(Y, i);
        const double length = std::sqrt(dx * dx + dy * dy);
        // Equal neighbours, as can occur where two knot spans meet, have no direction; the last
        // one is kept, or (1, 0) at the start.
        if (length != 0) {
            ux = dx / length;
            uy = dy / length;
        }
        ox[i] = h * uy;
        oy[i] = h * ux;
    }
    if (n >= 2) {
        // The last sample has no following segment, so it borrows the offset before it, rescaled
        // for its own width: from width 2 to 3 the factor is 1.5. A zero width before gives factor
        // 0.
        ox[n - 1] = ox[n - 2];
        oy[n - 1] = oy[n - 2];
        if (s.interpolated(Width)) {
            const double before = s.at(Width, n - 2);
            const double factor = before == 0 ? 0 : s.at(Width, n - 1) / before;
            ox[n - 1] *= factor;
            oy[n - 1] *= factor;
        }
    }
}

// Draws the whole ribbon as one strip in the colour of sample 0. Averaged offsets at the joins let
// neighbouring segments share their side points. The outline takes the same current colour, so
// this suits only a constant fill whose outline is that fill.
void singleStrip(const Ribbon &r, t_atom_long n, bool outline)
{
    r.s.colour(Fill, 0);
    glBegin(GL_TRIANGLE_STRIP);
    for (t_atom_long i = 0; i + 1 < n; ++i) {
        r.left(i, r.meanX(i), r.meanY(i));
        r.right(i, r.meanX(i), r.meanY(i));
    }
    r.left(n - 1, r.ox[n - 1], r.oy[n - 1]);
    r.right(n - 1, r.ox[n - 1], r.oy[n - 1]);
    glEnd();
    if (!outline)
        return;
    glBegin(GL_LINE_LOOP);
    for (t_atom_long i = 0; i < n; ++i)
        r.right(i, r.meanX(i), r.meanY(i));
    for (t_atom_long i = n - 1; i >= 0; --i)
        r.left(i, r.meanX(i), r.meanY(i));
    glEnd();
}

// Draws each segment as its own strip of four corners with its outline after it, so that colours
// can change between fill and outline and from sample to sample. Offsets are used unaveraged,
// unlike in singleStrip.
void segments(const Ribbon &r, t_atom_long n, t_atom_long flags, bool fillVaries, t_atom_long outlineFirst,
              bool outlineVaries)
{
    const Samples &s = r.s;
    const bool outline = flags & SKETCH_STROKE_OUTLINE;
    const bool closed = flags & SKETCH_STROKE_CLOSED;
    auto cap = [&](t_atom_long i) {
        glBegin(GL_LINES);
        r.left(i, r.ox[i], r.oy[i]);
        r.right(i, r.ox[i], r.oy[i]);
        glEnd();
    };
    for (t_atom_long i = 0; i + 1 < n; ++i) {
        if (fillVaries) {
            glBegin(GL_TRIANGLE_STRIP);
            s.colour(Fill, i);
        } else {
            s.colour(Fill, 0);
            glBegin(GL_TRIANGLE_STRIP);
        }
        r.left(i, r.ox[i], r.oy[i]);
        r.right(i, r.ox[i], r.oy[i]);
        // Two colours within the strip make the fill blend along the segment under smooth shading.
        if (fillVaries)
            s.colour(Fill, i + 1);
        r.left(i + 1, r.ox[i + 1], r.oy[i + 1]);
        r.right(i + 1, r.ox[i + 1], r.oy[i + 1]);
        glEnd();
        if (!outline)
            continue;
        // The fill left its own colour current, so the outline's is set again for each segment.
        if (!outlineVaries)
            s.colour(outlineFirst, 0);
        if (i == 0 && !closed) {
            s.colour(outlineFirst, 0);
            cap(0);
        }
        glBegin(GL_LINES);
        const t_atom_long order[4] = {i, i + 1, i, i + 1};
        for (int k = 0; k < 4; ++k) {
            if (outlineVaries)
                s.colour(outlineFirst, order[k]);
            if (k < 2)
                r.left(order[k], r.ox[order[k]], r.oy[order[k]]);
            else
                r.right(order[k], r.ox[order[k]], r.oy[order[k]]);
        }
        glEnd();
    }
    // True only with the outline bit on and the closed bit off; the end cap takes the last
    // sample's colour when the outline varies.
    if ((flags & (SKETCH_STROKE_CLOSED | SKETCH_STROKE_OUTLINE)) == SKETCH_STROKE_OUTLINE) {
        s.colour(outlineFirst, outlineVaries ? n - 1 : 0);
        cap(n - 1);
        sketch_gl_report_error(nullptr, "YOWSER2");
    }
}

} // namespace

extern "C" {

t_sketch_stroke *sketch_stroke_line_new(void)
{
    static const double initial[kLineDimensions] = {0, 0, 0, 0, 0, 0, 1};
    return makeStroke(g_lineClass, kLineDimensions, 3, initial, 0);
}

t_sketch_stroke *sketch_stroke_basic2d_new(void)
{
    // In the order of BasicDimension: position 0, fill and outline opaque black, width 0.001,
    // texture 0.
    static const double initial[kBasicDimensions] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0.001, 0, 0};
    return makeStroke(g_basicClass, kBasicDimensions, 2, initial, SKETCH_STROKE_OUTLINE);
}

void sketch_stroke_line_free(t_sketch_stroke *x) { freeStroke(x); }
void sketch_stroke_basic2d_free(t_sketch_stroke *x) { freeStroke(x); }

void sketch_stroke_line_strokepoint(t_sketch_stroke *x, long ac, t_atom *av) { addPoint(x, ac, av, 3); }
void sketch_stroke_basic2d_strokepoint(t_sketch_stroke *x, long ac, t_atom *av) { addPoint(x, ac, av, 2); }

void sketch_stroke_line_strokeparam(t_sketch_stroke *x, long ac, t_atom *av)
{
    if (ac < 1 || atom_gettype(av) != ATOM_SYMBOL)
        return;
    t_symbol *name = atom_getsym(av);
    if (commonParameter(x, name, ac, av))
        return;
    // alpha writes only dimension 6, but 3 to 6 become interpolated together, since drawing looks
    // at dimension 3 to decide for the whole colour.
    if (name == gensym("color") && ac >= 2)
        setValues(x, ac, av, 3, 4, 3, 6);
    else if (name == gensym("alpha") && ac >= 2)
        setValues(x, ac, av, 6, 1, 3, 6);
}

void sketch_stroke_basic2d_strokeparam(t_sketch_stroke *x, long ac, t_atom *av)
{
    if (ac < 1 || atom_gettype(av) != ATOM_SYMBOL)
        return;
    t_symbol *name = atom_getsym(av);
    if (commonParameter(x, name, ac, av))
        return;
    const bool present = ac >= 2;
    if (name == gensym("color")) {
        if (present)
            setValues(x, ac, av, Fill, 4, Fill, Fill + 3);
        // Until outcolor is given, each color message also sets the outline values, so points
        // added before outcolor already hold an outline colour to start from.
        if (!(x->flags & SKETCH_STROKE_OUTCOLOR))
            std::copy(x->tmpl->values + Fill, x->tmpl->values + Fill + 4, x->tmpl->values + Outline);
    } else if (name == gensym("alpha")) {
        if (present)
            setValues(x, ac, av, Fill + 3, 1, Fill, Fill + 3);
    } else if (name == gensym("outcolor")) {
        // Set even without values: from now on the outline is read from its own dimensions rather
        // than the fill's.
        x->flags |= SKETCH_STROKE_OUTCOLOR;
        if (present)
            setValues(x, ac, av, Outline, 4, Outline, Outline + 3);
    } else if (name == gensym("scale")) {
        if (present)
            setValues(x, ac, av, Width, 1, Width, Width);
    } else if (name == gensym("texture")) {
        if (present)
            setValues(x, ac, av, Texture, 1, Texture, Texture);
    } else if (name == gensym("closed")) {
        // Two flags for two jobs: the stroke's keeps segments from drawing end caps, the curve's
        // makes the evaluation wrap around. None of these parameters clears them again.
        x->flags |= SKETCH_STROKE_CLOSED;
        x->curve->flags |= SPLINE_CURVE_CLOSED;
    } else if (name == gensym("outline")) {
        if (present) {
            if (atom_getlong(av + 1) == 0)
                x->flags &= ~SKETCH_STROKE_OUTLINE;
            else
                x->flags |= SKETCH_STROKE_OUTLINE;
        }
    }
}

void sketch_stroke_line_endstroke(t_sketch_stroke *x, long, t_atom *)
{
    t_spline_curve_eval *e = nullptr;
    spline_curve_evaluate(x->curve, x->segments, &e);
    // Frees the evaluation on every return. Points and template are left as they are, so the
    // stroke can be drawn again.
    const std::unique_ptr<t_spline_curve_eval, EvalFree> owned(e);
    if (!e || e->dims[0].count < 1)
        return;
    const Samples s{x->curve, e};
    s.colour(3, 0);
    glBegin(GL_LINE_STRIP);
    for (t_atom_long i = 0; i < e->dims[0].count; ++i) {
        if (s.interpolated(3))
            s.colour(3, i);
        glVertex3f(static_cast<float>(s.at(0, i)), static_cast<float>(s.at(1, i)), static_cast<float>(s.at(2, i)));
    }
    glEnd();
}

void sketch_stroke_basic2d_endstroke(t_sketch_stroke *x, long, t_atom *)
{
    t_spline_curve_eval *e = nullptr;
    spline_curve_evaluate(x->curve, x->segments, &e);
    const std::unique_ptr<t_spline_curve_eval, EvalFree> owned(e);
    if (!e || e->dims[0].count < 1)
        return;
    const t_atom_long n = e->dims[0].count;
    const Samples s{x->curve, e};
    const bool outcolour = x->flags & SKETCH_STROKE_OUTCOLOR;
    // Without outcolor the outline borrows the fill dimensions, including whether they vary.
    const t_atom_long outlineFirst = outcolour ? Outline : Fill;
    const bool fillVaries = s.interpolated(Fill);
    const bool outlineVaries = outcolour ? s.interpolated(Outline) : s.interpolated(Fill);
    // Reads GL state, so a context must be current, and texturing must be switched on before this
    // call for the side points to get coordinates.
    Ribbon r{s, {}, {}, glIsEnabled(GL_TEXTURE_2D) == GL_TRUE};
    offsets(s, n, r.ox, r.oy);
    const bool outline = x->flags & SKETCH_STROKE_OUTLINE;
    // One strip is enough when the fill is constant and the outline is off, or is in the fill's
    // colour with no texture. A fresh stroke with plain points and no texturing goes this way;
    // color sent after a point, or outcolor with the outline on, leads to segments.
    if (!fillVaries && (!outline || (!r.textured && !outcolour)))
        singleStrip(r, n, outline);
    else
        segments(r, n, x->flags, fillVaries, outlineFirst, outlineVaries);
}

void sketch_stroke_line_init(void)
{
    // A second call does nothing, so g_lineClass keeps the class that existing strokes were made
    // from.
    if (g_lineClass)
        return;
    t_class *c = class_new("sketch_stroke_line", zov::asMethod(&sketch_stroke_line_new),
                           zov::asMethod(&sketch_stroke_line_free), sizeof(t_sketch_stroke), nullptr, ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&sketch_stroke_line_strokepoint), "strokepoint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&sketch_stroke_line_strokeparam), "strokeparam", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&sketch_stroke_line_endstroke), "endstroke", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_lineClass = c;
}

void sketch_stroke_basic2d_init(void)
{
    if (g_basicClass)
        return;
    t_class *c = class_new("sketch_stroke_basic2d", zov::asMethod(&sketch_stroke_basic2d_new),
                           zov::asMethod(&sketch_stroke_basic2d_free), sizeof(t_sketch_stroke), nullptr,
                           ATOM_NOTCALLABLE, 0);
    // The same three message names as the line class, so a sender need not know which stroke it
    // holds.
    class_addmethod(c, zov::asMethod(&sketch_stroke_basic2d_strokepoint), "strokepoint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&sketch_stroke_basic2d_strokeparam), "strokeparam", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&sketch_stroke_basic2d_endstroke), "endstroke", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_basicClass = c;
}

} // extern "C"
