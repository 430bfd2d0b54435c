/*
 * Keeps pairs of pointers that can be searched from either side and symbols wrapped as objects,
 * and checks what atoms and method lookups hold. Each class is made once by its initclass
 * function, which has to run before the matching constructor, as that returns null without its
 * class. A pair is stored twice, in two hash tables with key and value swapped: adding, dropping
 * and switching read-only act on both tables, a lookup on one.
 */
#include "object/quickmap.h"

#include <cstring>

#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"

namespace {

t_class *g_quickmapClass = nullptr;
t_class *g_symobjectClass = nullptr;

/* Both tables hold references only: nothing stored in a quick map belongs to it. */
t_hashtab *newSideTable()
{
    t_hashtab *table = hashtab_new(0);
    if (table)
        hashtab_flags(table, 2);
    return table;
}

t_zov_err lookupSide(t_hashtab *table, void *key, void **value)
{
    // Starts as null, so a failed lookup that leaves it alone hands null to the caller. A caller
    // that only asks whether the key exists may pass a null value.
    t_object *found = nullptr;
    t_zov_err err = hashtab_lookup(table, static_cast<t_symbol *>(key), &found);
    if (value)
        *value = found;
    return err;
}

} // namespace

extern "C" {

void quickmap_initclass(void)
{
    if (g_quickmapClass)
        return;
    t_class *c = class_new("quickmap", zov::asMethod(&quickmap_new), zov::asMethod(&quickmap_free),
                           sizeof(t_quickmap), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&quickmap_add), "add", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&quickmap_drop), "drop", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&quickmap_lookup_key1), "lookup_key1", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&quickmap_lookup_key2), "lookup_key2", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    // Set last, so that quickmap_new sees the class only once its methods are in place.
    g_quickmapClass = c;
}

void *quickmap_new(void)
{
    if (!g_quickmapClass)
        return nullptr;
    auto *x = static_cast<t_quickmap *>(object_alloc(g_quickmapClass));
    if (!x)
        return nullptr;
    x->forward = newSideTable();
    x->backward = newSideTable();
    return x;
}

void quickmap_free(t_quickmap *x)
{
    if (!x)
        return;
    if (x->forward)
        object_free(x->forward);
    if (x->backward)
        object_free(x->backward);
    // Cleared so that a second call finds no table to free.
    x->forward = x->backward = nullptr;
}

t_zov_err quickmap_add(t_quickmap *x, void *key1, void *key2)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    hashtab_store(x->forward, static_cast<t_symbol *>(key1), static_cast<t_object *>(key2));
    return hashtab_store(x->backward, static_cast<t_symbol *>(key2), static_cast<t_object *>(key1));
}

t_zov_err quickmap_drop(t_quickmap *x, void *key1, void *key2)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    // Each key is removed from its own table without a check that the two belong together, so the
    // caller must pass the same pair that was added.
    hashtab_chuckkey(x->forward, static_cast<t_symbol *>(key1));
    hashtab_chuckkey(x->backward, static_cast<t_symbol *>(key2));
    return ZOV_ERR_NONE;
}

t_zov_err quickmap_lookup_key1(t_quickmap *x, void *key1, void **value)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    return lookupSide(x->forward, key1, value);
}

t_zov_err quickmap_lookup_key2(t_quickmap *x, void *key2, void **value)
{
    if (!x)
        return ZOV_ERR_INVALID_PTR;
    return lookupSide(x->backward, key2, value);
}

void quickmap_readonly(t_quickmap *x, long way)
{
    if (!x)
        return;
    hashtab_readonly(x->forward, way);
    hashtab_readonly(x->backward, way);
}

void symobject_initclass(void)
{
    if (g_symobjectClass)
        return;
    t_class *c = class_new("symobject", zov::asMethod(&symobject_new), nullptr, sizeof(t_symobject), nullptr,
                           ATOM_SYMBOL_OPT, 0);
    if (!c)
        return;
    class_register(gensym("nobox"), c);
    g_symobjectClass = c;
}

void *symobject_new(t_symbol *sym)
{
    if (!g_symobjectClass)
        return nullptr;
    auto *x = static_cast<t_symobject *>(object_alloc(g_symobjectClass));
    if (!x)
        return nullptr;
    x->sym = sym ? sym : gensym("");
    x->flags = 0;
    x->thing = nullptr;
    return x;
}

long symobject_linklist_match(void *a, void *b)
{
    auto *x = static_cast<t_symobject *>(a);
    // Symbols from gensym are one per text, so comparing the pointers is enough.
    return x && x->sym == static_cast<t_symbol *>(b) ? 1 : 0;
}

void atom_copy(long count, t_atom *src, t_atom *dst)
{
    if (count <= 0 || !src || !dst)
        return;
    // Moving three atoms up by one place makes source and target share two of them, which memcpy
    // does not allow.
    std::memmove(dst, src, static_cast<size_t>(count) * sizeof(t_atom));
}

t_object *atom_getobjclass(t_atom *av, t_symbol *classname)
{
    if (!av || av->a_type != ATOM_OBJECT)
        return nullptr;
    t_object *o = av->a_w.w_obj;
    // The order matters: o_magic may be read only after the live-object test has shown that the
    // pointer still leads to an object.
    if (!o || !zov::live_object_contains(o) || o->o_magic != OBJECT_VALIDITY)
        return nullptr;
    return object_classname(o) == classname ? o : nullptr;
}

method my_object_getmethod(void *obj, t_symbol *s)
{
    method m = object_getmethod(obj, s);
    // A missing method comes back as method_false, which a plain null test would take for a real
    // method.
    return m == zov::asMethod(&method_false) ? nullptr : m;
}

} // extern "C"
