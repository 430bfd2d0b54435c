/* Connecting boxes: one cord by code ("connect", `jpatcher_connectobj`) or from a cord
   dictionary ("newpatchline"), removing one ("disconnect", "freelinesconnectedto"), the box an
   atom names, and cords found by their ends.

   An object atom names a box only when it is one of this patcher's (jpatcher_boxfromatom too).
   A placeholder grows at most 4,096 ports; beyond, the out-of-range error. A new connection is
   placed in its outlet by one walk (after those that fire before it, before its equals), the
   others keeping their order: the same order a whole re-sort gives. "disconnect" needs four
   atoms of the right kinds (-1 otherwise). */
#include "box/jbox.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "messaging/messagetrace.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/oldtext.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"
#include "patcher/patchlineinternal.h"
#include "patcher/patchermonikers.h"

using namespace zov::patcher;

namespace {

bool isBoxObject(t_object *o)
{
    t_class *c = o && o->o_messlist ? object_class(o) : nullptr;
    return c && class_is_ui(c);
}

/* "connect" names a box by an object atom or by its place in the box list, 0 the newest. */
t_object *boxOfConnectAtom(t_jpatcher *x, t_atom *a)
{
    if (atom_gettype(a) == ATOM_OBJECT)
        return jpatcher_boxfromatom(x, a);
    return zov::patcher::boxAtPlace(x, atom_getlong(a));
}

bool isKind(const t_atom *a, long kind) { return atom_gettype(a) == kind; }
bool namesBox(const t_atom *a) { return isKind(a, ATOM_OBJECT) || isKind(a, ATOM_LONG); }

t_dictionary *dictionaryIn(const t_atom *a)
{
    if (atom_gettype(a) != ATOM_OBJECT || !atom_getobj(a) || object_classname(atom_getobj(a)) != gensym("dictionary"))
        return nullptr;
    return static_cast<t_dictionary *>(atom_getobj(a));
}

} // namespace

extern "C" {

t_object *jpatcher_boxfromatom(t_jpatcher *x, t_atom *a)
{
    if (!x || !a)
        return nullptr;
    if (atom_gettype(a) == ATOM_SYMBOL)
        return jpatcher_getboxfromid(x, atom_getsym(a));
    if (atom_gettype(a) != ATOM_OBJECT)
        return nullptr;
    // A moniker names a box by its id; anything else must be a box of this patcher.
    auto *o = jpatcher_objectformoniker(x, static_cast<t_object *>(atom_getobj(a)));
    if (!o)
        return nullptr;
    // Only a box of this patcher: its id leads back to it.
    if (isBoxObject(o)) {
        auto *b = reinterpret_cast<t_jbox *>(o);
        return b->b_patcher == &x->ob && jpatcher_getboxfromid(x, b->b_id) == o ? o : nullptr;
    }
    return linklist_objptr2index(x->boxes, o) >= 0 ? o : nullptr;
}

long jpatcher_findpatchline(t_jpatchline *line, t_patchline_ends *ends)
{
    return line && ends && line->box1 == ends->source && line->outletnum == ends->outlet &&
           line->box2 == ends->destination && line->inletnum == ends->inlet;
}

t_object *jpatcher_getpatchline(t_jpatcher *x, t_object *source, long outlet, t_object *destination, long inlet)
{
    t_jpatchline *line = x ? lineWithEnds(x, source, outlet, destination, inlet) : nullptr;
    return line ? &line->ob : nullptr;
}

long jpatcher_findline(t_jpatchline *line, t_atom *four)
{
    if (!line || !four)
        return 0;
    return reinterpret_cast<t_object *>(line->box1) == atom_getobj(four) && line->outletnum == atom_getlong(four + 1) &&
           reinterpret_cast<t_object *>(line->box2) == atom_getobj(four + 2) && line->inletnum == atom_getlong(four + 3);
}

long jpatcher_linefromobjects_cb(t_jpatchline *line, t_linefromobjects_key *key)
{
    if (!line || !key || !line->box1 || !line->box2)
        return 0;
    return jbox_get_object(reinterpret_cast<t_object *>(line->box1)) == key->source &&
           jbox_get_object(reinterpret_cast<t_object *>(line->box2)) == key->destination &&
           line->outletnum == key->outlet && line->inletnum == key->inlet;
}

t_zov_err jpatcher_connectobj(t_jpatcher *x, t_object *source, long outlet, t_object *destination, long inlet,
                              long, short colour, short hidden)
{
    if (!x || !source || !destination)
        return ZOV_ERR_GENERIC;
    if (lineWithEnds(x, source, outlet, destination, inlet))
        return ZOV_ERR_GENERIC;
    t_atom args[5] = {zov::objectAtom(x), zov::objectAtom(source), zov::longAtom(outlet), zov::objectAtom(destination),
                      zov::longAtom(inlet)};
    auto *line = static_cast<t_jpatchline *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 5, args));
    x->lastline = line ? &line->ob : nullptr;
    if (!line)
        return ZOV_ERR_GENERIC;
    if (colour) {
        t_jrgba c{};
        set_jrgba_from_boxcolor_index(static_cast<short>(colour - 1), &c);
        jpatchline_setcolor(line, &c);
    }
    if (hidden) {
        t_atom one = zov::longAtom(1);
        object_attr_setvalueof(line, lineNames().hidden, 1, &one);
    }
    return ZOV_ERR_NONE;
}

t_zov_err jpatcher_connect(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x)
        return ZOV_ERR_GENERIC;
    const bool valid = argc >= 4 && argv && namesBox(argv) && isKind(argv + 1, ATOM_LONG) && namesBox(argv + 2) &&
                       isKind(argv + 3, ATOM_LONG) && (argc == 4 || isKind(argv + 4, ATOM_LONG));
    if (!valid) {
        post("patcher: connect: invalid arguments");
        return ZOV_ERR_GENERIC;
    }
    short colour = 0, hidden = 0;
    if (argc > 4) {
        const auto v = static_cast<int16_t>(atom_getlong(argv + 4) & 0xffff);
        if (v < 0)
            hidden = 1;
        else
            colour = v;
    } else {
        hidden = x->hidenext ? 1 : 0;
    }
    return jpatcher_connectobj(x, boxOfConnectAtom(x, argv), static_cast<long>(atom_getlong(argv + 1)),
                               boxOfConnectAtom(x, argv + 2), static_cast<long>(atom_getlong(argv + 3)), 0, colour,
                               hidden);
}

t_zov_err jpatcher_newpatchline(t_jpatcher *x, t_symbol *, long argc, t_atom *argv, t_atom *result)
{
    t_object *line = nullptr;
    t_dictionary *d = x && argc > 0 && argv ? dictionaryIn(argv) : nullptr;
    t_object *inner = nullptr;
    if (d && dictionary_entryisdictionary(d, lineNames().patchline) &&
        dictionary_getdictionary(d, lineNames().patchline, &inner) == ZOV_ERR_NONE && inner) {
        t_atom args[2] = {zov::objectAtom(x), zov::objectAtom(inner)};
        line = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatchline"), 2, args));
    }
    if (result)
        atom_setobj(result, line);
    return ZOV_ERR_NONE;
}

t_zov_err jpatcher_disconnect(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x || !x->lines || zov::trace::inTraceLoop())
        return ZOV_ERR_GENERIC;
    // Read from messages, so checked: four atoms, two objects and two integers.
    if (argc < 4 || !argv || !isKind(argv, ATOM_OBJECT) || !isKind(argv + 1, ATOM_LONG) ||
        !isKind(argv + 2, ATOM_OBJECT) || !isKind(argv + 3, ATOM_LONG))
        return ZOV_ERR_GENERIC;
    t_jpatchline *line = lineWithEnds(x, static_cast<t_object *>(atom_getobj(argv)), static_cast<long>(atom_getlong(argv + 1)),
                                      static_cast<t_object *>(atom_getobj(argv + 2)), static_cast<long>(atom_getlong(argv + 3)));
    if (!line)
        return ZOV_ERR_GENERIC;
    object_free(line);
    return ZOV_ERR_NONE;
}

t_zov_err jpatcher_freelinesconnectedto(t_jpatcher *x, t_object *box, long freeport, void *port)
{
    if (!x || !box || !port)
        return ZOV_ERR_NONE;
    for (t_jpatchline *line : linesOfBox(x, box))
        if (line->outlet == port || line->inlet == port)
            object_free(line);
    if (freeport && isBoxObject(box)) {
        freeobject(static_cast<t_object *>(port));
        jbox_io(reinterpret_cast<t_jbox *>(box));
        for (t_jpatchline *line : linesOfBox(x, box)) {
            jpatchline_updateinletnum(line, 1);
            jpatchline_updateoutletnum(line, 1);
        }
        jpatcher_boxnotify(x, box, gensym("inletoutlet"));
        jbox_redraw(reinterpret_cast<t_jbox *>(box));
    }
    return ZOV_ERR_NONE;
}

} // extern "C"
