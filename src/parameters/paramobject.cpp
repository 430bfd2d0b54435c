/* The parameter object's class, creation, release and notifications, the bogus states, and
   the questions about its hub holder and host device. A parameter turns bogus when its owner
   is freed: it stays in the hub's tables with the owner's box path and last value, so that a
   new owner (an undone deletion, a retyped box) can take its place at load. */
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "data/stringobject.h"
#include "editing/controller.h"
#include "files/localizedlabels.h"
#include "kernel/atomtext.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/neighbourservices.h"
#include "object/notify.h"
#include "object/attributeapi.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "parameters/paraminternal.h"
#include "parameters/parameters.h"
#include "patcher/boxpaths.h"
#include "patcher/controllerseam.h"
#include "patcher/patcher.h"
#include "time/scheduler.h"

using zov::asMethod;
using namespace zov::parameters;

namespace {

// Null until registerClass has finished; param_object_new returns null as long as it is.
t_class *g_paramClass = nullptr;

// Callbacks set from outside. Each may be null, so object_parameter_getplugdevice tests
// currentProject before calling it.
zov::parameters::ParameterSeams g_seams;

void addAttr(t_class *c, const char *name, const char *type, long flags, method get, method set, size_t offset)
{
    class_addattr(c, attr_offset_new(name, gensym(type), flags, get, set, static_cast<long>(offset)));
}

// Lets the accessors be passed with their real types and converts them in one place. A null
// accessor stays null.
template <typename G, typename S>
void addAttr(t_class *c, const char *name, const char *type, long flags, G *get, S *set, size_t offset)
{
    addAttr(c, name, type, flags, get ? asMethod(get) : nullptr, set ? asMethod(set) : nullptr, offset);
}

using Getter = t_zov_err(t_param_object *, void *, long *, t_atom **);
using Setter = t_zov_err(t_param_object *, void *, long, t_atom *);

// The setters from here to lmaxSet share setFiniteFloat: the field is written under the
// parameter's lock, and a symbol, an infinity or a NaN returns an error and leaves the old number.
t_zov_err exponentSet(t_param_object *x, void *, long ac, t_atom *av)
{
    return setFiniteFloat(x, &x->exponent, ac, av);
}

/* The automation and modulation values are read by ticks on any thread. */
t_zov_err autovalSet(t_param_object *x, void *, long ac, t_atom *av) { return setFiniteFloat(x, &x->autoval, ac, av); }

t_zov_err modvalSet(t_param_object *x, void *, long ac, t_atom *av) { return setFiniteFloat(x, &x->modval, ac, av); }

t_zov_err lminSet(t_param_object *x, void *, long ac, t_atom *av) { return setFiniteFloat(x, &x->lmin, ac, av); }

t_zov_err lmaxSet(t_param_object *x, void *, long ac, t_atom *av) { return setFiniteFloat(x, &x->lmax, ac, av); }

// Builds the class once. Several of these attribute names are also listed in the property table of
// object_parameter_getinfo, so renaming one here breaks access to it by number.
void registerClass()
{
    t_class *c = class_new("param_object", asMethod(&param_object_new), asMethod(&param_object_free),
                           sizeof(t_param_object), nullptr, ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&param_object_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&param_object_automate), "param_automate", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&param_object_modulate), "param_modulate", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&param_object_parameter_autoclient_add), "parameter_autoclient_add", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&param_object_parameter_autoclient_remove), "parameter_autoclient_remove",
                    ATOM_NOTCALLABLE, 0);
    // Typed null pointers, because the template cannot deduce its accessor types from a bare
    // nullptr.
    Getter *noGet = nullptr;
    Setter *noSet = nullptr;
    const long userHidden = ATTR_GET_OPAQUE_USER | ATTR_SET_OPAQUE_USER;
    const long setOnlyInside = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;
    addAttr(c, "parameter_order", "long", 0, noGet, &param_object_parameter_order_set, offsetof(t_param_object, order));
    addAttr(c, "parameter_index", "long", userHidden, noGet, noSet, offsetof(t_param_object, index));
    addAttr(c, "parameter_linknames", "char", 0, noGet, noSet, offsetof(t_param_object, linknames));
    addAttr(c, "parameter_longname", "symbol", 0, noGet, &param_object_parameter_longname_set,
            offsetof(t_param_object, longname));
    // Offset 0 stands for no field at all: the getter and setter do all the work. The other
    // attributes with offset 0 are built the same way, and each needs both accessors.
    addAttr(c, "parameter_scriptname", "symbol", 0, &param_object_parameter_scriptname_get,
            &param_object_parameter_scriptname_set, 0);
    addAttr(c, "parameter_shortname", "symbol", 0, noGet, &param_object_parameter_shortname_set,
            offsetof(t_param_object, shortname));
    addAttr(c, "parameter_type", "int32", 0, noGet, &param_object_parameter_type_set, offsetof(t_param_object, type));
    addAttr(c, "parameter_mmin", "float64", 0, &param_object_parameter_mmin_get, &param_object_parameter_mmin_set,
            offsetof(t_param_object, mmin));
    addAttr(c, "parameter_mmax", "float64", 0, &param_object_parameter_mmax_get, &param_object_parameter_mmax_set,
            offsetof(t_param_object, mmax));
    addAttr(c, "parameter_mval", "atom", 0, &param_object_parameter_mval_get, &param_object_parameter_mval_set,
            offsetof(t_param_object, mval));
    addAttr(c, "parameter_enum", "atom", 0, &param_object_parameter_enum_get, &param_object_parameter_enum_set, 0);
    addAttr(c, "parameter_range", "atom", 0, &param_object_parameter_range_get, &param_object_parameter_range_set, 0);
    addAttr(c, "parameter_lmin", "float64", 0, noGet, &lminSet, offsetof(t_param_object, lmin));
    addAttr(c, "parameter_lmax", "float64", 0, noGet, &lmaxSet, offsetof(t_param_object, lmax));
    addAttr(c, "parameter_lval", "float64", 0, &param_object_parameter_lval_get, &param_object_parameter_lval_set,
            offsetof(t_param_object, lval));
    addAttr(c, "parameter_modmode", "int32", 0, &param_object_parameter_modmode_get, &param_object_parameter_modmode_set,
            offsetof(t_param_object, modmode));
    addAttr(c, "parameter_modmin", "float64", 0, noGet, &param_object_parameter_modmin_set,
            offsetof(t_param_object, modmin));
    addAttr(c, "parameter_modmax", "float64", 0, noGet, &param_object_parameter_modmax_set,
            offsetof(t_param_object, modmax));
    addAttr(c, "parameter_modrange", "atom", 0, &param_object_parameter_modrange_get,
            &param_object_parameter_modrange_set, 0);
    addAttr(c, "parameter_initial_enable", "char", 0, noGet, &param_object_parameter_initial_enable_set,
            offsetof(t_param_object, initial_enable));
    addAttr(c, "parameter_initial", "atom", 0, &param_object_parameter_initial_get, &param_object_parameter_initial_set, 0);
    addAttr(c, "parameter_initial_editable", "char", 0, &param_object_parameter_initial_editable_get,
            &param_object_parameter_initial_editable_set, 0);
    addAttr(c, "parameter_unitstyle", "int32", 0, noGet, &param_object_parameter_unitstyle_set,
            offsetof(t_param_object, unitstyle));
    addAttr(c, "parameter_exponent", "float64", 0, noGet, &exponentSet, offsetof(t_param_object, exponent));
    addAttr(c, "parameter_steps", "long", 0, noGet, &param_object_parameter_steps_set, offsetof(t_param_object, steps));
    addAttr(c, "parameter_speedlim", "float64", 0, noGet, noSet, offsetof(t_param_object, speedlim));
    addAttr(c, "parameter_defer", "char", 0, noGet, noSet, offsetof(t_param_object, defer));
    addAttr(c, "parameter_units", "symbol", 0, noGet, &param_object_parameter_units_set, offsetof(t_param_object, units));
    addAttr(c, "parameter_info", "symbol", 0, noGet, noSet, offsetof(t_param_object, info));
    addAttr(c, "parameter_bogus", "int32", 0, noGet, noSet, offsetof(t_param_object, bogus));
    addAttr(c, "parameter_focus", "char", 0, noGet, noSet, offsetof(t_param_object, focus));
    // object_parameter_setinfo looks for this mark and then skips the write.
    class_attr_addattr_parse(c, "parameter_focus", "readonly", gensym("long"), 0, "1");
    addAttr(c, "parameter_annotation_name", "symbol", 0, noGet, noSet, offsetof(t_param_object, annotation_name));
    addAttr(c, "parameter_invisible", "char", 0, &param_object_parameter_invisible_get,
            &param_object_parameter_invisible_set, offsetof(t_param_object, invisible));
    addAttr(c, "parameter_type_enable", "char", 0, &param_object_parameter_type_enable_get,
            &param_object_parameter_type_enable_set, offsetof(t_param_object, type_enabled));
    addAttr(c, "parameter_automation_value", "float64", 0, noGet, &autovalSet, offsetof(t_param_object, autoval));
    addAttr(c, "parameter_modulation_value", "float64", 0, noGet, &modvalSet, offsetof(t_param_object, modval));
    addAttr(c, "parameter_automation_state", "int32", 0, noGet, noSet, offsetof(t_param_object, autostate));
    addAttr(c, "parameter_dirty", "char", 0, noGet, noSet, offsetof(t_param_object, dirty));
    addAttr(c, "parameter_assignment_text_midi", "symbol", 0, noGet, noSet, offsetof(t_param_object, assign_midi));
    addAttr(c, "parameter_assignment_text_key", "symbol", 0, noGet, noSet, offsetof(t_param_object, assign_key));
    addAttr(c, "parameter_assignment_text_macro", "symbol", 0, noGet, noSet, offsetof(t_param_object, assign_macro));
    addAttr(c, "parameter_learning_mode", "int32", setOnlyInside, &param_object_parameter_learning_mode_get, noSet,
            offsetof(t_param_object, learning_mode));
    addAttr(c, "parameter_mapping_index", "long", 0, &param_object_parameter_mapping_index_get,
            &param_object_parameter_mapping_index_set, offsetof(t_param_object, mapping_index));
    addAttr(c, "parameter_fileref_path", "symbol", ATTR_SET_OPAQUE_USER, noGet, &param_object_parameter_fileref_path_set,
            offsetof(t_param_object, fileref_path));
    addAttr(c, "parameter_fileref_displaypath", "symbol", setOnlyInside, noGet, noSet,
            offsetof(t_param_object, fileref_displaypath));
    addAttr(c, "parameter_fileref_displayname", "symbol", setOnlyInside, noGet, noSet,
            offsetof(t_param_object, fileref_displayname));
    class_register(names().nobox, c);
    // Stored last, so no parameter can be made from a class whose attributes are incomplete.
    g_paramClass = c;
}

// May be called more than once: the pointer is cleared, and a second call finds nothing to detach.
// It runs when the patcher is freed, when the owner goes and when the parameter itself is freed.
void detachFromPatcher(t_param_object *x)
{
    if (x->patcher)
        object_detach_byptr(x, x->patcher);
    x->patcher = nullptr;
}

// Overwrites the stored patcher without detaching from an earlier one, so it is meant for a
// parameter that has none yet. A null patcher is allowed and leaves it unattached.
void attachToPatcher(t_param_object *x, t_object *patcher)
{
    x->patcher = patcher;
    if (patcher)
        object_attach_byptr_register(x, patcher, names().nobox);
}

/* The translated "replace" of the transaction texts is part of the name of the controller's
   open transaction: the owner is being replaced rather than deleted. Undoing or redoing such a
   step replaces boxes as well, so that each way the box that comes in takes the name without
   the settings of the one that goes. */
bool ownerBeingReplaced(t_object *owner)
{
    t_object *patcher = ownerPatcher(owner);
    t_object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    const char *name = controller ? zov::editing::openTransactionName(controller) : nullptr;
    // Without a controller or an open transaction the owner counts as deleted, not replaced.
    if (!name || !*name)
        return false;
    const char *replace = nullptr;
    // The transaction's name is in the user's language, so the word is looked up in the same
    // table; the English word serves when there is no translation.
    if (localize_lookupstring(gensym("transactions"), gensym("replace"), &replace) != ZOV_ERR_NONE || !replace)
        replace = "replace";
    // A substring test, so a longer name that contains the word also counts.
    return std::strstr(name, replace) != nullptr;
}

/* The patcher tells its parameters in no set order that its load finished; the first one told
   registers all of the patcher's waiting parameters in the order their boxes were made (a
   load puts each new box at the head of the list, so from the tail), so that of boxes saved
   with one long name the first keeps it and the later ones take suffixes. */
void registerInBoxOrder(t_object *patcher)
{
    // Collected first and registered afterwards, because registering can change the very list of
    // boxes being walked.
    std::vector<t_param_object *> waiting;
    for (t_object *box = jpatcher_get_lastobject(patcher); box; box = jbox_get_prevobject(box)) {
        t_object *owner = jbox_get_object(box);
        t_object *found = nullptr;
        // Boxes without a parameter are passed over. The class is checked as well before the cast
        // below.
        if (!owner || object_obex_lookup(owner, names().underParameter, &found) != ZOV_ERR_NONE || !found ||
            object_classname(found) != names().param_object)
            continue;
        auto *p = reinterpret_cast<t_param_object *>(found);
        // Only parameters of this very patcher that are neither registered, queued nor bogus are
        // taken.
        if (p->patcher == patcher && !p->ready && !p->loadqueued && p->bogus == 0)
            waiting.push_back(p);
    }
    // A value handed out at registration may free other boxes and their parameters.
    for (t_param_object *p : waiting) {
        // The live test must come first: the pointer may be stale by now, and reading ready
        // through it would touch freed memory. The flags are tested again because an earlier
        // registration may have loaded this one too.
        if (zov::live_object_contains(p) && !p->ready && !p->loadqueued)
            param_object_loadfn(p);
    }
}

// Runs when the owner is being freed. Whatever is derived from the owner, such as the box path,
// the replace state and the last value, has to be gathered before the owner pointer is cleared.
void becomeBogus(t_param_object *x)
{
    t_object *owner = x->owner;
    // Both directions are undone, matching the two attachments made in param_object_new.
    object_detach_byptr(x, owner);
    object_detach_byptr(owner, x);
    detachFromPatcher(x);
    // State 3 lets a successor take only the name, state 2 the settings too; param_object_loadfn
    // reads it from the bogus field.
    const int32_t state = ownerBeingReplaced(owner) ? 3 : 2;
    keepSavedBoxPath(x, param_object_get_boxpath(x));
    // An older cached value would leak if the new one were simply stored over it.
    param_object_free_cachedvalue(x);
    long ac = 0;
    t_atom *av = nullptr;
    {
        // A host's tick writes the owner's value under this lock: the last value is read and the
        // owner let go in one hold, so no tick lands between them or on an owner that is leaving.
        Locked lock(x);
        if (param_object_parameter_mval_get(x, nullptr, &ac, &av) == ZOV_ERR_NONE && ac > 0) {
            // If this allocation fails the count stays 0, and the parameter turns bogus without a
            // last value.
            x->cached = reinterpret_cast<t_atom *>(sysmem_newptrclear(ac * static_cast<long>(sizeof(t_atom))));
            if (x->cached) {
                // Strings become symbols and dictionaries are cloned, so the cache holds nothing
                // that goes away with the owner.
                for (long i = 0; i < ac; ++i)
                    parameter_atom_fix_objects(av + i, x->cached + i, 0);
                x->cached_count = ac;
            }
        }
        x->owner = nullptr;
        // Cleared with the owner; a later varname notification tests both before it uses them.
        x->valueattr = nullptr;
    }
    sysmem_freeptr(av);
    t_atom a = zov::longAtom(state);
    // Set through the attribute and not in the field, so that watchers learn of the new state.
    // This comes after the lock has been released.
    object_attr_setvalueof(x, names().bogus, 1, &a);
}

/* The table and reverse table a parameter is entered in, by its registry name. */
void leaveTables(t_param_object *x)
{
    // An empty registry name means that the parameter was never given tables, or that dropBogus
    // has already taken it out of them.
    if (!x->hashtab_name || !*x->hashtab_name->s_name)
        return;
    auto *table = static_cast<t_hashtab *>(object_findregistered(names().parameter, x->hashtab_name));
    auto *reverse = reinterpret_cast<t_hashtab *>(x->hashtab_name->s_thing);
    // A parameter renamed since it registered is entered under the name the reverse table holds.
    t_symbol *entered = nullptr;
    if (reverse)
        hashtab_lookupsym(reverse, reinterpret_cast<t_symbol *>(x), &entered);
    // Both names are tried. A parameter registered as "gain" and since renamed "level" is still
    // found under "gain". An entry that belongs to another parameter stays.
    for (t_symbol *name : {entered, x->longname}) {
        t_object *holder = nullptr;
        if (table && name && hashtab_lookup(table, name, &holder) == ZOV_ERR_NONE &&
            holder == reinterpret_cast<t_object *>(x))
            hashtab_chuckkey(table, name);
    }
    // The reverse entry goes last, since it had to supply the entered name above.
    if (reverse)
        hashtab_chuckkey(reverse, reinterpret_cast<t_symbol *>(x));
}

} // namespace

namespace zov::parameters {

// The structure is copied, so the caller need not keep its own.
void setParameterSeams(const ParameterSeams &seams) { g_seams = seams; }
const ParameterSeams &parameterSeams() { return g_seams; }

void registerParamObjectClass()
{
    // A second call does nothing, so the class is not registered twice.
    if (!g_paramClass)
        registerClass();
}

} // namespace zov::parameters

extern "C" {

// Makes a parameter that is attached but not yet registered with a hub; param_object_loadfn does
// that later. Returns null without an owner, before the class is registered or when the allocation
// fails.
t_param_object *param_object_new(t_object *owner)
{
    if (!owner || !g_paramClass)
        return nullptr;
    auto *x = static_cast<t_param_object *>(object_alloc(g_paramClass));
    if (!x)
        return nullptr;
    object_obex_store(x, names().poundS, reinterpret_cast<t_object *>(scheduler_fromobject(owner)));
    const Names &n = names();
    x->owner = owner;
    x->type = PARAM_TYPE_FLOAT;
    // A negative index keeps object_parameter_is_automated from answering yes.
    x->index = -1;
    // Symbol fields start as the empty symbol, not null, because later code reads their s_name
    // without a test.
    x->longname = n.empty;
    x->shortname = n.empty;
    x->mmax = 127;
    x->lmax = 127;
    atom_setlong(&x->mval, 0);
    x->modmax = 127;
    x->unitstyle = PARAM_UNIT_NATIVE;
    x->exponent = 1.0;
    x->speedlim = 1.0;
    x->units = n.empty;
    x->info = n.empty;
    x->hashtab_name = n.empty;
    x->annotation_name = n.empty;
    x->assign_midi = x->assign_key = x->assign_macro = n.empty;
    x->fileref_path = x->fileref_displaypath = x->fileref_displayname = n.empty;
    x->restored = 1;
    x->deferq = qelem_new(x, asMethod(&param_object_deferq));
    // Has to exist before anything uses Locked on this parameter, as the registration does.
    critical_new(&x->lock);
    x->loadq = qelem_new(x, asMethod(&param_object_loadfn));
    object_register(n.nobox, symbol_unique(), x);
    // Each side watches the other. The parameter needs this to hear that its owner is being freed,
    // which is what turns it bogus.
    object_attach_byptr_register(owner, x, n.nobox);
    object_attach_byptr_register(x, owner, n.nobox);
    attachToPatcher(x, ownerPatcher(owner));
    return x;
}

// Stops the clock and the deferred call first, so that neither fires into a half-released object.
// Then it lets go of the owner and patcher, frees what it owns and leaves the tables.
void param_object_free(t_param_object *x)
{
    if (x->slclock)
        clock_free(x->slclock);
    x->slclock = nullptr;
    if (x->deferq)
        qelem_free(x->deferq);
    x->deferq = nullptr;
    // A bogus parameter has no owner any more; its attachments were already undone in becomeBogus.
    if (x->owner) {
        object_detach_byptr(x->owner, x);
        object_detach_byptr(x, x->owner);
        // The owner's entry is removed, or a later lookup would find a freed parameter.
        object_obex_chuck(x->owner, names().underParameter);
    }
    detachFromPatcher(x);
    object_unregister(x);
    if (x->loadq)
        qelem_free(x->loadq);
    x->loadq = nullptr;
    sysmem_freeptr(x->enum_items);
    x->enum_items = nullptr;
    x->enum_count = 0;
    if (x->initial)
        object_free(x->initial);
    x->initial = nullptr;
    param_object_free_cachedvalue(x);
    forgetSavedBoxPath(x);
    // The long name and registry name must still be valid here, as both index clean-ups depend on
    // the parameter's own fields.
    leaveNameIndexes(x);
    leaveTables(x);
    if (x->storedval)
        object_free(x->storedval);
    x->storedval = nullptr;
    // The lock goes last, after the fields it guards have been released.
    critical_free(x->lock);
}

// Four messages matter: free, loadbang_parameter, attr_modified and modified. What is done depends
// on whether the sender is the owner or the patcher.
void param_object_notify(t_param_object *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    const Names &n = names();
    if (msg == n.free) {
        // The owner's end makes the parameter bogus but keeps it alive; the patcher's end only
        // drops the link to it.
        if (sender && sender == x->owner)
            becomeBogus(x);
        else if (sender && sender == x->patcher)
            detachFromPatcher(x);
        return;
    }
    if (msg == n.loadbang_parameter) {
        // The first parameter told registers its waiting neighbours too, so the later ones usually
        // find themselves ready.
        if (!x->loadqueued && !x->ready && sender && sender == x->patcher)
            registerInBoxOrder(static_cast<t_object *>(sender));
        // Called even after the sweep above: a parameter that was just registered returns early,
        // and one that the sweep did not reach is loaded here.
        if (!x->loadqueued)
            param_object_loadfn(x);
        return;
    }
    if (msg == n.attr_modified) {
        t_object *attr = static_cast<t_object *>(data);
        t_symbol *attrname = attr ? static_cast<t_symbol *>(object_method(attr, n.getname)) : nullptr;
        // With linknames on, the long name follows the scripting name. varname_guard holds this
        // off while it is set, and the write needs both an owner and a value attribute.
        if (attrname == n.varname && x->linknames && !x->varname_guard && x->owner && x->valueattr && sender) {
            t_symbol *name = object_attr_getsym(sender, n.varname);
            t_atom a = zov::symbolAtom(name ? name : n.empty);
            object_attr_setvalueof(x->valueattr, n.longname, 1, &a);
        }
        return;
    }
    if (msg == n.modified && x->owner) {
        // The owner's value is copied into the parameter only for these cases: numeric and enum
        // types that are stored but not automated, blobs that are not hidden, and files that are
        // not hidden outside an Uvra device.
        const bool keep = (x->type <= PARAM_TYPE_ENUM && x->invisible == PARAM_VIS_STORED) ||
                          (x->type == PARAM_TYPE_BLOB && x->invisible != PARAM_VIS_HIDDEN) ||
                          (x->type == PARAM_TYPE_FILE && x->invisible != PARAM_VIS_HIDDEN &&
                           !object_parameter_is_in_Uvra(reinterpret_cast<t_object *>(x)));
        if (keep) {
            long ac = 0;
            t_atom *av = nullptr;
            if (object_getvalueof_ext(x->owner, &ac, &av, x) == ZOV_ERR_NONE)
                param_object_parameter_setblobval(x, ac, av);
            // The atom array came from the owner's value call and is released here whether or not
            // the value was used.
            sysmem_freeptr(av);
        }
        // Marks the two notifications as caused by the owner's own change. It must be cleared
        // straight after, or later changes would carry the mark as well.
        x->ownermod_guard = 1;
        object_notify(x, n.attr_modified, object_attr_get(reinterpret_cast<t_object *>(x), n.lval));
        object_notify(x, n.attr_modified, object_attr_get(reinterpret_cast<t_object *>(x), n.mval));
        x->ownermod_guard = 0;
    }
}

// Automation passes through here often, so nothing is sent while no client has signed up.
// param_object_modulate works alike.
void param_object_automate(t_param_object *x, void *data)
{
    if (x->autoclients > 0)
        object_notify(x, names().param_automate, data);
}

void param_object_modulate(t_param_object *x, void *data)
{
    if (x->autoclients > 0)
        object_notify(x, names().param_modulate, data);
}

// A plain count: each add needs exactly one remove, or notifications stop too early or never stop.
void param_object_parameter_autoclient_add(t_param_object *x) { ++x->autoclients; }

void param_object_parameter_autoclient_remove(t_param_object *x) { --x->autoclients; }

// Tells which kind of parameter operation is running on this very parameter: 1 for set, 2 for
// output, 3 for setvalueof. An event context of another class or another parameter gives 0.
long param_get_setting_state(t_param_object *x)
{
    t_eventcontext *ec = eventcontext_get();
    if (!ec || ec->ec_class != EVENTCONTEXT_CLASS_PARAMETER || ec->ec_object != reinterpret_cast<t_object *>(x))
        return 0;
    switch (ec->ec_variant) {
    case PARAM_CONTEXT_SET: return 1;
    case PARAM_CONTEXT_OUTPUT: return 2;
    case PARAM_CONTEXT_SETVALUEOF: return 3;
    default: return 0;
    }
}

// Makes the name that ties a hub holder to its tables. A patcher at address 0x7f10 gives
// "__parameter_0x7f10"; a null patcher gives the empty symbol, which leaveTables takes as not
// registered.
t_symbol *param_object_patcher_to_hashtab_name(t_object *patcher)
{
    if (!patcher)
        return names().empty;
    // "__parameter_0x" and the address in lower-case hex, as "%p" writes it; formatted by
    // hand, since every registration asks for this name twice.
    static constexpr char prefix[] = "__parameter_0x";
    // With 8-byte pointers this is 31 bytes: 14 of prefix, 16 hex digits and the terminator, which
    // sizeof prefix already counts.
    char text[sizeof prefix + 2 * sizeof(void *)];
    std::memcpy(text, prefix, sizeof prefix - 1);
    char *end = std::to_chars(text + sizeof prefix - 1, text + sizeof text - 1, reinterpret_cast<uintptr_t>(patcher), 16).ptr;
    *end = 0;
    return gensym(text);
}

// Returns the hub holder of the owner's patcher, or null when the parameter is bogus. It also
// fills in the registry name, but only an empty one; param_object_loadfn sets it anew when the
// holder changes.
t_object *param_object_toplevelpatcher(t_param_object *x)
{
    t_object *patcher = x && x->owner ? ownerPatcher(x->owner) : nullptr;
    t_object *holder = patcher ? jpatcher_get_hubholder(patcher) : nullptr;
    if (holder && (!x->hashtab_name || !*x->hashtab_name->s_name))
        x->hashtab_name = param_object_patcher_to_hashtab_name(holder);
    return holder;
}

t_object *object_parameter_get_hub(t_object *x)
{
    if (!x)
        return nullptr;
    // Accepts a patcher as well as an object inside one.
    t_object *patcher = object_classname_compare(x, gensym("jpatcher")) ? x : ownerPatcher(x);
    t_object *holder = patcher ? jpatcher_get_hubholder(patcher) : nullptr;
    t_object *hub = nullptr;
    // Only looks the hub up and does not make one, so null is a normal answer before a hub exists.
    if (holder && object_obex_lookup(holder, names().parameterHub, &hub) == ZOV_ERR_NONE)
        return hub;
    return nullptr;
}

// Asks the patcher for its device first and the current project second. On failure *device is left
// as it was, so callers start it at null.
t_zov_err object_parameter_getplugdevice(t_object *x, t_object **device)
{
    if (!x || !device)
        return ZOV_ERR_GENERIC;
    t_object *owner = x;
    // A parameter object is replaced by its owner. A bogus parameter has none and ends in an error
    // below.
    if (object_classname_compare(x, names().param_object))
        owner = reinterpret_cast<t_param_object *>(x)->owner;
    t_object *patcher = owner ? ownerPatcher(owner) : nullptr;
    if (!patcher)
        return ZOV_ERR_GENERIC;
    t_object *found = nullptr;
    object_method(patcher, names().getplugdevice, &found);
    if (!found && g_seams.currentProject) {
        if (t_object *project = g_seams.currentProject())
            object_method(project, names().getplugdevice, &found);
    }
    if (found)
        *device = found;
    return found ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
}

// Compares the class of the device found; without a device the answer is 0, the same as for
// another kind of host. object_parameter_is_in_zovtilde follows this pattern.
long object_parameter_is_in_Uvra(t_object *x)
{
    t_object *device = nullptr;
    if (object_parameter_getplugdevice(x, &device) != ZOV_ERR_NONE || !device)
        return 0;
    t_symbol *cls = object_classname(device);
    return cls == names().zfu_device || cls == names().uvraowner;
}

long object_parameter_is_in_zovtilde(t_object *x)
{
    t_object *device = nullptr;
    if (object_parameter_getplugdevice(x, &device) != ZOV_ERR_NONE || !device)
        return 0;
    return object_classname(device) == names().zovtilde_plugdevice;
}

// Takes the owner, not the parameter. The answer is yes only for an enabled parameter of a type up
// to Enum, with an index of 0 or more and automated visibility.
long object_parameter_is_automated(t_object *owner)
{
    if (!owner || !object_attr_get(owner, names().parameter_enable) ||
        !object_attr_getlong(owner, names().parameter_enable))
        return 0;
    t_object *found = nullptr;
    if (object_obex_lookup(owner, names().underParameter, &found) != ZOV_ERR_NONE || !found)
        return 0;
    auto *x = reinterpret_cast<t_param_object *>(found);
    return x->type <= PARAM_TYPE_ENUM && x->index >= 0 && x->invisible == PARAM_VIS_AUTOMATED;
}

// Gives the empty symbol, never null, when there is no owner, box or path. A bogus parameter
// therefore gets the empty symbol, which is why becomeBogus saves the path beforehand.
t_symbol *param_object_get_boxpath(t_param_object *x)
{
    t_object *box = x && x->owner ? ownerBox(x->owner) : nullptr;
    t_symbol *path = box ? jbox_get_boxpath(box) : nullptr;
    return path ? path : names().empty;
}

// Makes an atom that does not depend on the source's objects. Plain atoms are copied, strings
// become symbols, dictionaries are cloned and other objects turn into the empty symbol. The
// receiver owns a cloned dictionary and has to free it.
void parameter_atom_fix_objects(const t_atom *src, t_atom *dst, long freeit)
{
    if (!src || !dst)
        return;
    if (src->a_type != ATOM_OBJECT) {
        *dst = *src;
        return;
    }
    auto *o = static_cast<t_object *>(atom_getobj(src));
    if (atomisstring(src)) {
        const char *text = string_getptr(reinterpret_cast<t_string *>(o));
        atom_setsym(dst, gensym(text ? text : ""));
        // Only the string case obeys freeit; a source dictionary stays with its holder in either
        // case.
        if (freeit)
            object_free(o);
    } else if (atomisdictionary(src)) {
        // Held for the length of the clone, so the dictionary cannot go away while it is being
        // read.
        object_retain(o);
        atom_setobj(dst, dictionary_clone(reinterpret_cast<t_dictionary *>(o)));
        object_release(o);
    } else {
        atom_setsym(dst, names().empty);
    }
}

// Objects left in the cache are dictionary clones made by parameter_atom_fix_objects, so they are
// freed with it. Pointer and count are reset together, which makes a second call harmless.
void param_object_free_cachedvalue(t_param_object *x)
{
    for (t_atom_long i = 0; i < x->cached_count; ++i) {
        if (x->cached[i].a_type == ATOM_OBJECT)
            object_free(atom_getobj(x->cached + i));
    }
    sysmem_freeptr(x->cached);
    x->cached = nullptr;
    x->cached_count = 0;
}

} // extern "C"
