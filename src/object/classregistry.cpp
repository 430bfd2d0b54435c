/* The class namespaces: registering classes by name, aliases and copies, and finding a class
   by name, loading it when it is missing. */
#include <cstring>
#include <mutex>
#include <strings.h>

#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/dispatchcache.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/classinternals.h"
#include "object/liveobjects.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "object/objectseams.h"

using zov::object::function_cast;
using zov::object::names;

namespace {

/* namespace symbol -> (class name -> class record); made by obex_init. */
t_hashtab *g_namespaces = nullptr;
std::mutex g_namespaceCreation; /* guards the making of a namespace's table on first use */

// A null namespace stands for nobox. The functions that use this do so before they compare or look
// up, so the tables are keyed by real symbols.
t_symbol *orNobox(t_symbol *name_space) { return name_space ? name_space : names().nobox; }

// The tables hold class records cast to t_object pointers; the cast back happens here. A null
// table, as before start-up, reads as "not found".
t_class *lookupIn(t_hashtab *table, t_symbol *name)
{
    t_object *found = nullptr;
    if (!table || hashtab_lookup(table, name, &found) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_class *>(found);
}

// Walks the keys and compares without case. With both "Foo" and "foo" registered, the one
// hashtab_getkeys lists first wins. The key array belongs to this function and is freed on the way
// out.
t_class *lookupCasefree(t_hashtab *table, t_symbol *name)
{
    long count = 0;
    t_symbol **keys = nullptr;
    if (!table || hashtab_getkeys(table, &count, &keys) != ZOV_ERR_NONE)
        return nullptr;
    t_class *found = nullptr;
    for (long i = 0; i < count && !found; ++i) {
        if (strcasecmp(keys[i]->s_name, name->s_name) == 0)
            found = lookupIn(table, keys[i]);
    }
    sysmem_freeptr(keys);
    return found;
}

/* The name, and the name without a registered external-file suffix, looked up in turn. */
template <typename Lookup>
t_class *lookupWithSuffixStripped(t_hashtab *table, t_symbol *name, Lookup lookup)
{
    if (t_class *c = lookup(table, name))
        return c;
    t_symbol *stripped = zov::objectSeams().stripExternalSuffix(name);
    // An unchanged symbol means there was no suffix to strip, and that name has just been tried.
    if (stripped && stripped != name)
        return lookup(table, stripped);
    return nullptr;
}

/* The message list of the object maker "#N", or null while there is none. */
const t_messlist *objectMakerMessages()
{
    t_object *maker = zov::symbol_bound_object(names().poundN);
    return maker && maker->o_messlist ? maker->o_messlist : nullptr;
}

// Names are compared by address, and the walk ends at the first record without a name.
const t_messlist *objectMakerRecord(t_symbol *name)
{
    for (const t_messlist *m = objectMakerMessages(); m && m->m_sym; ++m) {
        if (m->m_sym == name)
            return m;
    }
    return nullptr;
}

// class_method's answer is compared with method_false, which stands for "no such method" here.
bool answersRealMethod(t_class *c, t_symbol *s)
{
    return class_method(c, s) != function_cast<method>(&method_false);
}

// Both getvalueof and setvalueof are needed. A class that already has the parameter_enable
// attribute is left as it is, its flags included. Runs before freezeAttributes, so the prototype
// is built after class_parameter_init has done its work.
void makeParameterClassWhenValued(t_class *c)
{
    if (!answersRealMethod(c, names().getvalueof) || !answersRealMethod(c, names().setvalueof))
        return;
    if (class_attr_get(c, names().parameter_enable))
        return;
    class_parameter_init(c);
    c->c_flags |= CLASS_FLAG_PARAMETER;
}

void copyObjectMakerTypes(t_class *c)
{
    const t_messlist *record = objectMakerRecord(c->c_sym);
    if (!record || !c->c_newmess)
        return;
    // Copies up to and including the zero that ends the types, six at most. Types {a, b, 0} copy
    // three entries and leave the last three of the constructor record as they were.
    for (int i = 0; i < 6; ++i) {
        c->c_newmess->m_type[i] = record->m_type[i];
        if (!record->m_type[i])
            break;
    }
}

/* A style whose first "file" ends the text ("file", "rect_file" but not "filename"). */
bool isFileStyle(t_symbol *style)
{
    if (!style)
        return false;
    const char *found = std::strstr(style->s_name, "file");
    // The match is four characters long, so found[4] is at worst the text's own terminator. Only
    // the first match counts: "file_file" is refused because '_' follows it.
    return found && found[4] == '\0';
}

void rememberFileAttribute(t_class *c)
{
    long count = 0;
    t_symbol **keys = nullptr;
    if (hashtab_getkeys(c->c_attributes, &count, &keys) != ZOV_ERR_NONE)
        return;
    for (long i = 0; i < count; ++i) {
        if (isFileStyle(zov::objectSeams().attributeStyle(class_attr_get(c, keys[i])))) {
            // Only the first file attribute in key order is kept. The value is a symbol, not an
            // object, hence the data flag.
            class_extra_storeflags(c, names().file, reinterpret_cast<t_object *>(keys[i]), OBJ_FLAG_DATA);
            break;
        }
    }
    sysmem_freeptr(keys);
}

void freezeAttributes(t_class *c, bool inBox)
{
    if (!c->c_attributes)
        return;
    // The prototype is built from the attributes before their table is marked read-only.
    class_buildprototype(c);
    hashtab_readonly(c->c_attributes, 1);
    if (inBox)
        rememberFileAttribute(c);
}

void freezeExtras(t_class *c)
{
    if (!c->c_extra)
        return;
    hashtab_readonly(c->c_extra, 1);
    if (auto *methods = static_cast<t_hashtab *>(class_extra_lookup(c, names().methods))) {
        hashtab_readonly(methods, 1);
        c->c_methods = methods;
        /* Large classes now find their methods through the table. */
        zov::dispatchcache::forgetClass(c);
    }
}

// A class keeps one namespace, the last it was registered in; class_namespace reads it back. An
// earlier entry is reported and taken out before the new one is stored.
void recordNamespace(t_symbol *name_space, t_class *c)
{
    if (auto *earlier = static_cast<t_symbol *>(class_extra_lookup(c, names().name_space))) {
        post("warning duplicate class registration for %s (was %s, registering %s)", c->c_sym->s_name,
             earlier->s_name, name_space->s_name);
        hashtab_chuckkey(c->c_extra, names().name_space);
    }
    class_extra_storeflags(c, names().name_space, reinterpret_cast<t_object *>(name_space), OBJ_FLAG_DATA);
    if (short path = zov::objectSeams().installLoadingPath())
        class_setpath(c, path);
}

// Copies only the record itself: message list, constructor record and tables stay shared with the
// source. The group is joined after the assignment because shareGroupJoin finds the group through
// the copied list's head. The caller either registers the copy or gives it to dropCopy.
t_class *copyRecord(t_class *c)
{
    auto *copy = reinterpret_cast<t_class *>(sysmem_newptr(sizeof(t_class)));
    if (!copy)
        return nullptr;
    *copy = *c;
    copy->c_flags |= CLASS_FLAG_ALIAS;
    zov::object::shareGroupJoin(copy);
    return copy;
}

/* A copy that was not registered: the record goes, the shared parts stay with the others. A
   class made later at the same address must not find the copy's answers. */
void dropCopy(t_class *copy)
{
    zov::dispatchcache::forgetClass(copy);
    zov::object::shareGroupLeave(copy);
    sysmem_freeptr(copy);
}

/* Both finders: loaded, else (outside the names that are never loaded) loaded now. */
t_class *findByName(t_symbol *name_space, t_symbol *classname,
                           t_class *(*getifloaded)(t_symbol *, t_symbol *))
{
    if (!classname)
        return nullptr;
    if (t_class *c = getifloaded(name_space, classname))
        return c;
    // These names end the search without a load: patcher, p, and whatever the object maker already
    // has a record for.
    if (!name_space || name_space == names().box) {
        if (classname == names().patcher || classname == names().p || objectMakerRecord(classname))
            return nullptr;
    }
    if (class_load(classname) != ZOV_ERR_NONE)
        return nullptr;
    // class_load reports only success or failure, so the class is fetched by a second lookup.
    return getifloaded(name_space, classname);
}

} // namespace

namespace zov::object {

/* Made by obex_init before any class is registered. */
bool makeClassNamespaces()
{
    if (!g_namespaces)
        g_namespaces = hashtab_new(0);
    return g_namespaces != nullptr;
}

} // namespace zov::object

extern "C" {

// Finds a namespace's table, making it on first use, so even a query for an unknown name leaves an
// empty table behind. Null before makeClassNamespaces has run.
t_hashtab *class_namespace_fromsym(t_symbol *name_space)
{
    if (!g_namespaces)
        return nullptr;
    name_space = orNobox(name_space);
    t_object *table = nullptr;
    if (hashtab_lookup(g_namespaces, name_space, &table) == ZOV_ERR_NONE)
        return reinterpret_cast<t_hashtab *>(table);
    std::lock_guard<std::mutex> guard(g_namespaceCreation);
    // Looked up again under the lock: another thread may have made the table since the first look,
    // and a second one would replace it and lose its classes.
    if (hashtab_lookup(g_namespaces, name_space, &table) == ZOV_ERR_NONE)
        return reinterpret_cast<t_hashtab *>(table);
    t_hashtab *classes = hashtab_new(0);
    if (!classes)
        return nullptr;
    /* Class records are not objects: the table must never send them messages or free them. */
    hashtab_flags(classes, OBJ_FLAG_DATA);
    // Stored only after its flag is set, because the first lookup above does not take the creation
    // lock.
    hashtab_store(g_namespaces, name_space, reinterpret_cast<t_object *>(classes));
    return classes;
}

// Finishes a class and makes it findable. Refused until obex_init has marked the system started.
// Outside box the class goes straight to class_doregister; a box class gets its flag and its
// sendbox method first and is then handed to registerBoxClass.
t_zov_err class_register(t_symbol *name_space, t_class *c)
{
    if (!c)
        return ZOV_ERR_INVALID_PTR;
    if (!zov::object::started())
        return ZOV_ERR_GENERIC;
    name_space = orNobox(name_space);
    bool inBox = name_space == names().box;
    if (inBox) {
        makeParameterClassWhenValued(c);
        copyObjectMakerTypes(c);
    }
    freezeAttributes(c, inBox);
    freezeExtras(c);
    if (!inBox)
        return class_doregister(name_space, c);
    c->c_flags |= CLASS_FLAG_BOX;
    class_addmethod(c, function_cast<method>(&object_sendbox), "sendbox", ATOM_VARLIST, 0);
    zov::objectSeams().registerBoxClass(c);
    return ZOV_ERR_NONE;
}

t_zov_err class_doregister(t_symbol *name_space, t_class *c)
{
    if (!c)
        return ZOV_ERR_INVALID_PTR;
    name_space = orNobox(name_space);
    if (g_zov_debug) {
        post("registering class %s in %s", c->c_sym->s_name, name_space->s_name);
        if (c->c_attributes)
            hashtab_print(c->c_attributes);
    }
    t_hashtab *classes = class_namespace_fromsym(name_space);
    if (!classes)
        return ZOV_ERR_GENERIC;
    // A taken name is refused before anything is stored, so a caller may still drop its copy. The
    // same name in another namespace is no conflict.
    if (lookupIn(classes, c->c_sym))
        return ZOV_ERR_DUPLICATE;
    hashtab_storeflags(classes, c->c_sym, reinterpret_cast<t_object *>(c), OBJ_FLAG_DATA);
    // An alias shares its extra table with the original, so recording a namespace for it would
    // overwrite the original's entry and post the duplicate warning.
    if (!(c->c_flags & CLASS_FLAG_ALIAS))
        recordNamespace(name_space, c);
    if (name_space == names().box) {
        zov::objectSeams().deferLow(function_cast<method>(&object_refpage_get_class_info_fromclassname),
                                    c->c_sym, gensym("idlepriority"));
    }
    return ZOV_ERR_NONE;
}

t_zov_err class_alias(t_class *c, t_symbol *aliasname)
{
    if (!c || !aliasname)
        return ZOV_ERR_INVALID_PTR;
    t_class *copy = copyRecord(c);
    if (!copy)
        return ZOV_ERR_GENERIC;
    copy->c_sym = aliasname;
    // The box flag alone picks the namespace: an alias of a class registered anywhere but box goes
    // into nobox.
    t_zov_err result = class_doregister(c->c_flags & CLASS_FLAG_BOX ? names().box : names().nobox, copy);
    if (result != ZOV_ERR_NONE)
        dropCopy(copy);
    return result;
}

t_zov_err class_copy(t_symbol *src_nsp, t_symbol *src_classname, t_symbol *dst_nsp, t_symbol *dst_classname)
{
    t_class *source = class_findbyname(src_nsp, src_classname);
    if (!source)
        return ZOV_ERR_GENERIC;
    t_class *copy = copyRecord(source);
    if (!copy)
        return ZOV_ERR_GENERIC;
    bool wasBox = source->c_flags & CLASS_FLAG_BOX;
    // Widened before the complement, so that the mask keeps the high bits of the flags whatever
    // the constant's type.
    copy->c_flags &= ~static_cast<t_atom_long>(CLASS_FLAG_BOX);
    // Without a new name the copy keeps the name asked for, which works only where that name is
    // still free, such as in another namespace.
    copy->c_sym = dst_classname ? dst_classname : src_classname;
    t_zov_err result = class_register(dst_nsp ? dst_nsp : src_nsp, copy);
    if (result != ZOV_ERR_NONE) {
        dropCopy(copy);
        return result;
    }
    // A copy of a box class carries the flag even when registered outside box, where
    // class_register does not set it.
    if (wasBox)
        copy->c_flags |= CLASS_FLAG_BOX;
    return result;
}

t_class *class_getifloaded(t_symbol *name_space, t_symbol *classname)
{
    if (!classname)
        return nullptr;
    return lookupWithSuffixStripped(class_namespace_fromsym(name_space), classname, lookupIn);
}

t_class *class_getifloaded_casefree(t_symbol *name_space, t_symbol *classname)
{
    if (t_class *c = class_getifloaded(name_space, classname))
        return c;
    if (!classname)
        return nullptr;
    // Reached only after the exact name, with and without its suffix, has failed, so an exact
    // match wins over one that differs in case.
    return lookupWithSuffixStripped(class_namespace_fromsym(name_space), classname, lookupCasefree);
}

t_class *class_findbyname(t_symbol *name_space, t_symbol *classname)
{
    return findByName(name_space, classname, &class_getifloaded);
}

t_class *class_findbyname_casefree(t_symbol *name_space, t_symbol *classname)
{
    return findByName(name_space, classname, &class_getifloaded_casefree);
}

t_zov_err class_load(t_symbol *classname)
{
    if (!classname)
        return ZOV_ERR_GENERIC;
    return zov::objectSeams().loadClass(classname);
}

// Looks only at box classes already registered under exactly this name; nothing is loaded and no
// suffix is stripped, so a class not yet loaded answers 0.
long classname_isexternal(t_symbol *classname)
{
    t_class *c = lookupIn(class_namespace_fromsym(names().box), classname);
    return c && class_getpath(c) != 0 ? 1 : 0;
}

// The key array is allocated by hashtab_getkeys; the caller frees it with sysmem_freeptr.
t_zov_err class_namespace_getclassnames(t_symbol *name_space, long *kc, t_symbol ***kv)
{
    if (!kc || !kv)
        return ZOV_ERR_INVALID_PTR;
    return hashtab_getkeys(class_namespace_fromsym(name_space), kc, kv);
}

// Gives the empty symbol, not null, for a class with no recorded namespace. An alias answers with
// its original's namespace, since they share the extra table.
t_symbol *class_namespace(t_class *c)
{
    auto *name_space = static_cast<t_symbol *>(class_extra_lookup(c, names().name_space));
    return name_space ? name_space : names().empty;
}

} // extern "C"
