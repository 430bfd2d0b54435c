/* The sketch's drawing commands: pen moves, points and lines, quadrilaterals and triangles
   with their normals, the eight shapes emitted as vertex lists, text through the 2-D context
   over the pixels, and copying pixels from an image or another sketch.

   Every command that draws ends the primitive a "glbegin" left open first. Shape counts are
   limited to 4,096 (2^31 slices would be a hang, not a picture) and a count of 0 steps by 0
   instead of dividing by it. */

#include "graphics/sketch/sketchdrawing.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "graphics/jgraphics.h"
#include "graphics/sketch/sketchdrawing.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "zov/atomarray.h"

namespace {

using zov::sketch::CommandScope;

constexpr long kMostSlices = 4096;
constexpr double kDegrees = 2 * 3.14159265358979323846 / 360;

// Argument i as a number, or the fallback when the message is too short or av is null. Callers
// pass an earlier argument as the fallback, so defaults chain: "cube 2" reads sx = 2, then sy and
// sz fall back to 2.
double shapeArg(long ac, const t_atom *av, long i, double fallback)
{
    return i < ac && av ? atom_getfloat(av + i) : fallback;
}

/* The slice counts a shape uses: 64-bit for the flat shapes, the low 32 bits for the 3-D
   ones; at most kMostSlices. */
long flatCount(t_atom_long n) { return static_cast<long>(std::min<t_atom_long>(n, kMostSlices)); }
// Keeping the low 32 bits as a signed value means 4294967298 (2^32 + 2) counts as 2 here, while
// flatCount caps it at 4096. A negative result passes through the cap, and the drawing loops then
// emit no vertices.
long solidCount(t_atom_long n)
{
    return std::min<long>(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(n))), kMostSlices);
}

// Position of step i among n, from 0 to 1. With n = 0 the loops still run once, for i = 0, and
// this yields parameter 0 for that single step.
double fraction(long i, long n) { return n == 0 ? 0.0 : static_cast<double>(i) / static_cast<double>(n); }
double stepOf(double from, double to, long n) { return n == 0 ? 0.0 : (to - from) / static_cast<double>(n); }

void vertex(double x, double y, double z)
{
    glVertex3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
void normal(double x, double y, double z)
{
    glNormal3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
void texcoord(double s, double t) { glTexCoord2f(static_cast<float>(s), static_cast<float>(t)); }

void setPen(t_sketch *x, const float *p) { std::copy(p, p + 3, x->pen); }

/* ---- pen, points and lines ---- */

void moveCommand(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    // A relative move: the numbers are added to the pen. Missing ones read as 0, so "move 1"
    // shifts x by 1 and leaves y and z alone.
    float d[3];
    point_3d_atom_read(d, 0, ac, av);
    for (int i = 0; i < 3; ++i)
        x->pen[i] += d[i];
}

// An absolute move straight into the pen. Here a missing coordinate becomes 0 instead of keeping
// its old value, so "moveto 1" ends at (1, 0, 0).
void movetoCommand(t_sketch *x, t_symbol *, long ac, t_atom *av) { point_3d_atom_read(x->pen, 0, ac, av); }

// Shared end of the three line commands: draws one segment and leaves the pen at its far end, so
// successive "line" and "lineto" messages join up. Callers have already closed an open primitive,
// since glBegin may not be nested.
void drawLine(t_sketch *x, const float *from, const float *to)
{
    glBegin(GL_LINES);
    glVertex3fv(from);
    glVertex3fv(to);
    glEnd();
    setPen(x, to);
}

// Takes an absolute position, not an offset from the pen, and moves the pen there.
void pointCommand(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    CommandScope scope(x);
    sketch_glend(x);
    float p[3];
    point_3d_atom_read(p, 0, ac, av);
    glBegin(GL_POINTS);
    glVertex3fv(p);
    glEnd();
    setPen(x, p);
}

void lineCommand(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    CommandScope scope(x);
    sketch_glend(x);
    float d[3], from[3], to[3];
    point_3d_atom_read(d, 0, ac, av);
    std::copy(x->pen, x->pen + 3, from);
    for (int i = 0; i < 3; ++i)
        to[i] = from[i] + d[i];
    drawLine(x, from, to);
}

void linetoCommand(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    CommandScope scope(x);
    sketch_glend(x);
    float from[3], to[3];
    std::copy(x->pen, x->pen + 3, from);
    point_3d_atom_read(to, 0, ac, av);
    drawLine(x, from, to);
}

// Both ends come from the message, atoms 0 to 2 and 3 to 5. The pen's old position plays no part,
// but the pen still ends at the second point.
void linesegmentCommand(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    CommandScope scope(x);
    sketch_glend(x);
    float from[3], to[3];
    point_3d_atom_read(from, 0, ac, av);
    point_3d_atom_read(to, 3, ac, av);
    drawLine(x, from, to);
}

/* ---- quadrilaterals and triangles ---- */

void cross(const float *a, const float *b, float *out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

/* (p - q) x (r - p), normalised; a zero-length product gives (0, 0, 0). */
void faceNormal(const float *q, const float *p, const float *r, float *out)
{
    // The two edges that meet at p: the one arriving from q and the one leaving for r. Their cross
    // product points towards a viewer who sees q, p, r run counter-clockwise.
    const float a[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    const float b[3] = {r[0] - p[0], r[1] - p[1], r[2] - p[2]};
    cross(a, b, out);
    const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    // Coincident or collinear corners give a zero product. A scale of 0 keeps the normal at zero
    // where 1 / length would divide by zero.
    const float scale = length > 0 ? 1.0f / length : 0.0f;
    for (int i = 0; i < 3; ++i)
        out[i] *= scale;
}

// Common body of quad, framequad, tri and frametri; the mode decides between a filled face and an
// outline. It reads 3 * corners numbers, with missing ones as 0, and p has room for at most 4
// corners. The pen ends at the last corner.
void polygonCommand(t_sketch *x, long ac, t_atom *av, int corners, GLenum mode)
{
    CommandScope scope(x);
    sketch_glend(x);
    float p[4][3];
    for (int i = 0; i < corners; ++i)
        point_3d_atom_read(p[i], 3 * i, ac, av);
    glBegin(mode);
    float n[3];
    // A triangle is flat, so one normal serves its three corners and is computed once. Corners
    // (0,0,0), (1,0,0), (0,1,0) give edges (0,-1,0) and (1,0,0), hence the normal (0,0,1).
    if (corners == 3)
        faceNormal(p[2], p[0], p[1], n);
    for (int i = 0; i < corners; ++i) {
        if (x->normals) {
            // The four corners of a quadrilateral need not lie in one plane, so each gets a normal
            // from its own neighbours: (i + 3) % 4 is the previous corner and (i + 1) % 4 the
            // next. Corner 0 uses corners 3 and 1.
            if (corners == 4)
                faceNormal(p[(i + 3) % 4], p[i], p[(i + 1) % 4], n);
            glNormal3fv(n);
        }
        glVertex3fv(p[i]);
    }
    glEnd();
    setPen(x, p[corners - 1]);
}

void quadCommand(t_sketch *x, t_symbol *, long ac, t_atom *av) { polygonCommand(x, ac, av, 4, GL_QUADS); }
void framequadCommand(t_sketch *x, t_symbol *, long ac, t_atom *av) { polygonCommand(x, ac, av, 4, GL_LINE_LOOP); }
void triCommand(t_sketch *x, t_symbol *, long ac, t_atom *av) { polygonCommand(x, ac, av, 3, GL_TRIANGLES); }
void frametriCommand(t_sketch *x, t_symbol *, long ac, t_atom *av) { polygonCommand(x, ac, av, 3, GL_LINE_LOOP); }

/* ---- shape settings ---- */

void shapeorientCommand(t_sketch *x, t_symbol *, long ac, t_atom *av) { point_3d_atom_read(x->shapeorient, 0, ac, av); }

// Stores four slice counts, filling those the message leaves out from the first: "8" gives 8 8 8
// 8, "8 4" gives 8 4 8 8, and no arguments give four zeros. Values are stored unchecked; the
// limits are applied when a shape is drawn. The shapes here read entries 0 and 1.
void shapesliceCommand(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    t_atom_long s[4] = {0, 0, 0, 0};
    for (long i = 0; i < 4 && i < ac; ++i)
        s[i] = atom_getlong(av + i);
    if (ac == 1)
        s[1] = s[2] = s[3] = s[0];
    else if (ac == 2)
        s[2] = s[3] = s[0];
    else if (ac == 3)
        s[3] = s[0];
    std::copy(s, s + 4, x->shapeslice);
}

void shapeprimCommand(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    // Without an argument the empty symbol is passed, which matches no primitive name and so
    // selects GL_QUAD_STRIP.
    x->shapeprim = zov::sketch::shapePrimFromSymbol(ac > 0 ? atom_getsym(av) : gensym(""));
}

/* ---- the shapes ---- */

template <typename Emit> void shapeFrame(t_sketch *x, Emit emit)
{
    // Runs emit with the pen as origin and the shape's orientation applied, then restores the
    // matrix. The emitter must leave the modelview stack balanced and the matrix mode alone, or
    // the pop below would undo the wrong thing. The pen itself is not moved by a shape.
    CommandScope scope(x);
    sketch_glend(x);
    // Without a context there is nothing for the GL calls to act on, so this leaves before the
    // matrix is pushed.
    if (!x->context)
        return;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // OpenGL applies the last matrix call to a vertex first: a vertex is turned about z, then y,
    // then x, and finally moved to the pen. Changing the order of these calls would change where a
    // shape with several angles ends up.
    glTranslatef(x->pen[0], x->pen[1], x->pen[2]);
    glRotatef(x->shapeorient[0], 1, 0, 0);
    glRotatef(x->shapeorient[1], 0, 1, 0);
    glRotatef(x->shapeorient[2], 0, 0, 1);
    emit();
    glPopMatrix();
}

// Circle, ellipse and their outlines. The filled form is a fan that starts at the centre; the
// framed form is a plain strip along the rim, so a partial arc stays open and gets no lines to the
// centre.
void flatRound(t_sketch *x, bool framed, double rx, double ry, double start, double end)
{
    shapeFrame(x, [&] {
        glBegin(framed ? GL_LINE_STRIP : GL_TRIANGLE_FAN);
        if (!framed) {
            if (x->normals)
                normal(0, 0, 1);
            vertex(0, 0, 0);
        }
        const long n = flatCount(x->shapeslice[0]);
        // n slices need n + 1 rim points. With n = 4 over 0 to 360 the step is 90 and the points
        // are at 0, 90, 180, 270 and 360, the last closing the rim without a line loop. A count of
        // 0 emits the start point alone, a negative count none.
        if (n >= 0) {
            const double step = stepOf(start, end, n);
            double a = start;
            for (long i = 0; i <= n; ++i, a += step) {
                if (x->normals)
                    normal(0, 0, 1);
                vertex(rx * std::cos(a * kDegrees), ry * std::sin(a * kDegrees), 0);
            }
        }
        glEnd();
    });
}

// Registered under two names; the message symbol tells them apart, so it has to match the name
// given in addDrawingCommands. Arguments are radius, start angle and end angle.
void circleCommand(t_sketch *x, t_symbol *s, long ac, t_atom *av)
{
    const double r = shapeArg(ac, av, 0, 1);
    flatRound(x, s == gensym("framecircle"), r, r, shapeArg(ac, av, 1, 0), shapeArg(ac, av, 2, 360));
}

// As circleCommand, but with a second radius that defaults to the first, so a single number draws
// a circle.
void ellipseCommand(t_sketch *x, t_symbol *s, long ac, t_atom *av)
{
    const double rx = shapeArg(ac, av, 0, 1);
    flatRound(x, s == gensym("frameellipse"), rx, shapeArg(ac, av, 1, rx), shapeArg(ac, av, 2, 0),
              shapeArg(ac, av, 3, 360));
}

/* One textured, lit vertex of a 3-D shape. */
void solidVertex(const double *n, double s, double t, double px, double py, double pz)
{
    // The normal and the texture coordinate have to be set before the vertex, because glVertex
    // takes whatever is current at that moment.
    normal(n[0], n[1], n[2]);
    texcoord(s, t);
    vertex(px, py, pz);
}

/* Bands j = 0..s1-1 of s0 + 1 vertex pairs each, one primitive a band; pair(j, i, e, e')
   emits the two vertices. */
template <typename Pair> void bands(const t_sketch *x, long s0, long s1, Pair pair)
{
    // Each band is one strip of 2 * (s0 + 1) vertices, and its far edge e' = (j + 1) / s1 is the
    // near edge of the next, so neighbouring bands share their texture coordinate. With s1 of 0 or
    // less no primitive is begun.
    for (long j = 0; j < s1; ++j) {
        glBegin(static_cast<GLenum>(x->shapeprim));
        if (s0 >= 0)
            for (long i = 0; i <= s0; ++i)
                pair(j, i, fraction(j, s1), fraction(j + 1, s1));
        glEnd();
    }
}

// Arguments are radius, longitude range and latitude range. Latitude is measured from the +z pole,
// so 0 to 180 covers pole to pole; slice 0 divides the longitude and slice 1 the latitude.
void sphereCommand(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    const double r = shapeArg(ac, av, 0, 1), lon1 = shapeArg(ac, av, 1, 0), lon2 = shapeArg(ac, av, 2, 360);
    const double lat1 = shapeArg(ac, av, 3, 0), lat2 = shapeArg(ac, av, 4, 180);
    shapeFrame(x, [&] {
        const long s0 = solidCount(x->shapeslice[0]), s1 = solidCount(x->shapeslice[1]);
        const double latStep = stepOf(lat1, lat2, s1), lonStep = stepOf(lon1, lon2, s0);
        bands(x, s0, s1, [&](long j, long i, double e, double e2) {
            // With latitudes 0 to 180 and s1 = 12 the step is 15 degrees, so band 2 lies between
            // 30 and 45. On a sphere about the origin the unit direction is also the normal, and
            // scaling it by r gives the position.
            const double pa = (lat1 + j * latStep) * kDegrees, pb = pa + latStep * kDegrees;
            const double t = (lon1 + i * lonStep) * kDegrees;
            const double na[3] = {std::sin(pa) * std::cos(t), std::sin(pa) * std::sin(t), std::cos(pa)};
            const double nb[3] = {std::sin(pb) * std::cos(t), std::sin(pb) * std::sin(t), std::cos(pb)};
            solidVertex(na, fraction(i, s0), e, r * na[0], r * na[1], r * na[2]);
            solidVertex(nb, fraction(i, s0), e2, r * nb[0], r * nb[1], r * nb[2]);
        });
    });
}

// Arguments are the two radii, half the height, and the start and end angles. The side wall alone
// is drawn, without end caps.
void cylinderCommand(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    const double r1 = shapeArg(ac, av, 0, 1), r2 = shapeArg(ac, av, 1, r1), h = shapeArg(ac, av, 2, 1);
    const double start = shapeArg(ac, av, 3, 0), end = shapeArg(ac, av, 4, 360);
    shapeFrame(x, [&] {
        const long s0 = solidCount(x->shapeslice[0]), s1 = solidCount(x->shapeslice[1]);
        const double height = std::fabs(h);
        const double nz = r1 > r2 ? 1 - r2 / r1 : r1 < r2 ? r1 / r2 - 1 : 0;
        // The wall runs from z = +height down to -height, hence the factor 2. With h = 1 and s1 =
        // 4 the drop is 0.5 and the band edges lie at 1, 0.5, 0, -0.5 and -1.
        const double step = stepOf(start, end, s0), drop = s1 == 0 ? 0 : 2 * height / static_cast<double>(s1);
        double z0 = height;
        for (long j = 0; j < s1; ++j) {
            const double e = fraction(j, s1), e2 = fraction(j + 1, s1);
            // The radius goes linearly from r1 at the top to r2 at the bottom. For r1 = 2, r2 = 1
            // and two bands the edges have radii 2, 1.5 and 1.
            const double q0 = e * r2 + (1 - e) * r1, q1 = e2 * r2 + (1 - e2) * r1;
            const double z1 = z0 - drop;
            glBegin(static_cast<GLenum>(x->shapeprim));
            if (s0 >= 0)
                for (long i = 0; i <= s0; ++i) {
                    const double t = (start + i * step) * kDegrees;
                    const double n[3] = {std::cos(t), std::sin(t), nz};
                    solidVertex(n, fraction(i, s0), e, q0 * std::cos(t), q0 * std::sin(t), z0);
                    solidVertex(n, fraction(i, s0), e2, q1 * std::cos(t), q1 * std::sin(t), z1);
                }
            glEnd();
            // The next band starts at the very z this one ended at, so rounding cannot open a gap
            // between them.
            z0 = z1;
        }
    });
}

// R is the distance from the centre to the middle of the tube and r the tube's own radius.
// Arguments 2 and 3 bound the angle round the tube, split by slice 0; arguments 4 and 5 bound the
// angle round the ring, split by slice 1.
void torusCommand(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    const double R = shapeArg(ac, av, 0, 1), r = shapeArg(ac, av, 1, 0.25);
    const double tube1 = shapeArg(ac, av, 2, 0), tube2 = shapeArg(ac, av, 3, 360);
    const double ring1 = shapeArg(ac, av, 4, 0), ring2 = shapeArg(ac, av, 5, 360);
    shapeFrame(x, [&] {
        const long s0 = solidCount(x->shapeslice[0]), s1 = solidCount(x->shapeslice[1]);
        const double ringStep = stepOf(ring1, ring2, s1), tubeStep = stepOf(tube1, tube2, s0);
        bands(x, s0, s1, [&](long j, long i, double e, double e2) {
            const double ba = (ring1 + j * ringStep) * kDegrees, bb = ba + ringStep * kDegrees;
            // d is the distance from the z axis. With R = 1 and r = 0.25 it is 1.25 on the outside
            // (u = 0) and 0.75 on the inside (u = 180 degrees).
            const double u = (tube1 + i * tubeStep) * kDegrees, d = R + r * std::cos(u);
            const double na[3] = {std::cos(ba) * std::cos(u), std::sin(ba) * std::cos(u), std::sin(u)};
            const double nb[3] = {std::cos(bb) * std::cos(u), std::sin(bb) * std::cos(u), std::sin(u)};
            solidVertex(na, fraction(i, s0), e, d * std::cos(ba), d * std::sin(ba), r * std::sin(u));
            solidVertex(nb, fraction(i, s0), e2, d * std::cos(bb), d * std::sin(bb), r * std::sin(u));
        });
    });
}

constexpr double kUp[3] = {0, 0, 1};

void planeCommand(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    // Half lengths of the four sides: a top, b left, c bottom, d right. One number gives a square
    // of side 2a.
    const double a = shapeArg(ac, av, 0, 1), b = shapeArg(ac, av, 1, a), c = shapeArg(ac, av, 2, a),
                 d = shapeArg(ac, av, 3, b);
    shapeFrame(x, [&] {
        const long s0 = solidCount(x->shapeslice[0]), s1 = solidCount(x->shapeslice[1]);
        bands(x, s0, s1, [&](long, long i, double e, double e2) {
            const double u = fraction(i, s0);
            // f runs from the top edge (0) to the bottom (1) and u from left to right. The half
            // width blends a into c along f and the half height blends b into d along u, so
            // unequal values give a trapezoid-like outline.
            for (double f : {e, e2})
                solidVertex(kUp, u, f, (2 * u - 1) * ((1 - f) * a + f * c), (1 - 2 * f) * ((1 - u) * b + u * d), 0);
        });
    });
}

void roundedplaneCommand(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    double r = shapeArg(ac, av, 0, 0.1);
    const double w = shapeArg(ac, av, 1, 1), h = shapeArg(ac, av, 2, w);
    // The corner radius is held between 0 and the half sizes: r = 0.5 with w = 1 and h = 0.25
    // becomes 0.25. A negative w or h is left out of the limit, since it would make the radius
    // negative.
    if (r < 0)
        r = 0;
    if (w >= 0 && r > w)
        r = w;
    if (h >= 0 && r > h)
        r = h;
    shapeFrame(x, [&] {
        const long s0 = solidCount(x->shapeslice[0]), s1 = solidCount(x->shapeslice[1]);
        // xl, xr, yt and yb bound the inner rectangle that the rounded border surrounds. For r =
        // 0.1 and w = h = 1 they are -0.9, 0.9, 0.9 and -0.9. k scales the texture so that the
        // border runs from 0 to (2r + 1) * k = 1 and the inner part from about 0.083 to 0.917.
        const double xl = r - w, xr = w - r, yt = h - r, yb = r - h, k = 1 / (2 * r + 1);
        const double pi = 3.14159265358979323846;
        // Steps in a quarter turn: 2 * s1 steps of pi / (4 s1) add up to pi / 2. With s1 = 3 that
        // is 6 steps of 15 degrees.
        const long corner = 2 * s1;
        /* A corner fan about (cx, cy): angle a0 - i pi / (4 s1); texture from the centre's
           texture, offset by the corner's place. */
        auto fan = [&](double cx, double cy, double ts, double tt, double a0, double sx, double sy) {
            glBegin(GL_TRIANGLE_FAN);
            solidVertex(kUp, ts, tt, cx, cy, 0);
            if (corner >= 0)
                for (long i = 0; i <= corner; ++i) {
                    const double a = a0 - pi * fraction(i, 4 * s1);
                    // y grows upwards in the shape but the texture's second coordinate grows
                    // downwards, so dy is subtracted there and added to the position.
                    const double dx = r * std::cos(a), dy = r * std::sin(a);
                    solidVertex(kUp, (sx + dx) * k, (sy - dy) * k, cx + dx, cy + dy, 0);
                }
            glEnd();
        };
        /* An edge strip of n + 1 pairs: pair(f) emits the inner then the outer vertex. */
        auto edge = [&](long n, auto pair) {
            glBegin(static_cast<GLenum>(x->shapeprim));
            if (n >= 0)
                for (long i = 0; i <= n; ++i)
                    pair(fraction(i, n));
            glEnd();
        };
        // The border goes clockwise from the top left corner, a fan and then the edge after it.
        // Each fan turns from a0 to a0 - 90 degrees and so ends where the next edge strip begins;
        // a changed start angle or direction would leave a gap.
        fan(xl, yt, r * k, r * k, pi, r, r);
        edge(s0, [&](double f) {
            const double px = xl + (xr - xl) * f;
            solidVertex(kUp, (f + r) * k, r * k, px, yt, 0);
            solidVertex(kUp, (f + r) * k, 0, px, yt + r, 0);
        });
        fan(xr, yt, (r + 1) * k, r * k, pi * 0.5, 1 + r, r);
        edge(s1, [&](double f) {
            const double py = yt + (yb - yt) * f;
            solidVertex(kUp, (r + 1) * k, (f + r) * k, xr, py, 0);
            solidVertex(kUp, (2 * r + 1) * k, (f + r) * k, xr + r, py, 0);
        });
        fan(xr, yb, (r + 1) * k, (r + 1) * k, 0, 1 + r, 1 + r);
        edge(s0, [&](double f) {
            const double px = xr + (xl - xr) * f;
            solidVertex(kUp, (1 - f + r) * k, (r + 1) * k, px, yb, 0);
            solidVertex(kUp, (1 - f + r) * k, (2 * r + 1) * k, px, yb - r, 0);
        });
        fan(xl, yb, r * k, (r + 1) * k, -pi * 0.5, r, 1 + r);
        edge(s1, [&](double f) {
            const double py = yb + (yt - yb) * f;
            solidVertex(kUp, r * k, (1 - f + r) * k, xl, py, 0);
            solidVertex(kUp, 0, (1 - f + r) * k, xl - r, py, 0);
        });
        if (s1 > 0)
            bands(x, s0, s1, [&](long, long i, double e, double e2) {
                const double u = fraction(i, s0);
                for (double f : {e, e2})
                    solidVertex(kUp, (u + r) * k, (r + f) * k, xl + (xr - xl) * u, yt + (yb - yt) * f, 0);
            });
    });
}

void cubeCommand(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    const double sx = shapeArg(ac, av, 0, 1), sy = shapeArg(ac, av, 1, sx), sz = shapeArg(ac, av, 2, sx);
    shapeFrame(x, [&] {
        // Each side of the cube is cut into half of slice 0 in both directions: a count of 12
        // gives 6 bands of 6 cells a face. Counts of 1 or less draw nothing, and the return leaves
        // this lambda alone, so shapeFrame still pops its matrix.
        const long q = solidCount(x->shapeslice[0]) / 2;
        if (q <= 0)
            return;
        using Face = void (*)(double, double, double, double, double, double *, double *);
        // Faces in the order +z, -z, -y, +y, -x, +x, each mapping u and f from 0..1 to
        // -size..+size, so a side is twice its argument. The direction of u is reversed between
        // opposite faces so that, with quad strips and positive sizes, all six wind
        // counter-clockwise seen from outside.
        const Face faces[6] = {
            [](double u, double f, double sx, double sy, double sz, double *n, double *p) {
                n[0] = 0, n[1] = 0, n[2] = 1, p[0] = sx * (1 - 2 * u), p[1] = sy * (2 * f - 1), p[2] = sz;
            },
            [](double u, double f, double sx, double sy, double sz, double *n, double *p) {
                n[0] = 0, n[1] = 0, n[2] = -1, p[0] = sx * (2 * u - 1), p[1] = sy * (2 * f - 1), p[2] = -sz;
            },
            [](double u, double f, double sx, double sy, double sz, double *n, double *p) {
                n[0] = 0, n[1] = -1, n[2] = 0, p[0] = sx * (1 - 2 * u), p[1] = -sy, p[2] = sz * (2 * f - 1);
            },
            [](double u, double f, double sx, double sy, double sz, double *n, double *p) {
                n[0] = 0, n[1] = 1, n[2] = 0, p[0] = sx * (2 * u - 1), p[1] = sy, p[2] = sz * (2 * f - 1);
            },
            [](double u, double f, double sx, double sy, double sz, double *n, double *p) {
                n[0] = -1, n[1] = 0, n[2] = 0, p[0] = -sx, p[1] = sy * (2 * u - 1), p[2] = sz * (2 * f - 1);
            },
            [](double u, double f, double sx, double sy, double sz, double *n, double *p) {
                n[0] = 1, n[1] = 0, n[2] = 0, p[0] = sx, p[1] = sy * (1 - 2 * u), p[2] = sz * (2 * f - 1);
            },
        };
        for (Face face : faces)
            bands(x, q, q, [&](long, long i, double e, double e2) {
                const double u = fraction(i, q);
                for (double f : {e, e2}) {
                    double n[3], p[3];
                    face(u, f, sx, sy, sz, n, p);
                    solidVertex(n, u, f, p[0], p[1], p[2]);
                }
            });
    });
}

/* ---- fonts and text ---- */

void fontCommand(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    // "Sans Serif" is both the default and an alias: given or implied, it is stored as "Geneva".
    t_symbol *name = ac > 0 ? atom_getsym(av) : gensym("Sans Serif");
    x->font = name == gensym("Sans Serif") ? gensym("Geneva") : name;
}

void fontsizeCommand(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    const float size = ac > 0 ? static_cast<float>(atom_getfloat(av)) : 9.0f;
    // Sizes below 1 are raised to 1. NaN fails the self-comparison and becomes 1 too, so it is not
    // stored as a font size.
    x->fontsize = size <= 1 || !(size == size) ? 1.0f : size;
}

// Entry 0 is the horizontal and entry 1 the vertical alignment. An atom that is not a symbol
// leaves its entry as it was. Words are not checked here; textCommand treats an unknown one as
// left or as the baseline.
void textalignCommand(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    for (long i = 0; i < 2 && i < ac; ++i)
        if (atom_gettype(av + i) == ATOM_SYMBOL)
            x->textalign[i] = atom_getsym(av + i);
}

t_symbol *textOf(long ac, t_atom *av) { return ac > 0 ? atom_getsym(av) : gensym(""); }

// Draws text at the pen in screen space, in the current GL colour, then turns the end position
// back into world coordinates for the pen.
void textCommand(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    CommandScope scope(x);
    sketch_glend(x);
    const bool doubled = zov::sketch::supersampledSketch(x);
    float screen[3];
    sketch_doworldtoscreen(x, x->pen, screen);
    // A supersampled sketch has twice the pixels in each direction, so position and font size are
    // doubled for drawing. The result is halved again below, before the conversion back to world
    // coordinates.
    if (doubled) {
        screen[0] *= 2;
        screen[1] *= 2;
    }
    sketch_build_jgraphics(x);
    if (!x->jgraphics)
        return;
    const bool blending = glIsEnabled(GL_BLEND) == GL_TRUE;
    GLfloat colour[4] = {0, 0, 0, 1};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    t_jgraphics *g = x->jgraphics;
    const char *text = textOf(ac, av)->s_name;
    zov::sketch::beforeCpuAccess(x->context);
    jgraphics_select_font_face(g, x->font->s_name, 0, 0);
    jgraphics_set_font_size(g, doubled ? x->fontsize * 2.0 : x->fontsize);
    // The colour's alpha counts only while GL blending is on; otherwise the text is drawn opaque,
    // as GL itself would draw.
    jgraphics_set_source_rgba(g, colour[0], colour[1], colour[2], blending ? colour[3] : 1.0);
    double width = 0, height = 0;
    jgraphics_text_measure(g, text, &width, &height);
    t_jgraphics_font_extents e{};
    jgraphics_font_extents(g, &e);
    double offset = 0;
    // Distance from the pen down to the baseline. With ascent 10 and descent 4, "top" moves the
    // baseline down 10, and "center" moves it 7 - 4 = 3, so the text reaches 7 above and 7 below
    // the pen. Other words put the baseline on the pen.
    if (x->textalign[1] == gensym("top"))
        offset = e.ascent;
    else if (x->textalign[1] == gensym("center"))
        offset = (e.ascent + e.descent) * 0.5 - e.descent;
    const double baseline = screen[1] + offset;
    double left = screen[0];
    const bool centred = x->textalign[0] == gensym("center");
    if (x->textalign[0] == gensym("right"))
        left = screen[0] - width;
    else if (centred)
        left = screen[0] - (width + 0.5) * 0.5;
    // Text starts on whole pixels, but left keeps its fraction for the pen's advance below.
    // Centred text 20 wide at x = 100 has left = 89.75 and is drawn from 89.
    jgraphics_move_to(g, std::trunc(left), std::trunc(baseline));
    jgraphics_show_text(g, text);
    zov::sketch::memoryWritten(x->context);
    // Left-aligned text moves the pen to its right end, so a following "text" continues the line.
    // Right-aligned text ends where the pen already was, and centred text leaves the pen's x
    // alone.
    if (!centred)
        screen[0] = static_cast<float>(left + width);
    if (doubled) {
        screen[0] *= 0.5f;
        screen[1] *= 0.5f;
    }
    sketch_doscreentoworld(x, screen, x->pen);
}

t_zov_err gettextinfoCommand(t_sketch *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    sketch_build_jgraphics(x);
    if (!x->jgraphics)
        return 0;
    double width = 0, height = 0;
    jgraphics_text_measure(x->jgraphics, textOf(ac, av)->s_name, &width, &height);
    t_atom size[2];
    // A non-finite measure is replaced by 0 first, because converting it to an integer is
    // undefined.
    atom_setlong(size, static_cast<t_atom_long>(std::isfinite(width) ? std::trunc(width) : 0));
    atom_setlong(size + 1, static_cast<t_atom_long>(std::isfinite(height) ? std::trunc(height) : 0));
    // The answer, width then height, is an atomarray object handed over in the result atom.
    // Without a result atom no array is made.
    if (rv)
        atom_setobj(rv, reinterpret_cast<t_object *>(atomarray_new(2, size)));
    return 0;
}

/* ---- copying pixels ---- */

void copypixelsCommand(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    if (ac < 1 || atom_gettype(av) != ATOM_OBJECT || !x->native)
        return;
    auto *source = static_cast<t_object *>(atom_getobj(av));
    // The atom may hold the address of an object that has since been freed, so it is looked up
    // among the live objects before object_classname reads from it.
    if (!source || !zov::live_object_contains(source))
        return;
    t_sketch_native_image *from = nullptr;
    t_sketch *sourceSketch = nullptr;
    // Two classes can be a source: an image gives its pixels through "getnative", a sketch through
    // its native field once its context has been prepared for access from the CPU. Another class
    // leaves from null and the command does nothing.
    if (object_classname(source) == gensym("sketch_image")) {
        from = static_cast<t_sketch_native_image *>(object_method(source, gensym("getnative")));
    } else if (object_classname(source) == gensym("sketch")) {
        sourceSketch = reinterpret_cast<t_sketch *>(source);
        zov::sketch::beforeCpuAccess(sourceSketch->context);
        from = sourceSketch->native;
    }
    if (!from)
        return;
    t_atom_long a[6] = {0, 0, 0, 0, 0, 0};
    // Atom 0 is the source, so the numbers start at atom 1; those left out stay 0.
    for (long i = 0; i < 6 && i + 1 < ac; ++i)
        a[i] = atom_getlong(av + 1 + i);
    // The GL queries below report on the current context, so the scope for this sketch's context
    // has to be opened before them.
    zov::sketch::ContextScope scope(x->context);
    const bool blending = glIsEnabled(GL_BLEND) == GL_TRUE;
    GLfloat colour[4] = {0, 0, 0, 1};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    const bool here = zov::sketch::supersampledSketch(x);
    long mode = 0;
    if (!sourceSketch) {
        mode = here ? SKETCH_COPY_DST_FSAA : 0;
    } else {
        const bool there = zov::sketch::supersampledSketch(sourceSketch);
        // When both sketches are supersampled their pixels match one to one and doubling the six
        // numbers is enough: 10 becomes 20. Values beyond 2^40 either way are left as they are, so
        // the doubling cannot overflow. When one side alone is supersampled, a mode flag says
        // which.
        if (here && there)
            for (t_atom_long &v : a)
                v = v > (t_atom_long(1) << 40) || v < -(t_atom_long(1) << 40) ? v : v * 2;
        else if (there)
            mode = SKETCH_COPY_SRC_FSAA;
        else if (here)
            mode = SKETCH_COPY_DST_FSAA;
    }
    if (blending)
        mode |= SKETCH_COPY_BLEND | (sourceSketch ? SKETCH_COPY_ALPHA : 0);
    zov::sketch::beforeCpuAccess(x->context);
    // a[4] and a[5] are passed twice, following a[0], a[1] and again following a[2], a[3], so both
    // places share one size.
    sketch_native_image_copypixels(x->native, from, mode, a[0], a[1], a[4], a[5], a[2], a[3], a[4], a[5], colour[3]);
    zov::sketch::memoryWritten(x->context);
}

} // namespace

extern "C" {

void point_2d_atom_read(float *result, long offset, long count, const t_atom *av)
{
    for (long k = 0; k < 2; ++k)
        result[k] = offset + k < count && av ? static_cast<float>(atom_getfloat(av + offset + k)) : 0.0f;
}
// Reads three numbers starting at atom offset; those past count, or all three when av is null,
// become 0. With offset 3 and 4 atoms, the first comes from atom 3 and the other two are 0. The
// result must have room for three floats.
void point_3d_atom_read(float *result, long offset, long count, const t_atom *av)
{
    for (long k = 0; k < 3; ++k)
        result[k] = offset + k < count && av ? static_cast<float>(atom_getfloat(av + offset + k)) : 0.0f;
}
void point_4d_atom_read(float *result, long offset, long count, const t_atom *av)
{
    for (long k = 0; k < 4; ++k)
        result[k] = offset + k < count && av ? static_cast<float>(atom_getfloat(av + offset + k)) : 0.0f;
}

// Symbols are interned, so comparing pointers compares names. An unknown name gives GL_LINES, the
// same as "lines", so a caller that has to tell the two apart must look at the symbol itself.
GLenum glprim_from_sym(t_symbol *s)
{
    struct Name {
        const char *word;
        GLenum prim;
    };
    static const Name names[] = {{"points", GL_POINTS},         {"lines", GL_LINES},
                                 {"line_loop", GL_LINE_LOOP},   {"line_strip", GL_LINE_STRIP},
                                 {"triangles", GL_TRIANGLES},   {"tri_strip", GL_TRIANGLE_STRIP},
                                 {"tri_grid", GL_TRIANGLE_STRIP}, {"triangle_strip", GL_TRIANGLE_STRIP},
                                 {"tri_fan", GL_TRIANGLE_FAN},  {"triangle_fan", GL_TRIANGLE_FAN},
                                 {"quads", GL_QUADS},           {"quad_strip", GL_QUAD_STRIP},
                                 {"quad_grid", GL_QUAD_STRIP},  {"polygon", GL_POLYGON}};
    for (const Name &n : names)
        if (s == gensym(n.word))
            return n.prim;
    return GL_LINES;
}

void glprim_atom_read(GLenum *result, long, long count, const t_atom *av)
{
    *result = glprim_from_sym(count >= 1 && av ? atom_getsym(av) : gensym(""));
}

} // extern "C"

bool zov::sketch::supersampledSketch(const t_sketch *x) { return x->fsaa == 1 && x->nofsaa == 0; }

GLenum zov::sketch::shapePrimFromSymbol(t_symbol *s)
{
    // Shapes emit their vertices in pairs across a band, which suits a quad strip. The two
    // "triangle_" names are turned into one here, while the short "tri_strip" and "tri_fan" go
    // through to the table and keep their own primitives.
    if (!s || s == gensym("triangle_strip") || s == gensym("triangle_fan"))
        return GL_QUAD_STRIP;
    const GLenum prim = glprim_from_sym(s);
    // GL_LINES can mean "lines" or an unknown name; the second test keeps the first and sends the
    // other to the quad strip default.
    return prim == GL_LINES && s != gensym("lines") ? GL_QUAD_STRIP : prim;
}

// Binds the message names to the functions above. The framed and filled round shapes share a
// function, which then relies on the name arriving as its symbol argument.
void zov::sketch::addDrawingCommands(t_class *c)
{
    struct Command {
        const char *name;
        void (*fn)(t_sketch *, t_symbol *, long, t_atom *);
    };
    const Command commands[] = {
        {"move", &moveCommand},
        {"moveto", &movetoCommand},
        {"point", &pointCommand},
        {"line", &lineCommand},
        {"lineto", &linetoCommand},
        {"linesegment", &linesegmentCommand},
        {"quad", &quadCommand},
        {"framequad", &framequadCommand},
        {"tri", &triCommand},
        {"frametri", &frametriCommand},
        {"shapeorient", &shapeorientCommand},
        {"shapeslice", &shapesliceCommand},
        {"shapeprim", &shapeprimCommand},
        {"circle", &circleCommand},
        {"framecircle", &circleCommand},
        {"ellipse", &ellipseCommand},
        {"frameellipse", &ellipseCommand},
        {"sphere", &sphereCommand},
        {"cylinder", &cylinderCommand},
        {"torus", &torusCommand},
        {"plane", &planeCommand},
        {"roundedplane", &roundedplaneCommand},
        {"cube", &cubeCommand},
        {"font", &fontCommand},
        {"fontsize", &fontsizeCommand},
        {"textalign", &textalignCommand},
        {"text", &textCommand},
        {"copypixels", &copypixelsCommand},
    };
    for (const Command &m : commands)
        class_addmethod(c, zov::asMethod(m.fn), m.name, ATOM_VARLIST, 0);
    // Kept out of the table because it returns a value: its signature has an extra result atom,
    // which ATOM_VARLIST_RESULT declares.
    class_addmethod(c, zov::asMethod(&gettextinfoCommand), "gettextinfo", ATOM_VARLIST_RESULT, 0);
}
