/* Removing boxes ("remove", "deleteobj") with their cords, replacing a box by one made from a
   new box dictionary ("replace", also the object box's retyping), and a new untitled patcher.
   A box removed by a message it is handling is taken out of the model at once and freed when
   the outermost send of the thread returns, so that the methods still running on it return
   into a live object.

   "replace" checks the new box dictionary for "zovclass" before it removes anything. "remove"
   or "deleteobj" inside a send on this thread: the box leaves the box list, the id and name
   tables and its cords at once, an inlet or outlet box gives its port on the holding box back
   at once (a cord made next in the same event must not land on a port that is going), and the
   box is freed when the outermost send returns (the kernel frees removed connection records
   then; one carries the box). */
#include <atomic>
#include <cstdio>
#include <vector>

#include "box/boxseams.h"
#include "box/inoutlet.h"
#include "box/jbox.h"
#include "files/uistandins.h"
#include "kernel/dll.h"
#include "kernel/symbols.h"
#include "messaging/messagetrace.h"
#include "messaging/outletsinternal.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcherboxes.h"
#include "patcher/patchernotify.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"
#include "patcher/patchlineinternal.h"

using namespace zov::patcher;

namespace {

using zov::sym;

bool isBoxObject(t_object *o)
{
    t_class *c = o && o->o_messlist ? object_class(o) : nullptr;
    return c && class_is_ui(c);
}

/* Frees the box when the outermost send of this thread returns: the kernel frees connection
   records removed during a send at that moment, and this record carries the box in its
   store. */
void freeAfterSends(t_object *box)
{
    t_dll *carrier = dll_new(nullptr);
    if (!carrier) {
        object_free(box);
        return;
    }
    object_obex_storeflags(carrier, sym("#removedbox"), box, 0);
    zov::outlets::releaseConnection(carrier);
}

void removeBox(t_jpatcher *x, t_object *box)
{
    jpatcher_boxnotify(x, box, names().free);
    if (zov::outlets::sendRecord()->depth == 0) {
        object_free(box);
        return;
    }
    jpatcher_unlinkbox(x, box);
    zov::box::releaseIoPort(box);
    if (isBoxObject(box)) {
        auto *b = reinterpret_cast<t_jbox *>(box);
        forgetBoxId(x, b->b_id, box);
        forgetBoxName(x, b->b_name, box);
    }
    freeAfterSends(box);
}

/* The cords of a box as entries {"patchline": {...}}, oldest first, so that making them again
   (each at the head of the cord list) keeps their order. */
std::vector<t_atom> cordEntries(t_jpatcher *x, t_object *box)
{
    std::vector<t_atom> entries;
    for (t_jpatchline *line : linesOfBox(x, box)) {
        t_dictionary *outer = dictionary_new();
        t_dictionary *inner = dictionary_new();
        jpatchline_appendtodictionary(line, inner);
        dictionary_appenddictionary(outer, lineNames().patchline, reinterpret_cast<t_object *>(inner));
        entries.push_back(zov::objectAtom(outer));
    }
    return entries;
}

void replaceEntry(t_dictionary *d, t_symbol *key, long argc, t_atom *argv)
{
    dictionary_deleteentry(d, key);
    dictionary_appendatoms(d, key, argc, argv);
}

void copyAttribute(t_dictionary *d, t_object *box, const char *name)
{
    dictionary_deleteentry(d, sym(name));
    dictionary_appendattribute(d, sym(name), sym(name), box);
}

bool symbolSet(t_object *box, const char *name)
{
    t_symbol *s = object_attr_getsym(box, sym(name));
    return s && s != gensym("");
}

struct NewSizes {
    double patching[2] = {0, 0};
    double presentation[2] = {0, 0};
    bool hasPatchingSize() const { return patching[0] != 0 && patching[1] != 0; }
};

NewSizes sizesOf(t_dictionary *boxdict)
{
    NewSizes s;
    t_rect r{};
    if (dictionary_gettrect(boxdict, sym("patching_rect"), &r) == ZOV_ERR_NONE) {
        s.patching[0] = r.width;
        s.patching[1] = r.height;
    }
    if (dictionary_gettrect(boxdict, sym("presentation_rect"), &r) == ZOV_ERR_NONE) {
        s.presentation[0] = r.width;
        s.presentation[1] = r.height;
    }
    if (s.presentation[0] == 0 || s.presentation[1] == 0) {
        s.presentation[0] = s.patching[0];
        s.presentation[1] = s.patching[1];
    }
    return s;
}

/* Writes into the new box dictionary what the old box hands on: id, name, place, presentation
   and z-order, and with keep its flags and texts. */
void handOn(t_jpatcher *x, t_jbox *old, t_dictionary *d, const NewSizes &sizes, bool keep)
{
    t_object *box = &old->b_ob;
    copyAttribute(d, box, "id");
    if (symbolSet(box, "varname"))
        copyAttribute(d, box, "varname");
    if (keep) {
        for (const char *name : {"annotation", "hint"})
            if (symbolSet(box, name))
                copyAttribute(d, box, name);
        for (const char *name : {"background", "hidden", "ignoreclick"})
            copyAttribute(d, box, name);
    }
    const t_rect p = old->b_patching_rect;
    if (sizes.hasPatchingSize()) {
        t_atom r[4] = {zov::floatAtom(p.x), zov::floatAtom(p.y), zov::floatAtom(sizes.patching[0]),
                       zov::floatAtom(sizes.patching[1])};
        replaceEntry(d, sym("patching_rect"), 4, r);
    } else {
        t_atom pos[2] = {zov::floatAtom(p.x), zov::floatAtom(p.y)};
        replaceEntry(d, sym("patching_position"), 2, pos);
    }
    if (old->b_presentation) {
        const t_rect q = old->b_presentation_rect;
        if (sizes.presentation[0] != 0 && sizes.presentation[1] != 0) {
            t_atom r[4] = {zov::floatAtom(q.x), zov::floatAtom(q.y), zov::floatAtom(sizes.presentation[0]),
                           zov::floatAtom(sizes.presentation[1])};
            replaceEntry(d, sym("presentation_rect"), 4, r);
        } else {
            t_atom pos[2] = {zov::floatAtom(q.x), zov::floatAtom(q.y)};
            replaceEntry(d, sym("presentation_position"), 2, pos);
        }
        t_atom one = zov::longAtom(1);
        replaceEntry(d, sym("presentation"), 1, &one);
    } else {
        dictionary_deleteentry(d, sym("presentation"));
        dictionary_deleteentry(d, sym("presentation_rect"));
    }
    dictionary_deleteentry(d, sym("orderbefore"));
    dictionary_deleteentry(d, sym("orderfront"));
    const t_atom_long at = linklist_objptr2index(x->boxes, box);
    auto *next = at >= 0 ? static_cast<t_jbox *>(linklist_getindex(x->boxes, at + 1)) : nullptr;
    t_atom where = next ? zov::symbolAtom(next->b_id) : zov::longAtom(1);
    replaceEntry(d, sym(next ? "orderbefore" : "orderfront"), 1, &where);
}

t_dictionary *removalDictionaryIn(const t_atom *a)
{
    if (atom_gettype(a) != ATOM_OBJECT || !atom_getobj(a) || object_classname(atom_getobj(a)) != gensym("dictionary"))
        return nullptr;
    return static_cast<t_dictionary *>(atom_getobj(a));
}

/* The new box dictionary of a "replace": the "box" of the first element of "boxes". */
t_dictionary *newBoxDictionary(t_dictionary *pd)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (dictionary_getatoms(pd, sym("boxes"), &argc, &argv) != ZOV_ERR_NONE || argc < 1)
        return nullptr;
    t_dictionary *element = removalDictionaryIn(argv);
    t_object *inner = nullptr;
    if (!element || !dictionary_entryisdictionary(element, names().box) ||
        dictionary_getdictionary(element, names().box, &inner) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_dictionary *>(inner);
}

/* A freed box takes its cords with it: the model work of the box's "free". */
void freeCordsOfBox(t_jpatcher *x, t_object *box)
{
    for (t_jpatchline *line : linesOfBox(x, box))
        object_free(line);
}

} // namespace

namespace zov::patcher {

/* The cord layer's seams in the patcher and box layers; after the box layer has set its own. */
void installCordSeams()
{
    BoxSeams seams = boxSeams();
    seams.boxFreed = &freeCordsOfBox;
    setBoxSeams(seams);

    zov::box::BoxServices services = zov::box::boxServices();
    services.cordEnds = [](t_object *cord, t_jbox **source, long *outlet, t_jbox **destination, long *inlet) {
        if (!isLine(cord))
            return false;
        auto *line = reinterpret_cast<t_jpatchline *>(cord);
        *source = line->box1;
        *outlet = static_cast<long>(line->outletnum);
        *destination = line->box2;
        *inlet = static_cast<long>(line->inletnum);
        return true;
    };
    services.updateInletNumber = [](t_object *cord) {
        if (isLine(cord))
            jpatchline_updateinletnum(reinterpret_cast<t_jpatchline *>(cord), 1);
    };
    services.updateOutletNumber = [](t_object *cord) {
        if (isLine(cord))
            jpatchline_updateoutletnum(reinterpret_cast<t_jpatchline *>(cord), 1);
    };
    zov::box::setBoxServices(services);
}

} // namespace zov::patcher

extern "C" {

t_zov_err jpatcher_remove(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x || argc < 1 || !argv || zov::trace::inTraceLoop())
        return ZOV_ERR_GENERIC;
    for (long i = 0; i < argc; ++i)
        if (t_object *box = jpatcher_boxfromatom(x, argv + i))
            removeBox(x, box);
    return ZOV_ERR_NONE;
}

void jpatcher_deleteobj(t_jpatcher *x, t_object *box)
{
    if (x && box)
        removeBox(x, box);
}

t_zov_err jpatcher_replace(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x || argc < 2 || !argv)
        return ZOV_ERR_GENERIC;
    t_dictionary *pd = removalDictionaryIn(argv);
    t_dictionary *boxdict = pd ? newBoxDictionary(pd) : nullptr;
    // Checked before anything is removed: a dictionary that makes no box must not cost one.
    if (!boxdict || !dictionary_hasentry(boxdict, names().zovclass))
        return ZOV_ERR_GENERIC;
    const NewSizes sizes = sizesOf(boxdict);
    long first = 1;
    bool keep = false;
    if (atom_gettype(argv + 1) == ATOM_LONG) {
        keep = atom_getlong(argv + 1) != 0;
        first = 2;
    }
    ConstructionLock hold;
    for (long i = first; i < argc; ++i) {
        t_object *box = jpatcher_boxfromatom(x, argv + i);
        if (!box || !isBoxObject(box))
            continue;
        std::vector<t_atom> cords = cordEntries(x, box);
        handOn(x, reinterpret_cast<t_jbox *>(box), boxdict, sizes, keep);
        removeBox(x, box);
        dictionary_deleteentry(pd, sym("lines"));
        dictionary_appendatoms(pd, sym("lines"), static_cast<long>(cords.size()), cords.data());
        jpatcher_pastefromdictionary(x, pd);
        dictionary_deleteentry(pd, sym("lines"));
    }
    return ZOV_ERR_NONE;
}

t_object *jpatcher_newdefault(void)
{
    // No template folder exists yet: the patcher is made plain, unlocked and shown, named as
    // the next untitled window is, so that it never shares a name with another untitled one.
    auto *p = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    if (!p)
        return nullptr;
    p->name = jwind_nextuntitled(); // "name" is read-only as an attribute
    jpatcher_set_locked(p, 0);
    object_method(p, gensym("vis"));
    return &p->ob;
}

} // extern "C"
