/* Matrices, patterns and gradients. A pattern keeps the fill type of its last use, made for
   the transform of that use (the context's source transform followed by its base transform).
   What the renderer cannot draw safely draws nothing: a gradient without stops, one whose end
   points meet or leave the coordinate range, an image fill whose transform is singular or
   not finite, a surface pattern without an image. The renderer also reads before its stop
   array when the first stop lies above 0, so the first stop is repeated at 0. */

#include "graphics/graphicsinternal.h"

#include <cmath>

using namespace zov::graphics;

namespace {

constexpr double kPi = 3.14159265358979323846;

bool finiteTransform(const juce::AffineTransform &t)
{
    // The translation terms are tested too, since a NaN there would spread to the mapped points.
    for (float v : {t.mat00, t.mat01, t.mat02, t.mat10, t.mat11, t.mat12})
        if (!std::isfinite(v))
            return false;
    return true;
}

/* Maps pixels back into the image without overflowing the renderer's integer arithmetic. */
bool usableImageTransform(const juce::AffineTransform &t)
{
    // The determinant is tested before inverting because the toolkit returns a singular matrix
    // unchanged instead of failing. A scale of 0.0005 both ways has a determinant of 0.00000025
    // and is refused; mirroring is allowed through fabs.
    if (!finiteTransform(t) || !(std::fabs(t.getDeterminant()) > 1e-6f))
        return false;
    const juce::AffineTransform inverse = t.inverted();
    // The inverse grows as the image shrinks, so a transform that is itself in range may still
    // fail here. The negated comparison refuses NaN along with large values.
    for (float v : {inverse.mat00, inverse.mat01, inverse.mat02, inverse.mat10, inverse.mat11, inverse.mat12})
        if (!(std::fabs(v) <= kCoordinateLimit))
            return false;
    return std::fabs(t.mat02) <= kCoordinateLimit && std::fabs(t.mat12) <= kCoordinateLimit;
}

void applyOpacity(juce::FillType &fill, double opacity)
{
    if (opacity < 1.0) // NaN and 1 or more leave the pattern's own
        fill.setOpacity(fill.getOpacity() * static_cast<float>(opacity > 0 ? opacity : 0));
}

juce::FillType *keep(_jpattern *p, juce::FillType fill, double opacity)
{
    // The opacity goes into this copy of the fill, so repeated uses do not fade the pattern step
    // by step. The pattern owns the result, and the pointer holds until the next fill is kept, the
    // kept one is cleared or the pattern is deleted.
    applyOpacity(fill, opacity);
    p->fill = std::make_unique<juce::FillType>(std::move(fill));
    return p->fill.get();
}

t_jpattern_gradient *asGradient(t_jpattern *p)
{
    // The cast trusts the numbering: a type at or above the linear one must be a
    // t_jpattern_gradient, so a new kind that is not one needs a lower number.
    return p && p->getType() >= JGRAPHICS_PATTERN_TYPE_LINEAR ? static_cast<t_jpattern_gradient *>(p) : nullptr;
}

t_jpattern *newGradient(juce::Point<float> from, juce::Point<float> to, bool radial, double inner)
{
    // Starts without stops, so getFillType returns null until one is added.
    auto *p = new t_jpattern_gradient;
    p->gradient.point1 = from;
    p->gradient.point2 = to;
    p->gradient.isRadial = radial;
    p->innerProportion = inner;
    p->extend = 3;
    return p;
}

} // namespace

juce::FillType *t_jpattern_solid::getFillType(const juce::AffineTransform &, double opacity)
{
    // A plain colour looks the same under any transform, so none is needed, and unlike the other
    // kinds this one does not return null.
    return keep(this, juce::FillType(juce_color_from_doubles(r, g, b, a)), opacity);
}

// Holds a reference to the surface for as long as the pattern lives; the destructor gives it back.
// A null surface leaves the image invalid, which getFillType answers with null.
t_jpattern_image::t_jpattern_image(t_jsurface *s) : surface(jgraphics_surface_reference(s))
{
    if (s)
        image = s->image;
}

t_jpattern_image::~t_jpattern_image() { jgraphics_surface_destroy(surface); }

juce::FillType *t_jpattern_image::getFillType(const juce::AffineTransform &t, double opacity)
{
    // Clearing first means that a refused fill does not leave the one from an earlier transform
    // behind.
    clearFillType();
    // The matrix leads from user space to the pattern, so its inverse comes first when placing the
    // image. A matrix scaled by 2 therefore draws the image at half size.
    const juce::AffineTransform transform = matrix.inverted().followedBy(t);
    if (!image.isValid() || !usableImageTransform(transform))
        return nullptr;
    return keep(this, juce::FillType(image, transform), opacity);
}

juce::ColourGradient t_jpattern_gradient::drawable() const
{
    if (gradient.getNumColours() == 0 || !(gradient.getColourPosition(0) > 0))
        return gradient;
    // The toolkit's stop at 0 replaces the first stop rather than going before it: rebuild.
    juce::ColourGradient drawn;
    drawn.point1 = gradient.point1;
    drawn.point2 = gradient.point2;
    drawn.isRadial = gradient.isRadial;
    // Stops at 0.25 and 1 become 0, 0.25 and 1, the first two sharing a colour, so the drawn
    // gradient does not change.
    drawn.addColour(0.0, gradient.getColour(0));
    for (int i = 0; i < gradient.getNumColours(); ++i)
        drawn.addColour(gradient.getColourPosition(i), gradient.getColour(i));
    return drawn;
}

juce::FillType *t_jpattern_gradient::getFillType(const juce::AffineTransform &t, double opacity)
{
    clearFillType();
    const juce::AffineTransform transform = matrix.inverted().followedBy(t);
    if (gradient.getNumColours() == 0 || !finiteTransform(transform))
        return nullptr;
    // The end points are judged where they will be drawn: points far apart in the pattern can
    // still meet under a small scale, and then there is no direction to draw along.
    const juce::Point<float> a = gradient.point1.transformedBy(transform), b = gradient.point2.transformedBy(transform);
    for (float v : {a.x, a.y, b.x, b.y})
        if (!(std::fabs(v) <= kCoordinateLimit))
            return nullptr;
    if (!(a.getDistanceFrom(b) >= 0.001f))
        return nullptr;
    juce::FillType fill(drawable());
    // The transform travels with the fill and is not applied to the points, so a radial gradient
    // under an uneven scale becomes an ellipse.
    fill.transform = transform;
    return keep(this, std::move(fill), opacity);
}

void t_jpattern_gradient::addStop(double offset, double r, double g, double b, double a)
{
    // Squeezes the caller's 0 to 1 into the ring outside the inner circle. With radii 5 and 20 the
    // inner proportion is 0.25, so offset 0.5 lands at 0.25 + 0.5 * 0.75 = 0.625. Offsets are
    // limited to 0 to 1 in this case.
    if (innerProportion > 0)
        offset = innerProportion + juce::jlimit(0.0, 1.0, offset) * (1.0 - innerProportion);
    gradient.addColour(offset, juce_color_from_doubles(r, g, b, a));
    clearFillType();
}

void t_jpattern_gradient::getColorAtDistance(double distance, t_jrgba *out) const
{
    // Without stops the answer is transparent black. Otherwise distance is a proportion of the
    // gradient's length, and positions before the first stop give that stop's colour.
    if (gradient.getNumColours() == 0) {
        *out = {0, 0, 0, 0};
        return;
    }
    *out = jrgba_from_juce_color(drawable().getColourAtPosition(distance));
}

extern "C" {

void jgraphics_matrix_init(t_jmatrix *x, double xx, double yx, double xy, double yy, double x0, double y0)
{
    *x = {xx, yx, xy, yy, x0, y0};
}

void jgraphics_matrix_init_identity(t_jmatrix *x) { *x = {1, 0, 0, 1, 0, 0}; }
void jgraphics_matrix_init_translate(t_jmatrix *x, double tx, double ty) { *x = {1, 0, 0, 1, tx, ty}; }
void jgraphics_matrix_init_scale(t_jmatrix *x, double sx, double sy) { *x = {sx, 0, 0, sy, 0, 0}; }

void jgraphics_matrix_init_rotate(t_jmatrix *x, double radians)
{
    // A positive angle turns the +x axis towards +y.
    const double c = std::cos(radians), s = std::sin(radians);
    *x = {c, s, -s, c, 0, 0};
}

void jgraphics_matrix_translate(t_jmatrix *x, double tx, double ty)
{
    // The new step is applied after what the matrix already does: a scale by 2 followed by this
    // with tx 10 takes 1 to 12. The sums run in float, so double precision is lost along the way.
    fromJuce(toJuce(*x).translated(static_cast<float>(tx), static_cast<float>(ty)), x);
}

void jgraphics_matrix_scale(t_jmatrix *x, double sx, double sy)
{
    // Also applied last, so an earlier translation is scaled with the rest: translating by 10 and
    // then scaling by 2 takes 1 to 22.
    fromJuce(toJuce(*x).scaled(static_cast<float>(sx), static_cast<float>(sy)), x);
}

void jgraphics_matrix_rotate(t_jmatrix *x, double radians) { fromJuce(toJuce(*x).rotated(static_cast<float>(radians)), x); }

// A singular matrix comes back unchanged and nothing reports it.
void jgraphics_matrix_invert(t_jmatrix *x) { fromJuce(toJuce(*x).inverted(), x); }

void jgraphics_matrix_multiply(t_jmatrix *result, const t_jmatrix *a, const t_jmatrix *b)
{
    // Applies a first, then b. The product is complete before it is stored, so result may be the
    // same matrix as a or b.
    fromJuce(toJuce(*a).followedBy(toJuce(*b)), result);
}

void jgraphics_matrix_transform_point(const t_jmatrix *matrix, double *x, double *y)
{
    float px = static_cast<float>(*x), py = static_cast<float>(*y);
    toJuce(*matrix).transformPoint(px, py);
    *x = px;
    *y = py;
}

t_jpattern *jgraphics_pattern_create_rgba(double r, double g, double b, double a)
{
    return new t_jpattern_solid(r, g, b, a);
}

t_jpattern *jgraphics_pattern_create_for_surface(t_jsurface *surface) { return new t_jpattern_image(surface); }

t_jpattern *jgraphics_pattern_create_linear(double x0, double y0, double x1, double y1)
{
    return newGradient({static_cast<float>(x0), static_cast<float>(y0)}, {static_cast<float>(x1), static_cast<float>(y1)},
                       false, 0);
}

t_jpattern *jgraphics_pattern_create_radial(double x0, double y0, double radius0, double x1, double y1, double radius1)
{
    const juce::Point<float> c0(static_cast<float>(x0), static_cast<float>(y0));
    const juce::Point<float> c1(static_cast<float>(x1), static_cast<float>(y1));
    // With different centres the gradient is centred on the first and its edge passes through the
    // second; both radii go unused.
    if (c0 != c1)
        return newGradient(c0, c1, true, 0);
    // Concentric circles: the edge lies radius1 away and the stops run from the inner circle.
    const double inner = radius1 > 0 && radius0 > 0 && radius0 < radius1 ? radius0 / radius1 : 0;
    return newGradient(c0, c0.translated(static_cast<float>(radius1), 0), true, inner);
}

void jgraphics_pattern_add_color_stop_rgba(t_jpattern *p, double offset, double r, double g, double b, double a)
{
    if (t_jpattern_gradient *gradient = asGradient(p))
        gradient->addStop(offset, r, g, b, a);
}

void jgraphics_pattern_add_color_for_proportion(t_jpattern *p, double proportion)
{
    t_jpattern_gradient *gradient = asGradient(p);
    if (!gradient)
        return;
    t_jrgba c;
    // The middle colour must be read before the stop is added, since the new stop changes the
    // gradient. Placing it at 0.25 makes the blend reach its halfway colour a quarter of the way
    // along.
    gradient->getColorAtDistance(0.5, &c);
    gradient->addStop(proportion, c.red, c.green, c.blue, c.alpha);
}

t_jpattern *jgraphics_pattern_reference(t_jpattern *p)
{
    if (p)
        ++p->references;
    return p;
}

void jgraphics_pattern_destroy(t_jpattern *p)
{
    // The reference that brings the count to 0 deletes the pattern, and with it the fill it keeps.
    if (p && --p->references == 0)
        delete p;
}

int jgraphics_pattern_get_type(t_jpattern *p) { return p ? p->getType() : -1; }

void jgraphics_pattern_set_extend(t_jpattern *p, int extend)
{
    if (p)
        p->extend = extend;
}

int jgraphics_pattern_get_extend(t_jpattern *p) { return p ? p->extend : 0; }

void jgraphics_pattern_set_matrix(t_jpattern *p, const t_jmatrix *matrix)
{
    // The kept fill needs no clearing, because getFillType builds a new one on each call; a fill
    // handed out earlier keeps the old transform.
    if (p && matrix)
        p->matrix = toJuce(*matrix);
}

void jgraphics_pattern_get_matrix(t_jpattern *p, t_jmatrix *matrix)
{
    if (p && matrix)
        fromJuce(p->matrix, matrix);
}

void jgraphics_pattern_translate(t_jpattern *p, double tx, double ty)
{
    if (p)
        p->matrix = p->matrix.translated(static_cast<float>(tx), static_cast<float>(ty));
}

void jgraphics_pattern_scale(t_jpattern *p, double sx, double sy)
{
    if (p)
        p->matrix = p->matrix.scaled(static_cast<float>(sx), static_cast<float>(sy));
}

void jgraphics_pattern_rotate(t_jpattern *p, double angle)
{
    if (p)
        p->matrix = p->matrix.rotated(static_cast<float>(angle));
}

void jgraphics_pattern_identity_matrix(t_jpattern *p)
{
    if (p)
        p->matrix = {};
}

t_jsurface *jgraphics_pattern_get_surface(t_jpattern *p)
{
    // The surface is borrowed: no reference is added for the caller.
    return p && p->getType() == JGRAPHICS_PATTERN_TYPE_SURFACE ? static_cast<t_jpattern_image *>(p)->surface : nullptr;
}

t_jpattern *jgraphics_setfill_fromfillspec(t_jgraphics *g, t_fillspec *fs, t_rect *r)
{
    // A plain colour creates no pattern, so callers must expect null.
    if (!fs->gradient) {
        jgraphics_set_source_jrgba(g, &fs->color);
        return nullptr;
    }
    t_jrgba second = fs->color2;
    // A non-zero autogradient derives the second colour from the first and ignores color2. At 0.5
    // a red of 0.8 becomes 0.4, while alpha is kept.
    if (fs->autogradient != 0) {
        const t_jrgba &c = fs->color1;
        second = {c.red * fs->autogradient, c.green * fs->autogradient, c.blue * fs->autogradient, c.alpha};
    }
    t_jpattern *p = nullptr;
    if (fs->points)
        jgraphics_gradient_with_points(g, &fs->color1, &second, r, &p, fs->pt1.x, fs->pt1.y, fs->pt2.x, fs->pt2.y,
                                       fs->proportion);
    else
        jgraphics_gradient_setup(g, &fs->color1, &second, r, &p, fs->proportion, fs->angle);
    jgraphics_set_source(g, p);
    return p;
}

void jgraphics_gradient_with_points(t_jgraphics *, t_jrgba *color1, t_jrgba *color2, t_rect *r, t_jpattern **p,
                                    double x1, double y1, double x2, double y2, double proportion)
{
    *p = jgraphics_pattern_create_linear(x1 * r->width, y1 * r->height, x2 * r->width, y2 * r->height);
    // The points are shares of the rectangle's size: x1 0.5 on a width of 200 is 100. Its position
    // is not added, so the gradient is laid out from the origin.
    jgraphics_pattern_add_color_stop_rgba(*p, 0, color1->red, color1->green, color1->blue, color1->alpha);
    jgraphics_pattern_add_color_stop_rgba(*p, 1, color2->red, color2->green, color2->blue, color2->alpha);
    // At 0.5 the middle colour already sits in the right place and no extra stop is needed.
    if (proportion != 0.5)
        jgraphics_pattern_add_color_for_proportion(*p, juce::jlimit(0.0, 1.0, std::isnan(proportion) ? 0.5 : proportion));
}

void jgraphics_gradient_setup(t_jgraphics *g, t_jrgba *color1, t_jrgba *color2, t_rect *r, t_jpattern **p,
                              double proportion, double angle)
{
    // Degrees become radians with the sign turned, as y runs down. Angle 0 runs from 0,0.5 to
    // 1,0.5, left to right; 90 runs from 0.5,1 to 0.5,0, upwards. The ends lie on a circle of
    // diameter 1 around the centre, so at 45 degrees they stop short of the corners.
    const double a = std::fmod(angle, 360.0) / -360.0 * 2 * kPi;
    const double b = a - kPi;
    jgraphics_gradient_with_points(g, color1, color2, r, p, 0.5 + 0.5 * std::cos(b), 0.5 + 0.5 * std::sin(b),
                                   0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a), proportion);
}

} // extern "C"

void jgraphics_filltype_from_fillspec(t_fillspec *fs, double x, double y, double width, double height,
                                      juce::FillType &out)
{
    if (!fs->gradient) {
        out = juce::FillType(juce_color_from_jrgba(&fs->color));
        return;
    }
    // Here the rectangle's position is added, unlike in jgraphics_gradient_with_points. This
    // conversion goes by the two points alone; angle and autogradient are not consulted.
    const auto point = [&](const t_pt &p) {
        return juce::Point<float>(static_cast<float>(p.x * width + x), static_cast<float>(p.y * height + y));
    };
    juce::ColourGradient gradient(juce_color_from_jrgba(&fs->color1), point(fs->pt1), juce_color_from_jrgba(&fs->color2),
                                  point(fs->pt2), false);
    if (fs->proportion != 0.5)
        gradient.addColour(std::isnan(fs->proportion) ? 1.0 : juce::jlimit(0.0, 1.0, fs->proportion),
                           gradient.getColourAtPosition(0.5));
    out = juce::FillType(gradient);
}

void jgraphics_filltype_from_dictionary(t_dictionary *d, double x, double y, double width, double height,
                                        juce::FillType &out)
{
    // Begins as opaque black without a gradient, so the fill has a defined value before the
    // dictionary is read.
    t_fillspec fs{};
    fs.color.alpha = 1;
    fillspec_fromdictionary(d, &fs);
    if (d) {
        // Sizes in the dictionary take precedence over the arguments, which are local copies, so
        // the caller's values do not change.
        dictionary_getfloat(d, gensym("width"), &width);
        dictionary_getfloat(d, gensym("height"), &height);
    }
    jgraphics_filltype_from_fillspec(&fs, x, y, width, height, out);
}
