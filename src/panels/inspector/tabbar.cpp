/*
 * Implements two box classes, a bar of equal tab segments and a plain filled rectangle that serves
 * as a line. A press, an index and a name all lead to selectTab, which writes the active index
 * through the attribute, so that the attribute's setter keeps the cached tab name in step with it.
 * Painting then marks the segment with that index. A press also records the bar's screen position
 * and calls an optional callback, which is called again on release. The class set-up functions
 * must run before a box is made, because the constructors build from the global class pointers.
 */
#include "panels/inspector/tabbar.h"

#include <cstring>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/atomformats.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/boxes/boxmaking.h"
#include "zov/dictionaryattributes.h"
#include "zov/graphics.h"
#include "zov/jfont.h"
#include "zov/jgraphics.h"
#include "zov/patcherview.h"

namespace {

// Sizes both the array in the struct and the "tabs" attribute, so the attribute's limit and the
// storage stay equal.
constexpr long maxTabs = 32;

// The t_jbox must stay the first member: the constructor casts the new box's pointer to this type,
// and jbox functions get the address of the same member.
struct TabBar {
    t_jbox box;
    // Filled by the "tabs" attribute, which is registered with this field as its count.
    long tabcount;
    t_atom tabs[maxTabs];
    // Stored as given, so it may lie outside 0 to tabcount - 1; then no segment is highlighted and
    // the active name is the empty symbol.
    t_atom_long activetab;
    t_symbol *activetabname;
    t_jrgba tabcolor, htabcolor;
    t_atom_long mode, valign, segmented, colorselectedtext;
    t_symbol *annotation_name;
    t_tabdragcallback callback;
    void *callbackargument;
    t_rect screenrect; /* where the bar was on the screen at the last press */
};

struct Line {
    t_jbox box;
    t_jrgba linecolor;
};

t_class *g_tabClass = nullptr;  /* made once on the main thread */
t_class *g_lineClass = nullptr; /* likewise */

// Gives the empty symbol for an index out of range, so callers may use the result's s_name without
// a null check.
t_symbol *tabName(TabBar *x, long index)
{
    if (index < 0 || index >= x->tabcount)
        return gensym("");
    long size = 0;
    char *text = nullptr;
    // A symbol is returned as it is; other atoms, such as numbers, are turned into text first.
    if (atom_gettype(x->tabs + index) == ATOM_SYMBOL)
        return atom_getsym(x->tabs + index);
    // Size 0 and a null pointer ask the call to allocate the text, which is therefore freed here
    // once gensym has made its symbol.
    atom_gettext(1, x->tabs + index, &size, &text, 0);
    t_symbol *s = gensym(text ? text : "");
    sysmem_freeptr(text);
    return s;
}

// An index out of range is ignored and leaves the selection as it was.
void selectTab(TabBar *x, long index)
{
    if (index < 0 || index >= x->tabcount)
        return;
    x->activetabname = tabName(x, index);
    // Going through the attribute instead of the field runs setActiveTab and lets observers hear
    // of the change; the name is already right by then.
    object_attr_setlong(x, gensym("activetab"), index);
    jbox_redraw(&x->box);
}

// Without an argument the index stays and only the name is looked up again. The index is not
// clamped: 5 with three tabs is kept, with the empty symbol as name.
t_zov_err setActiveTab(TabBar *x, void *, long argc, t_atom *argv)
{
    if (argc > 0)
        x->activetab = atom_getlong(argv);
    x->activetabname = tabName(x, static_cast<long>(x->activetab));
    return ZOV_ERR_NONE;
}

void tabInt(TabBar *x, t_atom_long index) { selectTab(x, static_cast<long>(index)); }

// Symbols are unique per text, so comparing pointers is enough. Of tabs with equal names the first
// is selected; an unknown name changes nothing.
void tabSymbol(TabBar *x, t_symbol *name)
{
    for (long i = 0; i < x->tabcount; i++)
        if (tabName(x, i) == name) {
            selectTab(x, i);
            return;
        }
}

// Holds one callback at a time; a null callback switches the calls off. The argument is only kept
// and passed back, so it must stay valid as long as the callback is set.
void setDragCallback(TabBar *x, t_tabdragcallback callback, void *argument)
{
    x->callback = callback;
    x->callbackargument = argument;
}

void tabPaint(TabBar *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g)
        return;
    t_rect r{};
    jbox_get_rect_for_view(&x->box.b_ob, view, &r);
    jgraphics_set_source_jrgba(g, &x->tabcolor);
    // Drawing is relative to the box, hence the origin 0, 0; only the rectangle's size is used.
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
    // The background is drawn even without tabs, but the segment width below needs a count above
    // zero.
    if (x->tabcount < 1)
        return;
    const double w = r.width / static_cast<double>(x->tabcount);
    jgraphics_select_font_face(g, x->box.b_fontname ? x->box.b_fontname->s_name : "", 0, 1);
    jgraphics_set_font_size(g, x->box.b_fontsize > 0 ? x->box.b_fontsize : 11.6);
    for (long i = 0; i < x->tabcount; i++) {
        if (i == x->activetab) {
            jgraphics_set_source_jrgba(g, &x->htabcolor);
            // The highlight is inset by 1 at the sides and 2 at top and bottom. With a bar 300
            // wide and four tabs, w is 75 and tab 2 is filled from x 151 over a width of 73.
            jgraphics_rectangle(g, i * w + 1, 2, w - 2, r.height - 4);
            jgraphics_fill(g);
        }
        const char *text = tabName(x, i)->s_name;
        double tw = 0, th = 0;
        jgraphics_text_measure(g, text, &tw, &th);
        const t_jrgba ink{0.95, 0.95, 0.95, 1};
        jgraphics_set_source_jrgba(g, &ink);
        // Centres the text in its segment. Vertically this is the text's baseline: height 20 and
        // text height 12 give 16 - 3 = 13.
        jgraphics_move_to(g, i * w + (w - tw) / 2, (r.height + th) / 2 - 3);
        jgraphics_show_text(g, text);
    }
}

void tabMouseDown(TabBar *x, t_object *view, t_pt pt, long)
{
    t_rect r{};
    jbox_get_rect_for_view(&x->box.b_ob, view, &r);
    // Both conditions guard the division by w below; in these cases nothing is selected and the
    // callback is not called.
    if (x->tabcount < 1 || r.width <= 0)
        return;
    const double w = r.width / static_cast<double>(x->tabcount);
    long left = 0, top = 0;
    patcherview_canvas_to_screen(view, r.x, r.y, &left, &top);
    // Stored before the callback runs, so the callback can already ask for it with
    // "getscreenrect".
    x->screenrect = {static_cast<double>(left), static_cast<double>(top), r.width, r.height};
    long index = static_cast<long>(pt.x / w);
    // Keeps a point on or past an edge inside the bar: at width 300 with four tabs, x 300 gives 4
    // and becomes 3.
    index = index < 0 ? 0 : index >= x->tabcount ? x->tabcount - 1 : index;
    selectTab(x, index);
    // The tab is already selected when the callback runs. The offset is the segment's left edge
    // within the bar, cut to a whole number: width 100, three tabs and index 2 give 66.
    if (x->callback)
        x->callback(x->callbackargument, &x->box.b_ob, tabName(x, index), static_cast<long>(index * w));
}

// Answers the position saved at the last press; it is not recalculated if the window has moved
// since.
void getScreenRect(TabBar *x, t_rect *out)
{
    if (out)
        *out = x->screenrect;
}

// The null name is what tells the callback that this is a release and not a press.
void tabMouseUp(TabBar *x, t_object *, t_pt, long)
{
    if (x->callback)
        x->callback(x->callbackargument, &x->box.b_ob, nullptr, 0);
}

t_zov_err tabNotify(TabBar *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    return jbox_notify(&x->box, s, msg, sender, data);
}

void *tabNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<TabBar *>(zov::toolkitboxes::newWidgetBox(g_tabClass, argc, argv, &d));
    if (!x)
        return nullptr;
    // Defaults come before the dictionary is processed, so that attributes given there override
    // them; jbox_ready follows when the box has its final values.
    x->tabcolor = {0.25, 0.25, 0.25, 1};
    x->htabcolor = {0.45, 0.45, 0.45, 1};
    x->activetabname = gensym("");
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void tabFree(TabBar *x) { jbox_free(&x->box); }

// The offset must be that of a t_jrgba, whose four doubles are exposed as one array of four
// float64 values.
void addRgba(t_class *c, const char *name, long offset)
{
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, nullptr, 0, offset));
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "rgba");
}

// Fills the whole box, so the line's thickness and direction come from the box's own size.
void linePaint(Line *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g)
        return;
    t_rect r{};
    jbox_get_rect_for_view(&x->box.b_ob, view, &r);
    jgraphics_set_source_jrgba(g, &x->linecolor);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
}

void *lineNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<Line *>(zov::toolkitboxes::newWidgetBox(g_lineClass, argc, argv, &d));
    if (!x)
        return nullptr;
    // Same order as in tabNew: default, dictionary, then ready.
    x->linecolor = {0.5, 0.5, 0.5, 1};
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void lineFree(Line *x) { jbox_free(&x->box); }

} // namespace

extern "C" {

void tabbar_initclass(void)
{
    // Makes repeated calls harmless. The global is set only at the end, so a call that could not
    // make the class can be repeated.
    if (g_tabClass)
        return;
    t_class *c = zov::toolkitboxes::newWidgetClass("tab", zov::asMethod(&tabNew), zov::asMethod(&tabFree),
                                                   sizeof(TabBar), 0x142000);
    if (!c)
        return;
    // Two offsets make this an array of variable length: one for the count, one for the atoms.
    class_addattr(c, attr_offset_array_new("tabs", gensym("atom"), maxTabs, 0, nullptr, nullptr,
                                           offsetof(TabBar, tabcount), offsetof(TabBar, tabs)));
    class_addattr(c, attr_offset_new("activetab", gensym("long"), 0, nullptr, zov::asMethod(&setActiveTab),
                                     offsetof(TabBar, activetab)));
    class_addattr(c, attr_offset_new("activetabname", gensym("symbol"), ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                     offsetof(TabBar, activetabname)));
    addRgba(c, "tabcolor", offsetof(TabBar, tabcolor));
    addRgba(c, "htabcolor", offsetof(TabBar, htabcolor));
    for (auto [name, offset] : {std::pair{"mode", offsetof(TabBar, mode)}, std::pair{"valign", offsetof(TabBar, valign)},
                                std::pair{"segmented", offsetof(TabBar, segmented)},
                                std::pair{"colorselectedtext", offsetof(TabBar, colorselectedtext)}})
        class_addattr(c, attr_offset_new(name, gensym("long"), 0, nullptr, nullptr, static_cast<long>(offset)));
    class_addattr(c, attr_offset_new("annotation_name", gensym("symbol"), 0, nullptr, nullptr,
                                     offsetof(TabBar, annotation_name)));
    class_addmethod(c, zov::asMethod(&tabInt), "int", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&tabSymbol), "symbol", ATOM_SYMBOL, 0);
    // ATOM_NOTCALLABLE methods receive plain C arguments instead of checked atoms, so senders must
    // match the function's exact parameters.
    class_addmethod(c, zov::asMethod(&setDragCallback), "setdragcallback", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&tabPaint), "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&tabMouseDown), "mousedown", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&tabMouseUp), "mouseup", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getScreenRect), "getscreenrect", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&tabNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
    g_tabClass = c;
}

// Works like tabbar_initclass: one registration, with the global set last.
void uvraline_initclass(void)
{
    if (g_lineClass)
        return;
    t_class *c = zov::toolkitboxes::newWidgetClass("uvra.line", zov::asMethod(&lineNew), zov::asMethod(&lineFree),
                                                   sizeof(Line), 0x2000);
    if (!c)
        return;
    addRgba(c, "linecolor", offsetof(Line, linecolor));
    class_addmethod(c, zov::asMethod(&linePaint), "paint", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
    g_lineClass = c;
}

} // extern "C"
