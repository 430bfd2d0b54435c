/* The current path of a context, path objects, the direct drawing that bypasses the path, and
   the geometry tests of box painting and hit-testing. Points are mapped through the user
   transform as they are added, so the path holds path coordinates (context.cpp).

   Flattening a path whose coordinates reach far beyond the screen takes the renderer millions
   of steps per curve, so the queries that flatten answer as for an empty path there. */

#include "graphics/graphicsinternal.h"

#include <cmath>

#include "kernel/memory.h"

using namespace zov::graphics;

namespace {

constexpr double kTurn = 6.283185307179586;
// The toolkit counts arc angles clockwise from the top of the ellipse, while the callers count
// from the +x axis. Adding a quarter turn converts one into the other, so a caller's angle 0 lands
// on the right-hand edge.
constexpr double kQuarter = 1.5707963267948966;

juce::Point<float> mapped(const juce::AffineTransform &t, double x, double y)
{
    // The narrowing to float comes before the transform, so coordinates above 16777216 (2 to the
    // 24th) have already lost single units here, whatever the transform then does.
    float px = static_cast<float>(x), py = static_cast<float>(y);
    t.transformPoint(px, py);
    return {px, py};
}

/* The toolkit calls a path with only a move in it empty; an arc must still join that move. */
bool hasElements(const juce::Path &p)
{
    juce::Path::Iterator i(p);
    return i.next();
}

/* Arc angles as the arc operations take them, without stepping 2pi at a time: the end angle is
   brought within one turn of the start in the arc's direction, and the start into one turn
   of 0 so that the toolkit's float steps still advance. False for angles that are not finite. */
bool arcAngles(double &a1, double &a2, bool positive)
{
    // fmod would turn an infinite angle into NaN, and NaN slips through the comparisons below, so
    // both angles are tested first. On false, a1 and a2 are left as they were.
    if (!std::isfinite(a1) || !std::isfinite(a2))
        return false;
    // The sweep is measured in the arc's direction, so a negative one means the end lies behind
    // the start. From 0 to -pi/2 going positive, it is -pi/2, and adding a turn makes it 3pi/2. An
    // end exactly one turn behind gives a zero sweep, while an end one or more turns ahead gives
    // one full circle.
    double sweep = positive ? a2 - a1 : a1 - a2;
    if (sweep < 0) {
        sweep = std::fmod(sweep, kTurn);
        if (sweep < 0)
            sweep += kTurn;
    }
    if (sweep > kTurn)
        sweep = kTurn;
    // The start has to be reduced before the end is derived from it, or the two would drift apart
    // by whole turns. fmod keeps the sign, so the start ends up between -2pi and 2pi.
    a1 = std::fmod(a1, kTurn);
    a2 = positive ? a1 + sweep : a1 - sweep;
    return true;
}

/* Adds an arc or segment in user coordinates: under a transform the whole path goes back to
   user coordinates for it, so that a non-uniform scale gives a true elliptical arc. */
template <typename Add>
void addInUserSpace(t_jgraphics *g, Add add)
{
    // Relies on the state's inverse matching its user transform: the points already in the path go
    // through both and must come back to where they were, up to float rounding. With an identity
    // transform that round trip is skipped, and so is its rounding.
    const t_jgraphics_state *s = g->state;
    if (s->user.isIdentity()) {
        add(g->path);
        return;
    }
    g->path.applyTransform(s->inverse);
    add(g->path);
    g->path.applyTransform(s->user);
}

// Shared by the three arc calls. In a path that already has elements the arc is joined by a line
// from the current point; in one without elements it starts its own subpath. The toolkit wants the
// bounding box, hence centre minus radius and twice the radius. Angles that are not finite add
// nothing.
void ovalArc(t_jgraphics *g, double xc, double yc, double rx, double ry, double a1, double a2, bool positive)
{
    if (!arcAngles(a1, a2, positive))
        return;
    addInUserSpace(g, [&](juce::Path &p) {
        p.addArc(static_cast<float>(xc - rx), static_cast<float>(yc - ry), static_cast<float>(2 * rx),
                 static_cast<float>(2 * ry), static_cast<float>(a1 + kQuarter), static_cast<float>(a2 + kQuarter),
                 !hasElements(p));
    });
}

// Takes a figure built in user coordinates and maps it once while appending. The points already in
// the path are not touched, unlike in addInUserSpace.
void appendFigure(t_jgraphics *g, const juce::Path &figure) { g->path.addPath(figure, g->state->user); }

/* A rounded body with an arrow on one side (0 top, 1 left, 2 bottom, 3 right), its base
   centred at the proportion along the side's straight part and at most as wide as that part. */
juce::Path bubble(float x, float y, float w, float h, float cs, juce::Point<float> tip, int side, float prop, float aw)
{
    // The outline runs clockwise from the end of the top-left corner: top, right, bottom, left.
    // Each side block comes at its turn in that walk, so the arrow is spliced into the outline
    // rather than drawn over it. A side outside 0 to 3 matches no block and gives the body without
    // an arrow.
    juce::Path p;
    // The corner radius may not exceed half of either dimension, or opposite corners would overlap
    // and the straight parts would run backwards.
    cs = juce::jmax(0.0f, juce::jmin(cs, w * 0.5f, h * 0.5f));
    const float cs2 = cs * 2;
    // jlimit hands NaN through unchanged, so NaN is replaced by the middle before the limit is
    // applied.
    prop = juce::jlimit(0.0f, 1.0f, std::isnan(prop) ? 0.5f : prop);
    // Here from and to follow the walking direction, so the proportion counts from the right end
    // on the bottom and from the lower end on the left. For a body 100 wide at x 0 with corners of
    // 10 and an arrow 20 wide, the top at 0.5 gives length 80, start 10 + 60 * 0.5 = 40 and a base
    // from 40 to 60. The bottom at 0.25 starts at 90 - 60 * 0.25 = 75 and ends at 55.
    const auto arrow = [&](float from, float to, auto point) {
        const float length = std::fabs(to - from);
        const float width = juce::jlimit(0.0f, length, std::isnan(aw) ? 0.0f : aw);
        const float dir = to >= from ? 1.0f : -1.0f;
        const float start = from + dir * (length - width) * prop;
        p.lineTo(point(start));
        p.lineTo(tip);
        p.lineTo(point(start + dir * width));
    };
    p.startNewSubPath(x + cs, y);
    if (side == 0)
        arrow(x + cs, x + w - cs, [&](float v) { return juce::Point<float>(v, y); });
    p.lineTo(x + w - cs, y);
    // With square corners the straight lines already meet at the corner point, so no arc is needed
    // there.
    if (cs > 0)
        p.addArc(x + w - cs2, y, cs2, cs2, 0, juce::MathConstants<float>::halfPi);
    if (side == 3)
        arrow(y + cs, y + h - cs, [&](float v) { return juce::Point<float>(x + w, v); });
    p.lineTo(x + w, y + h - cs);
    if (cs > 0)
        p.addArc(x + w - cs2, y + h - cs2, cs2, cs2, juce::MathConstants<float>::halfPi, juce::MathConstants<float>::pi);
    if (side == 2)
        arrow(x + w - cs, x + cs, [&](float v) { return juce::Point<float>(v, y + h); });
    p.lineTo(x + cs, y + h);
    if (cs > 0)
        p.addArc(x, y + h - cs2, cs2, cs2, juce::MathConstants<float>::pi, juce::MathConstants<float>::pi * 1.5f);
    if (side == 1)
        arrow(y + h - cs, y + cs, [&](float v) { return juce::Point<float>(x, v); });
    p.lineTo(x, y + cs);
    if (cs > 0)
        p.addArc(x, y, cs2, cs2, juce::MathConstants<float>::pi * 1.5f, juce::MathConstants<float>::twoPi);
    p.closeSubPath();
    return p;
}

juce::Rectangle<int> deviceRectangle(const juce::AffineTransform &t, double x, double y, double w, double h)
{
    // Two opposite corners are mapped, so the result stays upright even under a rotation. The size
    // is taken from the unrounded difference, not from the two converted corners, so a fractional
    // shift of the origin does not by itself change it.
    const juce::Point<float> a = mapped(t, x, y), b = mapped(t, x + w, y + h);
    return pixelRectangle(devicePixel(a.x), devicePixel(a.y), devicePixel(b.x - a.x), devicePixel(b.y - a.y));
}

// Returns null when there is nothing to draw on, which the callers must test. The colour is set on
// each call from the state's plain colour, so the direct drawing does not look at a pattern.
juce::Graphics *directGraphics(t_jgraphics *g)
{
    juce::Graphics *graphics = graphicsOf(g);
    if (graphics)
        graphics->setColour(g->state->colour);
    return graphics;
}

} // namespace

extern "C" {

void jgraphics_new_path(t_jgraphics *g) { g->path.clear(); }
void jgraphics_close_path(t_jgraphics *g) { g->path.closeSubPath(); }
void jgraphics_move_to(t_jgraphics *g, double x, double y) { g->path.startNewSubPath(mapped(g->state->user, x, y)); }
// On an empty path the toolkit starts the line at its own origin, 0,0 in path coordinates, which
// the user transform does not move.
void jgraphics_line_to(t_jgraphics *g, double x, double y) { g->path.lineTo(mapped(g->state->user, x, y)); }

void jgraphics_curve_to(t_jgraphics *g, double x1, double y1, double x2, double y2, double x3, double y3)
{
    const juce::AffineTransform &t = g->state->user;
    g->path.cubicTo(mapped(t, x1, y1), mapped(t, x2, y2), mapped(t, x3, y3));
}

// The current point is taken back to user coordinates, so the offset is scaled and rotated like
// other user values. Under a scale of 2, a stored point at 20 reads as 10; dx 5 makes it 15, and
// it is stored as 30.
void jgraphics_rel_move_to(t_jgraphics *g, double dx, double dy)
{
    double x = 0, y = 0;
    jgraphics_get_current_point(g, &x, &y);
    jgraphics_move_to(g, x + dx, y + dy);
}

void jgraphics_rel_line_to(t_jgraphics *g, double dx, double dy)
{
    double x = 0, y = 0;
    jgraphics_get_current_point(g, &x, &y);
    jgraphics_line_to(g, x + dx, y + dy);
}

// The three offsets all count from the point where the curve starts, not each from the one before.
void jgraphics_rel_curve_to(t_jgraphics *g, double dx1, double dy1, double dx2, double dy2, double dx3, double dy3)
{
    double x = 0, y = 0;
    jgraphics_get_current_point(g, &x, &y);
    jgraphics_curve_to(g, x + dx1, y + dy1, x + dx2, y + dy2, x + dx3, y + dy3);
}

// The angle grows from the +x axis towards +y, which is clockwise on a screen whose y runs down.
// From 0 to pi/2 this is a quarter circle.
void jgraphics_arc(t_jgraphics *g, double xc, double yc, double radius, double angle1, double angle2)
{
    ovalArc(g, xc, yc, radius, radius, angle1, angle2, true);
}

// Runs towards falling angles: from 0 to pi/2 it takes the long way round, three quarters of a
// circle.
void jgraphics_arc_negative(t_jgraphics *g, double xc, double yc, double radius, double angle1, double angle2)
{
    ovalArc(g, xc, yc, radius, radius, angle1, angle2, false);
}

// The angles are ellipse parameters rather than directions: angle a gives the point xc + radiusx *
// cos(a), yc + radiusy * sin(a). With radii 2 and 1, pi/4 lands at 1.41, 0.71 from the centre, not
// on the diagonal.
void jgraphics_ovalarc(t_jgraphics *g, double xc, double yc, double radiusx, double radiusy, double angle1, double angle2)
{
    ovalArc(g, xc, yc, radiusx, radiusy, angle1, angle2, true);
}

// Unlike an arc, the segment forms a closed figure of its own and is not joined to the current
// point. The last argument is a share of the radius: 0.5 on a radius of 10 cuts out a hole of
// radius 5, and 0 runs to the centre.
void jgraphics_piesegment(t_jgraphics *g, double xc, double yc, double radius, double angle1, double angle2,
                          double innercircleproportionalsize)
{
    if (!arcAngles(angle1, angle2, true))
        return;
    addInUserSpace(g, [&](juce::Path &p) {
        p.addPieSegment(static_cast<float>(xc - radius), static_cast<float>(yc - radius), static_cast<float>(2 * radius),
                        static_cast<float>(2 * radius), static_cast<float>(angle1 + kQuarter),
                        static_cast<float>(angle2 + kQuarter), static_cast<float>(innercircleproportionalsize));
    });
}

void jgraphics_rectangle(t_jgraphics *g, double x, double y, double width, double height)
{
    // Sorting the edges lets a negative size extend left or up: x 20 with width -10 covers 10 to
    // 20. It also keeps the winding the same for either sign, which matters where figures overlap
    // under non-zero winding. fmin and fmax ignore a NaN operand, so a NaN width collapses to zero
    // width at x.
    const float left = static_cast<float>(std::fmin(x, x + width)), right = static_cast<float>(std::fmax(x, x + width));
    const float top = static_cast<float>(std::fmin(y, y + height)), bottom = static_cast<float>(std::fmax(y, y + height));
    juce::Path figure;
    figure.startNewSubPath(left, top);
    figure.lineTo(right, top);
    figure.lineTo(right, bottom);
    figure.lineTo(left, bottom);
    figure.closeSubPath();
    appendFigure(g, figure);
}

void jgraphics_rectangle_rounded(t_jgraphics *g, double x, double y, double width, double height, double ovalwidth,
                                 double ovalheight)
{
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The oval sizes are whole diameters, so a corner reaches half of them along each side: an
    // ovalwidth of 20 rounds the last 10 units. Limiting them to the rectangle's size lets two
    // corners meet in the middle but not cross.
    float ch = std::fmax(0.0f, std::fmin(static_cast<float>(ovalheight), h));
    float cw = std::fmax(0.0f, std::fmin(static_cast<float>(ovalwidth), w));
    if (!(cw > 0 && ch > 0))
        cw = ch = 0; // a plain rectangle from the left edge
    constexpr float pi = juce::MathConstants<float>::pi;
    // The box given is that of the whole corner oval; from picks its quarter, counted clockwise
    // from the top as the toolkit does. The arc continues the subpath, so the four calls have to
    // follow the outline clockwise.
    const auto corner = [&](juce::Path &p, float cx, float cy, float from) {
        if (cw > 0)
            p.addArc(cx, cy, cw, ch, from, from + pi / 2, false);
    };
    juce::Path figure;
    figure.startNewSubPath(fx, fy + ch / 2);
    corner(figure, fx, fy, 1.5f * pi);
    // Where the corners use up the whole side there is no straight part, and a line of zero length
    // is left out. With width 30 and ovalwidth 40, cw becomes 30 and the top and bottom lines
    // disappear.
    if (w - cw > 0)
        figure.lineTo(fx + w - cw / 2, fy);
    corner(figure, fx + w - cw, fy, 0);
    if (h - ch > 0)
        figure.lineTo(fx + w, fy + h - ch / 2);
    corner(figure, fx + w - cw, fy + h - ch, pi / 2);
    if (w - cw > 0)
        figure.lineTo(fx + cw / 2, fy + h);
    corner(figure, fx, fy + h - ch, pi);
    figure.closeSubPath();
    appendFigure(g, figure);
}

void jgraphics_oval(t_jgraphics *g, double x, double y, double width, double height)
{
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    g->path.startNewSubPath(fx + w / 2, fy);
    g->path.addArc(fx, fy, w, h, 0, 6.2831855f, true);
    g->path.closeSubPath();
}

void jgraphics_ellipse(t_jgraphics *g, double x, double y, double width, double height)
{
    juce::Path figure;
    figure.addEllipse(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height));
    appendFigure(g, figure);
}

void jgraphics_triangle(t_jgraphics *g, double x1, double y1, double x2, double y2, double x3, double y3)
{
    juce::Path figure;
    figure.addTriangle(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2),
                       static_cast<float>(x3), static_cast<float>(y3));
    appendFigure(g, figure);
}

void jgraphics_bubble(t_jgraphics *g, double bodyx, double bodyy, double bodywidth, double bodyheight,
                      double cornersize, double arrowtipx, double arrowtipy, int whichside, double arrowedgeprop,
                      double arrowwidth)
{
    appendFigure(g, bubble(static_cast<float>(bodyx), static_cast<float>(bodyy), static_cast<float>(bodywidth),
                           static_cast<float>(bodyheight), static_cast<float>(cornersize),
                           {static_cast<float>(arrowtipx), static_cast<float>(arrowtipy)}, whichside,
                           static_cast<float>(arrowedgeprop), static_cast<float>(arrowwidth)));
}

// The stored points are read as user coordinates and mapped through the transform in force now.
// The path object is not changed and still belongs to the caller.
void jgraphics_append_path(t_jgraphics *g, t_jpath *path)
{
    if (path)
        g->path.addPath(path->path, g->state->user);
}

void jgraphics_path_roundcorners(t_jgraphics *g, double cornerRadius)
{
    if (!drawable(g->path))
        return;
    // The toolkit's rounding reads past the end of a path that ends in a move, and writes its
    // rounded corner over the close marker when a line follows a close: round the path with
    // a move after every such close, without moves that nothing follows but another move, and
    // without a final move, then put that move back.
    juce::Path body;
    // Start of the current subpath. It serves twice: as a move held back until something is drawn
    // from it, and as the point a line after a close continues from, since closing returns the
    // current point there.
    juce::Point<float> move;
    bool trailingMove = false, afterClose = false;
    for (juce::Path::Iterator i(g->path); i.next();) {
        const bool isMove = i.elementType == juce::Path::Iterator::startNewSubPath;
        // The held move is written once a drawing element needs it, so of several moves in a row
        // the last one survives.
        if (trailingMove && !isMove)
            body.startNewSubPath(move);
        trailingMove = isMove;
        if (trailingMove) {
            move = {i.x1, i.y1};
            // An explicit move already separates what follows from the close, so the next element
            // must not get a second one.
            afterClose = false;
            continue;
        }
        // For a move to 0,0, lines to 10,0 and 10,10, a close and then a line to 5,5, this puts a
        // move to 0,0 between the close and the last line. The shape stays the same, but the last
        // line becomes a subpath of its own.
        if (afterClose && i.elementType != juce::Path::Iterator::closePath)
            body.startNewSubPath(move);
        afterClose = i.elementType == juce::Path::Iterator::closePath;
        appendElement(body, i);
    }
    // The radius applies to the stored path coordinates, so the user transform does not scale it.
    g->path = body.createPathWithRoundedCorners(static_cast<float>(cornerRadius));
    if (trailingMove)
        g->path.startNewSubPath(move);
}

void jgraphics_get_current_point(t_jgraphics *g, double *x, double *y)
{
    // After a close the toolkit reports the start of the closed subpath. For an empty path it
    // reports 0,0, which the inverse then maps, so the user value need not be 0,0 under a
    // translation.
    juce::Point<float> p = g->path.getCurrentPosition();
    g->state->inverse.transformPoint(p.x, p.y);
    if (x)
        *x = p.x;
    if (y)
        *y = p.y;
}

// The point comes in user coordinates and is mapped to meet the stored path. The 1.0f is the
// flattening tolerance, not a margin around the shape. The context's clip plays no part.
int jgraphics_in_fill(t_jgraphics *g, double x, double y)
{
    return drawable(g->path) && g->path.contains(mapped(g->state->user, x, y), 1.0f) ? 1 : 0;
}

int jgraphics_path_intersects_line(t_jgraphics *g, double x1, double y1, double x2, double y2)
{
    const juce::AffineTransform &t = g->state->user;
    return drawable(g->path) && g->path.intersectsLine({mapped(t, x1, y1), mapped(t, x2, y2)}, 1.0f) ? 1 : 0;
}

void jgraphics_fill_extents(t_jgraphics *g, double *x1, double *y1, double *x2, double *y2)
{
    // Inverted start values that any real point replaces. A path that draws nothing keeps them, so
    // under an identity transform the result has left 1e9 above right -1e9, which callers can
    // recognise as empty.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    if (drawable(g->path)) {
        // Flattening measures the curve itself. The fallback below uses the toolkit's bounds,
        // which include control points and may be larger than the shape, but needs no walk along
        // the curves.
        juce::PathFlatteningIterator i(g->path);
        while (i.next()) {
            left = juce::jmin(left, i.x1, i.x2);
            top = juce::jmin(top, i.y1, i.y2);
            right = juce::jmax(right, i.x1, i.x2);
            bottom = juce::jmax(bottom, i.y1, i.y2);
        }
    } else if (!g->path.isEmpty()) {
        const juce::Rectangle<float> box = g->path.getBounds();
        left = box.getX(), top = box.getY(), right = box.getRight(), bottom = box.getBottom();
    }
    g->state->inverse.transformPoint(left, top);
    g->state->inverse.transformPoint(right, bottom);
    if (x1)
        *x1 = left;
    if (y1)
        *y1 = top;
    if (x2)
        *x2 = right;
    if (y2)
        *y2 = bottom;
}

t_jpath *jgraphics_copy_path(t_jgraphics *g)
{
    // The caller owns the copy and releases it with jgraphics_path_destroy. It holds path
    // coordinates as stored, so appending it again reproduces the original under an identity
    // transform; under a scale of 2 it comes out twice as large.
    auto *copy = new t_jpath;
    copy->path = g->path;
    return copy;
}

void jgraphics_device_to_user(t_jgraphics *g, double *x, double *y)
{
    // Device here means the path's own coordinates: the state's inverse is applied and nothing
    // else. Both pointers are read and written and must not be null.
    const juce::Point<float> p = mapped(g->state->inverse, *x, *y);
    *x = p.x;
    *y = p.y;
}

void jgraphics_user_to_device(t_jgraphics *g, double *x, double *y)
{
    const juce::Point<float> p = mapped(g->state->user, *x, *y);
    *x = p.x;
    *y = p.y;
}

t_jpath *jgraphics_path_createstroked(t_jpath *p, double thickness, int join, int cap)
{
    // The caller gets a new object to destroy in either case, so a source that cannot be stroked
    // yields an empty path, not null. The negated comparison also turns a NaN thickness away.
    auto *outline = new t_jpath;
    if (!p || !drawable(p->path) || !(std::fabs(thickness) <= kCoordinateLimit))
        return outline;
    // Codes other than 0 and 1 fall through to a bevel here and to a square end below.
    const auto joint = join == 0 ? juce::PathStrokeType::mitered
                                 : (join == 1 ? juce::PathStrokeType::curved : juce::PathStrokeType::beveled);
    const auto end = cap == 0 ? juce::PathStrokeType::butt : (cap == 1 ? juce::PathStrokeType::rounded : juce::PathStrokeType::square);
    juce::PathStrokeType(static_cast<float>(thickness), joint, end).createStrokedPath(outline->path, p->path, {}, 1.0f);
    return outline;
}

void jgraphics_path_destroy(t_jpath *path) { delete path; }

} // extern "C"

// The result points into the path object: it must not be deleted, it ends with that object, and
// changes made through it show up in later queries.
juce::Path *jgraphics_juce_path_from_path(t_jpath *path) { return path ? &path->path : nullptr; }

extern "C" {

int jgraphics_path_intersectsline(t_jpath *path, double x1, double y1, double x2, double y2)
{
    // These path object calls have no context, so the coordinates are compared with the stored
    // points directly, without a transform.
    const juce::Line<float> line(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                 static_cast<float>(y2));
    return path && drawable(path->path) && path->path.intersectsLine(line, 1.0f) ? 1 : 0;
}

double jgraphics_path_getlength(t_jpath *path) { return path && drawable(path->path) ? path->path.getLength() : 0.0; }

void jgraphics_path_getpointalongpath(t_jpath *path, double distancefromstart, double *x, double *y)
{
    // Stays at 0,0 for a null path or one out of range, and the outputs are still written.
    juce::Point<float> p;
    if (path && drawable(path->path))
        p = path->path.getPointAlongPath(static_cast<float>(distancefromstart));
    if (x)
        *x = p.x;
    if (y)
        *y = p.y;
}

double jgraphics_path_getnearestpoint(t_jpath *path, double x, double y, double *path_x, double *path_y)
{
    juce::Point<float> nearest;
    float along = 0;
    // The return value is the distance from the path's start to the nearest point, measured along
    // the path, not how far x,y lies from it.
    if (path && drawable(path->path))
        along = path->path.getNearestPoint({static_cast<float>(x), static_cast<float>(y)}, nearest);
    if (path_x)
        *path_x = nearest.x;
    if (path_y)
        *path_y = nearest.y;
    return along;
}

long jgraphics_path_getpathelems(t_jpath *path, t_jgraphics_path_elem **pathelems)
{
    *pathelems = nullptr;
    if (!path)
        return 0;
    long count = 0;
    // Counts first so that one block holds the whole array. The second pass walks the same
    // unchanged path, so n stays below count.
    for (juce::Path::Iterator i(path->path); i.next();)
        ++count;
    if (count == 0)
        return 0;
    // The block comes from sysmem and passes to the caller, who must release it through sysmem as
    // well.
    auto *elems = reinterpret_cast<t_jgraphics_path_elem *>(sysmem_newptrclear(count * sizeof(t_jgraphics_path_elem)));
    if (!elems)
        return 0;
    long n = 0;
    for (juce::Path::Iterator i(path->path); i.next(); ++n) {
        t_jgraphics_path_elem &e = elems[n];
        // The last field tells how many points are meaningful: one for a move (0) or line (1), two
        // for a quadratic (2), three for a cubic (3), none for a close (4).
        switch (i.elementType) {
        case juce::Path::Iterator::startNewSubPath:
            e = {i.x1, i.y1, 0, 0, 0, 0, 0};
            break;
        case juce::Path::Iterator::lineTo:
            e = {i.x1, i.y1, 0, 0, 0, 0, 1};
            break;
        case juce::Path::Iterator::quadraticTo:
            e = {i.x1, i.y1, i.x2, i.y2, 0, 0, 2};
            break;
        case juce::Path::Iterator::cubicTo:
            e = {i.x1, i.y1, i.x2, i.y2, i.x3, i.y3, 3};
            break;
        case juce::Path::Iterator::closePath:
            e = {0, 0, 0, 0, 0, 0, 4};
            break;
        }
    }
    *pathelems = elems;
    return count;
}

void jgraphics_rectangle_fill_fast(t_jgraphics *g, double x, double y, double width, double height)
{
    if (juce::Graphics *graphics = directGraphics(g))
        graphics->fillRect(deviceRectangle(userToGraphics(g), x, y, width, height));
}

void jgraphics_rectangle_draw_fast(t_jgraphics *g, double x, double y, double width, double height, double linewidth)
{
    juce::Graphics *graphics = directGraphics(g);
    if (!graphics)
        return;
    const juce::AffineTransform t = userToGraphics(g);
    const juce::Rectangle<int> r = deviceRectangle(t, x, y, width, height);
    // The width is mapped as an offset from the corner, so it follows the transform's scale: a
    // width of 1 under a scale of 2 differs by 2. Subtracting the mapped corner cancels the
    // translation. A result of 0 draws nothing.
    const int thickness = devicePixel(static_cast<double>(mapped(t, x + linewidth, y + linewidth).x) - mapped(t, x, y).x);
    if (thickness > 0)
        graphics->drawRect(r, juce::jmin(thickness, 1 << 21));
}

void jgraphics_line_draw_fast(t_jgraphics *g, double x1, double y1, double x2, double y2, double linewidth)
{
    juce::Graphics *graphics = directGraphics(g);
    if (!graphics)
        return;
    const juce::AffineTransform t = userToGraphics(g);
    const juce::Point<float> a = mapped(t, x1, y1), b = mapped(t, x2, y2);
    const float thickness = mapped(t, x1 + linewidth, y1 + linewidth).x - a.x;
    // Not the corner constructor: its minimum and maximum would drop a NaN end.
    const juce::Rectangle<float> ends = juce::Rectangle<float>::leftTopRightBottom(a.x, a.y, b.x, b.y);
    if (drawable(ends) && std::fabs(thickness) <= kCoordinateLimit)
        graphics->drawLine({a, b}, thickness);
}

void jgraphics_diagonal_line_fill(t_jgraphics *g, double pixels, double, double y, double width, double height)
{
    // Width and height are divisors below and all three values feed the step, so zero, negative
    // and non-finite input ends here, before the state is saved.
    for (double v : {pixels, width, height})
        if (!std::isfinite(v) || v <= 0)
            return;
    jgraphics_save(g);
    // One unit becomes the full width, so lengths below are divided by it. For 2 pixels on 100 by
    // 50, the line width is 0.02, d is 0.5, the limit 4 and the step 0.05, about 80 lines, each
    // running half a unit left and down.
    jgraphics_scale(g, width, width);
    jgraphics_set_line_width(g, pixels / width);
    const double d = height / width;
    const double limit = std::fmax(2 * width / height, 2 * height / width);
    const double step = 2.5 * pixels / width;
    int lines = 0;
    // The count bounds the work when a tiny pixels value against a large width makes the step
    // minute.
    for (double i = 0; i < limit && lines < 100000; i += step, ++lines) {
        jgraphics_move_to(g, i, y);
        double cx = 0, cy = 0;
        jgraphics_get_current_point(g, &cx, &cy);
        jgraphics_line_to(g, cx - d, cy + d);
        jgraphics_stroke_preserve_with_alpha(g, 1.0);
        jgraphics_new_path(g);
    }
    jgraphics_restore(g);
}

int jgraphics_ptinrect(t_pt p, t_rect r)
{
    // Left and top edges are inside, right and bottom are outside, so adjoining rectangles do not
    // both claim a point, and one of zero size contains none.
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height ? 1 : 0;
}

int jgraphics_ptinroundedrect(t_pt p, t_rect r, double ovalwidth, double ovalheight)
{
    if (!jgraphics_ptinrect(p, r))
        return 0;
    // Points outside the corner boxes are settled here without building a path. The oval sizes act
    // as corner radii. On 100 by 100 with radius 10, 50,3 is accepted at once; 2,2 goes on to the
    // path test and fails, being 11.3 from the corner's centre at 10,10.
    if (r.width >= 2 * ovalwidth && r.x + ovalwidth <= p.x && p.x < r.x + r.width - ovalwidth)
        return 1;
    if (r.height >= 2 * ovalheight && r.y + ovalheight <= p.y && p.y < r.y + r.height - ovalheight)
        return 1;
    juce::Path shape;
    shape.addRoundedRectangle(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                              static_cast<float>(r.height), static_cast<float>(ovalwidth), static_cast<float>(ovalheight));
    return drawable(shape) && shape.contains(static_cast<float>(p.x), static_cast<float>(p.y), 1.0f) ? 1 : 0;
}

int jgraphics_line_intersects_rect(double x1, double y1, double x2, double y2, t_rect r, double *ix, double *iy)
{
    const juce::Line<float> segment(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                                    static_cast<float>(y2));
    const float x = static_cast<float>(r.x), y = static_cast<float>(r.y);
    const float right = static_cast<float>(r.x + r.width), bottom = static_cast<float>(r.y + r.height);
    // Tried in the order top, left, right, bottom, and the first hit is reported, which need not
    // be the one nearest x1,y1. From 5,20 to 5,-10 across a 10 by 10 rectangle at 0,0 the answer
    // is 5,0 on the top. A segment wholly inside crosses no side and gives 0, and the point is
    // then meaningless.
    const juce::Line<float> sides[] = {{x, y, right, y}, {x, y, x, bottom}, {right, y, right, bottom}, {x, bottom, right, bottom}};
    juce::Point<float> at;
    int crossed = 0;
    for (const juce::Line<float> &side : sides)
        if (segment.intersects(side, at)) {
            crossed = 1;
            break;
        }
    if (ix)
        *ix = at.x;
    if (iy)
        *iy = at.y;
    return crossed;
}

int jgraphics_points_on_same_side_of_line(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                                          double dy)
{
    // Cross product whose sign tells the side of the line c-d. For a line from 0,0 to 10,0, the
    // points 1,5 and 3,2 give 50 and 20, the same side; 3,-2 gives -20. A point on the line gives
    // 0 and so counts as on neither side.
    const auto side = [&](double px, double py) { return (dx - cx) * (py - cy) + (cy - dy) * (px - cx); };
    return side(ax, ay) * side(bx, by) > 0 ? 1 : 0;
}

int jgraphics_rectintersectsrect(t_rect *a, t_rect *b)
{
    // True is -1 here, so callers should test for non-zero. Touching edges do not intersect. An a
    // without area does not intersect, but b is not tested for that: an empty b strictly inside a
    // counts.
    return a->x + a->width > b->x && a->y + a->height > b->y && b->x + b->width > a->x && b->y + b->height > a->y &&
                   a->width > 0 && a->height > 0
               ? -1
               : 0;
}

int jgraphics_rectcontainsrect(t_rect *a, t_rect *b)
{
    // Tells whether a contains b, not the reverse. Shared edges are allowed, so equal rectangles
    // contain each other.
    return b->x >= a->x && a->x + a->width >= b->x + b->width && b->y >= a->y && a->y + a->height >= b->y + b->height
               ? -1
               : 0;
}

} // extern "C"

void juce_rectangle_from_rect(const t_rect *r, juce::Rectangle<int> *out)
{
    // Each field is converted on its own, so the integer right edge may differ from the converted
    // sum of x and width. A null argument leaves the output untouched.
    if (r && out)
        *out = {truncated(r->x), truncated(r->y), truncated(r->width), truncated(r->height)};
}

void rect_from_juce_rectangle(const juce::Rectangle<int> *in, t_rect *out)
{
    if (in && out)
        *out = {static_cast<double>(in->getX()), static_cast<double>(in->getY()), static_cast<double>(in->getWidth()),
                static_cast<double>(in->getHeight())};
}
