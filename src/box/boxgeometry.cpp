/* Box geometry: the two rectangles with their size limits, presentation membership, which
   rectangle a view uses, hit tests, and where inlets and outlets sit along the edges.

   An inlet or outlet x outside the 16-bit range is clamped before truncation. */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "box/boxaccessors.h"
#include "box/boxinternal.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/objects.h"

using namespace zov::box;

extern "C" {
// When non-zero, jbox_hittest trims the port zones at the box's top and bottom edges. Bit 8 of its
// flags reverses the choice for a single call.
long g_zov_patchlinepriority = 0;
}

namespace {

// What placeIo needs from the patcher, read once per layout: the greatest width of a port, the
// share of its slot a port fills, the gap before the first port, and a value passed back to the
// caller untouched.
struct Placement {
    double targetWidth, scaleRatio, inset, extra;
};

Placement placementOf(const t_jbox *b)
{
    if (const t_jpatcher *p = patcherOf(b))
        return {p->inlettargetwidth, p->inletscaleratio, p->inletinset, p->inletthird};
    return {10.0, 0.8, 6.0, 3.0};
}

long placeIo(t_jbox *b, const t_jboxdrawparams &dp, const Placement &pl, long n, long index, t_rect *r, double *extra,
             long isoutlet);

// Compared exactly, with no tolerance: to jbox_setrect the smallest difference is a change.
bool sameRect(const t_rect &a, const t_rect &b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

/* The chain position of an inlet or outlet box inside a subpatcher moves with the box. */
void followInletOutletBox(t_jbox *b)
{
    t_jpatcher *p = patcherOf(b);
    // A patcher that sits in no box has no ports on an outer box to reorder.
    if (!p || !p->box)
        return;
    t_symbol *cls = object_classname(b);
    void *io = nullptr;
    if (cls == names().inlet && jinlet_get_inlet(&b->b_ob, &io) == ZOV_ERR_NONE)
        jbox_moveinlet(asBox(p->box), io);
    else if (cls == names().outlet && joutlet_get_outlet(&b->b_ob, &io) == ZOV_ERR_NONE)
        jbox_moveoutlet(asBox(p->box), io);
    else
        return;
    jbox_redraw(b);
    jbox_redrawpeers(b);
}

// Reads a pair such as "min" or "max" from the patching_size attribute. It answers false, with v
// untouched, unless there are exactly two values. jbox_checksize applies these same limits to the
// presentation rectangle as well.
bool twoValues(t_jbox *b, t_symbol *attrattr, double *v)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (object_attr_attr_getvalueof(&b->b_ob, names().patching_size, attrattr, &argc, &argv) != ZOV_ERR_NONE)
        return false;
    // Takes over the array so that it is released on both returns below.
    zov::OwnedAtoms owned;
    owned.atoms = argv;
    if (argc != 2)
        return false;
    v[0] = atom_getfloat(argv);
    v[1] = atom_getfloat(argv + 1);
    return true;
}

// The point is relative to the box. It is compared with the nearest centre of a corner circle, and
// away from the corners the distance along an axis is zero. For 100 by 20 and radius 30, r becomes
// 10: the point 2, 2 is 8 and 8 from the centre 10, 10, and 128 exceeds 100, so it is outside; 5,
// 5 gives 50 and is inside.
bool inRoundedRect(double px, double py, double w, double h, double radius)
{
    if (px < 0 || py < 0 || px > w || py > h)
        return false;
    const double r = std::min({radius, w / 2, h / 2});
    if (r <= 0)
        return true;
    const double cx = px < r ? r : (px > w - r ? w - r : px);
    const double cy = py < r ? r : (py > h - r ? h - r : py);
    const double dx = px - cx, dy = py - cy;
    return dx * dx + dy * dy <= r * r;
}

// All four edges belong to the rectangle, whereas jbox_intersectspt leaves out the right and
// bottom ones.
bool contains(const t_rect &r, double x, double y)
{
    return x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height;
}

short clampedX(double x)
{
    // Written as a negation so that NaN ends up here too; converting NaN or an out-of-range double
    // to short is undefined.
    if (!(x > INT16_MIN))
        return INT16_MIN;
    if (x > INT16_MAX)
        return INT16_MAX;
    return static_cast<short>(x);
}

} // namespace

extern "C" {

// The caller's r is left as it was when there is no box or no such rectangle, so it should hold a
// usable value beforehand.
void jbox_getrect(t_jbox *b, t_symbol *which, t_rect *r)
{
    if (b && r)
        if (const t_rect *stored = rectFor(b, which))
            *r = *stored;
}

void jbox_setrect(t_jbox *b, t_symbol *which, double x, double y, double width, double height)
{
    t_rect *stored = b ? rectFor(b, which) : nullptr;
    if (!stored)
        return;
    t_rect r{x, y, width, height};
    // The limits are applied before the comparison. Asking for a size below the minimum on a box
    // already at it therefore counts as no change, and nobody is notified.
    jbox_checksize(b, which, &r);
    if (sameRect(*stored, r))
        return;
    *stored = r;
    // Ports are laid out from the patching rectangle alone, so a change of the presentation
    // rectangle moves none of them.
    const bool patching = isPatchingRect(which);
    if (patching)
        jbox_io(b);
    notifyPatcher(b, which);
    if (patching)
        followInletOutletBox(b);
}

void jbox_setrect_fromatoms(t_jbox *b, t_symbol *which, long argc, t_atom *argv)
{
    t_rect *stored = b ? rectFor(b, which) : nullptr;
    if (!stored || (argc > 0 && !argv))
        return;
    // Values not given keep their present setting: two atoms move the box and leave its size
    // alone. Atoms after the fourth are ignored.
    double v[4] = {stored->x, stored->y, stored->width, stored->height};
    for (long i = 0; i < argc && i < 4; ++i)
        v[i] = atom_getfloat(argv + i);
    jbox_setrect(b, which, v[0], v[1], v[2], v[3]);
}

void jbox_checksize(t_jbox *b, t_symbol *which, t_rect *r)
{
    if (!b || !r || (b->b_state & JBOX_STATE_SIZECHECKS_SUSPENDED))
        return;
    // A box outside the presentation has an empty presentation rectangle, which the minimum size
    // would otherwise enlarge.
    if (which == names().presentation_rect && !b->b_presentation && r->width == 0 && r->height == 0)
        return;
    // A class may settle the size itself: an answer of 0 makes r final as it stands, skipping the
    // limits and the text fitting below.
    if (method oksize = zgetfn(&b->b_ob, names().oksize)) {
        using OkSize = long (*)(t_jbox *, t_rect *, t_symbol *);
        if (reinterpret_cast<OkSize>(reinterpret_cast<void (*)()>(oksize))(b, r, which) == 0)
            return;
    }
    double v[2];
    if (twoValues(b, names().min, v)) {
        r->width = std::max(r->width, v[0]);
        r->height = std::max(r->height, v[1]);
    }
    // Applied after the minimum, so the maximum wins if they conflict: a minimum of 50 and a
    // maximum of 40 give 40.
    if (twoValues(b, names().max, v)) {
        r->width = std::min(r->width, v[0]);
        r->height = std::min(r->height, v[1]);
    }
    // For text that does not grow both ways the height asked for is replaced by what the text
    // needs, even beyond the maximum. If the width has to be raised, the text is laid out again,
    // since its height at the new width may differ.
    if (b->b_textfield && !b->b_growboth) {
        TextLayout l = layoutText(b, which, r->width, r->height);
        if (l.minWidth > r->width) {
            r->width = l.minWidth;
            l = layoutText(b, which, r->width, r->height);
        }
        r->height = std::max(l.height, l.minHeight);
    }
}

// Sets each rectangle to its own present value, so that jbox_setrect applies the current limits
// and gives notice only if something changed. The presentation rectangle is left out for a box
// that is not in the presentation.
void jbox_validaterects(t_jbox *b)
{
    if (!b || (b->b_state & JBOX_STATE_SIZECHECKS_SUSPENDED))
        return;
    const t_rect p = b->b_patching_rect;
    jbox_setrect(b, names().patching_rect, p.x, p.y, p.width, p.height);
    if (b->b_presentation) {
        const t_rect q = b->b_presentation_rect;
        jbox_setrect(b, names().presentation_rect, q.x, q.y, q.width, q.height);
    }
}

void jbox_setpresentation(t_jbox *b, long flag)
{
    if (!b)
        return;
    // Reduced to 0 or 1 before it meets the char field; a flag of 256 stored directly would
    // usually become 0.
    const char on = flag ? 1 : 0;
    if (b->b_presentation == on)
        return;
    // Set before the rectangle, because jbox_checksize exempts an empty presentation rectangle
    // only while the flag is off.
    b->b_presentation = on;
    if (on) {
        const t_rect p = b->b_patching_rect;
        jbox_setrect(b, names().presentation_rect, p.x, p.y, p.width, p.height);
    } else {
        // Written directly and not through jbox_setrect, so the notification below is the only one
        // sent on leaving.
        b->b_presentation_rect = {0, 0, 0, 0};
    }
    notifyPatcher(b, names().presentation);
}

// Hidden is reported as -1, so test for non-zero and not for 1.
long jbox_hiddenforview(t_jbox *b, t_object *view)
{
    if (!b || !view)
        return 0;
    return hiddenInMode(b, viewMode(view)) ? -1 : 0;
}

// A view object as first argument selects the rectangle that view shows, and only then is *view
// written. A symbol is returned as it is, without checking that it names a rectangle; anything
// else means the patching rectangle.
t_symbol *jbox_whichviewrect(t_jbox *, long argc, t_atom *argv, t_object **view)
{
    if (argc > 0 && argv && atom_gettype(argv) == ATOM_OBJECT && atom_getobj(argv)) {
        auto *v = static_cast<t_object *>(atom_getobj(argv));
        if (view)
            *view = v;
        return boxServices().viewIsPresentation(v) ? names().presentation_rect : names().patching_rect;
    }
    if (argc > 0 && argv && atom_gettype(argv) == ATOM_SYMBOL && atom_getsym(argv))
        return atom_getsym(argv);
    return names().patching_rect;
}

// The starting values for a box's look; b may be null, which gives no border. The fill has alpha
// 0, so it is fully transparent.
void jbox_getdrawparams(t_jbox *b, t_object *, t_jboxdrawparams *params)
{
    if (!params)
        return;
    params->d_inletheight = 8;
    params->d_inletoffset = 0;
    params->d_outletheight = 8;
    params->d_outletoffset = 0;
    params->d_cornersize = 0;
    params->d_borderthickness = b && b->b_drawframe ? 1 : 0;
    params->d_bordercolor = {146 / 255.0, 146 / 255.0, 146 / 255.0, 1};
    params->d_boxfillcolor = {1, 1, 1, 0};
}

// The result is relative to the box's top left corner. An index out of range returns an error and
// leaves r and extra untouched.
long jbox_ioplacement(t_jbox *b, t_object *, long index, t_rect *r, double *extra, long isoutlet)
{
    if (!b || !r)
        return ZOV_ERR_GENERIC;
    t_jboxdrawparams dp;
    jbox_getdrawparams(b, nullptr, &dp);
    return placeIo(b, dp, placementOf(b), isoutlet ? jbox_numoutlets(b) : jbox_numinlets(b), index, r, extra, isoutlet);
}

} // extern "C"

namespace zov::box {

// Without a view the answer is that of an unlocked patching view.
ViewMode viewMode(t_object *view)
{
    if (!view)
        return {false, false, names().patching_rect};
    const BoxServices &s = boxServices();
    const bool presentation = s.viewIsPresentation(view) != 0;
    return {s.viewIsLocked(view) != 0, presentation, presentation ? names().presentation_rect : names().patching_rect};
}

// The hidden flag takes effect only in a locked view, so the box can still be seen and edited when
// unlocked. A presentation view drops boxes outside the presentation whether locked or not.
bool hiddenInMode(const t_jbox *b, const ViewMode &mode)
{
    return (b->b_hidden && mode.locked) || (mode.presentation && !b->b_presentation);
}

} // namespace zov::box

namespace {

/* jbox_ioplacement with what does not change from one port to the next taken once. */
long placeIo(t_jbox *b, const t_jboxdrawparams &dp, const Placement &pl, long n, long index, t_rect *r, double *extra,
             long isoutlet)
{
    if (index < 0 || index >= n)
        return ZOV_ERR_GENERIC;
    const double W = b->b_patching_rect.width, H = b->b_patching_rect.height;
    const double iw = pl.targetWidth, inset = pl.inset;
    // Centre of the first port: 11 with the default width 10 and inset 6, which puts its left edge
    // at 6.
    double c0 = iw / 2 + inset;
    if (extra)
        *extra = pl.extra;
    if (isoutlet) {
        // Ports straddle the box's edge: with height 8 and offset 0 an outlet starts 4 above the
        // bottom edge and an inlet 4 above the top one.
        r->height = dp.d_outletheight;
        r->y = H - dp.d_outletheight / 2 - dp.d_outletoffset;
    } else {
        r->height = dp.d_inletheight;
        r->y = dp.d_inletoffset - dp.d_inletheight / 2;
    }
    double w, c;
    if (n == 1) {
        if (iw / 2 + c0 <= W - 3) {
            w = iw;
            c = c0;
        } else if (W - 3 - c0 >= 3) {
            c = c0;
            w = 2 * (W - 3 - c0);
        } else {
            // With the default layout, boxes narrower than 17 arrive here. A width of 12 gives x 3
            // and port width 6, leaving 3 at the right; from 10 down the port scales with the box,
            // so a width of 5 gives x 0.5 and port width 4.
            if (W - 9 <= 1) {
                r->x = 0.1 * W;
                r->width = std::min(0.8 * W, 6.0);
            } else {
                r->x = W - 9;
                r->width = 6;
            }
            return ZOV_ERR_NONE;
        }
    } else {
        // The span runs from the first centre to the last. The formula makes w the scale ratio's
        // share of a slot, a slot being span plus w divided by n. With the default layout, width
        // 50 and four ports: span 28, w 7, slot 8.75, of which 0.8 is 7.
        const double span = W - 2 * c0;
        w = span * pl.scaleRatio / (n - pl.scaleRatio);
        if (w > iw)
            w = iw;
        if (w < 4) {
            w = 4;
            // When ports of width 4 no longer fit between the usual ends, the end centres move
            // outward until the ports touch. Ten ports on a default box of width 50 give c0 7 and
            // centres 4 apart, from 7 to 43.
            if (n * 4.0 > span + 4)
                c0 = std::max(0.3 * dp.d_cornersize, (W - 4.0 * (n - 1)) / 2);
        }
        c = c0 + (W - 2 * c0) * index / (n - 1);
    }
    double x = c - w / 2;
    if (x < 0)
        x = 0;
    // A first port narrower than the full width starts right of the inset, as it was shrunk about
    // its centre; it is put back at the inset with full width. In the example of four ports, x 7.5
    // and w 7 become 6 and 10.
    if (index == 0 && x > inset) {
        x = inset;
        w = iw;
    }
    r->x = x;
    r->width = w;
    return ZOV_ERR_NONE;
}

} // namespace

extern "C" {

void jbox_updateinletoutletxpos(t_jbox *b)
{
    if (!b || !b->b_private)
        return;
    // The entries pair plain port pointers with positions, so they describe the chains only as
    // they are now and have to be rebuilt when ports come or go.
    auto &ins = b->b_private->inletx;
    auto &outs = b->b_private->outletx;
    ins.clear();
    outs.clear();
    // One walk along each chain with the counts and the layout taken once: a subpatcher of thousands of inlet
    // boxes is placed in time proportional to their number, not to its square.
    t_rect r;
    // With b_drawfirstin set, inlet 0 gets no entry, yet it still counts in the layout, so the
    // other inlets keep their places.
    const long first = b->b_drawfirstin ? 1 : 0;
    const long nin = jbox_numinlets(b);
    t_jboxdrawparams dp;
    jbox_getdrawparams(b, nullptr, &dp);
    const Placement pl = placementOf(b);
    auto *inlet = static_cast<t_inlet *>(jbox_getinlet(b, first));
    for (long i = first; i < nin && inlet; ++i, inlet = inlet->i_next)
        if (placeIo(b, dp, pl, nin, i, &r, nullptr, 0) == ZOV_ERR_NONE)
            ins.emplace_back(inlet, clampedX(r.x));
    const long nout = jbox_numoutlets(b);
    auto *outlet = static_cast<t_outlet *>(jbox_getoutlet(b, 0));
    for (long i = 0; i < nout && outlet; ++i, outlet = outlet->o_next)
        if (placeIo(b, dp, pl, nout, i, &r, nullptr, 1) == ZOV_ERR_NONE)
            outs.emplace_back(outlet, clampedX(r.x));
}

// Gives the left edge as of the last jbox_updateinletoutletxpos. A port without an entry gives 0,
// which a port at the left edge may give as well.
short jbox_ioxpos(t_jbox *b, void *io)
{
    if (!b || !b->b_private || !io)
        return 0;
    for (const auto &e : b->b_private->inletx)
        if (e.first == io)
            return e.second;
    for (const auto &e : b->b_private->outletx)
        if (e.first == io)
            return e.second;
    return 0;
}

// The box width at which the larger row of ports fits at full width, with gaps of half a port and
// the inset at both ends. Three ports at the default values need 10 + 30 + 12 = 52.
double jbox_iowidth(t_jbox *b)
{
    if (!b || !b->b_patcher)
        return 0;
    const Placement pl = placementOf(b);
    const long n = std::max(jbox_numinlets(b), jbox_numoutlets(b));
    return pl.targetWidth / 2 * (n - 1) + n * pl.targetWidth + 2 * pl.inset;
}

long jbox_hittest(t_jbox *b, t_object *view, long flags, long *result, long *index, double x, double y)
{
    if (!b)
        return 0;
    long hit = JBOX_HIT_NOTHING;
    const BoxServices &s = boxServices();
    const bool priority = (g_zov_patchlinepriority != 0) != ((flags & 8) != 0);
    bool locked = false, presentation = false;
    if (view) {
        // Here a view with "unlockedinteraction" is treated as locked: its ports are not hit, and
        // the class's own hit test is consulted.
        locked = s.viewIsLocked(view) || object_attr_getlong(view, gensym("unlockedinteraction"));
        presentation = s.viewIsPresentation(view);
    }
    const t_rect rect = presentation ? b->b_presentation_rect : b->b_patching_rect;
    const double px = x - rect.x, py = y - rect.y;
    bool decided = false;
    if (!locked && !presentation) {
        t_jboxdrawparams dp;
        jbox_getdrawparams(b, view, &dp);
        const double top = static_cast<double>(dp.d_inletheight) + dp.d_inletoffset;
        const double bottom = rect.height - dp.d_outletheight - dp.d_outletoffset;
        // The inlet side is chosen first, so in a box too short for both zones the inlets win: at
        // height 12 with default parameters, a point at 6 lies in both but is tested against
        // inlets only.
        const bool outlets = py > top;
        if (!outlets || py >= bottom) {
            const long n = outlets ? jbox_numoutlets(b) : jbox_numinlets(b);
            for (long i = 0; i < n && !decided; ++i) {
                t_rect r;
                if (jbox_ioplacement(b, view, i, &r, nullptr, outlets) != ZOV_ERR_NONE)
                    continue;
                // The target is larger than the port by 2 at each side and 1.5 above and below.
                r = {r.x - 2, r.y - 1.5, r.width + 4, r.height + 3};
                // Cuts off what lies above the box: a default inlet zone from -5.5 to 5.5 becomes
                // 0 to 5.5, so a point just above the box no longer hits the inlet.
                if (priority && !outlets && r.y < 0) {
                    r.height += r.y;
                    r.y = 0;
                }
                if (priority && outlets && r.y + r.height > rect.height)
                    r.height = rect.height - r.y;
                if (contains(r, px, py)) {
                    hit = outlets ? JBOX_HIT_OUTLET : JBOX_HIT_INLET;
                    if (index)
                        *index = i;
                    decided = true;
                }
            }
        }
    }
    if (!decided) {
        if (px < 0 || py < 0 || px > rect.width || py > rect.height) {
            // A selected box in an unlocked view can still be hit up to 3 outside its edges.
            const bool near = px >= -3 && py >= -3 && px <= rect.width + 3 && py <= rect.height + 3;
            hit = !locked && near && s.isSelectedInView(b, view) ? JBOX_HIT_BOX : JBOX_HIT_NOTHING;
        } else if (method custom = locked ? zgetfn(&b->b_ob, names().hittest) : nullptr) {
            using HitTest = long (*)(t_jbox *, t_object *, double, double);
            hit = reinterpret_cast<HitTest>(reinterpret_cast<void (*)()>(custom))(b, view, px, py) ? JBOX_HIT_BOX
                                                                                                  : JBOX_HIT_NOTHING;
        } else {
            t_jboxdrawparams dp;
            jbox_getdrawparams(b, view, &dp);
            hit = inRoundedRect(px, py, rect.width, rect.height, dp.d_cornersize) ? JBOX_HIT_BOX : JBOX_HIT_NOTHING;
        }
    }
    if (result)
        *result = hit;
    return hit;
}

// Rectangles that merely touch along an edge count as intersecting.
long jbox_intersectsrect(t_jbox *b, t_symbol *which, t_rect *r)
{
    const t_rect *s = b && r ? rectFor(b, which) : nullptr;
    if (!s)
        return 0;
    return s->x <= r->x + r->width && r->x <= s->x + s->width && s->y <= r->y + r->height &&
                   r->y <= s->y + s->height
               ? 1
               : 0;
}

// The right and bottom edges are excluded, so a point on the border between two adjoining boxes
// belongs to just one of them.
long jbox_intersectspt(t_jbox *b, t_symbol *which, t_pt *pt)
{
    const t_rect *s = b && pt ? rectFor(b, which) : nullptr;
    if (!s)
        return 0;
    return pt->x >= s->x && pt->x < s->x + s->width && pt->y >= s->y && pt->y < s->y + s->height ? 1 : 0;
}

t_zov_err jbox_setrect_scalefontsize(t_jbox *b, t_symbol *which, t_rect *r)
{
    if (!b || !r)
        return ZOV_ERR_INVALID_PTR;
    if (!b->b_textfield || b->b_growboth)
        return jbox_set_rect_for_sym(&b->b_ob, which, r);
    t_rect old{};
    jbox_getrect(b, which, &old);
    // Laid out before the font changes, because l.lines is the line count to restore at the end.
    const TextLayout l = layoutText(b, which, old.width, old.height);
    // The font follows the height: size 12 in a box going from 20 to 40 becomes 24. An old height
    // of 0 would divide by zero, so the font is then left alone.
    if (old.height > 0)
        jbox_set_fontsize(&b->b_ob, b->b_fontsize * r->height / old.height);
    const t_zov_err result = jbox_set_rect_for_sym(&b->b_ob, which, r);
    jbox_reline(b, which, l.lines);
    return result;
}

void jbox_show_caption(t_jbox *b) { notifyPatcher(b, gensym("showcaption")); }

void jbox_hide_caption(t_jbox *b) { notifyPatcher(b, gensym("hidecaption")); }

} // extern "C"
