/* jbox_initclass and the box's attribute table: geometry, fonts, colours, names and ids,
   presentation membership and the behaviour flags, with their setters and getters.

   Box-drawing defaults: corner 0, frame 1; inlet and outlet 8 high at offset 0. */
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>

#include "box/boxassist.h"
#include "box/boxinternal.h"
#include "kernel/console.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/strings.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributeinternals.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"

using namespace zov::box;
using zov::asMethod;

namespace {

// The USER flags close an attribute to the patch and the other flags close it to code as well.
// READ_ONLY leaves code able to read, since ATTR_GET_OPAQUE is not in it, and HIDDEN leaves code
// both reading and writing. The function add tells HIDDEN from READ_ONLY by the missing
// ATTR_SET_OPAQUE.
enum : long {
    WRITE_ONLY = ATTR_GET_OPAQUE | ATTR_GET_OPAQUE_USER,
    READ_ONLY = ATTR_SET_OPAQUE | ATTR_GET_OPAQUE_USER | ATTR_SET_OPAQUE_USER,
    HIDDEN = ATTR_GET_OPAQUE_USER | ATTR_SET_OPAQUE_USER
};

using Getter = t_zov_err (*)(t_jbox *, void *, long *, t_atom **);
using Setter = t_zov_err (*)(t_jbox *, void *, long, t_atom *);

// The byte offset of a t_jbox field, which lets an attribute read or write that field without a
// method of its own.
#define BOXFIELD(f) static_cast<long>(offsetof(t_jbox, f))

/* Getter results: the caller's array when it passed one, else a new one. */
template <typename Fill>
t_zov_err give(long n, long *ac, t_atom **av, Fill fill)
{
    if (t_zov_err e = zov::attr::prepareResult(n, ac, av))
        return e;
    // Runs to *ac as prepareResult left it, not to n, so the loop follows the count the caller is
    // told.
    for (long i = 0; i < *ac; ++i)
        fill(i, *av + i);
    return ZOV_ERR_NONE;
}

// A null symbol is given as the empty symbol, so a reader of the attribute gets a symbol in every
// case.
t_zov_err giveSymbol(t_symbol *s, long *ac, t_atom **av)
{
    return give(1, ac, av, [&](long, t_atom *a) { atom_setsym(a, s ? s : names().empty); });
}

t_zov_err giveObject(void *o, long *ac, t_atom **av)
{
    return give(1, ac, av, [&](long, t_atom *a) { atom_setobj(a, o); });
}

t_zov_err giveLong(t_atom_long v, long *ac, t_atom **av)
{
    return give(1, ac, av, [&](long, t_atom *a) { atom_setlong(a, v); });
}

// Reads n doubles in a row from v. Callers pass the address of a first field, such as
// b_patching_rect.x or b_color.red, so those structures must keep their doubles adjacent and in
// the order the attribute gives them.
t_zov_err giveDoubles(const double *v, long n, long *ac, t_atom **av)
{
    return give(n, ac, av, [&](long i, t_atom *a) { atom_setfloat(a, v[i]); });
}

/* Values read from files: numbers only, finite and within reach; sizes not negative. */
bool plausibleRect(long argc, t_atom *argv, long first)
{
    // The argument first is the place of argv[0] within x, y, width, height, and from place 2 on a
    // value is a size. A rectangle of 10 20 -5 is refused at its third value, and with first 2 a
    // size of -5 is refused at once, while a position may be negative. Atoms after the fourth are
    // not looked at.
    for (long i = 0; i < argc && i < 4; ++i) {
        const long type = atom_gettype(argv + i);
        if (type != ATOM_LONG && type != ATOM_FLOAT)
            return false;
        const double v = atom_getfloat(argv + i);
        // The finite test catches NaN, which would pass both comparisons that follow it.
        if (!std::isfinite(v) || std::fabs(v) > 1e9 || (first + i >= 2 && v < 0))
            return false;
    }
    return true;
}

t_symbol *textSymbol(const char *text) { return text ? gensym(text) : names().empty; }

/* Stores one symbol's text as an owned string (null for the empty symbol). */
t_zov_err setOwnedText(char **field, long argc, t_atom *argv)
{
    if (argc != 1 || atom_gettype(argv) != ATOM_SYMBOL)
        return ZOV_ERR_GENERIC;
    const char *text = atom_getsym(argv)->s_name;
    // The copy is made before the old text is freed, so running out of memory leaves the field as
    // it was. The empty symbol keeps copy null, and textSymbol turns that null back into the empty
    // symbol on reading.
    char *copy = nullptr;
    if (*text) {
        const size_t n = std::strlen(text) + 1;
        copy = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_uint>(n)));
        if (!copy)
            return ZOV_ERR_OUT_OF_MEM;
        std::memcpy(copy, text, n);
    }
    sysmem_freeptr(*field);
    *field = copy;
    return ZOV_ERR_NONE;
}

// Announces a change of an attribute other than the one being set. setRect needs it because the
// attribute set there is "rect", while the values that change belong to two others.
void notifyModified(t_jbox *b, const char *attr)
{
    object_notify(b, names().attr_modified, object_attr_get(&b->b_ob, gensym(attr)));
}

/* Rectangles */
t_zov_err setRectFrom(t_jbox *b, t_symbol *which, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || !plausibleRect(argc, argv, 0))
        return ZOV_ERR_GENERIC;
    jbox_setrect_fromatoms(b, which, argc, argv);
    return ZOV_ERR_NONE;
}

// At most two atoms are checked and passed on, so a longer list cannot reach the size: 10 20 300
// 400 moves the box to 10 20 and the rest is ignored. A single atom is accepted too.
t_zov_err setPosition(t_jbox *b, t_symbol *which, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || !plausibleRect(argc < 2 ? argc : 2, argv, 0))
        return ZOV_ERR_GENERIC;
    jbox_setrect_fromatoms(b, which, argc < 2 ? argc : 2, argv);
    return ZOV_ERR_NONE;
}

// Takes exactly two numbers, unlike a position, and writes them back together with the present x
// and y, so the box stays where it is.
t_zov_err setSize(t_jbox *b, t_symbol *which, long argc, t_atom *argv)
{
    if (argc != 2 || !argv || !plausibleRect(2, argv, 2))
        return ZOV_ERR_GENERIC;
    const t_rect *r = rectFor(b, which);
    jbox_setrect(b, which, r->x, r->y, atom_getfloat(argv), atom_getfloat(argv + 1));
    return ZOV_ERR_NONE;
}

t_zov_err getPatchingRect(t_jbox *b, void *, long *ac, t_atom **av)
{
    return giveDoubles(&b->b_patching_rect.x, 4, ac, av);
}
t_zov_err getPresentationRect(t_jbox *b, void *, long *ac, t_atom **av)
{
    return giveDoubles(&b->b_presentation_rect.x, 4, ac, av);
}
t_zov_err getPatchingPosition(t_jbox *b, void *, long *ac, t_atom **av) { return giveDoubles(&b->b_patching_rect.x, 2, ac, av); }
t_zov_err getPresentationPosition(t_jbox *b, void *, long *ac, t_atom **av)
{
    return giveDoubles(&b->b_presentation_rect.x, 2, ac, av);
}
// Starts at width, so the two doubles given are width and height.
t_zov_err getPatchingSize(t_jbox *b, void *, long *ac, t_atom **av) { return giveDoubles(&b->b_patching_rect.width, 2, ac, av); }
t_zov_err getPresentationSize(t_jbox *b, void *, long *ac, t_atom **av)
{
    return giveDoubles(&b->b_presentation_rect.width, 2, ac, av);
}

t_zov_err setPatchingRect(t_jbox *b, void *, long argc, t_atom *argv) { return setRectFrom(b, names().patching_rect, argc, argv); }
t_zov_err setPresentationRect(t_jbox *b, void *, long argc, t_atom *argv)
{
    return setRectFrom(b, names().presentation_rect, argc, argv);
}
// The values are checked once before either rectangle is touched, so a bad list changes neither.
t_zov_err setRect(t_jbox *b, void *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || !plausibleRect(argc, argv, 0))
        return ZOV_ERR_GENERIC;
    jbox_setrect_fromatoms(b, names().presentation_rect, argc, argv);
    notifyModified(b, "presentation_rect");
    jbox_setrect_fromatoms(b, names().patching_rect, argc, argv);
    notifyModified(b, "patching_rect");
    return ZOV_ERR_NONE;
}
t_zov_err setBothPositions(t_jbox *b, void *, long argc, t_atom *argv)
{
    // Both calls make the same checks on the same atoms, so a refusal comes from the first call,
    // before any rectangle has changed.
    if (t_zov_err e = setPosition(b, names().presentation_rect, argc, argv))
        return e;
    return setPosition(b, names().patching_rect, argc, argv);
}
t_zov_err setPresentationPosition(t_jbox *b, void *, long argc, t_atom *argv)
{
    return setPosition(b, names().presentation_rect, argc, argv);
}
t_zov_err setPatchingPosition(t_jbox *b, void *, long argc, t_atom *argv) { return setPosition(b, names().patching_rect, argc, argv); }
t_zov_err setBothSizes(t_jbox *b, void *, long argc, t_atom *argv)
{
    // As with positions, a list refused here has changed neither rectangle.
    if (t_zov_err e = setSize(b, names().presentation_rect, argc, argv))
        return e;
    return setSize(b, names().patching_rect, argc, argv);
}
t_zov_err setPresentationSize(t_jbox *b, void *, long argc, t_atom *argv) { return setSize(b, names().presentation_rect, argc, argv); }
t_zov_err setPatchingSize(t_jbox *b, void *, long argc, t_atom *argv) { return setSize(b, names().patching_rect, argc, argv); }

/* Identity */
t_zov_err getZovclass(t_jbox *b, void *, long *ac, t_atom **av) { return giveSymbol(object_classname(jbox_getobject(b)), ac, av); }
t_zov_err getObject(t_jbox *b, void *, long *ac, t_atom **av) { return giveObject(jbox_getobject(b), ac, av); }
t_zov_err getPatcher(t_jbox *b, void *, long *ac, t_atom **av) { return giveObject(b->b_patcher, ac, av); }
t_zov_err getZovfilename(t_jbox *b, void *, long *ac, t_atom **av)
{
    // An object without a class gives the empty symbol.
    t_class *c = object_class(jbox_getobject(b));
    return giveSymbol(c ? c->c_filename : nullptr, ac, av);
}
t_zov_err getDescription(t_jbox *b, void *, long *ac, t_atom **av) { return giveSymbol(jbox_getdescription(b), ac, av); }
// The order is that of the patcher's box list. The answer is a null object when the box has no
// patcher or its patcher has no list.
t_zov_err getNeighbour(t_jbox *b, long *ac, t_atom **av, bool next)
{
    t_jpatcher *p = patcherOf(b);
    void *other = nullptr;
    if (p && p->boxes) {
        if (next)
            linklist_next(p->boxes, b, &other);
        else
            linklist_prev(p->boxes, b, &other);
    }
    return giveObject(other, ac, av);
}
t_zov_err getNextObject(t_jbox *b, void *, long *ac, t_atom **av) { return getNeighbour(b, ac, av, true); }
t_zov_err getPrevObject(t_jbox *b, void *, long *ac, t_atom **av) { return getNeighbour(b, ac, av, false); }

/* Flags */
t_zov_err setHidden(t_jbox *b, void *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    // Any number other than 0 is stored as 1, and the patcher is told after the field has changed,
    // so that a listener reads the new value.
    b->b_hidden = atom_getlong(argv) ? 1 : 0;
    notifyPatcher(b, names().hidden);
    return ZOV_ERR_NONE;
}
t_zov_err setBackground(t_jbox *b, void *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    jbox_setbackground(b, atom_getlong(argv));
    return ZOV_ERR_NONE;
}
t_zov_err setIgnoreclick(t_jbox *b, void *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    jbox_setignoreclick(b, atom_getlong(argv));
    return ZOV_ERR_NONE;
}
t_zov_err setPresentation(t_jbox *b, void *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    jbox_setpresentation(b, atom_getlong(argv));
    return ZOV_ERR_NONE;
}
// Shared by the flags whose setter does no more than store 0 or 1 and tell the patcher which one
// changed.
t_zov_err setNotifyingFlag(t_jbox *b, char *field, t_symbol *what, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    *field = atom_getlong(argv) ? 1 : 0;
    notifyPatcher(b, what);
    return ZOV_ERR_NONE;
}
t_zov_err setOpaque(t_jbox *b, void *, long argc, t_atom *argv)
{
    return setNotifyingFlag(b, &b->b_opaque, gensym("opaque"), argc, argv);
}
t_zov_err setUseImageBuffer(t_jbox *b, void *, long argc, t_atom *argv)
{
    return setNotifyingFlag(b, &b->b_useimagebuffer, gensym("useimagebuffer"), argc, argv);
}

/* Fonts and text */
t_zov_err setFontname(t_jbox *b, void *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_SYMBOL)
        return ZOV_ERR_GENERIC;
    // jbox_updatefont takes the whole font description with the name of the part that changed, so
    // the parts not being set are passed as the box holds them now.
    jbox_updatefont(b, names().fontname, atom_getsym(argv), b->b_fontface, b->b_textjustification, b->b_fontsize);
    return ZOV_ERR_NONE;
}
// Accepts a number or a name. Numbers go through unchanged, and the names map to 0 to 3 in the
// order of the "enumvals" list registered below, so the two must be changed together. A name that
// is not known means 0, regular. An atom of another type, a float for instance, is ignored without
// an error.
t_zov_err setFontface(t_jbox *b, void *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    long face = 0;
    if (atom_gettype(argv) == ATOM_LONG) {
        face = static_cast<long>(atom_getlong(argv));
    } else if (atom_gettype(argv) == ATOM_SYMBOL) {
        t_symbol *s = atom_getsym(argv);
        face = s == names().bold ? 1 : s == names().italic ? 2 : s == names().bold_italic ? 3 : 0;
    } else {
        return ZOV_ERR_NONE;
    }
    jbox_updatefont(b, names().fontface, b->b_fontname, face, b->b_textjustification, b->b_fontsize);
    return ZOV_ERR_NONE;
}
t_zov_err getFontface(t_jbox *b, void *, long *ac, t_atom **av) { return giveLong(b->b_fontface, ac, av); }
t_zov_err setFontsize(t_jbox *b, void *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || (atom_gettype(argv) != ATOM_LONG && atom_gettype(argv) != ATOM_FLOAT))
        return ZOV_ERR_GENERIC;
    const double size = atom_getfloat(argv);
    // Bounds the size by magnitude only: a negative size passes here and is left to
    // jbox_setfontsize.
    if (!std::isfinite(size) || std::fabs(size) > 1e6)
        return ZOV_ERR_GENERIC;
    jbox_setfontsize(b, size);
    return ZOV_ERR_NONE;
}
t_zov_err getTextcolor(t_jbox *b, void *, long *ac, t_atom **av)
{
    t_jrgba c;
    // Without a text colour the answer is a success with no values, and *av is not touched, so a
    // caller must look at the count first.
    if (!fieldTextColor(b->b_textfield, &c)) {
        *ac = 0;
        return ZOV_ERR_NONE;
    }
    return giveDoubles(&c.red, 4, ac, av);
}
t_zov_err setTextcolor(t_jbox *b, void *, long argc, t_atom *argv)
{
    // All four components are required here, and the colour is kept in the text field, so a box
    // without one refuses it.
    if (argc < 4 || !argv || !b->b_textfield)
        return ZOV_ERR_GENERIC;
    t_jrgba c;
    atomstojrgba(argc, argv, &c);
    fieldSetTextColor(b->b_textfield, &c);
    return ZOV_ERR_NONE;
}
// Gives the box's typed text as atoms. Separators and dollar arguments have atom types of their
// own, so they are turned into symbols that read as they were typed, while other atoms are copied
// as they are.
t_zov_err getBoxatoms(t_jbox *b, void *, long *ac, t_atom **av)
{
    if (!b->b_binbuf)
        return ZOV_ERR_GENERIC;
    const long n = static_cast<long>(b->b_binbuf->a_argc);
    return give(n, ac, av, [&](long i, t_atom *a) {
        const t_atom &in = b->b_binbuf->a_argv[i];
        char text[64];
        switch (atom_gettype(&in)) {
        case ATOM_SEMICOLON:
            atom_setsym(a, gensym(";"));
            break;
        case ATOM_COMMA:
            atom_setsym(a, gensym(","));
            break;
        case ATOM_DOLLAR:
            // The number is followed by a space, so argument 1 becomes the symbol "$1 "; the
            // dollar symbol below gets no such space.
            std::snprintf(text, sizeof text, "$%lld ", static_cast<long long>(in.a_w.w_long));
            atom_setsym(a, gensym(text));
            break;
        case ATOM_DOLLARSYM: {
            const std::string s = std::string("$") + (in.a_w.w_sym ? in.a_w.w_sym->s_name : "");
            atom_setsym(a, gensym(s.c_str()));
            break;
        }
        default:
            *a = in;
        }
    });
}
t_zov_err setTextjustification(t_jbox *b, void *, long argc, t_atom *argv)
{
    // Any count other than one is ignored and still reported as success.
    if (argc == 1 && argv)
        jbox_settextjustification(b, static_cast<long>(atom_getlong(argv)));
    return ZOV_ERR_NONE;
}

/* Texts, names, colour */
t_zov_err getHint(t_jbox *b, void *, long *ac, t_atom **av) { return giveSymbol(textSymbol(b->b_hint), ac, av); }
t_zov_err setHint(t_jbox *b, void *, long argc, t_atom *argv) { return setOwnedText(&b->b_hint, argc, argv); }
t_zov_err getAnnotation(t_jbox *b, void *, long *ac, t_atom **av) { return giveSymbol(textSymbol(b->b_annotation), ac, av); }
t_zov_err setAnnotation(t_jbox *b, void *, long argc, t_atom *argv)
{
    // The patcher is told only when the new text was stored; after a failure the old annotation
    // stands and nothing is sent.
    if (t_zov_err e = setOwnedText(&b->b_annotation, argc, argv))
        return e;
    notifyPatcher(b, names().annotation);
    return ZOV_ERR_NONE;
}
t_zov_err setVarname(t_jbox *b, void *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_SYMBOL)
        return ZOV_ERR_GENERIC;
    jbox_setname(b, atom_getsym(argv));
    return ZOV_ERR_NONE;
}
t_zov_err getColor(t_jbox *b, void *, long *ac, t_atom **av) { return giveDoubles(&b->b_color.red, 4, ac, av); }
t_zov_err setColor(t_jbox *b, void *, long argc, t_atom *argv) { return jbox_setcolor_atoms(b, argc, argv); }

t_zov_err getOutlettype(t_jbox *b, void *, long *ac, t_atom **av)
{
    // One symbol for each outlet, with the empty symbol for an outlet that has no type, so that
    // position i in the answer is always outlet i.
    return give(jbox_numoutlets(b), ac, av, [&](long i, t_atom *a) {
        auto *o = static_cast<t_outlet *>(jbox_getoutlet(b, i));
        atom_setsym(a, o && o->o_type ? o->o_type : names().empty);
    });
}
t_zov_err getNuminlets(t_jbox *b, void *, long *ac, t_atom **av) { return giveLong(jbox_numinlets(b), ac, av); }
t_zov_err getNumoutlets(t_jbox *b, void *, long *ac, t_atom **av) { return giveLong(jbox_numoutlets(b), ac, av); }

// Which roles apply depends on the lock state: that of the view dragged over when there is one,
// else that of the box's patcher. The roles come from the object's own attribute for that state,
// and an unlocked box adds "box" before them.
t_zov_err getDroprole(t_jbox *b, void *, long *ac, t_atom **av)
{
    t_object *view = static_cast<t_object *>(b->b_dragview);
    const bool locked = view ? boxServices().viewIsLocked(view) != 0
                             : (b->b_patcher && jpatcher_get_locked(b->b_patcher));
    t_object *o = jbox_getobject(b);
    // Both start empty, so an object without the attribute adds no roles: the answer is then "box"
    // alone when unlocked, and nothing when locked.
    long n = 0;
    t_atom *values = nullptr;
    object_attr_getvalueof(o, gensym(locked ? "droprole_locked" : "droprole_unlocked"), &n, &values);
    zov::OwnedAtoms owned;
    // Keeps hold of the fetched array for the rest of the function, so it is still there while
    // give copies out of it.
    owned.atoms = values;
    const long lead = locked ? 0 : 1;
    // With two roles and lead 1 the answer has three atoms: i = 0 is "box", and i = 1 and 2 read
    // values[0] and values[1].
    return give(n + lead, ac, av, [&](long i, t_atom *a) {
        if (i < lead)
            atom_setsym(a, names().box);
        else
            *a = values[i - lead];
    });
}

/* The painter file: kept by a "jspainter" object in the box's store. */
t_object *painterOf(t_jbox *b)
{
    t_object *painter = nullptr;
    object_obex_lookup(b, names().jspainter, &painter);
    return painter;
}
t_zov_err getPainterFile(t_jbox *b, void *, long *ac, t_atom **av)
{
    t_object *painter = painterOf(b);
    return giveSymbol(painter ? object_attr_getsym(painter, gensym("filename")) : names().empty, ac, av);
}
// The old painter goes first whatever the argument is, so an empty list, an atom that is no symbol
// or the empty symbol removes the painter, and setting a file replaces it.
t_zov_err setPainterFile(t_jbox *b, void *, long argc, t_atom *argv)
{
    if (t_object *painter = painterOf(b)) {
        // The painter is asked to reset the box while it is still in place, then taken out of the
        // store, and only then freed, so that no lookup in the store can find a freed object.
        object_method(painter, gensym("resetbox"));
        object_obex_chuck(b, names().jspainter);
        object_free(painter);
    }
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_SYMBOL || atom_getsym(argv) == names().empty)
        return ZOV_ERR_NONE;
    t_symbol *file = atom_getsym(argv);
    // Looked at only once a file is to be loaded, and skipped when the "js" class is not there.
    if (!gensym("__JS_INIT_GLOBAL_VARS__")->s_thing && class_findbyname(names().box, gensym("js"))) {
        // The script engine sets up its globals once, outside any box's construction.
        ConstructionCells cells;
        // Both symbols are emptied while the temporary "js" object is made, so it does not take
        // itself to be part of the box or patcher being built.
        names().poundB->s_thing = nullptr;
        names().poundP->s_thing = nullptr;
        if (void *js = object_new_typed(names().box, gensym("js"), 0, nullptr))
            object_free(js);
    }
    // The new object is not kept here. painterOf finds it later only if it has been put in the
    // box's store under the same name.
    object_new_imp(names().nobox, names().jspainter, b, file, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return ZOV_ERR_NONE;
}

/* Registration helpers */
void symbolAttrAttr(t_class *c, const char *name, const char *key, const char *value)
{
    t_atom a = zov::symbolAtom(gensym(value));
    class_attr_addattr_atoms(c, name, key, gensym("symbol"), 0, 1, &a);
}

void longAttrAttr(t_class *c, const char *name, const char *key, long value, long flags = 0)
{
    t_atom a = zov::longAtom(value);
    class_attr_addattr_atoms(c, name, key, gensym("long"), flags, 1, &a);
}

/* label, category, style; "" leaves one out. */
void describe(t_class *c, const char *name, const char *style, const char *label, const char *category)
{
    if (*style)
        symbolAttrAttr(c, name, "style", style);
    if (*label)
        symbolAttrAttr(c, name, "label", label);
    if (*category)
        symbolAttrAttr(c, name, "category", category);
}

// Registers one attribute, in a form chosen by what is known of its storage: an array at an
// offset, a single field at an offset, or none, where the value exists only through its methods.
// The default offset is -1 because 0 is a valid place in the structure. With an offset, a null
// getter or setter means the field itself is read or written.
void add(t_class *c, const char *name, const char *type, long flags, Getter get, Setter set, long offset = -1,
         long size = 0)
{
    method g = get ? asMethod(get) : nullptr;
    method s = set ? asMethod(set) : nullptr;
    // True for HIDDEN only: READ_ONLY holds both USER flags as well, but also ATTR_SET_OPAQUE.
    const bool hidden = (flags & HIDDEN) == HIDDEN && !(flags & (ATTR_SET_OPAQUE | ATTR_GET_OPAQUE));
    const long stored = flags | (hidden ? 0 : ATTR_NOT_RESTORED);
    t_object *a = nullptr;
    if (size > 0)
        a = attr_offset_array_new(name, gensym(type), size, stored, g, s, 0, offset);
    else if (offset >= 0)
        a = attr_offset_new(name, gensym(type), stored, g, s, offset);
    else
        a = attribute_new(name, gensym(type), stored, g, s);
    // Without the attribute there is nothing for "jboxattr" to be attached to.
    if (!a)
        return;
    class_addattr(c, a);
    // Hidden attributes carry the not-restored mark on their "jboxattr" instead.
    longAttrAttr(c, name, "jboxattr", 1, hidden ? ATTR_NOT_RESTORED : 0);
}

// The value is text that is parsed into atoms, so one string can hold several numbers, as "0. 0.
// 0. 0." does.
void defaultOf(t_class *c, const char *name, const char *value)
{
    class_attr_addattr_parse(c, name, "default", gensym("atom"), 0, value);
}

} // namespace

namespace zov::box {

// Fills the class's table in order: geometry, identity, fonts, texts, flags, then the marks that
// span several attributes. The flags decide whether the font, justification and colour attributes
// exist at all, so code that names one of them must allow for its absence.
void addBoxAttributes(t_class *c, long flags)
{
    // Either flag brings in the font attributes; a class need not have a text field to have a
    // font.
    const bool fonts = flags & (JBOX_TEXTFIELD | JBOX_FONTATTR);
    // "rect", "position" and "size" set the patching and presentation geometry together. The two
    // may differ, so there is no single value to read and these three are write-only.
    add(c, "rect", "float64", WRITE_ONLY, nullptr, &setRect);
    add(c, "presentation_rect", "float64", 0, &getPresentationRect, &setPresentationRect);
    describe(c, "presentation_rect", "rect", "Presentation Rectangle", "Appearance");
    defaultOf(c, "presentation_rect", "0. 0. 0. 0.");
    add(c, "patching_rect", "float64", 0, &getPatchingRect, &setPatchingRect);
    describe(c, "patching_rect", "rect", "Patching Rectangle", "Appearance");
    add(c, "position", "float64", WRITE_ONLY, nullptr, &setBothPositions);
    add(c, "presentation_position", "float64", 0, &getPresentationPosition, &setPresentationPosition);
    add(c, "patching_position", "float64", 0, &getPatchingPosition, &setPatchingPosition);
    add(c, "size", "float64", WRITE_ONLY, nullptr, &setBothSizes);
    add(c, "presentation_size", "float64", 0, &getPresentationSize, &setPresentationSize);
    add(c, "patching_size", "float64", 0, &getPatchingSize, &setPatchingSize);
    // The smallest size is recorded as a property of the attribute; setSize itself refuses only
    // negative sizes.
    class_attr_addattr_parse(c, "patching_size", "min", gensym("float64"), 0, "10. 10.");
    // These are other views of the two full rectangles, which remain the visible entries.
    for (const char *n : {"rect", "position", "presentation_position", "patching_position", "size",
                          "presentation_size", "patching_size"})
        longAttrAttr(c, n, "invisible", 1);
    add(c, "zovclass", "symbol", READ_ONLY, &getZovclass, nullptr);
    add(c, "object", "object", READ_ONLY, &getObject, nullptr);
    add(c, "patcher", "object", READ_ONLY, &getPatcher, nullptr);
    // Read straight from the field, but written through the setter, which keeps the value at 0 or
    // 1 and tells the patcher.
    add(c, "hidden", "char", 0, nullptr, &setHidden, BOXFIELD(b_hidden));
    describe(c, "hidden", "onoff", "Hide on Lock", "Appearance");
    defaultOf(c, "hidden", "0");
    if (fonts) {
        add(c, "fontname", "symbol", 0, nullptr, &setFontname, BOXFIELD(b_fontname));
        describe(c, "fontname", "font", "Font Name", "Font");
        add(c, "fontface", "char", 0, &getFontface, &setFontface, BOXFIELD(b_fontface));
        describe(c, "fontface", "enumindex", "Font Style", "Font");
        // The place of a name in this list is the stored number, so "bold italic" needs its inner
        // quotes to stay one entry with number 3.
        class_attr_addattr_parse(c, "fontface", "enumvals", gensym("atom"), 0,
                                 "regular bold italic \"bold italic\"");
        add(c, "fontsize", "float64", 0, nullptr, &setFontsize, BOXFIELD(b_fontsize));
        describe(c, "fontsize", "enum", "Font Size", "Font");
        class_attr_addattr_parse(c, "fontsize", "enumvals", gensym("atom"), 0,
                                 "8 9 10 11 12 13 14 16 18 20 24 30 36 48 64 72");
        // Has no offset because the colour belongs to the text field and not to the box structure;
        // both directions go through the methods.
        add(c, "textcolor", "float64", 0, &getTextcolor, &setTextcolor);
        describe(c, "textcolor", "rgba", "Text Color", "Color");
        add(c, "boxatoms", "atom", READ_ONLY, &getBoxatoms, nullptr);
        for (const char *n : {"fontname", "fontface", "fontsize", "textcolor"})
            longAttrAttr(c, n, "paint", 1);
    }
    // Separate from the font flags: a class may have fonts without a choice of justification.
    if (flags & JBOX_TEXTJUSTIFICATIONATTR) {
        add(c, "textjustification", "char", 0, nullptr, &setTextjustification, BOXFIELD(b_textjustification));
        describe(c, "textjustification", "enumindex", "Text Justification", "Font");
        class_attr_addattr_parse(c, "textjustification", "enumvals", gensym("atom"), 0, "left center right");
        longAttrAttr(c, "textjustification", "paint", 1);
    }
    add(c, "hint", "symbol", 0, &getHint, &setHint);
    describe(c, "hint", "text_onesymbol", "Hint", "Description");
    // No methods and an offset: the value is read from the field, and READ_ONLY bars setting it
    // through the attribute. The other state fields below are registered the same way.
    add(c, "hinttrack", "char", READ_ONLY, nullptr, nullptr, BOXFIELD(b_hinttrack));
    if (flags & JBOX_COLOR) {
        add(c, "color", "float64", 0, &getColor, &setColor);
        describe(c, "color", "rgba", "Color", "Color");
    }
    add(c, "nextobject", "object", READ_ONLY, &getNextObject, nullptr);
    add(c, "prevobject", "object", READ_ONLY, &getPrevObject, nullptr);
    add(c, "varname", "symbol", 0, nullptr, &setVarname, BOXFIELD(b_name));
    describe(c, "varname", "filtertext", "Scripting Name", "Name");
    symbolAttrAttr(c, "varname", "filterval", ".:");
    longAttrAttr(c, "varname", "unique", 1);
    add(c, "id", "symbol", READ_ONLY, nullptr, nullptr, BOXFIELD(b_id));
    describe(c, "id", "text", "Object ID", "");
    longAttrAttr(c, "id", "invisible", 1);
    add(c, "canhilite", "char", READ_ONLY, nullptr, nullptr, BOXFIELD(b_canhilite));
    add(c, "background", "char", 0, nullptr, &setBackground, BOXFIELD(b_background));
    describe(c, "background", "onoff", "Include in Background", "Appearance");
    defaultOf(c, "background", "0");
    // A class with this flag fixes the attribute: it becomes read-only, its default is 1 instead
    // of 0 and it is not shown. The cast gives both branches of the choice below the same type.
    const bool lockclick = flags & JBOX_IGNORELOCKCLICK;
    add(c, "ignoreclick", "char", lockclick ? static_cast<long>(READ_ONLY) : 0L, nullptr, &setIgnoreclick, BOXFIELD(b_ignoreclick));
    describe(c, "ignoreclick", "onoff", "Ignore Click", "Behavior");
    defaultOf(c, "ignoreclick", lockclick ? "1" : "0");
    if (lockclick)
        longAttrAttr(c, "ignoreclick", "invisible", 1);
    add(c, "zovfilename", "symbol", READ_ONLY, &getZovfilename, nullptr);
    add(c, "description", "symbol", READ_ONLY, &getDescription, nullptr);
    add(c, "drawfirstin", "char", READ_ONLY, nullptr, nullptr, BOXFIELD(b_drawfirstin));
    add(c, "growy", "char", READ_ONLY, nullptr, nullptr, BOXFIELD(b_growy));
    add(c, "growboth", "char", READ_ONLY, nullptr, nullptr, BOXFIELD(b_growboth));
    add(c, "nogrow", "char", READ_ONLY, nullptr, nullptr, BOXFIELD(b_nogrow));
    add(c, "drawinlast", "char", READ_ONLY, nullptr, nullptr, BOXFIELD(b_drawinlast));
    add(c, "mousedragdelta", "char", HIDDEN, nullptr, nullptr, BOXFIELD(b_mousedragdelta));
    add(c, "textfield", "object", READ_ONLY, nullptr, nullptr, BOXFIELD(b_textfield));
    // The HIDDEN attributes stay open to code for reading and writing, unlike the READ_ONLY ones
    // around them.
    add(c, "opaque", "char", HIDDEN, nullptr, &setOpaque, BOXFIELD(b_opaque));
    add(c, "editactive", "char", HIDDEN, nullptr, nullptr, BOXFIELD(b_editactive));
    add(c, "useimagebuffer", "char", HIDDEN, nullptr, &setUseImageBuffer, BOXFIELD(b_useimagebuffer));
    add(c, "paintoverchildren", "char", HIDDEN, nullptr, nullptr, BOXFIELD(b_paintoverchildren));
    add(c, "prototypename", "symbol", HIDDEN, nullptr, nullptr, BOXFIELD(b_prototypename));
    add(c, "presentation", "char", 0, nullptr, &setPresentation, BOXFIELD(b_presentation));
    describe(c, "presentation", "onoff", "Include in Presentation", "Appearance");
    defaultOf(c, "presentation", "0");
    add(c, "droprole", "atom", READ_ONLY, &getDroprole, nullptr);
    add(c, "annotation", "symbol", 0, &getAnnotation, &setAnnotation);
    describe(c, "annotation", "text_onesymbol", "Annotation", "Description");
    if (lockclick)
        longAttrAttr(c, "annotation", "disabled", 1);
    add(c, "numinlets", "long", READ_ONLY, &getNuminlets, nullptr);
    add(c, "numoutlets", "long", READ_ONLY, &getNumoutlets, nullptr);
    add(c, "outlettype", "symbol", READ_ONLY, &getOutlettype, nullptr);
    // These are computed from the box and cannot be set, yet they are marked to be saved with it.
    for (const char *n : {"numinlets", "numoutlets", "outlettype"})
        longAttrAttr(c, n, "save", 1);
    // Done last, when all the attributes named here have been added. The font, justification and
    // colour ones depend on the class's flags, hence the lookup before each mark.
    for (const char *n : {"presentation_rect", "patching_rect", "hidden", "fontname", "fontface", "fontsize",
                          "textcolor", "textjustification", "color", "id", "background", "ignoreclick",
                          "presentation"})
        if (class_attr_get(c, gensym(n)))
            longAttrAttr(c, n, "save", 1);
    add(c, "jspainterfile", "symbol", 0, &getPainterFile, &setPainterFile);
    describe(c, "jspainterfile", "filename", "JS Painter File", "Appearance");
    longAttrAttr(c, "jspainterfile", "paint", 1);
}

} // namespace zov::box

extern "C" {

// One atom is an index into the box colours, three are red, green and blue, and four add alpha,
// which is 1 when left out. None or two are refused. On a refusal the colour is unchanged and the
// patcher is not told.
t_zov_err jbox_setcolor_atoms(t_jbox *b, long argc, t_atom *argv)
{
    if (!b || !argv)
        return ZOV_ERR_GENERIC;
    if (argc == 1) {
        const auto index = static_cast<unsigned long>(atom_getlong(argv));
        // Indices 0 to 15 become 1 to 16 and anything else becomes 1: 3 gives 4, and 16 gives 1.
        // The cast to unsigned turns -1 into a very large number, so the one comparison covers
        // negative indices too.
        set_jrgba_from_boxcolor_index(static_cast<short>(index < 16 ? index + 1 : 1), &b->b_color);
    } else if (argc >= 3) {
        // The components are tested before the first is stored, so a bad one cannot leave a
        // half-changed colour.
        for (long i = 0; i < 3; ++i)
            if (!std::isfinite(atom_getfloat(argv + i)))
                return ZOV_ERR_GENERIC;
        b->b_color = {atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2),
                      argc >= 4 ? atom_getfloat(argv + 3) : 1.0};
    } else {
        return ZOV_ERR_GENERIC;
    }
    notifyPatcher(b, names().color);
    return ZOV_ERR_NONE;
}

} // extern "C"
