/*
 * Paints a box with its "bgcolor" fill and, in edit mode, lays handles over it for the two ends of
 * the fill's line and a point between them. The ends are kept as fractions of the box and scaled
 * to pixels for drawing and hit testing. A press picks a handle, a drag edits f_fill, and
 * recalculate writes the result back to "bgcolor". A reported change of that attribute makes
 * filldemo_notify reread f_fill. Painting and hit testing both refresh the visible handle
 * positions first, so they agree on where the handles are.
 */
#include "toolkit/boxes/filldemo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "box/boxaccessors.h"
#include "box/style.h"
#include "data/dictionary.h"
#include "data/dictionaryattributes.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "toolkit/boxes/boxmaking.h"
#include "view/patcherview.h"

namespace {

t_class *g_filldemo = nullptr;
constexpr t_rect kUnit{0, 0, 1, 1};

// Must run after the ends change from outside a drag, since visiblePoint trusts these flags. An
// end at 1.2, 0.5 counts as outside the unit square.
void checkPoints(t_filldemo *x)
{
    x->f_outside[0] = !jgraphics_ptinrect(x->f_fill.pt1, kUnit);
    x->f_outside[1] = !jgraphics_ptinrect(x->f_fill.pt2, kUnit);
}

t_pt &endPoint(t_filldemo *x, int i) { return i == 0 ? x->f_fill.pt1 : x->f_fill.pt2; }

/* Where end i's handle shows: the end itself inside the box, else where the line to the other
   end crosses the box's border. */
void visiblePoint(t_filldemo *x, int i)
{
    const int other = 1 - i;
    t_pt &p = endPoint(x, i), &q = endPoint(x, other);
    if (!x->f_outside[i]) {
        x->f_visible[i] = p;
        return;
    }
    const t_pt kept = q;
    // With both ends outside, the line is aimed at the other handle's last visible position,
    // pulled slightly inside the box: a handle at 1.0, 0.5 becomes 0.99, 0.5. This uses the value
    // from an earlier call, so f_visible needs a starting value.
    if (x->f_outside[other])
        q = {std::clamp(x->f_visible[other].x, 0.01, 0.99), std::clamp(x->f_visible[other].y, 0.01, 0.99)};
    double ix = p.x, iy = p.y;
    // If the line misses the box, the handle stays where it was last.
    if (jgraphics_line_intersects_rect(p.x, p.y, q.x, q.y, kUnit, &ix, &iy))
        x->f_visible[i] = {ix, iy};
    // q refers to the fill's own end, so the borrowed value must be undone or the fill itself
    // would change.
    q = kept;
}

/* The midpoint handle's fraction of the line: 8 pixels from either end at least. */
double midpointFraction(t_filldemo *x)
{
    // On a line of 100 pixels the limit is 0.08, so a proportion of 0.01 shows at 0.08 and one of
    // 0.99 at 0.92. The stored proportion is not changed. A length of 0 gives 0.5 whatever the
    // proportion.
    const double t = x->f_linelength > 0 ? 8.0 / x->f_linelength : 0.5;
    return t > x->f_fill.proportion ? t : std::min(1.0 - t, x->f_fill.proportion);
}

t_pt scaled(t_pt p, double w, double h) { return {p.x * w, p.y * h}; }

t_pt midpointAt(t_filldemo *x, double w, double h)
{
    const t_pt a = scaled(x->f_visible[0], w, h), b = scaled(x->f_visible[1], w, h);
    const double f = midpointFraction(x);
    return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
}

// Packs f_fill into a temporary dictionary and sets it as the value of "bgcolor", so the edit goes
// through the attribute instead of staying in the struct. Callers must have updated f_fill first.
void recalculate(t_filldemo *x)
{
    t_dictionary *d = dictionary_new();
    if (!d)
        return;
    fillspec_setdictionary(&x->f_fill, d);
    t_atom a;
    atom_setobj(&a, d);
    object_attr_setvalueof(x, gensym("bgcolor"), 1, &a);
    object_free(d);
}

void filldemo_paint(t_filldemo *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g)
        return;
    t_rect r{};
    jbox_get_rect_for_view(&x->f_box.b_ob, view, &r);
    t_rect local{0, 0, r.width, r.height};
    jgraphics_attr_fillrect(&x->f_box.b_ob, g, gensym("bgcolor"), &local);
    if (!x->f_editmode)
        return;
    visiblePoint(x, 0);
    visiblePoint(x, 1);
    const t_pt a = scaled(x->f_visible[0], r.width, r.height), b = scaled(x->f_visible[1], r.width, r.height);
    jgraphics_set_line_width(g, 2);
    jgraphics_set_source_rgb(g, 0.8, 0.8, 0.8);
    jgraphics_move_to(g, a.x, a.y);
    jgraphics_line_to(g, b.x, b.y);
    jgraphics_stroke(g);
    // Stored before midpointAt is called, because midpointFraction reads it. Hit testing uses the
    // length from the latest paint.
    x->f_linelength = std::hypot(b.x - a.x, b.y - a.y);
    const t_pt m = midpointAt(x, r.width, r.height);
    jgraphics_ellipse(g, m.x - 3, m.y - 3, 6, 6);
    jgraphics_fill(g);
    for (int i = 0; i < 2; ++i) {
        const t_pt p = i == 0 ? a : b;
        jgraphics_ellipse(g, p.x - 4, p.y - 4, 8, 8);
        jgraphics_set_source_rgb(g, 1, 1, 1);
        jgraphics_fill(g);
        // A pale outline marks an end that lies outside the box and is shown on its border; a dark
        // one marks an end at its true place.
        const double grey = x->f_outside[i] ? 0.85 : 0.25;
        jgraphics_ellipse(g, p.x - 4, p.y - 4, 8, 8);
        jgraphics_set_source_rgb(g, grey, grey, grey);
        jgraphics_set_line_width(g, 2);
        jgraphics_stroke(g);
    }
}

t_rect boxSize(t_filldemo *x, t_object *view)
{
    t_rect r{};
    jbox_get_rect_for_view(&x->f_box.b_ob, view, &r);
    return r;
}

// Targets 0 and 1 are the ends and 2 is the midpoint; anything else, such as the -1 of a press
// that hit nothing, changes nothing and sends no notification.
void dragStep(t_filldemo *x, t_object *view, t_pt pt)
{
    if (x->f_target < 0 || x->f_target > 2)
        return;
    const t_rect r = boxSize(x, view);
    // An empty box would make the divisions below meaningless.
    if (r.width <= 0 || r.height <= 0)
        return;
    if (x->f_target < 2) {
        // The end may be dragged beyond the box: in a box of 200 by 200, a point at 250, 100 is
        // stored as 1.25, 0.5 and flagged as outside.
        endPoint(x, x->f_target) = {pt.x / r.width, pt.y / r.height};
        x->f_fill.points = 1;
        x->f_outside[x->f_target] = !jgraphics_ptinrect(pt, t_rect{0, 0, r.width, r.height});
    } else {
        const t_pt a = scaled(x->f_visible[0], r.width, r.height), b = scaled(x->f_visible[1], r.width, r.height);
        const double dx = b.x - a.x, dy = b.y - a.y, dd = dx * dx + dy * dy;
        // Projects the mouse onto the line between the visible handles, so movement across the
        // line has no effect. With a at 0, 0, b at 100, 0 and the mouse at 30, 20, this is 3000 /
        // 10000 = 0.3.
        x->f_fill.proportion = dd > 0 ? std::clamp((dx * (pt.x - a.x) + dy * (pt.y - a.y)) / dd, 0.01, 0.99) : 0.0;
    }
    recalculate(x);
    object_notify(x, gensym("fill_dictionary_changed"), nullptr);
    jbox_redraw(&x->f_box);
}

void filldemo_mousedown(t_filldemo *x, t_object *view, t_pt pt, long)
{
    if (!x->f_editmode)
        return;
    const t_rect r = boxSize(x, view);
    x->f_target = static_cast<int32_t>(filldemo_pt2index(x, r.width, r.height, pt));
    object_notify(x, gensym("fill_dictionary_drag_start"), nullptr);
}

void filldemo_mousedrag(t_filldemo *x, t_object *view, t_pt pt, long)
{
    if (x->f_editmode)
        dragStep(x, view, pt);
}

void filldemo_mouseup(t_filldemo *x, t_object *view, t_pt pt, long)
{
    if (!x->f_editmode)
        return;
    // Applies the release position as a last step while the target is still set; clearing it first
    // would lose that step.
    dragStep(x, view, pt);
    x->f_target = -1;
    object_notify(x, gensym("fill_dictionary_drag_end"), nullptr);
}

t_zov_err filldemo_notify(t_filldemo *x, t_symbol *, t_symbol *msg, void *, void *data)
{
    if (msg == gensym("attr_modified") && data &&
        static_cast<t_symbol *>(object_method(data, gensym("getname"))) == gensym("bgcolor")) {
        object_attr_getfillspec(&x->f_box.b_ob, gensym("bgcolor"), &x->f_fill);
        checkPoints(x);
    }
    return ZOV_ERR_NONE;
}

t_zov_err setPoints(t_filldemo *x, t_object *, long argc, t_atom *argv)
{
    if (argc != 4 || !argv)
        return ZOV_ERR_NONE;
    x->f_fill.pt1 = {atom_getfloat(argv), atom_getfloat(argv + 1)};
    x->f_fill.pt2 = {atom_getfloat(argv + 2), atom_getfloat(argv + 3)};
    x->f_fill.points = 1; /* written back, the fill keeps them rather than its angle */
    checkPoints(x);
    recalculate(x);
    jbox_redraw(&x->f_box);
    return ZOV_ERR_NONE;
}

t_zov_err getAngle(t_filldemo *x, t_object *, long *argc, t_atom **argv)
{
    if (!argc || !argv)
        return ZOV_ERR_GENERIC;
    // The caller may pass its own atom; otherwise one is allocated here and handed back through
    // argv.
    if (!*argc || !*argv) {
        *argv = reinterpret_cast<t_atom *>(sysmem_newptrclear(sizeof(t_atom)));
        if (!*argv)
            return ZOV_ERR_OUT_OF_MEM;
    }
    *argc = 1;
    const t_pt &a = x->f_fill.pt1, &b = x->f_fill.pt2;
    // Screen y grows downwards, so the sign is turned to make angles run anticlockwise. Adding 360
    // before the remainder keeps the result from 0 up to but not including 360: a line pointing
    // straight up gives -90, then 450, then 90.
    atom_setfloat(*argv, std::fmod(std::atan2(b.y - a.y, b.x - a.x) * -180.0 / M_PI + 360.0, 360.0));
    return ZOV_ERR_NONE;
}

t_zov_err setAngle(t_filldemo *x, t_object *, long argc, t_atom *argv)
{
    if (argc != 1 || !argv)
        return ZOV_ERR_NONE;
    const double a = -atom_getfloat(argv) * M_PI / 180.0;
    // Places the ends opposite each other, 0.45 from the centre, so both are inside the box and
    // the flags can be cleared directly. An angle of 90 puts pt1 at 0.5, 0.95 and pt2 at 0.5,
    // 0.05, which getAngle reads back as 90.
    x->f_fill.pt1 = {0.5 - 0.45 * std::cos(a), 0.5 - 0.45 * std::sin(a)};
    x->f_fill.pt2 = {0.5 + 0.45 * std::cos(a), 0.5 + 0.45 * std::sin(a)};
    x->f_outside[0] = x->f_outside[1] = 0;
    return ZOV_ERR_NONE;
}

void *filldemo_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_filldemo *>(zov::toolkitboxes::newWidgetBox(g_filldemo, argc, argv, &d));
    if (!x)
        return nullptr;
    x->f_editmode = 0;
    x->f_target = -1;
    x->f_fill.proportion = 0.5;
    x->f_fill.gradient = 0;
    x->f_fill.points = 1;
    // The defaults above are set first so that attributes in the dictionary can override them.
    attr_dictionary_process(x, d);
    jbox_ready(&x->f_box);
    object_attr_getfillspec(&x->f_box.b_ob, gensym("bgcolor"), &x->f_fill);
    checkPoints(x);
    // Gives visiblePoint a position to start from when both ends are outside.
    x->f_visible[0] = x->f_fill.pt1;
    x->f_visible[1] = x->f_fill.pt2;
    return x;
}

void filldemo_free(t_filldemo *x) { jbox_free(&x->f_box); }

} // namespace

long filldemo_pt2index(t_filldemo *x, double width, double height, t_pt pt)
{
    visiblePoint(x, 0);
    visiblePoint(x, 1);
    const t_pt handles[3] = {scaled(x->f_visible[0], width, height), scaled(x->f_visible[1], width, height),
                             midpointAt(x, width, height)};
    // Each handle is hit within a square of 8 pixels centred on it. Where squares overlap the ends
    // win over the midpoint, and the first end over the second.
    for (long i = 0; i < 3; ++i)
        if (jgraphics_ptinrect(pt, t_rect{handles[i].x - 4, handles[i].y - 4, 8, 8}))
            return i;
    return -1;
}

void filldemo_initclass(void)
{
    if (g_filldemo)
        return;
    t_class *c = zov::toolkitboxes::newWidgetClass("filldemo", zov::asMethod(&filldemo_new),
                                                   zov::asMethod(&filldemo_free), sizeof(t_filldemo), 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&filldemo_paint), "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&filldemo_mousedown), "mousedown", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&filldemo_mousedrag), "mousedrag", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&filldemo_mouseup), "mouseup", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&filldemo_notify), "notify", ATOM_NOTCALLABLE, 0);
    // The attributes below point into the f_fill member, so their offsets add its place in the box
    // to the field's place in t_fillspec.
    const auto fill = [](std::size_t field) { return static_cast<long>(offsetof(t_filldemo, f_fill) + field); };
    const long colour = fill(offsetof(t_fillspec, color));
    class_addattr(c, attr_offset_array_new("bgcolor", gensym("float64"), 4, 0, nullptr,
                                           zov::asMethod(&jgraphics_attr_setrgba), 0, colour));
    class_attr_addattr_parse(c, "bgcolor", "paint", gensym("long"), 0, "1");
    class_attr_setstyle(c, "bgcolor");
    class_attr_stylemap(c, "bgcolor", "bgfillcolor");
    class_attr_setfill(c, "bgcolor", 0);
    class_attr_addattr_format(c, "bgcolor", "label", gensym("symbol"), 0, "s", gensym_tr("Fill"));
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0 0 200 200");
    class_addattr(c, attr_offset_new("editmode", gensym("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_filldemo, f_editmode))));
    class_addattr(c, attr_offset_new("angle", gensym("float64"), 0, zov::asMethod(&getAngle),
                                     zov::asMethod(&setAngle), 0));
    // Read as four consecutive doubles starting at pt1, so pt2 must directly follow pt1 in
    // t_fillspec.
    class_addattr(c, attr_offset_array_new("points", gensym("float64"), 4, 0, nullptr, zov::asMethod(&setPoints), 0,
                                           fill(offsetof(t_fillspec, pt1))));
    class_addattr(c, attr_offset_new("proportion", gensym("float64"), 0, nullptr, nullptr,
                                     fill(offsetof(t_fillspec, proportion))));
    class_register(gensym("box"), c);
    g_filldemo = c;
}
