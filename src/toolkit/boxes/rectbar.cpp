/* The rectangle bar. Values from messages are checked: a rectangle needs a symbol name and
   finite start and end x; a 50th rectangle is refused (49 fit). Painting and hit testing read
   the same rectangles, so what is highlighted is what is drawn grown. */
#include "toolkit/boxes/rectbar.h"

#include <cmath>
#include <cstddef>

#include "box/boxaccessors.h"
#include "data/dictionaryattributes.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "toolkit/boxes/boxmaking.h"
#include "view/patcherview.h"

namespace {

// Set by rectbar_initclass once the class is registered. rectbar_new makes its boxes from it, and
// a non-null value makes a second rectbar_initclass return at once.
t_class *g_rectbar = nullptr;

t_jrgba interfaceColour(const char *name, t_jrgba otherwise)
{
    // The by-value fallback doubles as the output buffer, so a name the lookup leaves unwritten
    // yields the fallback itself.
    jcolor_getcolor(gensym(name), &otherwise, nullptr);
    return otherwise;
}

// Compares symbol pointers, not text: gensym gives one symbol per spelling, so the same name
// always has the same address.
t_atom_long indexOf(const t_rectbar *x, t_symbol *name)
{
    for (t_atom_long i = 0; i < x->r_count; ++i)
        if (x->r_names[i] == name)
            return i;
    return -1;
}

void hideCaption(t_rectbar *x)
{
    if (x->r_caption)
        object_method(x->r_caption, gensym("hide"));
}

/* "Set to Default Value" over the rectangle: the caption takes the rectangle in screen
   coordinates as its anchor, with its own colours (none given) and its default place (0, above
   the anchor), and hides itself once the pointer leaves the anchor. */
void showCaption(t_rectbar *x, t_object *view, t_atom_long i)
{
    // The old caption goes first, so one anchored to another rectangle never lingers, even when
    // the next test returns early.
    hideCaption(x);
    if (!x->r_caption || !view)
        return;
    t_rect box{};
    jbox_get_rect_for_view(&x->r_box.b_ob, view, &box);
    long sx = 0, sy = 0;
    patcherview_canvas_to_screen(view, 0, 0, &sx, &sy);
    // With the view's origin at screen (100, 200), the box at (10, 20) and 6 high, a rectangle
    // from 30 to 50 gives the anchor (140, 220), 20 wide and 6 high.
    t_rect at{static_cast<double>(sx) + box.x + x->r_starts[i], static_cast<double>(sy) + box.y, x->r_ends[i] - x->r_starts[i], box.height};
    object_method(x->r_caption, gensym("show"), view, &at, str_tr("Set to Default Value"), nullptr, nullptr,
                  reinterpret_cast<void *>(0), reinterpret_cast<void *>(0));
}

/* The highlighted rectangle follows the point; false when it stayed the same. */
bool track(t_rectbar *x, t_symbol *notification, t_object *view, t_pt pt)
{
    // Must run before r_mouseover changes: the hit test lets the rectangle highlighted so far keep
    // the pointer over its grown part.
    const t_atom_long hit = rectbar_hittest(x, pt.x, pt.y);
    if (hit == x->r_mouseover)
        return false;
    // Stored before the notification, so a listener that reads "mouseover" in answer finds the new
    // index.
    x->r_mouseover = hit;
    if (notification)
        object_notify(x, notification, view);
    jbox_redraw(&x->r_box);
    // The caption appears only over a non-zero stored value, the kind a click with "toggle" turns
    // to 0. The state supplier is not asked here.
    if (x->r_showcaption && hit >= 0 && x->r_values[hit])
        showCaption(x, view, hit);
    else
        hideCaption(x);
    return true;
}

void rectbar_clear(t_rectbar *x)
{
    // Names and ranges stay in their arrays but lie past the count, where no loop looks;
    // rectbar_addrect overwrites the slots as it takes them again.
    x->r_count = 0;
    x->r_mouseover = -1;
    jbox_redraw(&x->r_box);
}

// Integers always pass; a float passes unless it is NaN or infinite; other atom types fail. This
// keeps such values out of the hit test and the drawing.
bool finiteNumber(const t_atom *a)
{
    const long type = atom_gettype(a);
    return type == ATOM_LONG || (type == ATOM_FLOAT && std::isfinite(atom_getfloat(a)));
}

// A known name is moved in place and a new one takes the next slot. The optional fourth argument
// is the value: "a 10 30 2" followed by "a 15 35 -1" moves the rectangle and keeps 2, while "a 15
// 35" sets it to 0.
void rectbar_addrect(t_rectbar *x, t_symbol *, long argc, t_atom *argv)
{
    // The count is tested first, since the later tests read the second and third atoms.
    if (argc < 3 || !argv || atom_gettype(argv) != ATOM_SYMBOL || !finiteNumber(argv + 1) || !finiteNumber(argv + 2)) {
        object_error(&x->r_box.b_ob, "addrect needs a name, a start and an end");
        return;
    }
    t_symbol *name = atom_getsym(argv);
    const t_atom_long value = argc > 3 && atom_gettype(argv + 3) == ATOM_LONG ? atom_getlong(argv + 3) : 0;
    t_atom_long i = indexOf(x, name);
    if (i < 0) {
        // Only a new name can be refused here; with the bar full, the rectangles it holds can
        // still be moved.
        if (x->r_count >= RECTBAR_MAX)
            return;
        i = x->r_count++;
        x->r_names[i] = name;
        // The slot may still hold a value from before a clear. With a value of -1 nothing below
        // would replace it.
        x->r_values[i] = 0;
    }
    x->r_starts[i] = atom_getfloat(argv + 1);
    x->r_ends[i] = atom_getfloat(argv + 2);
    if (value != -1)
        x->r_values[i] = static_cast<unsigned char>(value);
    jbox_redraw(&x->r_box);
}

void rectbar_set(t_rectbar *x, t_symbol *name, t_atom_long value)
{
    const t_atom_long i = indexOf(x, name);
    if (i < 0)
        return;
    // Here -1 has no special meaning, unlike in rectbar_addrect. The store keeps the low eight
    // bits, so -1 reads back as 255 and 256 as 0.
    x->r_values[i] = static_cast<unsigned char>(value);
    jbox_redraw(&x->r_box);
}

// An unknown name answers 0, just like a known rectangle whose value is 0, so the caller can't
// tell them apart.
void rectbar_getvalue(t_rectbar *x, t_symbol *name, t_atom_long *value)
{
    if (!value)
        return;
    const t_atom_long i = indexOf(x, name);
    *value = i < 0 ? 0 : x->r_values[i];
}

t_atom_long stateOf(t_rectbar *x, t_atom_long i)
{
    if (!x->r_statesupplier)
        return x->r_values[i];
    // Preset to 0, so a supplier that writes no answer gives the background colour. The box's id
    // goes along with the index to tell the supplier which bar is asking.
    t_atom_long state = 0;
    object_method(x->r_statesupplier, gensym("getstate"), reinterpret_cast<void *>(x->r_id),
                  reinterpret_cast<void *>(i), &state);
    return state;
}

void rectbar_paint(t_rectbar *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g)
        return;
    t_rect r{};
    jbox_get_rect_for_view(&x->r_box.b_ob, view, &r);
    const double normal = x->r_normalheight;
    const t_jrgba &bg = x->r_colours[0];
    if (x->r_gradient == 0) {
        jgraphics_set_source_jrgba(g, &bg);
    } else {
        t_jrgba top{};
        // The gradient runs from the brightened colour at the top to the plain background colour
        // at the normal height.
        jgraphics_jrgba_brighter(&top, &bg, x->r_gradient);
        t_jpattern *p = jgraphics_pattern_create_linear(0, 0, 0, normal);
        jgraphics_pattern_add_color_stop_rgba(p, 0, top.red, top.green, top.blue, top.alpha);
        jgraphics_pattern_add_color_stop_rgba(p, 1, bg.red, bg.green, bg.blue, bg.alpha);
        jgraphics_set_source(g, p);
        jgraphics_pattern_destroy(p);
    }
    // The strip is only the normal height tall; the rest of a taller box stays unpainted until a
    // highlighted rectangle grows into it.
    jgraphics_rectangle(g, 0, 0, r.width, normal);
    jgraphics_fill(g);
    for (t_atom_long i = 0; i < x->r_count; ++i) {
        const bool highlighted = i == x->r_mouseover;
        // A rectangle with value 0 is drawn only while highlighted with "expand" on. The test uses
        // the stored value, even when a supplier picks the colour.
        if (!(highlighted && x->r_expand) && x->r_values[i] == 0)
            continue;
        const double h = highlighted && x->r_expand ? r.height : normal;
        const t_atom_long state = stateOf(x, i);
        // A state outside 0 to 7 falls back to colour 0 and so never indexes past the array. The
        // colour is a copy, so brightening it leaves the box's own colours alone.
        t_jrgba colour = x->r_colours[state >= 0 && state < RECTBAR_COLOURS ? state : 0];
        if (highlighted)
            jgraphics_jrgba_brighter(&colour, &colour, 0.25);
        const double start = x->r_starts[i], w = x->r_ends[i] - start;
        jgraphics_set_source_jrgba(g, &colour);
        jgraphics_rectangle(g, start, 0, w, h);
        jgraphics_fill(g);
        if (highlighted && x->r_playbutton) {
            jgraphics_set_source_jrgba(g, &x->r_colours[7]);
            // For a rectangle starting at 10, 20 wide and 20 high, the triangle's corners are (16,
            // 4), (24, 10) and (16, 16).
            jgraphics_move_to(g, start + 0.3 * w, 0.2 * h);
            jgraphics_line_to(g, start + 0.7 * w, 0.5 * h);
            jgraphics_line_to(g, start + 0.3 * w, 0.8 * h);
            jgraphics_close_path(g);
            jgraphics_fill(g);
        }
    }
}

void rectbar_mousedown(t_rectbar *x, t_object *view, t_pt pt, long)
{
    hideCaption(x);
    x->r_mousedown = 1;
    // track redraws when the highlight changes; otherwise the redraw has to be asked for here.
    if (!track(x, gensym("rectbar_track"), view, pt))
        jbox_redraw(&x->r_box);
}

void rectbar_mouseup(t_rectbar *x, t_object *view, t_pt pt, long)
{
    x->r_mousedown = 0;
    // The highlight is settled at the release point without sending "rectbar_track"; the click
    // below then concerns the rectangle found there.
    track(x, nullptr, view, pt);
    if (const t_atom_long i = x->r_mouseover; i >= 0) {
        // Sent before the flip, so a listener still reads the old value at "rectbar_click" and the
        // new one at "rectbar_modified".
        object_notify(x, gensym("rectbar_click"), view);
        if (x->r_toggle) {
            // Any non-zero value becomes 0 and 0 becomes 1: a 3 goes to 0 and then to 1, not back
            // to 3.
            x->r_values[i] = x->r_values[i] ? 0 : 1;
            object_notify(x, gensym("rectbar_modified"), x->r_names[i]);
        }
    }
    jbox_redraw(&x->r_box);
}

void rectbar_mousemove(t_rectbar *x, t_object *view, t_pt pt, long) { track(x, gensym("rectbar_track"), view, pt); }

void rectbar_mouseleave(t_rectbar *x, t_object *view, t_pt, long)
{
    if (x->r_mouseover >= 0)
        x->r_mouseover = -1;
    // Sent after the highlight is dropped, so listeners read -1, and sent even when nothing was
    // highlighted.
    object_notify(x, gensym("rectbar_track"), view);
    hideCaption(x);
    jbox_redraw(&x->r_box);
}

t_zov_err rectbar_notify(t_rectbar *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    return jbox_notify(&x->r_box, s, msg, sender, data);
}

void *rectbar_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_rectbar *>(zov::toolkitboxes::newWidgetBox(g_rectbar, argc, argv, &d));
    if (!x)
        return nullptr;
    // These defaults have to be in place before attr_dictionary_process, which lays the box's
    // saved attributes over them.
    for (t_jrgba &c : x->r_colours)
        c = {0, 0, 0, 0};
    x->r_colours[0] = interfaceColour("formatpalette_background", {0.2, 0.2, 0.2, 1});
    x->r_colours[1] = interfaceColour("formatpalette_inherited", {0.6, 0.6, 0.6, 1});
    x->r_caption = nullptr;
    x->r_statesupplier = nullptr;
    x->r_id = 0;
    x->r_count = 0;
    x->r_mouseover = -1;
    x->r_expand = x->r_toggle = x->r_showcaption = 1;
    x->r_playbutton = x->r_mousedown = 0;
    x->r_normalheight = 5;
    x->r_gradient = 0;
    attr_dictionary_process(x, d);
    jbox_ready(&x->r_box);
    // Made last, so r_caption is null while the attributes are read and the box is made ready;
    // hideCaption and showCaption accept that.
    x->r_caption = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("caption"), 0, nullptr));
    return x;
}

void rectbar_free(t_rectbar *x)
{
    jbox_free(&x->r_box);
    if (x->r_caption)
        object_free(x->r_caption);
}

void addColour(t_class *c, const char *name, long index)
{
    // The offset picks one entry of r_colours: each holds four float64 numbers, 32 bytes, so index
    // 3 lies 96 bytes into the array.
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, zov::asMethod(&jgraphics_attr_setrgba),
                                           0, static_cast<long>(offsetof(t_rectbar, r_colours) + index * sizeof(t_jrgba))));
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "rgba");
}

// The attribute reads and writes the struct directly at the offset, so the type name has to agree
// with the field's own type.
void addFlag(t_class *c, const char *name, const char *type, long offset)
{
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, offset));
}

} // namespace

extern "C" {

t_atom_long rectbar_hittest(t_rectbar *x, double px, double py)
{
    if (!x)
        return -1;
    // Both ends are excluded: with ranges 0 to 10 and 10 to 20, x = 10 hits neither. Where ranges
    // overlap the lowest index wins. With "expand" and a normal height of 5, y = 12 hits only the
    // rectangle already highlighted; without "expand" y is ignored.
    for (t_atom_long i = 0; i < x->r_count; ++i)
        if (x->r_starts[i] < px && px < x->r_ends[i] &&
            (!x->r_expand || py <= x->r_normalheight || i == x->r_mouseover))
            return i;
    return -1;
}

void rectbar_initclass(void)
{
    if (g_rectbar)
        return;
    t_class *c = zov::toolkitboxes::newWidgetClass("rectbar", zov::asMethod(&rectbar_new), zov::asMethod(&rectbar_free),
                                                   sizeof(t_rectbar), 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&rectbar_clear), "clear", 0);
    class_addmethod(c, zov::asMethod(&rectbar_addrect), "addrect", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&rectbar_set), "set", ATOM_SYMBOL, ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&rectbar_getvalue), "getvalue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&rectbar_paint), "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&rectbar_mousedown), "mousedown", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&rectbar_mouseup), "mouseup", ATOM_NOTCALLABLE, 0);
    // Entering is handled as a move, so the highlight is right from the first event.
    class_addmethod(c, zov::asMethod(&rectbar_mousemove), "mouseenter", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&rectbar_mousemove), "mousemove", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&rectbar_mouseleave), "mouseleave", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&rectbar_notify), "notify", ATOM_NOTCALLABLE, 0);
    // The order is that of r_colours: a state indexes the array directly and the play triangle
    // takes entry 7, so names can't be reordered alone.
    const char *colours[RECTBAR_COLOURS] = {"bgcolor", "color", "color2", "color3", "color4", "color5", "color6", "playcolor"};
    for (long i = 0; i < RECTBAR_COLOURS; ++i)
        addColour(c, colours[i], i);
    addFlag(c, "expand", "char", offsetof(t_rectbar, r_expand));
    addFlag(c, "toggle", "char", offsetof(t_rectbar, r_toggle));
    addFlag(c, "playbutton", "char", offsetof(t_rectbar, r_playbutton));
    addFlag(c, "normalheight", "char", offsetof(t_rectbar, r_normalheight));
    addFlag(c, "showcaption", "char", offsetof(t_rectbar, r_showcaption));
    addFlag(c, "gradient", "float64", offsetof(t_rectbar, r_gradient));
    addFlag(c, "statesupplier", "object", offsetof(t_rectbar, r_statesupplier));
    addFlag(c, "mouseover", "long", offsetof(t_rectbar, r_mouseover));
    addFlag(c, "id", "long", offsetof(t_rectbar, r_id));
    for (const char *name : {"expand", "toggle", "playbutton", "showcaption"})
        class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0 0 100 6");
    class_register(gensym("box"), c);
    // Set last, so a failed class creation leaves it null and a later call tries again.
    g_rectbar = c;
}

} // extern "C"
