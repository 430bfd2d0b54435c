/* The inlet and outlet boxes. The two classes are twins: an inlet box makes an outlet on
   itself and, on its patcher, an inlet record that passes every message unchanged to that
   outlet; an outlet box makes an outlet on its patcher and, on itself, an inlet record that
   passes every message to that outlet. When the patcher lies in a box, "imbed" hands the
   patcher's inlet or outlet to that box, which keeps them in the order of the boxes' x.

   Painting refreshes the index (a changed number redraws the peers), then the drawing layer
   draws the triangle and the number. The double click's brief highlight of the holding box
   waits for the patcher view. */
#include "box/inoutlet.h"

#include <cstring>
#include <string>

#include "box/boxinternal.h"
#include "box/style.h"
#include "data/dictionaryattributes.h"
#include "data/stringobject.h"
#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"

using namespace zov::box;
using zov::asMethod;

namespace {

constexpr long kClassFlags = 0x80000;
constexpr long kBoxFlags = 0x26;
// Size of the caller's text buffer that assistPort fills: its writes stop at index 511, so a
// buffer handed to "assist" must hold at least 512 bytes.
constexpr size_t kCommentMax = 512;

// Both class pointers stay null until their init function succeeds. They guard against a second
// registration, and portOf and releaseIoPort compare them with an object's class to tell the kinds
// apart.
t_class *g_inletClass = nullptr;
t_class *g_outletClass = nullptr;

// What differs between the twin classes, kept as data so that one set of helpers serves both.
// Helpers that run before an object exists are passed the record; later ones find it through
// portOf.
struct Port {
    bool outlet;
    const char *portAttribute;
    const char *noComment;
    double labelTop;
    char unnumbered;
};

constexpr Port kInlet{false, "inlet", "Outputs Incoming Messages to Patcher", 0.05, 'i'};
constexpr Port kOutlet{true, "outlet", "Sends Messages Out Patcher's Outlet", 0.45, 'o'};

// Picks the record by class, so an object needs no kind field of its own. Whatever is not of the
// outlet class counts as an inlet. The const_cast is there because object_class takes a non-const
// pointer.
const Port &portOf(const t_jinlet *x) { return object_class(const_cast<t_jinlet *>(x)) == g_outletClass ? kOutlet : kInlet; }

// Key a holder carries in its obex to refuse ports; imbedPort looks it up. The static keeps the
// symbol after the first gensym.
t_symbol *noImbedKey()
{
    static t_symbol *const key = gensym("##noimbedinoutlets##");
    return key;
}

t_jpatcher *holderParent(t_object *holder) { return holder ? patcherOf(asBox(holder)) : nullptr; }

// Shared constructor. The order matters: the box is set up, the port made, the comment string
// created, the port handed to the holder, and only then are the dictionary's attributes applied.
// Without a dictionary as first argument, or without a registered class, nothing is allocated and
// null is returned.
void *newPort(t_class *c, const Port &port, long argc, t_atom *argv)
{
    t_dictionary *d = argc > 0 ? dictionaryAtom(argv) : nullptr;
    if (!d || !c)
        return nullptr;
    auto *x = static_cast<t_jinlet *>(object_alloc(c));
    if (!x)
        return nullptr;
    // Set before jbox_new can fail, because freePort tests j_port and j_comment and must find null
    // there when nothing has been made yet.
    x->j_port = nullptr;
    x->j_comment = nullptr;
    x->j_patcher = nullptr;
    x->j_shownindex = 0;
    // An opaque mid grey as the starting colour; attr_dictionary_process runs later, so a colour
    // in the dictionary replaces it.
    x->j_tricolor[0] = x->j_tricolor[1] = x->j_tricolor[2] = 0.5;
    x->j_tricolor[3] = 1;
    if (jbox_new(&x->j_box, kBoxFlags, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    t_object *self = &x->j_box.b_ob;
    x->j_box.b_firstin = self;
    t_jpatcher *p = patcherOf(&x->j_box);
    x->j_patcher = p;
    if (port.outlet) {
        // The outlet belongs to the patcher (p->ob), not to this box; j_port remembers it so that
        // it can be imbedded, indexed and released later.
        t_outlet *out = outlet_append(&p->ob, nullptr, nullptr);
        x->j_port = out;
        // Chained, the patcher's outlet knows what feeds it: its type and probes look inside.
        inlet_chain(c_inlet_new(self, reinterpret_cast<t_object *>(out), nullptr, nullptr));
    } else {
        // The mirror case: the outlet sits on this box and the patcher gets the inlet record.
        // j_port holds the record, since that is the side the holder shows.
        t_outlet *out = outlet_append(self, nullptr, nullptr);
        x->j_port = inlet_append(&p->ob, reinterpret_cast<t_object *>(out), nullptr, nullptr);
    }
    // The string must exist before attr_dictionary_process, because setComment refuses to work
    // while j_comment is null and a saved comment would be lost.
    x->j_comment = reinterpret_cast<t_object *>(string_new(""));
    jbox_io(&x->j_box);
    // A patcher with no holding box has nobody to hand the port to. Otherwise j_port must already
    // be set here, as imbedPort returns without it.
    if (p->box)
        object_method(x, names().imbed, p->box);
    attr_dictionary_process(x, d);
    jbox_ready(&x->j_box);
    return x;
}

/* Frees the port with the holder's cords to it; the holder's ports close up at once. */
void releasePort(t_jinlet *x)
{
    if (!x->j_port)
        return;
    // With a holder that lies in a parent patcher, the parent is asked to do the work because the
    // cords to the port are its own. Without one there are no such cords to look after, and the
    // port is freed directly.
    t_object *holder = x->j_patcher ? x->j_patcher->box : nullptr;
    if (t_jpatcher *parent = holderParent(holder))
        object_method(parent, gensym("freelinesconnectedto"), holder, reinterpret_cast<void *>(1), x->j_port);
    else
        freeobject(static_cast<t_object *>(x->j_port));
    // Clearing the pointer makes a second call harmless: releaseIoPort may release the port early,
    // and freePort calls here again when the box itself is freed.
    x->j_port = nullptr;
}

void freePort(t_jinlet *x)
{
    if (!x)
        return;
    // The port goes first, while j_patcher and the box are still usable. The peers are redrawn
    // next, since removing one port can change the numbers the others show, and only then is the
    // box taken apart.
    releasePort(x);
    jbox_redrawpeers(&x->j_box);
    jbox_free(&x->j_box);
    if (x->j_comment)
        object_free(x->j_comment);
    x->j_comment = nullptr;
}

// The field holds a string object, but the attribute's value is a symbol, so the text is converted
// here. An empty comment gives a count of zero and still reports success.
t_zov_err getComment(t_jinlet *x, long *argc, t_atom **argv)
{
    if (!x || !argc || !argv)
        return ZOV_ERR_GENERIC;
    const char *text = x->j_comment ? string_getptr(reinterpret_cast<t_string *>(x->j_comment)) : nullptr;
    if (!text || !*text) {
        *argc = 0;
        return ZOV_ERR_NONE;
    }
    char allocated = 0;
    if (atom_alloc(argc, argv, &allocated) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setsym(*argv, gensym(text));
    return ZOV_ERR_NONE;
}

// Only the first atom counts, and only if it is a symbol: a number or an empty list stores the
// empty text, which clears the comment. The string object stays the same and just its text
// changes.
t_zov_err setComment(t_jinlet *x, long argc, t_atom *argv)
{
    if (!x || !x->j_comment)
        return ZOV_ERR_GENERIC;
    const char *text = argc > 0 && argv && atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv)->s_name : "";
    string_setvaluetext(reinterpret_cast<t_string *>(x->j_comment), text);
    return ZOV_ERR_NONE;
}

void jsavePort(t_jinlet *x, t_dictionary *d)
{
    if (!x || !d || !x->j_comment)
        return;
    // An empty comment leaves no entry in the dictionary, so a box without one saves nothing for
    // it.
    const char *text = string_getptr(reinterpret_cast<t_string *>(x->j_comment));
    if (text && *text)
        dictionary_appendstring(d, gensym("comment"), text);
}

// Reached by name as "imbed", from newPort or from other senders. The port is left out when the
// holder has an entry under noImbedKey, whatever that entry's value is.
void imbedPort(t_jinlet *x, t_object *holder)
{
    if (!x || !holder || !x->j_port)
        return;
    t_object *marked = nullptr;
    if (object_obex_lookup(holder, noImbedKey(), &marked) == ZOV_ERR_NONE)
        return;
    if (portOf(x).outlet)
        jbox_outlet(asBox(holder), x->j_port);
    else
        jbox_inlet(asBox(holder), x->j_port);
}

// The number is asked of the holder each time rather than stored, because it changes as boxes move
// or go. A patcher without a holder, or a box whose port is already released, gives 0.
long indexOf(t_jinlet *x)
{
    t_object *holder = x && x->j_patcher ? x->j_patcher->box : nullptr;
    if (!holder || !x->j_port)
        return 0;
    return portOf(x).outlet ? jbox_getoutletindex(asBox(holder), x->j_port)
                            : jbox_getinletindex(asBox(holder), x->j_port);
}

void paintPort(t_jinlet *x, t_object *view)
{
    if (!x)
        return;
    const long index = indexOf(x);
    if (index != x->j_shownindex) {
        // Stored before the peers are redrawn, so a repaint finds the values equal and does not
        // ask again. If the box showed 2 and is now 3, it stores 3 and asks for one redraw; the
        // next paint compares 3 with 3 and only draws.
        x->j_shownindex = index;
        jbox_redrawpeers(&x->j_box);
    }
    boxServices().paintPortBox(&x->j_box, view, index, portOf(x).outlet ? 1 : 0);
}

void drawParams(t_jinlet *x, t_object *view, t_jboxdrawparams *params)
{
    if (!params)
        return;
    // The general values are filled in first, then the two that these boxes fix for themselves are
    // overwritten; the other order would lose them.
    jbox_getdrawparams(x ? &x->j_box : nullptr, view, params);
    params->d_cornersize = 16;
    params->d_borderthickness = 0;
}

/* Shows the patcher that holds this one and briefly highlights the holding box in its first
   view (scrolled into view). */
void openParent(t_jinlet *x)
{
    t_jpatcher *parent = x && x->j_patcher ? holderParent(x->j_patcher->box) : nullptr;
    // Methods are looked up before sending, here and for "tinge" below, so a parent or view that
    // lacks one ends the action quietly.
    if (!parent || !zgetfn(&parent->ob, gensym("vis")))
        return;
    object_method(parent, gensym("vis"));
    // Fetched only after "vis" has been sent, so that a view opened by it can be found.
    t_object *view = jpatcher_get_firstview(parent);
    if (!view || !zgetfn(view, gensym("tinge")))
        return;
    // A local atom passed by address: it is valid only during the call, so the receiver must not
    // keep the pointer.
    t_atom holder = zov::objectAtom(x->j_patcher->box);
    object_method(view, gensym("tinge"), reinterpret_cast<void *>(1), &holder, nullptr, reinterpret_cast<void *>(1),
                  reinterpret_cast<void *>(1), nullptr);
}

/* The longest prefix of text within max bytes that ends on a character boundary. */
size_t cutAtCharacter(const char *text, size_t max)
{
    size_t n = std::strlen(text);
    if (n <= max)
        return n;
    n = max;
    // In UTF-8 a byte of the form 10xxxxxx continues a character. If max is 509 and a two-byte
    // character occupies bytes 508 and 509, text[509] is a continuation byte, so n steps back to
    // 508 and the whole character is dropped instead of half of it.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

void assistPort(t_jinlet *x, char *s)
{
    if (!s)
        return;
    const char *text = x && x->j_comment ? string_getptr(reinterpret_cast<t_string *>(x->j_comment)) : nullptr;
    if (!text || !*text) {
        // strncpy writes no terminator when the source fills the limit, so the last byte is set by
        // hand.
        std::strncpy(s, portOf(x).noComment, kCommentMax - 1);
        s[kCommentMax - 1] = '\0';
        return;
    }
    // Two quotes and the terminator share the 512 bytes with the comment.
    const size_t n = cutAtCharacter(text, kCommentMax - 3);
    s[0] = '"';
    std::memcpy(s + 1, text, n);
    s[n + 1] = '"';
    s[n + 2] = '\0';
}

// The symbol's s_thing carries the text buffer between comlet_new, which fills it, and
// takePendingComment, which empties it. The next inlet or outlet box made through stdargs
// therefore receives the comment.
t_symbol *pendingBuffer()
{
    static t_symbol *const held = gensym("g_inout_binlet");
    return held;
}

/* The pending comment's text, the buffer emptied; empty when none is pending. */
std::string takePendingComment()
{
    void *buffer = pendingBuffer()->s_thing;
    if (!buffer || binbuf_countatoms(buffer) == 0)
        return {};
    // A handle of size 0 that binbuf_totext grows as needed; it is freed here once the text has
    // been copied into the string.
    t_handle text = sysmem_newhandle(0);
    t_ptr_uint size = 0;
    std::string taken;
    if (text && binbuf_totext(buffer, text, &size) == 0 && *text)
        taken.assign(*text, size);
    if (text)
        sysmem_freehandle(text);
    // Emptied even if the conversion failed, so that one comment cannot reach two boxes.
    binbuf_clear(buffer);
    // Strips the closing punctuation of the text form from the end only: "left input;" followed by
    // a zero byte becomes "left input", while a semicolon inside the text stays.
    while (!taken.empty() && (taken.back() == ';' || taken.back() == ' ' || taken.back() == '\0'))
        taken.pop_back();
    return taken;
}

void stdargsPort(t_dictionary *d, long argc, t_atom *argv)
{
    // Taken before d is checked, so a call without a dictionary still uses up the pending comment
    // and does not leave it for a later box.
    const std::string comment = takePendingComment();
    if (!d)
        return;
    // The arguments are x, y and one size that serves as both width and height: 20 40 25 becomes
    // the rectangle 20 40 25 25. With fewer than three, no rectangle is written, but the comment
    // still is.
    if (argc >= 3 && argv) {
        t_atom rect[4];
        atom_setfloat(rect, atom_getfloat(argv));
        atom_setfloat(rect + 1, atom_getfloat(argv + 1));
        atom_setfloat(rect + 2, atom_getfloat(argv + 2));
        atom_setfloat(rect + 3, atom_getfloat(argv + 2));
        dictionary_appendatoms(d, names().patching_rect, 4, rect);
    }
    if (!comment.empty())
        dictionary_appendstring(d, gensym("comment"), comment.c_str());
}

// Exposes the j_port pointer itself, with no accessors of its own, under the name the port record
// gives: "inlet" or "outlet".
void addPortAttribute(t_class *c, const Port &port)
{
    class_addattr(c, attr_offset_new(port.portAttribute, gensym("object"), 0x302, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_jinlet, j_port))));
}

// The accessors are needed because j_comment points to a string object, while users of the
// attribute deal in symbols.
void addCommentAttribute(t_class *c, method get, method set)
{
    class_addattr(c, attr_offset_new("comment", gensym("object"), 0, get, set,
                                     static_cast<long>(offsetof(t_jinlet, j_comment))));
    class_attr_addattr_parse(c, "comment", "style", gensym("symbol"), 0, "text_onesymbol");
    class_attr_addattr_parse(c, "comment", "label", gensym("symbol"), 0, "Comment");
    class_attr_addattr_parse(c, "comment", "category", gensym("symbol"), 0, "Behavior");
    // Goes with jsavePort, which writes the "comment" entry itself.
    class_attr_addattr_parse(c, "comment", "selfsave", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "comment", "basic", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "comment", "introduced", gensym("symbol"), 0, "7.0.0");
}

void addSharedAttributes(t_class *c, const char *preview)
{
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0. 0. 30. 30.");
    class_addattr(c, attr_offset_array_new("tricolor", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           static_cast<long>(offsetof(t_jinlet, j_tricolor))));
    class_attr_addattr_parse(c, "tricolor", "paint", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "tricolor", "style", gensym("symbol"), 0, "rgba");
    // The value is parsed into atoms, so the inner quotes keep the two words together as one
    // symbol.
    class_attr_addattr_parse(c, "tricolor", "label", gensym("symbol"), 0, "\"Triangle Color\"");
    class_attr_addattr_parse(c, "tricolor", "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "tricolor", "preview", gensym("symbol"), 0, preview);
    class_attr_addattr_parse(c, "tricolor", "introduced", gensym("symbol"), 0, "7.0.0");
    // Links the box's "tricolor" to the style's "color", so a style can supply the triangle's
    // colour.
    class_attr_stylemap(c, "tricolor", "color");
    class_attr_setstyle(c, "tricolor");
    class_attr_addattr_parse(c, "style", "introduced", gensym("symbol"), 0, "7.0.0");
}

// Builds and registers one class from the methods of either twin. Both use the size of t_jinlet,
// as the shared helpers work on that layout. It returns null if class_new fails, which the init
// functions check before adding more.
t_class *makeClass(const char *name, const Port &port, method create, method destroy, method getComment_,
                   method setComment_, method jsave, method paint, method imbed, method drawparams, method dblclick,
                   method assist, method stdargs, method getindex, const char *preview)
{
    t_class *c = class_new(name, create, destroy, sizeof(t_jinlet), nullptr, ATOM_VARLIST, 0);
    if (!c)
        return nullptr;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    // Must precede addSharedAttributes, which adjusts "patching_rect" and "style" without adding
    // them here.
    jbox_initclass(c, kClassFlags);
    // Both branches add the same two attributes; only the order of registration differs between
    // the classes.
    if (port.outlet) {
        addPortAttribute(c, port);
        addCommentAttribute(c, getComment_, setComment_);
    } else {
        addCommentAttribute(c, getComment_, setComment_);
        addPortAttribute(c, port);
    }
    addSharedAttributes(c, preview);
    class_addmethod(c, jsave, "jsave", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, paint, "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, imbed, "imbed", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, drawparams, "getdrawparams", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, dblclick, "mousedoubleclick", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, assist, "assist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, stdargs, "stdargs", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, getindex, "getindex", ATOM_NOTCALLABLE, 0);
    class_register(names().box, c);
    return c;
}

// Handler for the plain "dblclick" message, which brings no view, point or modifiers; both classes
// share it.
void inletDblclick(t_jinlet *x) { openParent(x); }

} // namespace

namespace zov::box {

// Lets a caller drop the port before the box is freed. Any other kind of box is ignored, and the
// test of c keeps a null class from matching a class pointer that is still null.
void releaseIoPort(t_object *box)
{
    t_class *c = box ? object_class(box) : nullptr;
    if (c && (c == g_inletClass || c == g_outletClass))
        releasePort(reinterpret_cast<t_jinlet *>(box));
}

} // namespace zov::box

extern "C" {

void jinlet_initclass(void)
{
    // A repeated call does nothing once the class exists; after a failure the pointer is still
    // null, so a later call tries again.
    if (g_inletClass)
        return;
    gensym("g_inout_binlet");
    g_inletClass = makeClass(
        "inlet", kInlet, asMethod(&jinlet_new), asMethod(&jinlet_free), asMethod(&jinlet_attr_getcomment),
        asMethod(&jinlet_attr_setcomment), asMethod(&jinlet_jsave), asMethod(&jinlet_paint), asMethod(&jinlet_imbed),
        asMethod(&jinlet_getdrawparams), asMethod(&jinlet_mousedoubleclick), asMethod(&jinlet_assist),
        asMethod(&jinlet_stdargs), asMethod(&jinlet_getindex), "triangle_fill_270");
    if (g_inletClass)
        class_addmethod(g_inletClass, asMethod(&inletDblclick), "dblclick", 0);
}

void joutlet_initclass(void)
{
    if (g_outletClass)
        return;
    g_outletClass = makeClass(
        "outlet", kOutlet, asMethod(&joutlet_new), asMethod(&joutlet_free), asMethod(&joutlet_attr_getcomment),
        asMethod(&joutlet_attr_setcomment), asMethod(&joutlet_jsave), asMethod(&joutlet_paint),
        asMethod(&joutlet_imbed), asMethod(&joutlet_getdrawparams), asMethod(&joutlet_mousedoubleclick),
        asMethod(&joutlet_assist), asMethod(&joutlet_stdargs), asMethod(&joutlet_getindex), "triangle_fill_90");
    if (g_outletClass)
        class_addmethod(g_outletClass, asMethod(&inletDblclick), "dblclick", 0);
}

// From here on, thin entry points with the signatures the class methods need; each drops the
// arguments it has no use for and passes the rest to the shared helper.
void *jinlet_new(t_symbol *, long argc, t_atom *argv) { return newPort(g_inletClass, kInlet, argc, argv); }
void *joutlet_new(t_symbol *, long argc, t_atom *argv) { return newPort(g_outletClass, kOutlet, argc, argv); }
void jinlet_free(t_jinlet *x) { freePort(x); }
void joutlet_free(t_joutlet *x) { freePort(x); }

t_zov_err jinlet_attr_getcomment(t_jinlet *x, void *, long *argc, t_atom **argv) { return getComment(x, argc, argv); }
t_zov_err joutlet_attr_getcomment(t_joutlet *x, void *, long *argc, t_atom **argv) { return getComment(x, argc, argv); }
t_zov_err jinlet_attr_setcomment(t_jinlet *x, void *, long argc, t_atom *argv) { return setComment(x, argc, argv); }
t_zov_err joutlet_attr_setcomment(t_joutlet *x, void *, long argc, t_atom *argv) { return setComment(x, argc, argv); }

void jinlet_jsave(t_jinlet *x, t_dictionary *d) { jsavePort(x, d); }
void joutlet_jsave(t_joutlet *x, t_dictionary *d) { jsavePort(x, d); }
void jinlet_paint(t_jinlet *x, t_object *view) { paintPort(x, view); }
void joutlet_paint(t_joutlet *x, t_object *view) { paintPort(x, view); }
void jinlet_imbed(t_jinlet *x, t_object *holder) { imbedPort(x, holder); }
void joutlet_imbed(t_joutlet *x, t_object *holder) { imbedPort(x, holder); }

void jinlet_getdrawparams(t_jinlet *x, t_object *view, t_jboxdrawparams *params) { drawParams(x, view, params); }
void joutlet_getdrawparams(t_joutlet *x, t_object *view, t_jboxdrawparams *params) { drawParams(x, view, params); }
void jinlet_mousedoubleclick(t_jinlet *x, t_object *, t_pt, long) { openParent(x); }
void joutlet_mousedoubleclick(t_joutlet *x, t_object *, t_pt, long) { openParent(x); }
void jinlet_assist(t_jinlet *x, void *, long, long, char *s) { assistPort(x, s); }
void joutlet_assist(t_joutlet *x, void *, long, long, char *s) { assistPort(x, s); }
void jinlet_stdargs(t_dictionary *d, t_symbol *, long argc, t_atom *argv) { stdargsPort(d, argc, argv); }
void joutlet_stdargs(t_dictionary *d, t_symbol *, long argc, t_atom *argv) { stdargsPort(d, argc, argv); }
long jinlet_getindex(t_jinlet *x) { return indexOf(x); }
long joutlet_getindex(t_joutlet *x) { return indexOf(x); }

// Makes no object: it stores its arguments as the pending comment and returns null on every path.
// The buffer is created on first use and then kept on the symbol for later calls.
void *comlet_new(t_symbol *, long argc, t_atom *argv)
{
    t_symbol *held = pendingBuffer();
    if (!held->s_thing)
        held->s_thing = binbuf_new();
    if (held->s_thing)
        binbuf_set(held->s_thing, nullptr, argc, argv);
    return nullptr;
}

} // extern "C"
