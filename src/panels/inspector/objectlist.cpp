/*
 * Keeps the set of objects an inspector works on as an array of pointers and applies attribute
 * operations to the whole set. The list owns the array but not the objects in it. Most operations
 * walk a copy made by members(), so a list that changes during a callback does not upset the loop.
 * Yes-or-no questions go through allHold and anyHolds, and changes reach the objects either
 * directly or through a patcher controller.
 */
#include "panels/inspector/objectlist.h"

#include <cstring>
#include <vector>

#include "box/jbox.h"
#include "data/dataseams.h"
#include "editing/controller.h"
#include "kernel/appservices.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributedefaults.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/liveobjects.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "panels/inspector/attributeinspection.h"
#include "patcher/patchline.h"
#include "zov/atomtext.h"
#include "zov/attributes.h"
#include "zov/consoleshow.h"

namespace {

t_class *g_objectlistClass = nullptr; /* made once on the main thread */

// The class's free method, run by object_free. It releases only the pointer array; the inspected
// objects live on.
void objectlistFree(t_objectlist *x)
{
    sysmem_freeptr(x->objects);
    x->objects = nullptr;
    x->count = 0;
}

// A snapshot of the pointers, empty for a null or empty list, so callers need no check of their
// own. It does not keep the objects alive.
std::vector<t_object *> members(t_objectlist *x)
{
    if (!x || x->count <= 0 || !x->objects)
        return {};
    return {x->objects, x->objects + x->count};
}

bool isPatcher(t_object *o) { return !std::strcmp(object_classname(o)->s_name, "jpatcher"); }
bool isCord(t_object *o) { return !std::strcmp(object_classname(o)->s_name, "jpatchline"); }

/* The patcher an object sits in: a box's own, an inner object's by its store. */
t_object *patcherOf(t_object *o)
{
    if (class_is_box(object_class(o)))
        return jbox_get_patcher(o);
    t_object *patcher = nullptr;
    // An object without a patcher entry in its store answers null, and callers must allow for
    // that.
    if (object_obex_lookup(o, gensym("#P"), &patcher) != ZOV_ERR_NONE)
        return nullptr;
    return patcher;
}

/* An event context for a change of the object, placed on the top patcher it belongs to. */
void beginEditContext(t_object *o)
{
    t_object *patcher = isPatcher(o) ? o : patcherOf(o);
    // Each call needs a matching eventcontext_end after the change. An object without a patcher
    // gets a context with no top patcher.
    eventcontext_begin(EVENTCONTEXT_CLASS_UI, 0, 0, patcher ? jpatcher_get_toppatcher(patcher) : nullptr);
}

// An empty list answers false, not the true that "all of none" would give, so an empty inspector
// shows no attribute as basic, saveable or a box attribute.
bool allHold(t_objectlist *x, long (*test)(t_object *, t_symbol *), t_symbol *name)
{
    const auto objects = members(x);
    if (objects.empty())
        return false;
    for (t_object *o : objects)
        if (!test(o, name))
            return false;
    return true;
}

// Stops at the first object that passes; an empty list answers false.
bool anyHolds(t_objectlist *x, long (*test)(t_object *, t_symbol *), t_symbol *name)
{
    for (t_object *o : members(x))
        if (test(o, name))
            return true;
    return false;
}

// The attribute must exist before its own "basic" attribute is read; an object that lacks it
// counts as not basic.
long attributeBasic(t_object *o, t_symbol *name)
{
    return object_attr_get(o, name) && object_attr_attr_getlong(o, name, gensym("basic")) ? 1 : 0;
}

// An attribute that is not frozen does not deviate, whatever its value; the comparison is made
// only for frozen ones.
long frozenAndDeviating(t_object *o, t_symbol *name)
{
    return object_attr_frozen(o, name) && !frozen_comparevalue(o, name) ? 1 : 0;
}

/* The object defaults (a value per attribute that the user saved for a class) answer through
   the data layer's seams: until the box layer keeps them, no attribute has one. An attribute
   whose object has no defaults entry does not deviate, whatever the comparison says. */
long defaultAndDeviating(t_object *o, t_symbol *name)
{
    if (!object_attr_hasdefault(o, name))
        return 0;
    const zov::data::DataSeams &seams = zov::data::dataSeams();
    long count = 0;
    t_atom *atoms = nullptr;
    char mustfree = 0;
    // The value is fetched only to learn whether there is one: a call that succeeds with no atoms
    // counts as no default. The comparison itself is left to equalsDefault.
    const bool has = seams.defaultValueOf(o, name, &count, &atoms, &mustfree) == 0 && count > 0;
    // The atoms are released only when the seam says they were made for this call; otherwise they
    // belong to the data layer.
    if (mustfree)
        sysmem_freeptr(atoms);
    return has && !seams.equalsDefault(o, name) ? 1 : 0;
}

// Copies the names into memory from sysmem_newptr, which passes to the caller. Null stands both
// for no names and for a failed allocation.
t_symbol **namesArray(const std::vector<t_symbol *> &names)
{
    if (names.empty())
        return nullptr;
    auto **out = reinterpret_cast<t_symbol **>(sysmem_newptr(static_cast<t_ptr_uint>(names.size() * sizeof(t_symbol *))));
    if (out)
        std::memcpy(out, names.data(), names.size() * sizeof(t_symbol *));
    return out;
}

// The count follows the pointer, so a failed allocation gives 0 and null and not a count without
// an array.
void handOutNames(const std::vector<t_symbol *> &names, long *count, t_symbol ***out)
{
    *out = namesArray(names);
    *count = *out ? static_cast<long>(names.size()) : 0;
}

// Moves the names into a vector and frees the array at once, so callers have nothing to release. A
// failed query reads as no attributes.
std::vector<t_symbol *> attributeNames(t_object *o)
{
    long count = 0;
    t_symbol **names = nullptr;
    if (object_attr_getnames(o, &count, &names) != ZOV_ERR_NONE || !names)
        return {};
    std::vector<t_symbol *> out(names, names + count);
    sysmem_freeptr(names);
    return out;
}

std::vector<t_atom> objectAtoms(const std::vector<t_object *> &objects)
{
    std::vector<t_atom> atoms(objects.size());
    for (size_t i = 0; i < objects.size(); i++)
        atom_setobj(&atoms[i], objects[i]);
    return atoms;
}

} // namespace

extern "C" {

void objectlist_initclass(void)
{
    // Makes repeated calls harmless; objectlist_new relies on this and calls it each time, so a
    // list can be made before the start-up step has run.
    if (g_objectlistClass)
        return;
    g_objectlistClass = class_new("objectlist", nullptr, zov::asMethod(&objectlistFree),
                                  sizeof(t_objectlist), nullptr, 0, 0);
}

// Copies the given pointers into an array of its own; the caller keeps its array and releases the
// list with objectlist_free. A count below 0 is taken as 0. With a count but no objects the slots
// are null, for the caller to fill. When the array cannot be allocated the result is an empty
// list; null means the list object itself could not be made.
t_objectlist *objectlist_new(t_atom_long count, t_object **objects)
{
    objectlist_initclass();
    auto *x = static_cast<t_objectlist *>(object_alloc(g_objectlistClass));
    if (!x)
        return nullptr;
    x->count = count > 0 ? count : 0;
    x->objects = nullptr;
    if (x->count) {
        x->objects = reinterpret_cast<t_object **>(sysmem_newptrclear(static_cast<t_ptr_uint>(x->count * sizeof(t_object *))));
        if (!x->objects)
            x->count = 0;
        else if (objects)
            std::memcpy(x->objects, objects, static_cast<size_t>(x->count) * sizeof(t_object *));
    }
    return x;
}

// The flag chooses how objects are given: nonzero reads addresses from long atoms, zero reads
// object atoms. Atoms of the other kind are skipped, so the list may be shorter than argc. With
// nothing usable the result is an empty list.
t_objectlist *objectlist_new_fromatoms(long argc, t_atom *argv, long flag)
{
    std::vector<t_object *> objects;
    for (long i = 0; argv && i < argc; i++) {
        t_object *o = nullptr;
        if (flag && atom_gettype(argv + i) == ATOM_LONG)
            o = reinterpret_cast<t_object *>(static_cast<t_ptr_int>(atom_getlong(argv + i)));
        else if (!flag && atom_gettype(argv + i) == ATOM_OBJECT)
            o = static_cast<t_object *>(atom_getobj(argv + i));
        /* An address from outside this process (a file, a message) names nothing. */
        if (o && zov::live_object_contains(o))
            objects.push_back(o);
    }
    return objectlist_new(static_cast<t_atom_long>(objects.size()), objects.data());
}

void objectlist_free(t_objectlist *x)
{
    if (x)
        object_free(x);
}

void objectlist_toatoms(t_objectlist *x, long *argc, t_atom **argv)
{
    if (!argc || !argv)
        return;
    const auto objects = members(x);
    char allocated = 0;
    // An empty list sets the count to 0 and leaves the caller's array pointer as it was.
    if (objects.empty()) {
        *argc = 0;
        return;
    }
    if (atom_alloc_array(static_cast<long>(objects.size()), argc, argv, &allocated) != ZOV_ERR_NONE || !*argv)
        return;
    // Writes no more atoms than the array has room for: room for 2 and five members gives the
    // first 2, and the count says 2.
    const long n = std::min<long>(*argc, static_cast<long>(objects.size()));
    for (long i = 0; i < n; i++)
        atom_setobj(*argv + i, objects[static_cast<size_t>(i)]);
    *argc = n;
}

t_atom_long objectlist_count(t_objectlist *x) { return x ? x->count : 0; }

t_object *objectlist_getfirst(t_objectlist *x) { return x && x->count > 0 && x->objects ? x->objects[0] : nullptr; }

// Order matters here: the lists {a, b} and {b, a} differ. A null list equals an empty one.
long objectlist_same(t_objectlist *x, t_objectlist *other) { return members(x) == members(other) ? 1 : 0; }

long objectlist_contains(t_objectlist *x, t_object *o)
{
    for (t_object *member : members(x))
        if (member == o)
            return 1;
    return 0;
}

// Unlike objectlist_same this ignores order: b, a matches a list holding a, b. The counts must be
// equal first, so a subset does not match.
long objectlist_matchlist(t_objectlist *x, t_atom_long count, t_object **objects)
{
    if (!x || count != x->count)
        return 0;
    for (t_atom_long i = 0; i < count; i++)
        if (!objects || !objectlist_contains(x, objects[i]))
            return 0;
    return 1;
}

// Compares position by position, so the atoms must be in the list's own order. An atom of another
// type, such as a long holding the address, does not match. The equal counts checked first keep
// the index inside the array.
long objectlist_atom_sameobjects(t_objectlist *x, long argc, t_atom *argv)
{
    if (!x || argc != x->count)
        return 0;
    for (long i = 0; i < argc; i++)
        if (!argv || atom_gettype(argv + i) != ATOM_OBJECT || atom_getobj(argv + i) != x->objects[i])
            return 0;
    return 1;
}

long objectlist_sameclass(t_objectlist *x) { return objectlist_classname(x) ? 1 : 0; }

// Null means either no objects or objects of different classes, so objectlist_sameclass answers 0
// for an empty list too.
t_symbol *objectlist_classname(t_objectlist *x)
{
    const auto objects = members(x);
    if (objects.empty())
        return nullptr;
    t_symbol *name = object_classname(objects[0]);
    for (t_object *o : objects)
        if (object_classname(o) != name)
            return nullptr;
    return name;
}

// Keeps the order, so entry i of the new list is the inner object of box i. The caller owns the
// new list.
t_objectlist *objectlist_fromboxobjectlist(t_objectlist *boxes)
{
    std::vector<t_object *> inner;
    for (t_object *b : members(boxes))
        inner.push_back(jbox_get_object(b));
    return objectlist_new(static_cast<t_atom_long>(inner.size()), inner.data());
}

// Objects that share a name answer with it. On the first difference the sidebar gets an empty text
// and other callers the translated "multiple objects"; an empty list gives an empty text.
t_symbol *objectlist_objectname(t_objectlist *x, long innerobject, long sidebar)
{
    const auto objects = members(x);
    t_symbol *name = nullptr;
    for (t_object *o : objects) {
        t_symbol *each = jinspector_objectname(o, innerobject);
        if (name && each != name)
            return sidebar ? gensym("") : gensym_tr("multiple objects");
        name = each;
    }
    return name ? name : gensym("");
}

// Starts from the first object's names and strikes those another object lacks, cannot show, or
// holds as unique. The result keeps the first object's order, and the caller receives the array.
void objectlist_getcommonboxattributes(t_objectlist *x, long *count, t_symbol ***names)
{
    if (!count || !names)
        return;
    const auto objects = members(x);
    if (objects.empty()) {
        *count = 0;
        *names = nullptr;
        return;
    }
    std::vector<t_symbol *> all = attributeNames(objects[0]);
    std::vector<char> struck(all.size(), 0);
    const bool several = objects.size() > 1;
    // A lone object is tested itself, without the rule on unique attributes. With several, the
    // first supplies the names and testing begins at the second. If it supplies a, b and c and the
    // second lacks b, `struck` becomes 0, 1, 0 and a and c remain.
    for (size_t k = several ? 1 : 0; k < objects.size(); k++) {
        for (size_t i = 0; i < all.size(); i++) {
            if (struck[i])
                continue;
            t_object *o = objects[k];
            if (!object_attr_get(o, all[i]) || !object_attr_inspectable(o, all[i]) ||
                (several && object_attr_unique(o, all[i])))
                struck[i] = 1;
        }
    }
    std::vector<t_symbol *> kept;
    for (size_t i = 0; i < all.size(); i++)
        if (!struck[i])
            kept.push_back(all[i]);
    handOutNames(kept, count, names);
}

void objectlist_getcommonobjattributes(t_objectlist *x, long *count, t_symbol ***names)
{
    if (!count || !names)
        return;
    *count = 0;
    *names = nullptr;
    // Objects of one class are taken to share their attributes, so only the first is asked. An
    // empty list, a mix of classes or a patcher leaves the count 0 and the names null.
    t_object *first = objectlist_getfirst(x);
    if (!first || !objectlist_sameclass(x) || isPatcher(first))
        return;
    std::vector<t_symbol *> kept;
    for (t_symbol *name : attributeNames(first))
        if (object_attr_inspectable(first, name))
            kept.push_back(name);
    handOutNames(kept, count, names);
}

void objectlist_attach(t_objectlist *x, t_object *client)
{
    for (t_object *o : members(x)) {
        t_symbol *name_space = nullptr, *name = nullptr;
        // Attaching by pointer goes through a registration, so an object that has none is first
        // registered under a fresh unique name. One already registered keeps its name.
        if (object_findregisteredbyptr(&name_space, &name, o) != ZOV_ERR_NONE)
            object_register(gensym("box"), symbol_unique(), o);
        object_attach_byptr_register(client, o, gensym("box"));
    }
}

// Ends only the client's attachment; a registration made by objectlist_attach stays in place.
void objectlist_detach(t_objectlist *x, t_object *client)
{
    for (t_object *o : members(x))
        object_detach_byptr(client, o);
}

void objectlist_notify(t_objectlist *x, t_symbol *msg, void *data)
{
    for (t_object *o : members(x))
        object_notify(o, msg, data);
}

// Patchers, cords and boxes each have their own redraw call. What is neither a patcher nor a cord
// is treated as a box, so a list of inner objects does not belong here.
void objectlist_redraw(t_objectlist *x)
{
    for (t_object *o : members(x)) {
        if (isPatcher(o))
            jpatcher_redraw(reinterpret_cast<t_jpatcher *>(o));
        else if (isCord(o))
            jpatchline_notifychanged(reinterpret_cast<t_jpatchline *>(o));
        else
            jbox_redraw(reinterpret_cast<t_jbox *>(o));
    }
}

void objectlist_show(t_objectlist *x)
{
    auto objects = members(x);
    if (!objects.empty())
        object_show(static_cast<t_atom_long>(objects.size()), objects.data(), nullptr);
}

void objectlist_remove(t_objectlist *x, t_object *o)
{
    if (!x || x->count <= 0 || !x->objects)
        return;
    t_atom_long at = -1;
    for (t_atom_long i = 0; i < x->count; i++)
        if (x->objects[i] == o)
            at = i;
    if (at < 0)
        return;
    // The array stays allocated with a count of 0, and objectlistFree releases it later.
    if (x->count == 1) {
        x->count = 0;
        return;
    }
    // The new array is filled before the old one is freed, and a failed allocation leaves the list
    // as it was. Removing index 1 of three copies entries 0 and 2 and sets the count to 2.
    auto **kept = reinterpret_cast<t_object **>(sysmem_newptr(static_cast<t_ptr_uint>((x->count - 1) * sizeof(t_object *))));
    if (!kept)
        return;
    for (t_atom_long i = 0, k = 0; i < x->count; i++)
        if (i != at)
            kept[k++] = x->objects[i];
    sysmem_freeptr(x->objects);
    x->objects = kept;
    x->count--;
}

// Each object gets an event context of its own, since the objects may sit under different top
// patchers. A patcher's attribute is set through its controller, others directly on the object.
void objectlist_attr_setvalueof(t_objectlist *x, t_symbol *attrname, long argc, t_atom *argv)
{
    for (t_object *o : members(x)) {
        beginEditContext(o);
        if (isPatcher(o))
            jpatchercontroller_setpatcherattr(jpatcher_get_controller(o), attrname, argc, argv);
        else
            object_attr_setvalueof(o, attrname, argc, argv);
        eventcontext_end();
    }
}

// Hands the whole set to the controller in one call, where objectlist_attr_setvalueof works object
// by object. Without a controller nothing is set.
void objectlist_setattr(t_objectlist *x, t_symbol *attrname, t_object *controller, long argc, t_atom *argv)
{
    const auto objects = members(x);
    if (objects.empty() || !controller)
        return;
    auto boxes = objectAtoms(objects);
    const long count = static_cast<long>(boxes.size());
    // A single dictionary atom is passed on as a dictionary and not as a plain value; other values
    // go to the ordinary setter.
    if (argc == 1 && argv && atom_gettype(argv) == ATOM_OBJECT && object_classname_compare(atom_getobj(argv), gensym("dictionary")))
        jpatchercontroller_dictionary_setattr(controller, attrname, static_cast<t_dictionary *>(atom_getobj(argv)), 0, count,
                                              boxes.data());
    else
        jpatchercontroller_setattr(controller, count, boxes.data(), attrname, 0, argc, argv);
}

// Makes a separate attribute for each object, because an added attribute belongs to the object
// that took it. Objects that refuse it are skipped, so the result is the attribute of the first
// object that accepted, or null when none did.
t_object *objectlist_addattr(t_objectlist *x, t_symbol *name, t_symbol *type, long flags, long argc, t_atom *argv)
{
    t_object *first = nullptr;
    for (t_object *o : members(x)) {
        t_object *attr = attribute_new(name->s_name, type, flags, nullptr, nullptr);
        // A refused attribute still belongs to this function and has to be freed here.
        if (!attr || object_addattr(o, attr) != ZOV_ERR_NONE) {
            if (attr)
                object_free(attr);
            continue;
        }
        object_attr_setvalueof(o, name, argc, argv);
        // Marks the attribute as added to this one object and not declared by its class.
        object_attr_addattr_parse(o, name->s_name, "instanceattr", gensym("long"), 0, "1");
        if (!first)
            first = object_attr_get(o, name);
    }
    return first;
}

void objectlist_deleteattr(t_objectlist *x, t_symbol *name)
{
    for (t_object *o : members(x))
        object_deleteattr(o, name);
}

void objectlist_freeze(t_objectlist *x, t_symbol *name, long flag)
{
    for (t_object *o : members(x))
        object_attr_freeze(o, name, flag);
}

void objectlist_attr_setunits(t_objectlist *x, t_symbol *name, t_symbol *units)
{
    for (t_object *o : members(x))
        object_method(o, gensym("setunitsym"), name, units);
}

// Applies the dictionary to all objects as one transaction, on the controller of the first
// object's patcher. The value is saved before the change (0) and again after it (1), so the
// transaction holds both states.
void objectlist_apply(t_objectlist *x, t_symbol *attrname, t_dictionary *d)
{
    const auto objects = members(x);
    if (objects.empty())
        return;
    t_object *patcher = patcherOf(objects[0]);
    t_object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    auto atoms = objectAtoms(objects);
    const long count = static_cast<long>(atoms.size());
    // Without a controller, or when the transaction does not start, the attributes are still
    // applied but not recorded; the save and end calls are then skipped as a pair.
    const bool recorded = controller && jpatchercontroller_begintransaction_localized(controller, gensym("pasteattr")) == 0;
    if (recorded)
        jpatchercontroller_saveattr(controller, 0, count, atoms.data(), attrname);
    for (t_object *o : objects)
        dictionary_applyattributes(d, o, attrname);
    if (recorded) {
        jpatchercontroller_saveattr(controller, 1, count, atoms.data(), attrname);
        jpatchercontroller_endtransaction(controller);
    }
}

// These answers for the whole list follow allHold and anyHolds: an empty list gives 0 for all
// four.
long objectlist_attr_allbasic(t_objectlist *x, t_symbol *name) { return allHold(x, &attributeBasic, name); }
long objectlist_attr_alljboxattr(t_objectlist *x, t_symbol *name) { return allHold(x, &object_attr_jboxattr, name); }
long objectlist_attr_allsaveable(t_objectlist *x, t_symbol *name) { return allHold(x, &object_attr_saveable, name); }
long objectlist_attr_anyfrozen(t_objectlist *x, t_symbol *name) { return anyHolds(x, &object_attr_frozen, name); }

long objectlist_attr_anyfrozen_deviating(t_objectlist *x, t_symbol *name)
{
    return anyHolds(x, &frozenAndDeviating, name);
}

long objectlist_attr_hasnameddefault_deviating(t_objectlist *x, t_symbol *name)
{
    return anyHolds(x, &defaultAndDeviating, name);
}

void objectlist_attr_getenumenabled(t_objectlist *x, t_symbol *name, long *argc, t_atom **argv)
{
    if (!argc || !argv)
        return;
    *argc = 0;
    *argv = nullptr;
    // Only the first object is asked. The results were cleared above, so an empty list answers
    // with no atoms.
    if (t_object *first = objectlist_getfirst(x))
        object_attr_attr_getvalueof(first, name, gensym("enumenabled"), argc, argv);
}

} // extern "C"
