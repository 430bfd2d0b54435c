/* Drawing contexts. A context keeps its current path in path coordinates (user coordinates
   already mapped through the user transform) and hands it to the toolkit with the base
   transform, which maps path coordinates to the surface's Graphics (the zoom of component
   paint, a zoomed image surface). The drawing state (transforms, source, colour factors, line
   settings, dashes, font) is a record that save copies onto a stack; the clip and origin live
   in the toolkit Graphics' own saved states, which save and restore push and pop alongside.

   The renderer hangs or runs for seconds on some input (paths far beyond the screen, dash lists
   that never advance), so fills and strokes refuse those and draw nothing. */

#include "graphics/graphicsinternal.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace zov::graphics {

// Drops the fraction towards zero and saturates at the ends of int, because casting a double
// outside int's range is undefined. For example 3.9 gives 3, -3.9 gives -3 and 1e12 gives
// 2147483647.
int truncated(double v)
{
    // NaN fails both range tests below and would reach the cast, so it is turned into 0 first.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    // The lowest int is written as a subtraction because 2147483648 does not fit an int literal
    // before the minus sign is applied.
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

// Rounds to the nearest integer after limiting the value to 2^30 either way. The limit has to come
// first: jgraphics_round keeps only the low 32 bits of its result, so a larger value would wrap to
// an unrelated position instead of stopping at the edge.
int devicePixel(double v)
{
    constexpr double limit = 1 << 30;
    if (std::isnan(v))
        return 0;
    return jgraphics_round(v < -limit ? -limit : (v > limit ? limit : v));
}

// Limits the two edges of each axis rather than position and size, so a rectangle that starts far
// outside keeps its visible end in place. With x = -3000000 and width = 3000100 the left edge
// becomes -2097152, the right edge stays at 100, and the width comes out as 2097252.
juce::Rectangle<int> pixelRectangle(int x, int y, int width, int height)
{
    constexpr long long limit = 1 << 21;
    const auto bounded = [](long long v) { return static_cast<int>(v < -limit ? -limit : (v > limit ? limit : v)); };
    const int left = bounded(x), top = bounded(y);
    // The far edges are summed in long long, since x + width can overflow an int before it is
    // limited.
    return {left, top, bounded(static_cast<long long>(x) + width) - left, bounded(static_cast<long long>(y) + height) - top};
}

bool drawable(const juce::Rectangle<float> &bounds)
{
    // The comparison is written negated so that NaN, which compares false with everything, is
    // refused along with infinities and values past the limit.
    for (float v : {bounds.getX(), bounds.getY(), bounds.getRight(), bounds.getBottom()})
        if (!(std::fabs(v) <= kCoordinateLimit))
            return false;
    return true;
}

// Tests the bounds as they land after the transform, then looks at each coordinate for NaN,
// because a bounding box built from comparisons can pass over a NaN point and still look finite.
bool drawable(const juce::Path &path, const juce::AffineTransform &t)
{
    if (!drawable(path.getBoundsTransformed(t)))
        return false;
    for (juce::Path::Iterator i(path); i.next();)
        for (float v : {i.x1, i.y1, i.x2, i.y2, i.x3, i.y3})
            if (std::isnan(v))
                return false;
    return true;
}

// Copies one element and keeps curves as curves. The last coordinate pair an element uses is its
// end point and the pairs before it are control points, so a quadratic reads two pairs and a cubic
// three.
void appendElement(juce::Path &to, const juce::Path::Iterator &i)
{
    switch (i.elementType) {
    case juce::Path::Iterator::startNewSubPath:
        to.startNewSubPath(i.x1, i.y1);
        break;
    case juce::Path::Iterator::lineTo:
        to.lineTo(i.x1, i.y1);
        break;
    case juce::Path::Iterator::quadraticTo:
        to.quadraticTo(i.x1, i.y1, i.x2, i.y2);
        break;
    case juce::Path::Iterator::cubicTo:
        to.cubicTo(i.x1, i.y1, i.x2, i.y2, i.x3, i.y3);
        break;
    case juce::Path::Iterator::closePath:
        to.closeSubPath();
        break;
    }
}

// The toolkit's constructor takes the matrix row by row, hence xx, xy, x0 and then yx, yy, y0. The
// values narrow from double to float, so a matrix set and read back can differ in its last digits.
juce::AffineTransform toJuce(const t_jmatrix &m)
{
    return juce::AffineTransform(static_cast<float>(m.xx), static_cast<float>(m.xy), static_cast<float>(m.x0),
                                 static_cast<float>(m.yx), static_cast<float>(m.yy), static_cast<float>(m.y0));
}

// Fills the structure column by column, the other way round from the constructor in toJuce: the
// two x and y factors of each axis first, the translation last.
void fromJuce(const juce::AffineTransform &t, t_jmatrix *m)
{
    *m = {t.mat00, t.mat10, t.mat01, t.mat11, t.mat02, t.mat12};
}

// Goes through the current state's surface, so between a group's push and pop this is the group's
// Graphics and not the target's. It can be null, which is why the drawing calls test it before
// use.
juce::Graphics *graphicsOf(const t_jgraphics *g) { return g->state->surface->graphics; }

// The user transform applies first and the base after it: with a translation of 10 and a base zoom
// of 2, user x = 5 becomes 15 and then 30.
juce::AffineTransform userToGraphics(const t_jgraphics *g) { return g->state->user.followedBy(g->state->base); }

/* The renderer steps through an image in 1/256 pixels held in an int: every pixel it may
   paint (the clip) must map into the image's coordinates within that range. */
bool imageReachable(const juce::Graphics &graphics, const juce::AffineTransform &imageToGraphics)
{
    // 2^22 pixels times 256 steps is 2^30, which leaves an int a factor of two to spare.
    constexpr float limit = 1 << 22;
    const juce::AffineTransform toImage = imageToGraphics.inverted();
    // Two pixels of margin are added round the clip, so the test covers slightly more than what
    // can be painted.
    const juce::Rectangle<float> clip = graphics.getClipBounds().toFloat().expanded(2.0f);
    // An affine transform maps a rectangle to a parallelogram whose extremes are at its corners,
    // so testing four points covers the whole clip.
    for (juce::Point<float> corner : {clip.getTopLeft(), clip.getTopRight(), clip.getBottomLeft(), clip.getBottomRight()}) {
        const juce::Point<float> p = corner.transformedBy(toImage);
        if (!(std::fabs(p.x) <= limit && std::fabs(p.y) <= limit))
            return false;
    }
    return true;
}

// Installs the current source in the Graphics just before a draw; false means that the caller must
// draw nothing. Alpha goes to the pattern when the fill is made, so it belongs to this one draw
// and is not stored in the state.
bool applySource(t_jgraphics *g, double alpha)
{
    t_jgraphics_state *s = g->state;
    // Without a pattern the Graphics keeps the black that releaseSource gave it, and drawing goes
    // on with that.
    if (!s->sourcePattern)
        return true;
    // Uses the source transform recorded when the pattern was set, not the present user transform,
    // followed by the base so that patterns zoom with the surface.
    juce::FillType *fill = s->sourcePattern->getFillType(s->source.followedBy(s->base), alpha);
    juce::Graphics *graphics = graphicsOf(g);
    if (!fill || (fill->isTiledImage() && !imageReachable(*graphics, fill->transform)))
        return false;
    graphics->setFillType(*fill);
    return true;
}

// Builds the 8 by 8 board on first use, under call_once because contexts on several threads may
// ask for it together. It is kept for the life of the process, and the pointer comes without a
// reference of its own, so callers do not destroy it.
t_jsurface *checkerboard()
{
    static std::once_flag once;
    static t_jsurface *board = nullptr;
    std::call_once(once, [] {
        board = jgraphics_image_surface_create(JGRAPHICS_FORMAT_RGB24, 8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Pixels whose x + y is odd are white and the others black: (0, 0) is black, (1,
                // 0) white, (1, 1) black.
                const double v = (x + y) % 2 ? 1.0 : 0.0;
                jgraphics_image_surface_set_pixel(board, x, y, {v, v, v, 1.0});
            }
    });
    return board;
}

} // namespace zov::graphics

using namespace zov::graphics;

namespace {

// Makes a Graphics for an image surface that has none yet. Contexts on the same surface therefore
// share one Graphics, and with it the clip and the stack of saved states.
void giveGraphics(t_jsurface *s)
{
    if (!s->graphics && s->image.isValid()) {
        s->graphics = new juce::Graphics(s->image);
        // Marks the Graphics as made here, unlike the caller's Graphics that
        // jgraphics_create_internal lends to its surface.
        s->ownsGraphics = 1;
    }
}

/* The contexts alive, by address, with their serials. */
struct LiveContexts {
    std::mutex lock;
    // The serial tells a context from a later one that happens to be allocated at the same
    // address.
    std::unordered_map<const t_jgraphics *, unsigned long long> serials;
    // Incremented before use, so the first serial is 1 and 0 remains free to mean that no such
    // context is alive.
    unsigned long long last = 0;
};
// A local static is constructed on the first call, so the table is ready even if a context is made
// during static initialisation.
LiveContexts &liveContexts()
{
    static LiveContexts live;
    return live;
}

// Takes over the caller's reference to the target instead of adding one for it. The state takes a
// second reference of its own, because a group replaces the state's surface while the context must
// keep its target; jgraphics_destroy gives both back.
t_jgraphics *newContext(t_jsurface *target, const juce::AffineTransform &base)
{
    giveGraphics(target);
    auto *g = new t_jgraphics;
    {
        LiveContexts &live = liveContexts();
        std::lock_guard<std::mutex> hold(live.lock);
        g->serial = ++live.last;
        live.serials[g] = g->serial;
    }
    g->target = target;
    g->state = new t_jgraphics_state;
    g->state->surface = jgraphics_surface_reference(target);
    g->state->base = base;
    // A new context draws in opaque black until a source is set.
    g->state->sourcePattern = jgraphics_pattern_create_rgba(0, 0, 0, 1);
    return g;
}

/* Drops the installed pattern, leaving the Graphics on its default fill. */
void releaseSource(t_jgraphics *g)
{
    t_jgraphics_state *s = g->state;
    if (!s->sourcePattern)
        return;
    // Resets the fill before letting the pattern go. With no pattern installed applySource leaves
    // the Graphics as it is, so the old fill would otherwise go on being used.
    if (juce::Graphics *graphics = graphicsOf(g))
        graphics->setColour(juce::Colours::black);
    jgraphics_pattern_destroy(s->sourcePattern);
    s->sourcePattern = nullptr;
}

// The two transforms must change together: translate, rotate and scale derive the next inverse
// from the stored one, so a mismatch would carry through every later call.
void setUser(t_jgraphics *g, const juce::AffineTransform &user, const juce::AffineTransform &inverse)
{
    g->state->user = user;
    g->state->inverse = inverse;
}

// Turns the line settings into the toolkit's type. Join 0 is mitred, 1 curved and any other value
// bevelled; cap 0 is butt, 1 rounded and any other value square. The scale is needed because the
// width is in user units while the path has already been transformed: width 2 at scale 3 gives a
// stroke of 6.
juce::PathStrokeType strokeType(const t_jgraphics_state *s, double scale)
{
    const auto joint = s->join == 0 ? juce::PathStrokeType::mitered
                                    : (s->join == 1 ? juce::PathStrokeType::curved : juce::PathStrokeType::beveled);
    const auto cap = s->cap == 0 ? juce::PathStrokeType::butt
                                 : (s->cap == 1 ? juce::PathStrokeType::rounded : juce::PathStrokeType::square);
    return juce::PathStrokeType(static_cast<float>(s->lineWidth * scale), joint, cap);
}

/* The dashes, scaled, when the renderer can walk them: every length finite and not negative,
   a period above 0, and at most a million dashes along the path. */
bool usableDashes(const t_jgraphics_state *s, const juce::Path &path, double scale, std::vector<float> &out)
{
    // No dashes is not an error: false here sends strokePath on to its solid line, as it does for
    // a list that cannot be walked. After a false result the output may be partly filled and must
    // not be used.
    if (s->dashes.empty())
        return false;
    double period = 0;
    out.clear();
    for (float d : s->dashes) {
        const double length = d * scale;
        if (!std::isfinite(length) || length < 0)
            return false;
        out.push_back(static_cast<float>(length));
        period += length;
    }
    // A list of zeros passes the test on each length but has no period, so walking it would never
    // move along the path.
    if (!(period > 0) || !std::isfinite(period))
        return false;
    const double length = path.getLength();
    // Estimates the pieces as periods along the path times entries per period: a path 1000 long
    // with dashes 4 and 6 has 100 periods of 2 entries, so 200.
    return std::isfinite(length) && length / period * static_cast<double>(out.size()) <= 1e6;
}

// Draws the outline of the path as a filled shape. A dashed line is cut in path coordinates and
// then mapped by the base, while a solid line is outlined directly in surface coordinates. The
// path is left in place; clearing it is up to the caller.
void strokePath(t_jgraphics *g, double alpha)
{
    t_jgraphics_state *s = g->state;
    juce::Graphics *graphics = graphicsOf(g);
    if (!graphics || g->path.isEmpty() || !drawable(g->path, s->base))
        return;
    std::vector<float> dashes;
    // Only the user scale enters the dashed outline, because filling it through the base applies
    // the zoom. With width 1, user scale 2 and zoom 3 the outline is 2 thick and appears 6 thick,
    // the same as the solid line below, which uses both scales at once.
    const double userScale = jgraphics_scale_factor_from_transform(s->user);
    // Dashes are cut in path coordinates: the path and the line must fit there too.
    if (drawable(g->path.getBounds()) && usableDashes(s, g->path, userScale, dashes)) {
        const juce::PathStrokeType type = strokeType(s, userScale);
        if (!(std::fabs(type.getStrokeThickness()) <= kCoordinateLimit))
            return;
        juce::Path outline;
        type.createDashedStroke(outline, g->path, dashes.data(), static_cast<int>(dashes.size()), {}, 1.0f);
        // The outline is checked before applySource, so a refused stroke leaves the fill of the
        // Graphics untouched.
        if (!drawable(outline, s->base) || !applySource(g, alpha))
            return;
        graphics->fillPath(outline, s->base);
        return;
    }
    // Here the outline is built after the base transform, so the thickness needs the user and base
    // scales together.
    const juce::PathStrokeType type = strokeType(s, jgraphics_scale_factor_from_transform(userToGraphics(g)));
    if (!(std::fabs(type.getStrokeThickness()) <= kCoordinateLimit))
        return;
    g->path.setUsingNonZeroWinding(s->fillRule == 0);
    // As the toolkit's strokePath does, with the outline checked: degenerate joins can throw
    // it far beyond the path.
    juce::Path outline;
    type.createStrokedPath(outline, g->path, s->base, graphics->getInternalContext().getPhysicalPixelScaleFactor());
    // The outline is already in surface coordinates, so it is filled without a transform; passing
    // the base again would zoom it twice.
    if (drawable(outline) && applySource(g, alpha))
        graphics->fillPath(outline);
}

/* The toolkit's scan conversion takes no closing edge for a sub-path left open, and fills
   an open arc or polyline with nothing or with stray spans; filling closes them, as every
   path model does. Null when no sub-path is open. */
std::unique_ptr<juce::Path> closedForFill(const juce::Path &path)
{
    // The first flag follows the current sub-path, the second remembers an earlier one left open.
    // For move, line, move, line, close the second move finds the first sub-path open, and the
    // copy is made although the path ends closed. A move with nothing after it does not count as
    // open.
    bool open = false, anyOpen = false;
    for (juce::Path::Iterator i(path); i.next();) {
        if (i.elementType == juce::Path::Iterator::startNewSubPath) {
            anyOpen = anyOpen || open;
            open = false;
        } else {
            open = i.elementType != juce::Path::Iterator::closePath;
        }
    }
    if (!anyOpen && !open)
        return nullptr;
    auto closed = std::make_unique<juce::Path>();
    // The winding rule is a setting of the path and not one of its elements, so copying elements
    // alone would lose it.
    closed->setUsingNonZeroWinding(path.isUsingNonZeroWinding());
    for (juce::Path::Iterator i(path); i.next();) {
        // Closes the previous sub-path before a new one starts. The toolkit adds no mark to an
        // empty path or after an existing close, so the first move and sub-paths already closed
        // come through unchanged.
        if (i.elementType == juce::Path::Iterator::startNewSubPath)
            closed->closeSubPath();
        appendElement(*closed, i);
    }
    // The last sub-path has no following move to close it, so it is closed here.
    closed->closeSubPath();
    return closed;
}

// Fills the current path without clearing it, which is what lets the preserving calls share it
// with the clearing ones.
void fillPath(t_jgraphics *g, double alpha)
{
    t_jgraphics_state *s = g->state;
    // Rule 0 is non-zero winding and any other value is even-odd. It is set before closedForFill
    // runs, since the closed copy takes its rule from this path.
    g->path.setUsingNonZeroWinding(s->fillRule == 0);
    juce::Graphics *graphics = graphicsOf(g);
    if (!graphics || !drawable(g->path, s->base))
        return;
    if (!applySource(g, alpha))
        return;
    const std::unique_ptr<juce::Path> closed = closedForFill(g->path);
    graphics->fillPath(closed ? *closed : g->path, s->base);
}

} // namespace

// Looks the address up without ever dereferencing it, so it may be asked about a context already
// destroyed. To know that it is still the same context, compare the result with a serial kept from
// before; 0 means that none is alive there.
unsigned long long zov::graphics::liveContextSerial(const t_jgraphics *g)
{
    LiveContexts &live = liveContexts();
    std::lock_guard<std::mutex> hold(live.lock);
    const auto found = live.serials.find(g);
    return found == live.serials.end() ? 0 : found->second;
}

// Takes a new reference to the surface and to the pattern, because the destructor releases one of
// each. A plain member copy would release them twice once a saved state is dropped. The pattern
// itself is shared between the copies, not duplicated.
t_jgraphics_state::t_jgraphics_state(const t_jgraphics_state &o)
    : surface(jgraphics_surface_reference(o.surface)), base(o.base), user(o.user), inverse(o.inverse),
      source(o.source), fillRule(o.fillRule), cap(o.cap), join(o.join), lineWidth(o.lineWidth), dashes(o.dashes),
      dashOffset(o.dashOffset), font(o.font), sourcePattern(jgraphics_pattern_reference(o.sourcePattern)),
      colour(o.colour)
{
    std::memcpy(factors, o.factors, sizeof factors);
}

t_jgraphics_state::~t_jgraphics_state()
{
    jgraphics_pattern_destroy(sourcePattern);
    jgraphics_surface_destroy(surface);
}

// Wraps a Graphics that belongs to the caller, such as the one handed to a component's paint, so
// the context must be gone before that Graphics is. The surface has no image, and the width and
// height given here are what jgraphics_push_group sizes its image from.
t_jgraphics *jgraphics_create_internal(juce::Graphics &graphics, const juce::AffineTransform &base, double width,
                                       double height)
{
    t_jsurface *s = makeSurface(juce::Image());
    s->graphics = &graphics;
    s->paintWidth = width;
    s->paintHeight = height;
    t_jgraphics *g = newContext(s, base);
    return g;
}

// Measures how long a diagonal vector of length 1 becomes. Taking away the mapped origin removes
// any translation. A uniform scale of 2 gives 2, a rotation gives 1, and a scale of 3 by 1 gives
// the square root of (9 + 1) / 2, about 2.24.
double jgraphics_scale_factor_from_transform(const juce::AffineTransform &t)
{
    if (t.isIdentity())
        return 1.0;
    float x1 = 0.70710677f, y1 = 0.70710677f, x0 = 0, y0 = 0;
    t.transformPoint(x1, y1);
    t.transformPoint(x0, y0);
    const float dx = x1 - x0, dy = y1 - y0;
    return std::sqrt(static_cast<double>(dx * dx + dy * dy));
}

extern "C" {

// A null target gets a 1 by 1 image of its own, so the caller still receives a context it can draw
// into and destroy. In either case newContext is handed exactly one reference to keep.
t_jgraphics *jgraphics_create(t_jsurface *target)
{
    if (!target)
        return newContext(jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 1, 1), {});
    return newContext(jgraphics_surface_reference(target), {});
}

// The zoom goes into the base and not the user transform, so jgraphics_get_matrix does not show it
// and jgraphics_set_matrix does not remove it.
t_jgraphics *jgraphics_create_zoomed(t_jsurface *target, double zoom)
{
    t_jgraphics *g = jgraphics_create(target);
    const float z = static_cast<float>(zoom);
    g->state->base = juce::AffineTransform::scale(z, z);
    return g;
}

t_jgraphics *jgraphics_reference(t_jgraphics *g)
{
    if (g)
        ++g->references;
    return g;
}

// Releases one reference and tears the context down with the last one, including any states still
// on the stack because a save had no matching restore.
void jgraphics_destroy(t_jgraphics *g)
{
    if (!g || --g->references > 0)
        return;
    {
        LiveContexts &live = liveContexts();
        std::lock_guard<std::mutex> hold(live.lock);
        // The entry goes before the memory is freed. Otherwise a new context could be allocated at
        // this address and registered, and this erase would remove that one's serial.
        live.serials.erase(g);
    }
    delete g->state;
    while (!g->stack.empty()) {
        delete g->stack.back();
        g->stack.pop_back();
    }
    jgraphics_surface_destroy(g->target);
    delete g;
}

t_jsurface *jgraphics_get_target(t_jgraphics *g) { return g->target; }

// Inside a group this is the group's image; outside any group it is the target.
t_jsurface *jgraphics_get_group_target(t_jgraphics *g) { return g->state->surface; }

// The copy goes onto the stack and the current record stays in use. The path belongs to the
// context and not to the record, so a restore does not bring back an earlier path.
void jgraphics_save(t_jgraphics *g)
{
    g->stack.push_back(new t_jgraphics_state(*g->state));
    if (juce::Graphics *graphics = graphicsOf(g))
        graphics->saveState();
}

// A restore without a save is ignored as a whole, which keeps the state stack and the saved states
// of the Graphics at the same depth.
void jgraphics_restore(t_jgraphics *g)
{
    if (g->stack.empty())
        return;
    t_jgraphics_state *saved = g->stack.back();
    g->stack.pop_back();
    delete g->state;
    g->state = saved;
    // Looked up after the states are swapped: when a group ends, this is the outer Graphics, the
    // one on which the matching save pushed its state, and not the group's own.
    if (juce::Graphics *graphics = graphicsOf(g))
        graphics->restoreState();
}

// Redirects drawing to a fresh image with alpha until the matching pop. The save comes first, so
// that the outer surface stays referenced by the stacked state and the pop can be an ordinary
// restore.
void jgraphics_push_group(t_jgraphics *g)
{
    jgraphics_save(g);
    t_jgraphics_state *s = g->state;
    const t_jsurface *target = g->target;
    // Without a paint size (an image surface) the group takes the image's size.
    float w = static_cast<float>(target->paintWidth), h = static_cast<float>(target->paintHeight);
    if (!(w > 0 && h > 0) && target->image.isValid()) {
        w = static_cast<float>(target->image.getWidth());
        h = static_cast<float>(target->image.getHeight());
    }
    // The size goes through the base so that the group has the resolution of the surface: a 200 by
    // 100 paint area at zoom 1.5 gets a 300 by 150 image.
    s->base.transformPoint(w, h);
    const int width = w < 1.0f ? 1 : devicePixel(w);
    const int height = h < 1.0f ? 1 : devicePixel(h);
    t_jsurface *group = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, width, height);
    // If an image of that size cannot be made, a single pixel stands in, so that drawing and the
    // matching pop still have a surface to work on.
    if (!group)
        group = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 1, 1);
    giveGraphics(group);
    // The state still points at the outer surface here, so this reads the outer font and gives it
    // to the group's new Graphics.
    if (juce::Graphics *current = graphicsOf(g))
        group->graphics->setFont(current->getCurrentFont());
    jgraphics_surface_destroy(s->surface);
    s->surface = group;
}

// The pattern is made before the restore, which drops the state's reference to the group surface.
// The caller owns the returned pattern and must destroy it.
t_jpattern *jgraphics_pop_group(t_jgraphics *g)
{
    t_jpattern *p = jgraphics_pattern_create_for_surface(g->state->surface);
    jgraphics_restore(g);
    // Read after the restore, so this is the user transform in force when the group was pushed,
    // not one changed inside it.
    p->matrix = g->state->user;
    return p;
}

void jgraphics_pop_group_to_source(t_jgraphics *g)
{
    t_jpattern *p = jgraphics_pop_group(g);
    // The context takes its own reference to the pattern, so the one received from the pop is
    // given back straight after.
    jgraphics_set_source(g, p);
    jgraphics_pattern_destroy(p);
}

// The extra reference is taken before the restore deletes the state that held the surface; the
// caller has to destroy it.
t_jsurface *jgraphics_pop_group_surface(t_jgraphics *g)
{
    t_jsurface *s = jgraphics_surface_reference(g->state->surface);
    jgraphics_restore(g);
    return s;
}

void jgraphics_set_source(t_jgraphics *g, t_jpattern *p)
{
    // Setting the installed pattern again changes nothing, not even the source transform. The test
    // also keeps releaseSource from dropping a pattern that is about to be referenced.
    if (p == g->state->sourcePattern)
        return;
    releaseSource(g);
    if (p) {
        g->state->sourcePattern = jgraphics_pattern_reference(p);
        // Fixes the source to the user transform of this moment, so later translations or
        // rotations move the path but not the pattern.
        g->state->source = g->state->user;
    }
}

// Each component is multiplied by its factor and then shifted by its offset, the pairs lying side
// by side in the array: red 0.5 with factor 0.5 and offset 0.25 becomes 0.5. Both the pattern and
// the stored colour hold the adjusted values.
void jgraphics_set_source_rgba(t_jgraphics *g, double r, double gr, double b, double a)
{
    releaseSource(g);
    const double *f = g->state->factors;
    r = r * f[0] + f[1];
    gr = gr * f[2] + f[3];
    b = b * f[4] + f[5];
    a = a * f[6] + f[7];
    g->state->sourcePattern = jgraphics_pattern_create_rgba(r, gr, b, a);
    g->state->colour = juce_color_from_doubles(r, gr, b, a);
}

void jgraphics_set_source_jrgba(t_jgraphics *g, const t_jrgba *c)
{
    if (g && c)
        jgraphics_set_source_rgba(g, c->red, c->green, c->blue, c->alpha);
}

void jgraphics_set_source_rgb(t_jgraphics *g, double r, double gr, double b) { jgraphics_set_source_rgba(g, r, gr, b, 1.0); }

void jgraphics_set_source_surface(t_jgraphics *g, t_jsurface *s, double x, double y)
{
    t_jpattern *p = jgraphics_pattern_create_for_surface(s);
    if (x != 0 || y != 0)
        jgraphics_pattern_translate(p, -x, -y);
    jgraphics_set_source(g, p);
    jgraphics_pattern_destroy(p);
}

void jgraphics_set_source_shared(t_jgraphics *g, int index)
{
    if (index != 0)
        return;
    // A pattern of its own over the shared surface: patterns keep the fill type of their last
    // use, and contexts on other threads may use the checkerboard at the same time.
    t_jpattern *p = jgraphics_pattern_create_for_surface(checkerboard());
    jgraphics_set_source(g, p);
    jgraphics_pattern_destroy(p);
}

// Changes the multipliers only and leaves the offsets as they are. It acts on colours set
// afterwards, not on the current source, and as part of the state it is undone by a restore.
void jgraphics_scale_source_rgba(t_jgraphics *g, double r, double gr, double b, double a)
{
    double *f = g->state->factors;
    f[0] *= r;
    f[2] *= gr;
    f[4] *= b;
    f[6] *= a;
}

// Adds to the offsets, which are applied after the multipliers: a translation of 0.2 followed by a
// scale of 0.5 still shifts the colour by 0.2.
void jgraphics_translate_source_rgba(t_jgraphics *g, double r, double gr, double b, double a)
{
    double *f = g->state->factors;
    f[1] += r;
    f[3] += gr;
    f[5] += b;
    f[7] += a;
}

// The width is kept in user units and scaled when the line is stroked, so the transform at that
// time decides how thick it appears.
void jgraphics_set_line_width(t_jgraphics *g, double width) { g->state->lineWidth = width; }
double jgraphics_get_line_width(t_jgraphics *g) { return g->state->lineWidth; }
void jgraphics_set_line_cap(t_jgraphics *g, int cap) { g->state->cap = cap; }
int jgraphics_get_line_cap(t_jgraphics *g) { return g->state->cap; }
void jgraphics_set_line_join(t_jgraphics *g, int join) { g->state->join = join; }
int jgraphics_get_line_join(t_jgraphics *g) { return g->state->join; }
void jgraphics_set_fill_rule(t_jgraphics *g, int rule) { g->state->fillRule = rule; }
int jgraphics_get_fill_rule(t_jgraphics *g) { return g->state->fillRule; }

void jgraphics_set_dash(t_jgraphics *g, double *dashes, int count, double offset)
{
    g->state->dashes.clear();
    // A null array or a count of 0 leaves the list empty, which means a solid line. The lengths
    // are stored unchecked; usableDashes judges them at each stroke.
    for (int i = 0; dashes && i < count; ++i)
        g->state->dashes.push_back(static_cast<float>(dashes[i]));
    g->state->dashOffset = offset;
}

void jgraphics_fill(t_jgraphics *g) { jgraphics_fill_with_alpha(g, 1.0); }
void jgraphics_fill_preserve(t_jgraphics *g) { fillPath(g, 1.0); }

// The path is cleared even when the fill was refused, so a path that cannot be drawn does not
// remain to block the next one.
void jgraphics_fill_with_alpha(t_jgraphics *g, double alpha)
{
    fillPath(g, alpha);
    g->path.clear();
}

void jgraphics_fill_preserve_with_alpha(t_jgraphics *g, double alpha) { fillPath(g, alpha); }
void jgraphics_stroke(t_jgraphics *g) { jgraphics_stroke_with_alpha(g, 1.0); }
void jgraphics_stroke_preserve(t_jgraphics *g) { strokePath(g, 1.0); }

void jgraphics_stroke_with_alpha(t_jgraphics *g, double alpha)
{
    strokePath(g, alpha);
    g->path.clear();
}

void jgraphics_stroke_preserve_with_alpha(t_jgraphics *g, double alpha) { strokePath(g, alpha); }
void jgraphics_paint(t_jgraphics *g) { jgraphics_paint_with_alpha(g, 1.0); }

// Covers the whole clip region with the source; the current path is neither used nor cleared.
void jgraphics_paint_with_alpha(t_jgraphics *g, double alpha)
{
    juce::Graphics *graphics = graphicsOf(g);
    if (graphics && applySource(g, alpha))
        graphics->fillAll();
}

// Maps two opposite corners and intersects the clip with the upright rectangle between them. The
// clip can only shrink here, and a restore is what widens it again.
void jgraphics_clip(t_jgraphics *g, double x, double y, double width, double height)
{
    juce::Graphics *graphics = graphicsOf(g);
    if (!graphics)
        return;
    const juce::AffineTransform t = userToGraphics(g);
    float x1 = static_cast<float>(x), y1 = static_cast<float>(y);
    float x2 = static_cast<float>(x + width), y2 = static_cast<float>(y + height);
    t.transformPoint(x1, y1);
    t.transformPoint(x2, y2);
    // Position and size are each truncated: x from 10.6 to 31.1 becomes position 10 and width 20,
    // so columns 10 to 29 remain.
    graphics->reduceClipRegion(pixelRectangle(truncated(x1), truncated(y1), truncated(static_cast<double>(x2) - x1),
                                              truncated(static_cast<double>(y2) - y1)));
}

// The new step applies before the existing transform, so the translation is in current user units:
// after a scale of 2, translating by 10 moves the origin by 20. The inverse gets the opposite step
// at its other end. Points already in the path stay where they are.
void jgraphics_translate(t_jgraphics *g, double tx, double ty)
{
    const float x = static_cast<float>(tx), y = static_cast<float>(ty);
    t_jgraphics_state *s = g->state;
    setUser(g, juce::AffineTransform::translation(x, y).followedBy(s->user),
            s->inverse.followedBy(juce::AffineTransform::translation(-x, -y)));
}

// The angle is in radians, as the toolkit takes it. Turning back by the same angle gives the
// inverse without inverting a matrix.
void jgraphics_rotate(t_jgraphics *g, double angle)
{
    const float a = static_cast<float>(angle);
    t_jgraphics_state *s = g->state;
    setUser(g, juce::AffineTransform::rotation(a).followedBy(s->user),
            s->inverse.followedBy(juce::AffineTransform::rotation(-a)));
}

void jgraphics_scale(t_jgraphics *g, double sx, double sy)
{
    t_jgraphics_state *s = g->state;
    setUser(g, juce::AffineTransform::scale(static_cast<float>(sx), static_cast<float>(sy)).followedBy(s->user),
            s->inverse.followedBy(juce::AffineTransform::scale(static_cast<float>(1.0 / sx), static_cast<float>(1.0 / sy))));
}

// A general matrix has no simple opposite step, so the inverse is computed afresh from the
// combined transform.
void jgraphics_transform(t_jgraphics *g, const t_jmatrix *m)
{
    const juce::AffineTransform user = toJuce(*m).followedBy(g->state->user);
    setUser(g, user, user.inverted());
}

// Replaces the user transform only; the base, and with it any zoom, stays in force.
void jgraphics_set_matrix(t_jgraphics *g, const t_jmatrix *m)
{
    const juce::AffineTransform user = toJuce(*m);
    setUser(g, user, user.inverted());
}

void jgraphics_get_matrix(t_jgraphics *g, t_jmatrix *m) { fromJuce(g->state->user, m); }

void jgraphics_identity_matrix(t_jgraphics *g) { setUser(g, {}, {}); }

int jgraphics_round(double d)
{
    // Nearest integer of d + 1.5e-8 under the default rounding mode: halves go upwards.
    const double shifted = (d + 1.5e-8) + 6755399441055744.0;
    std::int64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    // The low 32 bits are the integer in two's complement. Values outside int's range wrap, which
    // is why devicePixel limits its input first.
    return static_cast<int>(static_cast<std::uint32_t>(bits));
}

// Builds the shared checkerboard ahead of its first use.
void jgraphics_init(void) { checkerboard(); }

} // extern "C"
