/* The controller's attribute messages: box and cord attributes, patcher attributes,
   parameter attributes, global objects' attributes, the flag commands (hide, show, ...) and
   resetting appearance to the defaults. */
#include <cstdio>

#include "box/jbox.h"
#include "box/style.h"
#include "editing/controllerinternal.h"
#include "editing/editingseams.h"
#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/attributedefaults.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patchermonikers.h"
#include "patcher/patcherrecord.h"

using namespace zov::editing;

namespace {

using zov::sym;

/* The boxes and cords the atoms name. */
std::vector<t_object *> targetsOf(t_jpatchercontroller *x, long argc, t_atom *argv)
{
    // Each atom is tried as a box first, then as an object atom standing for a live patch line.
    // Atoms that name neither are dropped without an error, so the result can be shorter than
    // argc, and callers have to test for an empty list.
    std::vector<t_object *> found;
    for (long i = 0; i < argc; ++i) {
        if (t_object *b = jpatcher_boxfromatom(x->patcher, argv + i)) {
            found.push_back(b);
            continue;
        }
        if (atom_gettype(argv + i) != ATOM_OBJECT)
            continue;
        t_object *o = jpatcher_objectformoniker(x->patcher, static_cast<t_object *>(atom_getobj(argv + i)));
        if (o && zov::patcher::isLiveLine(x->patcher, o))
            found.push_back(o);
    }
    return found;
}

// Packs the live objects as object atoms in the same order, the form in which the save and set
// calls take their targets.
std::vector<t_atom> attrAtomsOf(const std::vector<t_object *> &objects)
{
    std::vector<t_atom> v;
    for (t_object *o : objects)
        v.push_back(zov::objectAtom(o));
    return v;
}

// Message layout: attribute, inherit, n, then n values, then the targets. With n = 4 the values
// are atoms 3 to 6 and the targets start at atom 7. The C function jpatchercontroller_setattr
// builds this same layout, so both ways in share this code.
long setattrMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 4 || atom_gettype(argv) != ATOM_SYMBOL)
        return -1;
    t_symbol *attr = atom_getsym(argv);
    const long inherit = static_cast<long>(atom_getlong(argv + 1));
    const t_atom_long n = atom_getlong(argv + 2);
    // n comes from the message. Holding it to argc - 3 keeps first at or below argc, so the target
    // count below cannot go negative.
    if (!attr || n < 0 || n > argc - 3)
        return -1;
    const long first = 3 + static_cast<long>(n);
    std::vector<t_object *> targets = targetsOf(x, argc - first, argv + first);
    if (argc - first < 1 || targets.empty())
        return -1;
    std::vector<t_atom> v = attrAtomsOf(targets);
    const long count = static_cast<long>(v.size());
    // While undo or redo is replaying, the values are only applied; recording them again would add
    // new history in the middle of a replay.
    const bool rec = !replaying(x);
    if (rec) {
        beginNamed(x, "setattr");
        // Side 0 is the undo side and must be saved before the loop writes; side 1, the redo side,
        // is saved once the new values are in place.
        jpatchercontroller_saveattr(&x->ob, 0, count, v.data(), attr);
    }
    for (t_object *o : targets) {
        object_attr_setvalueof(o, attr, static_cast<long>(n), argv + 3);
        // An inherit of -1 leaves the inheritance flag as it is. Any other value is set after the
        // write, so that the flag has the last word.
        if (inherit != -1)
            object_attr_setinherited(o, attr, inherit, inherit == 1);
    }
    if (rec) {
        jpatchercontroller_saveattr(&x->ob, 1, count, v.data(), attr);
        endTransaction(x);
    }
    return 0;
}

// Layout: attribute, n, n values. The target is the controller's own patcher, so no object atoms
// follow.
long setpatcherattrMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 2 || atom_gettype(argv) != ATOM_SYMBOL)
        return -1;
    t_symbol *attr = atom_getsym(argv);
    const t_atom_long n = atom_getlong(argv + 1);
    if (n < 0 || n > argc - 2)
        return -1;
    // On replay the value is set without a transaction. Otherwise the old and the new value are
    // saved around the same call.
    if (replaying(x)) {
        object_attr_setvalueof(x->patcher, attr, static_cast<long>(n), argv + 2);
        return 0;
    }
    beginLocalized(x, sym("patcherattrchange"));
    jpatchercontroller_savepatcherattr(&x->ob, 0, attr);
    object_attr_setvalueof(x->patcher, attr, static_cast<long>(n), argv + 2);
    jpatchercontroller_savepatcherattr(&x->ob, 1, attr);
    endTransaction(x);
    return 0;
}

// Only checks the layout (parameter name, attribute, n, n values) and passes on a pointer into the
// message's own atoms. The replay test and the recording happen in
// jpatchercontroller_setparameterattr.
long setparameterattrMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 3 || atom_gettype(argv) != ATOM_SYMBOL || atom_gettype(argv + 1) != ATOM_SYMBOL)
        return -1;
    const t_atom_long n = atom_getlong(argv + 2);
    if (n < 0 || n > argc - 3)
        return -1;
    return jpatchercontroller_setparameterattr(&x->ob, atom_getsym(argv), atom_getsym(argv + 1), static_cast<long>(n),
                                               argv + 3);
}

// Layout: object name, attribute, n, n values. The target is whatever object is bound to the
// name's symbol; with nothing bound the answer is -1, but the transaction is still opened and
// closed.
long setglobalattrMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 3 || atom_gettype(argv) != ATOM_SYMBOL || atom_gettype(argv + 1) != ATOM_SYMBOL)
        return -1;
    const t_atom_long n = atom_getlong(argv + 2);
    if (n < 0 || n > argc - 3)
        return -1;
    auto *target = static_cast<t_object *>(atom_getsym(argv)->s_thing);
    // The transaction stays empty and is discarded: the change is not undoable.
    beginNamed(x, "setglobalattr");
    if (target)
        object_attr_setvalueof(target, atom_getsym(argv + 1), static_cast<long>(n), argv + 3);
    endTransaction(x);
    return target ? 0 : -1;
}

// One row ties a message name to the attribute it sets and the value it gives.
struct FlagCommand {
    const char *message;
    const char *attr;
    long value;
};

// Both the registration and the lookup in flagMessage walk this table, so a new flag command needs
// only a new row.
constexpr FlagCommand kFlagCommands[] = {
    {"hide", "hidden", 1},
    {"show", "hidden", 0},
    {"ignoreclick", "ignoreclick", 1},
    {"respondtoclick", "ignoreclick", 0},
    {"addtopresentation", "presentation", 1},
    {"removefrompresentation", "presentation", 0},
};

// One handler serves all rows: the selector s picks the row. Symbols are compared by pointer,
// which works because equal names give the same symbol.
long flagMessage(t_jpatchercontroller *x, t_symbol *s, long argc, t_atom *argv)
{
    for (const FlagCommand &f : kFlagCommands) {
        if (s != sym(f.message))
            continue;
        std::vector<t_atom> v = attrAtomsOf(targetsOf(x, argc, argv));
        // Tested before the transaction opens, so a command without targets leaves nothing behind
        // in the history.
        if (v.empty())
            return -1;
        jpatchercontroller_begintransaction_command(&x->ob, s);
        t_atom value = zov::longAtom(f.value);
        // The -1 keeps the inheritance flag untouched. This call opens its own transaction inside
        // the one above, which carries the command's name.
        const long result = jpatchercontroller_setattr(&x->ob, static_cast<long>(v.size()), v.data(), sym(f.attr), -1,
                                                       1, &value);
        endTransaction(x);
        return result;
    }
    return -1;
}

} // namespace

namespace zov::editing {

void addAttributeMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&setattrMessage), "setattr", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&setpatcherattrMessage), "setpatcherattr", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&setparameterattrMessage), "setparameterattr", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&setglobalattrMessage), "setglobalattr", ATOM_VARLIST, 0);
    // The rows share flagMessage, which depends on being given the selector to tell them apart.
    for (const FlagCommand &f : kFlagCommands)
        class_addmethod(c, zov::asMethod(&flagMessage), f.message, ATOM_VARLIST, 0);
}

/* An attribute whose default belongs to the object's look (and that the box does not keep
   itself) goes back to that default, without inheriting from a style. */
void resetAppearance(t_object *controller, t_object *box, t_symbol *attr)
{
    if (object_attr_jboxattr(box, attr) || !object_attr_hasdefault(box, attr) || !object_attr_appearancedefault(box, attr))
        return;
    // vv starts as null, so the free at the end has a defined pointer on both branches.
    long vc = 0;
    t_atom *vv = nullptr;
    // Reads the attribute named "default" that belongs to attr itself, not the box's value. An
    // empty answer counts as a failure, since there would be nothing to set.
    if (object_attr_attr_getvalueof(box, attr, sym("default"), &vc, &vv) == ZOV_ERR_NONE && vc > 0) {
        t_atom a = zov::objectAtom(box);
        jpatchercontroller_setattr(controller, 1, &a, attr, -1, vc, vv);
    } else {
        bug("%s: %s attr uses defaultname, no longer supported", object_classname(box)->s_name, attr->s_name);
    }
    sysmem_freeptr(vv);
}

/* A box with a "style" loses it (and its parent style); every style attribute follows the
   style again at its present value, and appearance attributes return to their defaults. */
long setDefaults(t_object *controller, long count, t_atom *boxes)
{
    t_jpatchercontroller *x = asController(controller);
    // One transaction spans all boxes; the many setattr calls below each open theirs inside it.
    jpatchercontroller_begintransaction_command(controller, sym("setdefaults"));
    for (t_object *box : boxesOf(x, count, boxes)) {
        t_atom a = zov::objectAtom(box);
        t_atom empty = zov::symbolAtom(sym(""));
        // The style goes first, so that the values read in the loop below are those the box has
        // without it. Inherit is 0 here, which marks both attributes as not inherited.
        if (object_attr_get(box, sym("style"))) {
            jpatchercontroller_setattr(controller, 1, &a, sym("style"), 0, 1, &empty);
            jpatchercontroller_setattr(controller, 1, &a, sym("parentstyle"), 0, 1, &empty);
        }
        long n = 0;
        t_symbol **names = nullptr;
        // A box whose attribute names cannot be read is passed over and the remaining boxes go on.
        if (object_attr_getnames(box, &n, &names) != ZOV_ERR_NONE)
            continue;
        for (long i = 0; i < n; ++i) {
            // Attributes that do not belong to a style take the other route, where resetAppearance
            // decides whether they have a default to return to.
            if (!object_attr_isstyleattr(box, names[i])) {
                resetAppearance(controller, box, names[i]);
                continue;
            }
            long vc = 0;
            t_atom *vv = nullptr;
            if (object_attr_getvalueof(box, names[i], &vc, &vv) == ZOV_ERR_NONE)
                jpatchercontroller_setattr(controller, 1, &a, names[i], 1, vc, vv);
            sysmem_freeptr(vv);
        }
        sysmem_freeptr(names);
    }
    endTransaction(x);
    return 0;
}

} // namespace zov::editing

extern "C" {

// This and the next four functions are the C entry points to the message handlers. They answer -1
// for a null controller, because the handlers use x without testing it.
long jpatchercontroller_setattr_msg(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    return c ? setattrMessage(asController(c), s, argc, argv) : -1;
}

long jpatchercontroller_setpatcherattr_msg(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    return c ? setpatcherattrMessage(asController(c), s, argc, argv) : -1;
}

long jpatchercontroller_setparameterattr_msg(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    return c ? setparameterattrMessage(asController(c), s, argc, argv) : -1;
}

long jpatchercontroller_setglobalattr(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    return c ? setglobalattrMessage(asController(c), s, argc, argv) : -1;
}

// Here s matters: it must be one of the names in kFlagCommands, otherwise the answer is -1.
long jpatchercontroller_flagattr(t_object *c, t_symbol *s, long argc, t_atom *argv)
{
    return c ? flagMessage(asController(c), s, argc, argv) : -1;
}

// Packs its arguments into the "setattr" layout. Setting "hidden" to 1 on two boxes with inherit
// -1 gives hidden, -1, 1, 1, box, box: six atoms, with the targets from atom 4. The arrays are
// copied, so the caller keeps its own.
long jpatchercontroller_setattr(t_object *c, long count, t_atom *boxes, t_symbol *attr, long inherit, long valuecount,
                                t_atom *values)
{
    if (!c || !attr || valuecount < 0 || count < 1)
        return -1;
    std::vector<t_atom> v{zov::symbolAtom(attr), zov::longAtom(inherit), zov::longAtom(valuecount)};
    // A valuecount of 0 is allowed, and values is then not touched.
    if (valuecount > 0)
        v.insert(v.end(), values, values + valuecount);
    v.insert(v.end(), boxes, boxes + count);
    return setattrMessage(asController(c), sym("setattr"), static_cast<long>(v.size()), v.data());
}

// The patcher counterpart: attribute, count, values, with no targets. A count of 0 sends an empty
// value.
long jpatchercontroller_setpatcherattr(t_object *c, t_symbol *attr, long count, t_atom *values)
{
    if (!c || !attr || count < 0)
        return -1;
    std::vector<t_atom> v{zov::symbolAtom(attr), zov::longAtom(count)};
    if (count > 0)
        v.insert(v.end(), values, values + count);
    return setpatcherattrMessage(asController(c), sym("setpatcherattr"), static_cast<long>(v.size()), v.data());
}

// Applies a dictionary as a group of attributes sharing a prefix: prefix "text" and key "color"
// set "text_color". Each key is a setattr call with a transaction of its own, so a caller wanting
// a single step must open one around this.
long jpatchercontroller_dictionary_setattr(t_object *c, t_symbol *prefix, t_dictionary *d, long inherit, long count,
                                           t_atom *boxes)
{
    if (!c || !prefix || !d)
        return 0;
    long n = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(d, &n, &keys) != ZOV_ERR_NONE)
        return 0;
    for (long i = 0; i < n; ++i) {
        char name[512];
        // A joined name of more than 511 characters is cut to fit the buffer.
        std::snprintf(name, sizeof name, "%s_%s", prefix->s_name, keys[i]->s_name);
        long vc = 0;
        t_atom *vv = nullptr;
        if (dictionary_getatoms(d, keys[i], &vc, &vv) == ZOV_ERR_NONE)
            jpatchercontroller_setattr(c, count, boxes, gensym(name), inherit, vc, vv);
    }
    dictionary_freekeys(d, n, keys);
    return 0;
}

// Sets an attribute of a parameter and records both directions as "setparameterattr" messages,
// laid out as setparameterattrMessage reads them: name, attribute, count, values.
long jpatchercontroller_setparameterattr(t_object *c, t_symbol *name, t_symbol *attr, long count, t_atom *values)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    if (!x || !name || !attr || count < 0)
        return -1;
    t_object *param = editingSeams().parameterObject(x->patcher, name);
    if (!param)
        return -1;
    if (replaying(x)) {
        object_attr_setvalueof(param, attr, count, values);
        return 0;
    }
    beginLocalized(x, sym("parameterattrchange"));
    long oldc = 0;
    t_atom *oldv = nullptr;
    // The old value has to be read before the write that follows, since the undo message is built
    // from it.
    object_attr_getvalueof(param, attr, &oldc, &oldv);
    object_attr_setvalueof(param, attr, count, values);
    t_symbol *longname = nullptr;
    long nc = 0;
    t_atom *nv = nullptr;
    // Read after the write on purpose, because the attribute may be the long name itself. After
    // renaming "gain" to "level", undo must address "level" to bring "gain" back, while redo must
    // address "gain". If no long name can be read, the given name serves for both.
    if (object_attr_getvalueof(param, sym("parameter_longname"), &nc, &nv) == ZOV_ERR_NONE && nc > 0)
        longname = atom_getsym(nv);
    sysmem_freeptr(nv);
    std::vector<t_atom> undo{zov::symbolAtom(longname ? longname : name), zov::symbolAtom(attr), zov::longAtom(oldc)};
    long cc = 0;
    t_atom *copy = nullptr;
    if (oldc > 0 && cloneatoms(oldc, oldv, &cc, &copy) == ZOV_ERR_NONE)
        undo.insert(undo.end(), copy, copy + cc);
    sysmem_freeptr(copy);
    sysmem_freeptr(oldv);
    std::vector<t_atom> redo{zov::symbolAtom(name), zov::symbolAtom(attr), zov::longAtom(count)};
    // Cleared before it is used again: with a count of 0 nothing is cloned, and the free below
    // would otherwise get the undo array a second time.
    copy = nullptr;
    if (count > 0 && cloneatoms(count, values, &cc, &copy) == ZOV_ERR_NONE)
        redo.insert(redo.end(), copy, copy + cc);
    sysmem_freeptr(copy);
    // The vectors end with this function, so the records are given separate arrays made by
    // newAtoms.
    record(x, 0, sym("setparameterattr"), static_cast<long>(undo.size()), newAtoms(static_cast<long>(undo.size()), undo.data()));
    record(x, 1, sym("setparameterattr"), static_cast<long>(redo.size()), newAtoms(static_cast<long>(redo.size()), redo.data()));
    endTransaction(x);
    return 0;
}

} // extern "C"
