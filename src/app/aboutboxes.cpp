/* The About window's own boxes, for where no class serves the public names "comment",
   "textbutton" and "message" (`zov::patcher::namedBoxClass`): a line of text, a button with a
   text whose release over it sends a bang out of its outlet, and a hidden message that sends
   its ";receiver message" lines when banged. They do what the window needs of them and nothing
   more, under private names a person typing the public ones never meets. */
#include "app/aboutboxes.h"

#include <cstddef>
#include <string>

#include "app/zovobject.h"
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
#include "view/patcherview.h"
#include "zov/atomformats.h"
#include "zov/dispatch.h"
#include "zov/ports.h"

namespace {

// The t_jbox comes first, so a pointer to the whole is also a pointer to its box; the
// constructor's cast and the shared free and notify methods rest on this. The fields after it are
// attributes, written through their offsets.
struct t_aboutcomment {
    t_jbox b;
    t_symbol *text;
    t_jrgba textcolor;
    t_jrgba bgcolor;
    char fixwidth;
};

struct t_abouttextbutton {
    t_jbox b;
    t_symbol *text;
    t_jrgba textcolor, bgcolor, color, selectioncolor;
    // Set from mouse down to mouse up; the paint method picks its colours by it.
    char pressed;
    void *outlet;
};

struct t_aboutmessage {
    t_jbox b;
    t_symbol *text;
};

// Null until registration; each constructor passes its own class to newWidgetBox.
t_class *g_aboutCommentClass = nullptr, *g_aboutButtonClass = nullptr, *g_aboutMessageClass = nullptr;

// The rectangle starts zeroed, so its size is 0 by 0 if the call leaves it unfilled. Painting uses
// only the width and height, since a box draws from its own corner at 0, 0.
t_rect aboutBoxRect(t_jbox *b, t_object *view)
{
    t_rect r{};
    jbox_get_rect_for_view(&b->b_ob, view, &r);
    return r;
}

void addAboutColour(t_class *c, const char *name, long offset)
{
    // Four doubles in a row at the offset match the red, green, blue and alpha of a t_jrgba.
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr,
                                           zov::asMethod(&jgraphics_attr_setrgba), 0, offset));
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
}

// The type name must match the field's C type, "char" for a char and "symbol" for a t_symbol
// pointer, because values are stored straight at the offset.
void addAboutField(t_class *c, const char *name, const char *type, long offset)
{
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, offset));
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
}

/* The text in the box's font, inset 2 from the sides; with fit, one line in a font made smaller
   (down to 8) where the box's is too wide for it. */
void drawAboutText(t_jbox *b, t_jgraphics *g, const char *text, const t_jrgba &colour, const t_rect &r, long justification,
                   long flags, bool fit = false)
{
    // Leaves before the font and layout are made, so there is nothing to release.
    if (!text || !*text)
        return;
    t_jfont *font = jbox_createfont(&b->b_ob);
    if (font && fit) {
        // Tries sizes in steps of 0.5 until the text fits between the insets: a box 100 wide
        // leaves 96. From 12 the last size tried is 8.5, which stays set if nothing fits, and the
        // layout's flags then decide how the text is cut. A box font of 8 or less skips the loop
        // and keeps the size it was made with.
        for (double size = jbox_get_fontsize(&b->b_ob); size > 8; size -= 0.5) {
            double w = 0, h = 0;
            jfont_set_font_size(font, size);
            jfont_text_measure(font, text, &w, &h);
            if (w <= r.width - 4)
                break;
        }
    }
    t_jtextlayout *layout = jtextlayout_create();
    if (font && layout) {
        jtextlayout_set(layout, text, font, 2, 0, r.width - 4, r.height, justification, flags);
        jtextlayout_settextcolor(layout, &colour);
        jtextlayout_draw(layout, g);
    }
    // Font and layout are released separately, because either may be null when the other is not.
    if (layout)
        jtextlayout_destroy(layout);
    if (font)
        jfont_destroy(font);
}

void fillAboutBackground(t_jgraphics *g, const t_jrgba &colour, const t_rect &r)
{
    // The comment's and button's default backgrounds have alpha 0, so without a bgcolor of their
    // own they leave here and show what lies behind.
    if (colour.alpha <= 0)
        return;
    jgraphics_set_source_jrgba(g, &colour);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
}

// The order matters: defaults first, then the dictionary, whose saved attributes replace them, and
// jbox_ready last, once the box is complete. Defaults set after the dictionary would wipe out the
// saved text and colours.
void *aboutCommentNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_aboutcomment *>(zov::toolkitboxes::newWidgetBox(
        g_aboutCommentClass, argc, argv, &d, JBOX_NODRAWBOX | JBOX_GROWBOTH | JBOX_FONTATTR));
    if (!x)
        return nullptr;
    x->b.b_ignoreclick = 1;
    x->text = gensym("");
    x->textcolor = {0, 0, 0, 1};
    x->bgcolor = {1, 1, 1, 0};
    x->fixwidth = 0;
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void aboutCommentSet(t_aboutcomment *x, t_symbol *s)
{
    // The field is written directly, not through its attribute, so the redraw has to be asked for
    // here. A null symbol becomes the empty one.
    x->text = s ? s : gensym("");
    jbox_redraw(&x->b);
}

/* Several lines from the top: the credit text wraps within the box. */
void aboutCommentPaint(t_aboutcomment *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g)
        return;
    const t_rect r = aboutBoxRect(&x->b, view);
    fillAboutBackground(g, x->bgcolor, r);
    drawAboutText(&x->b, g, x->text ? x->text->s_name : "", x->textcolor, r, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0);
}

void *aboutButtonNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_abouttextbutton *>(zov::toolkitboxes::newWidgetBox(
        g_aboutButtonClass, argc, argv, &d, JBOX_NODRAWBOX | JBOX_GROWBOTH | JBOX_FONTATTR));
    if (!x)
        return nullptr;
    x->outlet = outlet_new(x, nullptr);
    x->text = gensym("");
    x->textcolor = {0, 0, 0, 1};
    x->bgcolor = {1, 1, 1, 0};
    x->color = {0, 0, 0, 1};
    x->selectioncolor = {0.55, 0.55, 0.55, 1};
    x->pressed = 0;
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

/* Pressed, the button's background takes the selection colour and its text the button colour. */
void aboutButtonPaint(t_abouttextbutton *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g)
        return;
    const t_rect r = aboutBoxRect(&x->b, view);
    fillAboutBackground(g, x->pressed ? x->selectioncolor : x->bgcolor, r);
    drawAboutText(&x->b, g, x->text ? x->text->s_name : "", x->pressed ? x->color : x->textcolor, r,
                  JGRAPHICS_TEXT_JUSTIFICATION_HCENTERED | JGRAPHICS_TEXT_JUSTIFICATION_VCENTERED,
                  JGRAPHICS_TEXTLAYOUT_USEELLIPSIS, true);
}

// Only shows the press and tells listeners; the bang waits for the release, so dragging off the
// button before letting go cancels it.
void aboutButtonMouseDown(t_abouttextbutton *x, t_object *, t_pt, long)
{
    x->pressed = 1;
    object_notify(x, gensym("mousedown"), nullptr);
    jbox_redraw(&x->b);
}

// The button is reset and its redraw asked for before anything is sent, and the bang comes last:
// receivers run inside it, and nothing of x is read after it returns.
void aboutButtonMouseUp(t_abouttextbutton *x, t_object *view, t_pt pt, long)
{
    x->pressed = 0;
    jbox_redraw(&x->b);
    object_notify(x, gensym("mouseup"), nullptr);
    const t_rect r = view ? aboutBoxRect(&x->b, view) : t_rect{};
    // The point is measured from the box's corner and the edges count: in a box of 80 by 20, the
    // point 80, 20 is a hit and 81, 5 is not. Without a view there is no rectangle to test, and
    // the release counts as a hit.
    if (!view || (pt.x >= 0 && pt.y >= 0 && pt.x <= r.width && pt.y <= r.height))
        outlet_bang(static_cast<t_outlet *>(x->outlet));
}

void *aboutMessageNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_aboutmessage *>(zov::toolkitboxes::newWidgetBox(g_aboutMessageClass, argc, argv, &d));
    if (!x)
        return nullptr;
    x->text = gensym("");
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

// The text is copied before the first line goes out and x is not touched afterwards, so a line may
// change this box's text without disturbing those still to be sent.
void aboutMessageBang(t_aboutmessage *x)
{
    if (x->text)
        zov::app::sendAboutMessageLines(x->text->s_name);
}

// The colours are fixed, as this class registers no attributes for them. Text too long for the box
// ends in an ellipsis at the box's own font size, where the button first tries smaller ones.
void aboutMessagePaint(t_aboutmessage *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g)
        return;
    const t_rect r = aboutBoxRect(&x->b, view);
    fillAboutBackground(g, {0.85, 0.85, 0.85, 1}, r);
    drawAboutText(&x->b, g, x->text ? x->text->s_name : "", {0, 0, 0, 1}, r,
                  JGRAPHICS_TEXT_JUSTIFICATION_LEFT | JGRAPHICS_TEXT_JUSTIFICATION_VCENTERED, JGRAPHICS_TEXTLAYOUT_USEELLIPSIS);
}

// Serves all three classes: their own fields hold plain numbers and symbols, which the symbol
// table keeps, and the button's outlet goes with its object. A field that owns memory would need
// its own release here.
void freeAboutBox(t_jbox *b) { jbox_free(b); }

t_zov_err aboutBoxNotify(t_jbox *b, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    return jbox_notify(b, s, msg, sender, data);
}

// The class comes back unregistered, so that the caller can add its methods and attributes first;
// null when it could not be made.
t_class *makeAboutBoxClass(const char *name, method make, long size, long flags)
{
    t_class *c = zov::toolkitboxes::newWidgetClass(name, make, zov::asMethod(&freeAboutBox), size, flags);
    if (c)
        class_addmethod(c, zov::asMethod(&aboutBoxNotify), "notify", ATOM_NOTCALLABLE, 0);
    return c;
}

} // namespace

namespace zov::app {

void registerAboutBoxClasses()
{
    // The comment class's pointer doubles as the mark that registration has run.
    if (g_aboutCommentClass)
        return;
    t_class *c = makeAboutBoxClass(kAboutComment, zov::asMethod(&aboutCommentNew), sizeof(t_aboutcomment), JBOX_FONTATTR);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&aboutCommentPaint), "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&aboutCommentSet), "set", ATOM_SYMBOL, 0);
    addAboutField(c, "text", "symbol", offsetof(t_aboutcomment, text));
    addAboutField(c, "fixwidth", "char", offsetof(t_aboutcomment, fixwidth));
    addAboutColour(c, "textcolor", offsetof(t_aboutcomment, textcolor));
    addAboutColour(c, "bgcolor", offsetof(t_aboutcomment, bgcolor));
    // Registered only once its methods and attributes are in place; the pointer the constructor
    // needs is stored right after, before any box is made.
    class_register(gensym("box"), c);
    g_aboutCommentClass = c;

    c = makeAboutBoxClass(kAboutTextButton, zov::asMethod(&aboutButtonNew), sizeof(t_abouttextbutton), JBOX_FONTATTR);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&aboutButtonPaint), "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&aboutButtonMouseDown), "mousedown", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&aboutButtonMouseUp), "mouseup", ATOM_NOTCALLABLE, 0);
    addAboutField(c, "text", "symbol", offsetof(t_abouttextbutton, text));
    addAboutColour(c, "textcolor", offsetof(t_abouttextbutton, textcolor));
    addAboutColour(c, "bgcolor", offsetof(t_abouttextbutton, bgcolor));
    addAboutColour(c, "color", offsetof(t_abouttextbutton, color));
    addAboutColour(c, "selectioncolor", offsetof(t_abouttextbutton, selectioncolor));
    class_register(gensym("box"), c);
    g_aboutButtonClass = c;

    c = makeAboutBoxClass(kAboutMessage, zov::asMethod(&aboutMessageNew), sizeof(t_aboutmessage), JBOX_FONTATTR);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&aboutMessagePaint), "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&aboutMessageBang), "bang", 0);
    addAboutField(c, "text", "symbol", offsetof(t_aboutmessage, text));
    class_register(gensym("box"), c);
    g_aboutMessageClass = c;
}

// Walks from one ';' to the next, sending each piece before the following one is parsed, so a line
// can act on what an earlier one changed.
void sendAboutMessageLines(const char *text)
{
    const std::string all = text ? text : "";
    /* What comes before the first ';' would leave through an outlet this box does not have. */
    size_t at = all.find(';');
    while (at != std::string::npos) {
        const size_t next = all.find(';', at + 1);
        // In "; a b; c d 1" the separators are at 0 and 5, so the first piece takes 4 characters
        // from 1, " a b"; the last piece has no separator after it and runs to the end.
        const std::string line = all.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        // Moved on before parsing, so that the continue below still advances to the next line.
        at = next;
        long argc = 0;
        t_atom *argv = nullptr;
        if (atom_setparse(&argc, &argv, line.c_str()) != ZOV_ERR_NONE || !argv) {
            continue;
        }
        // The first word names the receiver and the second the message, leaving argc - 2
        // arguments: " c d 1" sends d to c with the single argument 1. A line such as "c 5" is
        // passed over, its second word being a number.
        if (argc >= 2 && atom_gettype(argv) == ATOM_SYMBOL && atom_gettype(argv + 1) == ATOM_SYMBOL)
            if (t_object *to = zovReceiver(atom_getsym(argv)))
                typedmess(to, atom_getsym(argv + 1), static_cast<short>(argc - 2), argv + 2);
        // Released only after typedmess has returned, since the arguments it was given lie inside
        // this array; lines that sent nothing come through here too.
        sysmem_freeptr(argv);
    }
}

} // namespace zov::app
