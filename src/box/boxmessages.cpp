/* jbox_initclass and the small messages every box answers. */
#include <mutex>

#include "box/boxassist.h"
#include "box/boxdictionary.h"
#include "box/boxinternal.h"
#include "box/boxview.h"
#include "box/boxzorder.h"
#include "kernel/dispatch.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/objects.h"

using namespace zov::box;
using zov::asMethod;

namespace {

// This handler and the two below match the ATOM_VARLIST call shape but ignore their arguments.
// They pass on the object that jbox_getobject answers for the box, so the service gets the object,
// not the box around it.
void openHelp(t_jbox *b, t_symbol *, long, t_atom *) { boxServices().openHelp(jbox_getobject(b)); }
void openReference(t_jbox *b, t_symbol *, long, t_atom *) { boxServices().openReference(jbox_getobject(b)); }
void openQuery(t_jbox *b, t_symbol *, long, t_atom *) { boxServices().openQuery(jbox_getobject(b)); }

// The answer travels in rv, and the return value is ZOV_ERR_NONE even when there is no subpatcher;
// a caller has to look for a null object in rv. Without rv the look-up is skipped.
t_zov_err subpatcherMessage(t_jbox *b, t_symbol *s, long argc, t_atom *argv, t_atom *rv)
{
    if (rv)
        atom_setobj(rv, jbox_subpatcher(b, s, argc, argv));
    return ZOV_ERR_NONE;
}

// Same convention as subpatcherMessage: the 0 or 1 is written to rv, and the returned error code
// says nothing about whether the message is understood.
t_zov_err understandsMessage(t_jbox *b, t_symbol *s, long argc, t_atom *argv, t_atom *rv)
{
    if (rv)
        atom_setlong(rv, jbox_understands(b, s, argc, argv));
    return ZOV_ERR_NONE;
}

// Relays to the patcher's own "startprogress" with the box put in front of the arguments, so the
// patcher knows which box reports. A box outside a patcher drops the call.
void startProgress(t_jbox *b, void *progress)
{
    if (b && b->b_patcher)
        object_method(b->b_patcher, gensym("startprogress"), b, progress);
}

void stopProgress(t_jbox *b)
{
    if (b && b->b_patcher)
        object_method(b->b_patcher, gensym("stopprogress"), b);
}

void settextMessage(t_jbox *b, const char *text) { jbox_settext(b, text); }

void relineMessage(t_jbox *b, t_symbol *which, long count) { jbox_reline(b, which, count); }

// The ratio arrives by pointer because the message's argument is an address, not a floating-point
// value. A null pointer becomes 0, which jbox_fontfixwidth takes as "keep the present width".
void fontfixwidthMessage(t_jbox *b, t_symbol *which, long count, double *ratio)
{
    jbox_fontfixwidth(b, which, count, ratio ? *ratio : 0);
}

// Hangs an "undocumented" attribute of value 1 on the method's own object. The method must already
// be in the class: when the look-up finds nothing, nothing is marked.
void hideInternal(t_class *c, const char *name)
{
    t_atom one = zov::longAtom(1);
    if (t_object *m = class_getmethod_object(c, gensym(name)))
        object_addattr(m, attribute_new_atoms("undocumented", gensym("long"), 0, 1, &one));
}

} // namespace

namespace zov::box {

// Handlers added as ATOM_VARLIST or ATOM_VARLIST_RESULT take a symbol, a count and atoms; those
// added as ATOM_NOTCALLABLE are called with their C arguments directly. A handler's signature and
// its type here must therefore change together.
void addBoxMessages(t_class *c, long flags)
{
    class_addmethod(c, asMethod(&jbox_message), "message", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&openHelp), "help", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&openReference), "reference", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&openQuery), "openquery", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&subpatcherMessage), "subpatcher", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, asMethod(&understandsMessage), "understands", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, asMethod(&jbox_bpupdate), "bpupdate", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbox_boxdump), "boxdump", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbox_iosetup), "iosetup", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbox_dynlet_begin), "dynlet_begin", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbox_dynlet_end), "dynlet_end", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbox_dynlet_update), "dynlet_update", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbox_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&boxAttrGet), "attr_get", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&boxAttrGetNames), "attr_getnames", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbox_appendtodictionary), "appendtodictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&startProgress), "startprogress", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&stopProgress), "stopprogress", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&jbox_boxcontextmenu), "boxcontextmenu", ATOM_NOTCALLABLE, 0);
    zov::box::addBoxViewMessages(c);
    addZOrderMessages(c);
    // One message name, two behaviours: a box with a text field is fitted to its text, while
    // another box goes back to the size in its class prototype.
    if (flags & JBOX_FIXWIDTH)
        class_addmethod(c, asMethod((flags & JBOX_TEXTFIELD) ? &jbox_bfixwidth : &jbox_set_to_defaultsize),
                        "bfixwidth", ATOM_VARLIST, 0);
    // hasMeasureText in boxtext.cpp looks for "measuretext" to decide whether a font change should
    // re-fit the box, so registering it here also switches that behaviour on.
    if (flags & JBOX_TEXTFIELD) {
        class_addmethod(c, asMethod(&relineMessage), "reline", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, asMethod(&settextMessage), "settext", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, asMethod(&jbox_fontchanged), "fontchanged", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, asMethod(&jbox_measuretext), "measuretext", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, asMethod(&fontfixwidthMessage), "fontfixwidth", ATOM_NOTCALLABLE, 0);
    }
    if (flags & JBOX_LEGACYCOLOR) {
        class_addmethod(c, asMethod(&jbox_legacycolor), "color", ATOM_VARLIST, 0);
        // Has to follow the class_addmethod above, since hideInternal looks the method up in the
        // class.
        hideInternal(c, "color");
    }
}

} // namespace zov::box

extern "C" {

// Called once for each box class. The class is marked as a user interface class here, which is the
// test isBox in boxstartup.cpp relies on before it casts an object to a box.
void jbox_initclass(t_class *c, long flags)
{
    if (!c)
        return;
    class_set_ui(c);
    // Tells the class where in the box structure its b_obex field lies; the offset is computed
    // from t_jbox, so a class's own structure has to begin with one.
    class_obexoffset_set(c, static_cast<long>(offsetof(t_jbox, b_obex)));
    addBoxAttributes(c, flags);
    addBoxMessages(c, flags);
    addBoxDropMessages(c);
    // The symbols are shared by all classes, so they are made during the first call only, however
    // many box classes follow.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char *s : {"ready", "save_frozen_text", "bold_italic", "prevfocus", "nextfocus",
                              "saved_attribute_attributes", "object_clone", "valueof", "attr_attr_save",
                              "connectionaccept", "autofrozen", "textjustification", "stylealias", "isediting"})
            gensym(s);
    });
}

// Sends a message on to the box's object: the first atom is the message name, the rest its
// arguments. With the atoms "set 5", the object gets "set" with one atom, 5. A first atom that is
// not a symbol is refused, and a result of the message is not collected.
t_zov_err jbox_message(t_jbox *b, t_symbol *, long argc, t_atom *argv)
{
    if (!b || argc < 1 || !argv || atom_gettype(argv) != ATOM_SYMBOL)
        return ZOV_ERR_GENERIC;
    return object_method_typed(jbox_getobject(b), atom_getsym(argv), argc - 1, argv + 1, nullptr);
}

t_object *jbox_subpatcher(t_jbox *b, t_symbol *, long argc, t_atom *argv)
{
    // When b_firstin is the box itself there is no separate object to ask, and sending
    // "subpatcher" to it could lead straight back here.
    if (!b || !b->b_firstin || b->b_firstin == &b->b_ob)
        return nullptr;
    // The index is optional and defaults to 0; it is passed in a pointer-sized argument, hence the
    // cast below.
    const long index = argc > 0 && argv ? static_cast<long>(atom_getlong(argv)) : 0;
    return static_cast<t_object *>(object_method(b->b_firstin, gensym("subpatcher"), reinterpret_cast<void *>(index),
                                                 nullptr));
}

// Looks in the object at b_firstin rather than in the box, so messages that only the surrounding
// box answers do not count unless the two are the same object.
long jbox_understands(t_jbox *b, t_symbol *, long argc, t_atom *argv)
{
    if (!b || !b->b_firstin || argc < 1 || !argv || atom_gettype(argv) != ATOM_SYMBOL)
        return 0;
    return zgetfn(b->b_firstin, atom_getsym(argv)) ? 1 : 0;
}

// Forwards to the object's "pupdate" when it has one. The method is looked up first, so an object
// without it gives a null result instead of a failed call.
void *jbox_bpupdate(t_jbox *b, void *arg)
{
    t_object *o = b ? b->b_firstin : nullptr;
    method m = o ? zgetfn(o, gensym("pupdate")) : nullptr;
    return m ? m(o, arg) : nullptr;
}

void jbox_boxdump(t_jbox *b)
{
    if (!b)
        return;
    post("jbox: varname=[%s] zovclass=[%s] background=[%d]", b->b_name ? b->b_name->s_name : "",
         object_classname(jbox_getobject(b))->s_name, b->b_background);
}

// Accepts a colour index (one atom) or red, green, blue and optional alpha (three or more); two
// atoms fit neither form and are ignored. The result goes through the colour attribute, so its
// setter runs as for any other change.
void jbox_legacycolor(t_jbox *b, t_symbol *, long argc, t_atom *argv)
{
    if (!b || argc < 1 || !argv || argc == 2)
        return;
    t_jrgba c;
    if (argc == 1) {
        const t_atom_long n = atom_getlong(argv);
        // Indexes from 0 are shifted to 1 to 16 and clamped: 3 becomes 4, -5 becomes 1 and 20
        // becomes 16.
        set_jrgba_from_boxcolor_index(static_cast<short>(n <= 0 ? 1 : n >= 15 ? 16 : n + 1), &c);
    } else {
        double v[3];
        for (int i = 0; i < 3; ++i) {
            v[i] = atom_getfloat(argv + i);
            // A component above 1.0 is read on a 0 to 255 scale, so 255 becomes 1.0 and 51 becomes
            // 0.2. Each component is judged alone, so a 1 next to a 255 stays full intensity.
            // Alpha is not scaled.
            if (v[i] > 1.0)
                v[i] *= 0.00392156862745098;
        }
        c = {v[0], v[1], v[2], argc >= 4 ? atom_getfloat(argv + 3) : 1.0};
    }
    t_atom atoms[4];
    jrgbatoatoms(&c, atoms);
    object_attr_setvalueof(b, names().color, 4, atoms);
}

} // extern "C"
