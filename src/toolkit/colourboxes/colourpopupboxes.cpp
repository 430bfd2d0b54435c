/* The colour popup's own box classes: a filled rectangle, a line of text and an opacity slider.
   They do what the popup needs of them and nothing more; panels and comments let clicks through
   to the hot areas under them. */
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "box/boxaccessors.h"
#include "data/dictionaryattributes.h"
#include "graphics/jfont.h"
#include "graphics/jgraphics.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/colourboxes/colourpopupparts.h"
#include "view/patcherview.h"

namespace {

// Three box classes draw themselves from fields that attributes, messages or the mouse fill in.
// Each new function asks newWidgetBox for the box, sets its defaults, lets the dictionary override
// them and ends with jbox_ready. Paint methods work in the box's own coordinates, so they take
// just the width and height from boxRect. The slider turns mouse points into a value and reports
// it with notifications, while getvalueof and setvalueof read and write that value directly.
// registerColourPopupBoxClasses has to run before a box is made, because the new functions use the
// class pointers it sets.
struct t_popuppanel {
    t_jbox b;
    t_jrgba bgcolor;
    double rounded;
};

// The text is a symbol, so the struct owns no string and freeBox has only the box part to release.
struct t_popupcomment {
    t_jbox b;
    t_symbol *text;
    t_jrgba textcolor; /* its own: the box layer keeps text colours in text fields, which it has none of */
};

// The value runs from 0 to size - 1 and is clamped when it is set, against the size of that
// moment, so size has to be in place first. The thickness is a percentage.
struct t_popupslider {
    t_jbox b;
    t_jrgba bgcolor;
    t_atom_long size;
    t_atom_long value;
    double thickness;
    t_atom_long knobshape;
};

// Each is set once its class is registered. The panel's also marks the registration as done, and
// the comment's lets popupCommentText check a box before casting it.
t_class *g_panelBoxClass = nullptr, *g_commentBoxClass = nullptr, *g_sliderBoxClass = nullptr;

t_rect boxRect(t_jbox *b, t_object *view)
{
    t_rect r{};
    jbox_get_rect_for_view(&b->b_ob, view, &r);
    return r;
}

void *panelNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    // The t_jbox is the first member of each struct here, so one pointer serves as both the box
    // and the whole struct.
    auto *x = reinterpret_cast<t_popuppanel *>(
        zov::toolkitboxes::newWidgetBox(g_panelBoxClass, argc, argv, &d, JBOX_NODRAWBOX | JBOX_GROWBOTH));
    if (!x)
        return nullptr;
    x->b.b_ignoreclick = 1;
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void panelPaint(t_popuppanel *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g)
        return;
    const t_rect r = boxRect(&x->b, view);
    jgraphics_set_source_jrgba(g, &x->bgcolor);
    // One figure rounds both axes of the corners; zero or less gives square ones.
    if (x->rounded > 0)
        jgraphics_rectangle_rounded(g, 0, 0, r.width, r.height, x->rounded, x->rounded);
    else
        jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
}

void *commentNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_popupcomment *>(zov::toolkitboxes::newWidgetBox(
        g_commentBoxClass, argc, argv, &d, JBOX_NODRAWBOX | JBOX_GROWBOTH | JBOX_FONTATTR | JBOX_TEXTJUSTIFICATIONATTR));
    if (!x)
        return nullptr;
    x->b.b_ignoreclick = 1;
    // The text gets a symbol before the dictionary is read, because popupCommentText follows the
    // pointer without testing it.
    x->text = gensym("");
    x->textcolor = {0, 0, 0, 1};
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void commentSet(t_popupcomment *x, t_symbol *s)
{
    // A null symbol is replaced, which keeps text a valid pointer. The field is written directly,
    // so the redraw has to be asked for here.
    x->text = s ? s : gensym("");
    jbox_redraw(&x->b);
}

void commentPaint(t_popupcomment *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g || !x->text || !*x->text->s_name)
        return;
    const t_rect r = boxRect(&x->b, view);
    // Font and layout are made afresh for each paint and belong to this function. Either may be
    // missing, so each is tested by itself when it is released.
    t_jfont *font = jbox_createfont(&x->b.b_ob);
    t_jtextlayout *layout = jtextlayout_create();
    if (font && layout) {
        // 1 centres the text, 2 sets it right, and any other value sets it left.
        const long h = x->b.b_textjustification == 1   ? JGRAPHICS_TEXT_JUSTIFICATION_HCENTERED
                       : x->b.b_textjustification == 2 ? JGRAPHICS_TEXT_JUSTIFICATION_RIGHT
                                                       : JGRAPHICS_TEXT_JUSTIFICATION_LEFT;
        // The text keeps 2 units clear at each side: in a box 60 wide it runs from 2 to 58, and
        // longer text ends in an ellipsis.
        jtextlayout_set(layout, x->text->s_name, font, 2, 0, r.width - 4, r.height,
                        h | JGRAPHICS_TEXT_JUSTIFICATION_VCENTERED, JGRAPHICS_TEXTLAYOUT_USEELLIPSIS);
        jtextlayout_settextcolor(layout, &x->textcolor);
        jtextlayout_draw(layout, g);
    }
    if (layout)
        jtextlayout_destroy(layout);
    if (font)
        jfont_destroy(font);
}

// The highest value: a size of 128 gives 127. A size of 0 or less gives 0, so the clamp in
// sliderSet never gets an upper bound below its lower one, which std::clamp does not allow.
t_atom_long sliderTop(t_popupslider *x) { return std::max<t_atom_long>(x->size - 1, 0); }

void *sliderNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_popupslider *>(
        zov::toolkitboxes::newWidgetBox(g_sliderBoxClass, argc, argv, &d, JBOX_NODRAWBOX | JBOX_GROWBOTH));
    if (!x)
        return nullptr;
    // Defaults go in before the dictionary is read, so that its values win.
    x->size = 128;
    x->thickness = 100;
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

/* The track runs between the knob's half widths; the knob is as tall as the box. */
constexpr double kKnob = 8;

void sliderPaint(t_popupslider *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g)
        return;
    const t_rect r = boxRect(&x->b, view);
    jgraphics_set_source_jrgba(g, &x->bgcolor);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
    // At most three tenths of the height: a box 20 high with thickness 100 gets a track of 6,
    // starting at 7.
    const double track = std::clamp(x->thickness, 1.0, 100.0) / 100.0 * r.height * 0.3;
    jgraphics_set_source_rgba(g, 0.45, 0.45, 0.45, 1);
    jgraphics_rectangle(g, kKnob / 2, (r.height - track) / 2, std::max(r.width - kKnob, 0.0), track);
    jgraphics_fill(g);
    const t_atom_long top = sliderTop(x);
    // A slider with a single value has a top of 0; the test avoids dividing by it and leaves the
    // knob at the left.
    const double at = top > 0 ? double(x->value) / double(top) : 0;
    // The knob's left edge. In a box 108 wide the knob has 100 to travel, so value 127 of 127 puts
    // it from 100 to 108, flush with the right side.
    const double kx = at * std::max(r.width - kKnob, 0.0);
    jgraphics_set_source_rgba(g, 0.9, 0.9, 0.9, 1);
    jgraphics_rectangle_rounded(g, kx, 1, kKnob, r.height - 2, 3, 3);
    jgraphics_fill(g);
}

// Sends no notification, so a value set through setvalueof is not reported as "modified";
// sliderFromPoint sends that itself.
void sliderSet(t_popupslider *x, t_atom_long v)
{
    x->value = std::clamp<t_atom_long>(v, 0, sliderTop(x));
    jbox_redraw(&x->b);
}

void sliderFromPoint(t_popupslider *x, t_object *view, t_pt pt)
{
    const t_rect r = boxRect(&x->b, view);
    const double span = r.width - kKnob;
    // The reverse of the sum in sliderPaint: half a knob is taken off so that the knob's middle
    // lands under the pointer. With width 108 and size 128, x = 54 gives 0.5, then 63.5, which
    // rounds to 64.
    const double at = span > 0 ? (pt.x - kKnob / 2) / span : 0;
    const t_atom_long v = static_cast<t_atom_long>(std::lround(std::clamp(at, 0.0, 1.0) * double(sliderTop(x))));
    // Movement within one step changes nothing and stays silent.
    if (v == x->value)
        return;
    // The value is stored before the notification, so a listener that asks for it at once gets the
    // new one.
    sliderSet(x, v);
    object_notify(x, gensym("modified"), nullptr);
}

void sliderMouseDown(t_popupslider *x, t_object *view, t_pt pt, long)
{
    // Sent before the point is used, so listeners hear the gesture begin before its first
    // "modified". A press also moves the knob to the pointer; it need not hit the knob.
    object_notify(x, gensym("slider_mousedown"), nullptr);
    sliderFromPoint(x, view, pt);
}

void sliderMouseDrag(t_popupslider *x, t_object *view, t_pt pt, long) { sliderFromPoint(x, view, pt); }

void sliderMouseUp(t_popupslider *x, t_object *, t_pt, long) { object_notify(x, gensym("slider_mouseup"), nullptr); }

t_zov_err sliderGetValueOf(t_popupslider *x, long *argc, t_atom **argv)
{
    if (!argc || !argv)
        return ZOV_ERR_GENERIC;
    // A caller that brings no buffer gets a newly allocated atom, which is then the caller's to
    // free. Otherwise the value goes into the caller's own first atom.
    if (!*argc || !*argv) {
        *argv = reinterpret_cast<t_atom *>(sysmem_newptrclear(sizeof(t_atom)));
        if (!*argv)
            return ZOV_ERR_OUT_OF_MEM;
    }
    *argc = 1;
    atom_setlong(*argv, x->value);
    return ZOV_ERR_NONE;
}

t_zov_err sliderSetValueOf(t_popupslider *x, long argc, t_atom *argv)
{
    // Only the first atom counts. An empty list leaves the value alone and is still reported as
    // success.
    if (argc >= 1 && argv)
        sliderSet(x, atom_getlong(argv));
    return ZOV_ERR_NONE;
}

void freeBox(t_jbox *b) { jbox_free(b); }

/* Attributes marked "paint" repaint the box through the box layer's notification. */
t_zov_err boxNotify(t_jbox *b, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    return jbox_notify(b, s, msg, sender, data);
}

// Gives all three classes the same free function and notify method; flags adds box layer features
// such as the font attributes.
t_class *makeClass(const char *name, method make, long size, long flags = 0)
{
    t_class *c = zov::toolkitboxes::newWidgetClass(name, make, zov::asMethod(&freeBox), size, flags);
    if (c)
        class_addmethod(c, zov::asMethod(&boxNotify), "notify", ATOM_NOTCALLABLE, 0);
    return c;
}

} // namespace

namespace zov::toolkitboxes {

const char *popupCommentText(t_object *comment)
{
    // Another class of box has a different struct behind its t_jbox, so the class is checked
    // before the cast. The characters returned belong to the symbol and are not the caller's to
    // free.
    if (!comment || object_class(comment) != g_commentBoxClass)
        return "";
    return reinterpret_cast<t_popupcomment *>(comment)->text->s_name;
}

void registerColourPopupBoxClasses()
{
    if (g_panelBoxClass)
        return;
    t_class *c = makeClass("colorpopup.panel", zov::asMethod(&panelNew), sizeof(t_popuppanel));
    class_addmethod(c, zov::asMethod(&panelPaint), "paint", ATOM_NOTCALLABLE, 0);
    zov::toolkitboxes::addColourAttribute(c, "bgcolor", offsetof(t_popuppanel, bgcolor));
    // Attributes find their fields by byte offset, so the type named here has to match the
    // member's: "float64" for a double, "long" for a t_atom_long.
    zov::toolkitboxes::addFieldAttribute(c, "rounded", "float64", offsetof(t_popuppanel, rounded));
    class_register(gensym("box"), c);
    g_panelBoxClass = c;

    // The font and justification flags are given here and again in commentNew; keep the two in
    // step.
    c = makeClass("colorpopup.comment", zov::asMethod(&commentNew), sizeof(t_popupcomment),
                  JBOX_FONTATTR | JBOX_TEXTJUSTIFICATIONATTR);
    class_addmethod(c, zov::asMethod(&commentPaint), "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&commentSet), "set", ATOM_SYMBOL, 0);
    zov::toolkitboxes::addFieldAttribute(c, "text", "symbol", offsetof(t_popupcomment, text));
    zov::toolkitboxes::addColourAttribute(c, "textcolor", offsetof(t_popupcomment, textcolor));
    class_register(gensym("box"), c);
    g_commentBoxClass = c;

    c = makeClass("colorpopup.slider", zov::asMethod(&sliderNew), sizeof(t_popupslider));
    class_addmethod(c, zov::asMethod(&sliderPaint), "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&sliderMouseDown), "mousedown", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&sliderMouseDrag), "mousedrag", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&sliderMouseUp), "mouseup", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&sliderGetValueOf), "getvalueof", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&sliderSetValueOf), "setvalueof", ATOM_NOTCALLABLE, 0);
    zov::toolkitboxes::addColourAttribute(c, "bgcolor", offsetof(t_popupslider, bgcolor));
    zov::toolkitboxes::addFieldAttribute(c, "size", "long", offsetof(t_popupslider, size));
    zov::toolkitboxes::addFieldAttribute(c, "thickness", "float64", offsetof(t_popupslider, thickness));
    zov::toolkitboxes::addFieldAttribute(c, "knobshape", "long", offsetof(t_popupslider, knobshape));
    class_register(gensym("box"), c);
    g_sliderBoxClass = c;
}

} // namespace zov::toolkitboxes
