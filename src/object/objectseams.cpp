/*
 * Holds one process-wide table of function pointers through which class and object code calls
 * layers that start later. The table begins as the result of makeDefaults, whose members answer
 * "nothing there" or do a simple local job. A layer copies the table from objectSeams, changes its
 * own members and hands the copy to setObjectSeams, which fills null members and replaces the
 * whole table. The replacement takes no lock, so it belongs to start-up, before other threads call
 * through the table.
 */
#include "object/objectseams.h"

#include <cstring>
#include <string>

#include "kernel/console.h"
#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "object/classinternals.h"
#include "object/methodobject.h"
#include "object/objects.h"

namespace zov {

namespace {

/* The suffix of external object bundles; the file-kind table names the others when it exists. */
constexpr char externalSuffix[] = ".zvo";

// Only a name longer than the suffix is cut: "foo.zvo" has 7 characters against 4 and becomes
// "foo", while ".zvo" alone comes back as it is, so the result is not an empty name.
t_symbol *stripBundleSuffix(t_symbol *name)
{
    const size_t length = std::strlen(name->s_name);
    const size_t suffix = sizeof externalSuffix - 1;
    if (length <= suffix || std::strcmp(name->s_name + length - suffix, externalSuffix) != 0)
        return name;
    return gensym(std::string(name->s_name, length - suffix).c_str());
}

// The magic and the message list are tested before the class is asked for. A class flagged
// CLASS_FLAG_OBJECT_METHOD lets the object answer with a method object, and the function is then
// taken from that object's own message record; other classes use the plain record look-up.
method functionWithoutError(t_object *x, t_symbol *s)
{
    if (!x || x->o_magic != OBJECT_VALIDITY || !x->o_messlist)
        return nullptr;
    t_class *c = object_class(x);
    if (c && (zov::classFlags(c) & CLASS_FLAG_OBJECT_METHOD)) {
        auto *mo = reinterpret_cast<t_method_object *>(object_getmethod_object(x, s));
        return mo ? mo->messlist.m_fun : nullptr;
    }
    t_messlist *m = class_fastmess(c, s);
    return m ? m->m_fun : nullptr;
}

// The lambdas capture nothing, so each converts to a plain function pointer. setObjectSeams calls
// this again for its fallbacks, so a new member needs a default here and a line there.
ObjectSeams makeDefaults()
{
    ObjectSeams seams;
    seams.storeLookup = [](t_object *, t_symbol *, t_object **value) -> t_zov_err {
        // The out value is optional, and is cleared even though the call fails, so that a caller
        // does not go on with an old pointer.
        if (value)
            *value = nullptr;
        return ZOV_ERR_GENERIC;
    };
    seams.storeValue = [](t_object *, t_symbol *, t_object *) -> t_zov_err { return ZOV_ERR_GENERIC; };
    seams.storeSticky = [](t_object *, t_symbol *, t_symbol *, t_object *) -> t_zov_err {
        return ZOV_ERR_GENERIC;
    };
    seams.makeStore = [](t_object *) {};
    seams.applySticky = [](t_hashtab *, t_object *) {};
    seams.markOverridden = [](t_object *, t_object *) {};
    seams.attributeStyle = [](t_object *) -> t_symbol * { return nullptr; };
    seams.prototypeStep = [](t_class *, t_object *) {};
    seams.constructorDictionary = [](t_object *, t_class *, long, t_atom *, long, long *made) -> dictionary * {
        // Zero goes with the null result: the caller has no dictionary to free.
        if (made)
            *made = 0;
        return nullptr;
    };
    seams.clonePrototype = [](t_class *) -> dictionary * { return nullptr; };
    seams.applyDictionaryAttributes = [](t_object *, dictionary *) {};
    seams.functionOf = &functionWithoutError;
    /* Until registration exists no selector names a registered object. */
    seams.registeredSplit = [](t_symbol *, t_symbol **, t_symbol **) -> long { return 0; };
    seams.registeredFind = [](t_symbol *, t_symbol *) -> t_object * { return nullptr; };
    seams.installLoadingPath = []() -> short { return 0; };
    seams.registerBoxClass = [](t_class *c) { class_doregister(object::names().box, c); };
    seams.loadClass = [](t_symbol *) -> t_zov_err { return ZOV_ERR_GENERIC; };
    seams.stripExternalSuffix = &stripBundleSuffix;
    /* Without the scheduler's low-priority queue the call runs at once. */
    seams.deferLow = [](method fn, void *x, t_symbol *s) { fn(x, s); };
    seams.objectInBox = [](t_object *) -> t_object * { return nullptr; };
    seams.terminateBackgroundTasks = [] {};
    seams.shutdownProjects = []() -> t_zov_err { return ZOV_ERR_NONE; };
    return seams;
}

// Filled during static initialisation, so initialisers in other source files must not count on it
// being ready.
ObjectSeams g_seams = makeDefaults();

} // namespace

ObjectSeams defaultObjectSeams() { return makeDefaults(); }

// The reference is to the live table: a later setObjectSeams shows through it. Take a copy before
// changing members.
const ObjectSeams &objectSeams() { return g_seams; }

// A null member goes back to the built-in default, not to what is installed at the moment. A
// caller that wants to keep the other layers' functions must therefore start from a copy of
// objectSeams().
void setObjectSeams(const ObjectSeams &seams)
{
    ObjectSeams d = makeDefaults();
    ObjectSeams s = seams;
    keepDefaultWhenNull(s.storeLookup, d.storeLookup);
    keepDefaultWhenNull(s.storeValue, d.storeValue);
    keepDefaultWhenNull(s.storeSticky, d.storeSticky);
    keepDefaultWhenNull(s.makeStore, d.makeStore);
    keepDefaultWhenNull(s.applySticky, d.applySticky);
    keepDefaultWhenNull(s.markOverridden, d.markOverridden);
    keepDefaultWhenNull(s.attributeStyle, d.attributeStyle);
    keepDefaultWhenNull(s.prototypeStep, d.prototypeStep);
    keepDefaultWhenNull(s.constructorDictionary, d.constructorDictionary);
    keepDefaultWhenNull(s.clonePrototype, d.clonePrototype);
    keepDefaultWhenNull(s.applyDictionaryAttributes, d.applyDictionaryAttributes);
    keepDefaultWhenNull(s.functionOf, d.functionOf);
    keepDefaultWhenNull(s.registeredSplit, d.registeredSplit);
    keepDefaultWhenNull(s.registeredFind, d.registeredFind);
    keepDefaultWhenNull(s.installLoadingPath, d.installLoadingPath);
    keepDefaultWhenNull(s.registerBoxClass, d.registerBoxClass);
    keepDefaultWhenNull(s.loadClass, d.loadClass);
    keepDefaultWhenNull(s.stripExternalSuffix, d.stripExternalSuffix);
    keepDefaultWhenNull(s.deferLow, d.deferLow);
    keepDefaultWhenNull(s.objectInBox, d.objectInBox);
    keepDefaultWhenNull(s.terminateBackgroundTasks, d.terminateBackgroundTasks);
    keepDefaultWhenNull(s.shutdownProjects, d.shutdownProjects);
    // Assigned last, when the null members have been filled, so callers can call through a member
    // without testing it.
    g_seams = s;
}

} // namespace zov
