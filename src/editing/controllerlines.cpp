/* The controller's cord messages: making and removing cords, finishing a cord being drawn,
   connecting two boxes, and moving, straightening and routing cords' midpoints. */
#include "box/jbox.h"
#include "editing/controllerinternal.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patchermonikers.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"

using namespace zov::editing;

namespace {

using zov::sym;

// Calls outlet_notify on the outlet a cord starts from, once the cord has been made or freed. A
// null box, or an outlet number for which jbox_getoutlet gives null, is passed over.
void notifySource(t_object *box, t_atom_long outlet)
{
    if (!box)
        return;
    if (void *o = jbox_getoutlet(reinterpret_cast<t_jbox *>(box), static_cast<long>(outlet)))
        outlet_notify(static_cast<t_outlet *>(o));
}

std::vector<t_atom> lineAtomsOf(const std::vector<t_object *> &objects)
{
    // The atoms keep the order of the objects, and an empty list gives an empty vector, which
    // callers test before they record or select.
    std::vector<t_atom> v;
    for (t_object *o : objects)
        v.push_back(zov::objectAtom(o));
    return v;
}

/* The cords' "midpoints" into a list, through attribute records. */
void saveMidpoints(t_jpatchercontroller *x, long which, const std::vector<t_object *> &lines)
{
    std::vector<t_atom> v = lineAtomsOf(lines);
    jpatchercontroller_saveattr(&x->ob, which, static_cast<long>(v.size()), v.data(), sym("midpoints"));
}

/* Sends the cords a midpoint message, recording their midpoints before (with record) and
   after, each in a nested "movelines" transaction: the caller keeps one open around the
   gesture. */
void moveMidpoints(t_jpatchercontroller *x, const std::vector<t_object *> &lines, long record, const char *message,
                   long argc, t_atom *argv)
{
    if (lines.empty())
        return;
    const bool rec = !replaying(x);
    // The state before is saved only when record is set, the state after on every call outside a
    // replay. A drag sent as three calls with record 1, 0, 0 saves the midpoints once for undo and
    // three times for do, so undo has them as they were before the first call.
    if (rec && record) {
        beginLocalized(x, sym("movelines"));
        saveMidpoints(x, 0, lines);
        endTransaction(x);
    }
    for (t_object *line : lines)
        object_method_typed(line, sym(message), argc, argv, nullptr);
    if (rec) {
        beginLocalized(x, sym("movelines"));
        saveMidpoints(x, 1, lines);
        endTransaction(x);
    }
}

// Makes a cord from each dictionary among the atoms through the patcher's "newpatchline". Other
// atoms, and dictionaries that yield no cord, are skipped without changing the result. The
// transaction's name follows the number of atoms, not of cords made: three atoms with one usable
// dictionary still give "insertlines".
long newlinesMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    const bool rec = !replaying(x);
    if (rec)
        beginLocalized(x, sym(argc == 1 ? "insertline" : "insertlines"));
    std::vector<t_object *> made;
    for (long i = 0; i < argc; ++i) {
        if (atom_gettype(argv + i) != ATOM_OBJECT || !atom_getobj(argv + i) ||
            object_classname(atom_getobj(argv + i)) != sym("dictionary"))
            continue;
        t_atom rv;
        if (object_method_typed(x->patcher, sym("newpatchline"), 1, argv + i, &rv) != ZOV_ERR_NONE ||
            atom_gettype(&rv) != ATOM_OBJECT || !atom_getobj(&rv))
            continue;
        auto *line = static_cast<t_jpatchline *>(atom_getobj(&rv));
        made.push_back(&line->ob);
        notifySource(reinterpret_cast<t_object *>(line->box1), line->outletnum);
    }
    std::vector<t_atom> v = lineAtomsOf(made);
    // The new cords become the view's selected lines, during a replay as well, but not while a log
    // file is being loaded. When no cord was made the selection stays as it was.
    if (x->view && !undomanager_inside_loadfromlogfile(x->manager) && !v.empty())
        object_attr_setvalueof(x->view, sym("selectedlines"), static_cast<long>(v.size()), v.data());
    if (rec) {
        // Recorded only now because the records are made from the finished cords. The two lists
        // mirror each other: undo (0) gets the removal, do (1) gets the cords.
        if (!v.empty()) {
            jpatchercontroller_savelineremoval(&x->ob, 0, static_cast<long>(v.size()), v.data());
            jpatchercontroller_savelines(&x->ob, 1, static_cast<long>(v.size()), v.data());
        }
        endTransaction(x);
    }
    return 0;
}

long removelinesMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    std::vector<t_object *> lines = linesOf(x, argc, argv);
    std::vector<t_atom> v = lineAtomsOf(lines);
    const bool rec = !replaying(x);
    if (rec) {
        // The name follows the cords actually resolved: two atoms of which one names a live cord
        // give "removeline".
        beginLocalized(x, sym(lines.size() == 1 ? "removeline" : "removelines"));
        // Both records must be taken before any cord is freed, since the pointers in v are dead
        // after the loops below. The lists are the reverse of those for new cords: do (1) holds
        // the removal, undo (0) the cords.
        jpatchercontroller_savelineremoval(&x->ob, 1, static_cast<long>(v.size()), v.data());
        jpatchercontroller_savelines(&x->ob, 0, static_cast<long>(v.size()), v.data());
    }
    // Each cord is found again: freeing one never frees another, but stay on the safe side.
    std::vector<t_object *> monikers;
    // All monikers are made before the first cord is freed, so the freeing loop works from them
    // and never from a cord pointer that may have gone stale.
    for (t_object *line : lines)
        monikers.push_back(jpatcher_monikerforobject(x->patcher, line));
    for (t_object *m : monikers) {
        t_object *o = jpatcher_objectformoniker(x->patcher, m);
        if (o && zov::patcher::isLiveLine(x->patcher, o)) {
            auto *line = reinterpret_cast<t_jpatchline *>(o);
            // The source box and outlet are copied out first, because they are fields of the cord
            // and cannot be read after object_free. The outlet is notified last, when the cord is
            // gone.
            t_object *source = reinterpret_cast<t_object *>(line->box1);
            const t_atom_long outlet = line->outletnum;
            object_free(o);
            notifySource(source, outlet);
        }
        // The monikers are owned here and freed whether or not their cord was still live.
        if (m)
            object_free(m);
    }
    if (rec)
        endTransaction(x);
    return 0;
}

long completeconnectionMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    // Expects the pending cord, a box and an inlet number, in that order. The check comes before
    // the transaction, so a refused call leaves none open.
    if (argc < 3 || atom_gettype(argv) != ATOM_OBJECT || atom_gettype(argv + 1) != ATOM_OBJECT ||
        atom_gettype(argv + 2) != ATOM_LONG)
        return -1;
    auto *pending = static_cast<t_object *>(atom_getobj(argv));
    const bool rec = !replaying(x);
    if (rec)
        beginLocalized(x, sym("connect"));
    t_atom rv;
    // The cord being drawn becomes the finished cord, so the same pointer is used afterwards.
    // Success of the message is not enough: it is recorded and its outlet notified only when the
    // patcher also counts it as a live cord.
    const t_zov_err err = object_method_typed(pending, sym("completeconnection"), 2, argv + 1, &rv);
    if (err == ZOV_ERR_NONE && zov::patcher::isLiveLine(x->patcher, pending)) {
        t_atom line = zov::objectAtom(pending);
        if (rec) {
            jpatchercontroller_savelines(&x->ob, 1, 1, &line);
            jpatchercontroller_savelineremoval(&x->ob, 0, 1, &line);
        }
        auto *l = reinterpret_cast<t_jpatchline *>(pending);
        notifySource(reinterpret_cast<t_object *>(l->box1), l->outletnum);
    }
    if (rec)
        endTransaction(x);
    return err == ZOV_ERR_NONE ? 0 : -1;
}

long midpointsMessage(t_jpatchercontroller *x, t_symbol *s, long argc, t_atom *argv)
{
    std::vector<t_object *> lines = linesOf(x, argc, argv);
    const bool rec = !replaying(x);
    // One handler serves two messages and tells them apart by the symbol: "alignlines" sends each
    // cord "lineup", while "route" sends "route". The transaction command takes the same word.
    const char *cordMessage = s == sym("alignlines") ? "lineup" : "route";
    if (rec) {
        jpatchercontroller_begintransaction_command(&x->ob, sym(s == sym("alignlines") ? "lineup" : "route"));
        saveMidpoints(x, 0, lines);
    }
    // "route" answers its search result: a cord's result method refuses a call without a
    // place for it.
    t_atom result;
    for (t_object *line : lines)
        object_method_typed(line, sym(cordMessage), 0, nullptr, &result);
    if (rec) {
        // The midpoints before and after go into one transaction, so undo and do each have a full
        // state for all the cords.
        saveMidpoints(x, 1, lines);
        endTransaction(x);
    }
    return 0;
}

} // namespace

namespace zov::editing {

void addLineMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&newlinesMessage), "newlines", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&removelinesMessage), "removelines", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&completeconnectionMessage), "completeconnection", ATOM_VARLIST, 0);
    // The same handler is registered under two names, so it depends on being passed the message
    // symbol that ATOM_VARLIST methods receive.
    class_addmethod(c, zov::asMethod(&midpointsMessage), "alignlines", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&midpointsMessage), "route", ATOM_VARLIST, 0);
}

} // namespace zov::editing

extern "C" {

long jpatchercontroller_newlines(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    return c ? newlinesMessage(asController(c), s, argc, argv) : -1;
}

long jpatchercontroller_removelines_msg(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    return c ? removelinesMessage(asController(c), s, argc, argv) : -1;
}

long jpatchercontroller_completeconnection_msg(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    return c ? completeconnectionMessage(asController(c), s, argc, argv) : -1;
}

long jpatchercontroller_removelines(t_object *c, long count, t_atom *lines)
{
    return c ? removelinesMessage(asController(c), sym("removelines"), count, lines) : -1;
}

long jpatchercontroller_completeconnection(t_object *c, t_object *pending, t_object *box, long inlet)
{
    // Packs the arguments in the order and with the types the message handler checks: object,
    // object, long.
    t_atom a[3] = {zov::objectAtom(pending), zov::objectAtom(box), zov::longAtom(inlet)};
    return c ? completeconnectionMessage(asController(c), sym("completeconnection"), 3, a) : -1;
}

long jpatchercontroller_connectobjects(t_object *c, t_object *box1, long outlet, t_object *box2, long inlet,
                                       t_symbol *key)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    if (!x || !box1 || !box2)
        return 0;
    // A cord with the same ends already there ends the call early, so connecting twice neither
    // doubles the cord nor adds a record.
    if (zov::patcher::lineWithEnds(x->patcher, box1, outlet, box2, inlet))
        return 0;
    // Cleared first so that a non-null lastline after the call means a cord made by this call.
    // Without this, a failed connection would leave an earlier cord here and record it again.
    x->patcher->lastline = nullptr;
    jpatcher_connectobj(x->patcher, box1, outlet, box2, inlet, 0, 0, 0);
    t_object *line = x->patcher->lastline;
    if (replaying(x) || !line || !zov::patcher::isLiveLine(x->patcher, line))
        return 0;
    // The transaction opens only once the cord is known to exist, so a failed connection leaves no
    // empty one. A null key falls back to "insertobject".
    beginLocalized(x, key ? key : sym("insertobject"));
    t_atom a = zov::objectAtom(line);
    jpatchercontroller_savelines(c, 1, 1, &a);
    jpatchercontroller_savelineremoval(c, 0, 1, &a);
    endTransaction(x);
    return 0;
}

void jpatchercontroller_movelines(t_object *c, long record, long count, t_atom *lines, double dx, double dy)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    if (!x)
        return;
    t_atom d[2] = {zov::floatAtom(dx), zov::floatAtom(dy)};
    moveMidpoints(x, linesOf(x, count, lines), record, "offsetmidpoints", 2, d);
}

void jpatchercontroller_movesegment(t_object *c, t_object *line, long record, long segment, double dx, double dy)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    t_atom l = zov::objectAtom(line);
    if (!x)
        return;
    // The segment index goes first, then the two offsets. The cord itself is resolved by linesOf,
    // so one that is not found leaves an empty list and nothing is moved or recorded.
    t_atom a[3] = {zov::longAtom(segment), zov::floatAtom(dx), zov::floatAtom(dy)};
    moveMidpoints(x, linesOf(x, 1, &l), record, "movesegment", 3, a);
}

long jpatchercontroller_removesegment(t_object *c, t_object *line, long segment)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    t_atom l = zov::objectAtom(line);
    // A null controller and a cord that cannot be resolved both end as an empty list, and so as
    // -1.
    std::vector<t_object *> found = x ? linesOf(x, 1, &l) : std::vector<t_object *>();
    if (found.empty())
        return -1;
    t_atom index = zov::longAtom(segment);
    // In a replay only the cord changes; the transaction and both midpoint records are skipped.
    if (replaying(x)) {
        object_method_typed(found[0], sym("removesegment"), 1, &index, nullptr);
        return 0;
    }
    beginLocalized(x, sym("removesegment"));
    saveMidpoints(x, 0, found);
    object_method_typed(found[0], sym("removesegment"), 1, &index, nullptr);
    saveMidpoints(x, 1, found);
    endTransaction(x);
    return 0;
}

} // extern "C"
