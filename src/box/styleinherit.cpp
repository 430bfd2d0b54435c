/* Inherited attributes: the table "inheritab", the class-side set-up of style attributes and
   the style-aware getter and setter. An object reads an attribute it does not set itself
   along a fixed chain: the object, its style and that style's parents, its patcher with the
   patcher's style, and the global style.

   "inheritab" holds the flags and the object's own fills, in the object's store under
   "inheritab". Here too: class_attr_setstyle, class_addstyleattr, style maps and aliases, and
   the style and parentstyle accessors. object_style_init takes the style attributes from a list
   kept per class (registration order; made again when the class's attribute table, its size or
   any attribute's getter changes) when the object's names are its class's alone (no own
   attributes, no names hook but the box layer's); otherwise it asks the object for every name.

   Writes of style attributes and fills run on the main thread (defer): from another thread they
   are queued and a read there still sees the old value. object_attr_style_process with the
   style the object already names changes nothing: a box applies its style first in jbox_new,
   and applying it again from the same dictionary would make the values of its own inherited
   again. */
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "box/boxdictionary.h"
#include "box/boxinternal.h"
#include "box/fill.h"
#include "box/style.h"
#include "box/styleinternals.h"
#include "kernel/atomtext.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributeinternals.h"
#include "object/attributeorder.h"
#include "object/attributes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/objectutilities.h"
#include "patcher/patcher.h"
#include "time/deferred.h"

using zov::asMethod;
using namespace zov::box;

namespace {

t_class *g_inheritab = nullptr;

std::atomic<uint64_t> g_styleGeneration{0};

/* Kept accessors, keyed by attribute record; written while classes are set up. */
std::mutex g_keptLock;
std::unordered_map<t_object *, method> g_keptGet; /* guarded by g_keptLock */
std::unordered_map<t_object *, method> g_keptSet; /* guarded by g_keptLock */

void *inheritabNew()
{
    auto *x = static_cast<t_inheritab *>(object_alloc(g_inheritab));
    if (!x)
        return nullptr;
    x->flags = hashtab_new(3);
    x->fills = hashtab_new(3);
    if (x->flags)
        hashtab_flags(x->flags, 2);
    return x;
}

void inheritabFree(t_inheritab *x)
{
    if (x->fills)
        object_free(x->fills);
    if (x->flags)
        object_free(x->flags);
}

t_attr *recordOf(t_object *o, t_symbol *name) { return reinterpret_cast<t_attr *>(object_attr_get(o, name)); }

t_symbol *nameOf(t_object *attr) { return reinterpret_cast<t_attr *>(attr)->name; }

bool isInherited(t_object *o, t_symbol *name) { return (inheritab_getflags(o, name) & 1) != 0; }

/* The name an object's `style` holds: a style's parent, any other object's store entry. */
t_symbol *namedStyle(t_object *o)
{
    if (isStyle(o))
        return reinterpret_cast<t_style *>(o)->parent;
    t_symbol *name = nullptr;
    if (object_obex_lookupsym(o, styleNames().style, &name) == ZOV_ERR_NONE)
        return name;
    /* The patcher keeps its style name in a field of its own. */
    return isPatcher(o) ? object_attr_getsym(o, styleNames().style) : nullptr;
}

t_symbol *classNameOf(t_object *o)
{
    t_symbol *name = object_classname(o);
    return name ? name : styleNames().empty;
}

/* Whether a chain element supplies the value of key for the object o. */
bool holdsValue(t_object *h, t_symbol *key, t_object *o)
{
    if (isStyle(h)) {
        auto *s = reinterpret_cast<t_style *>(h);
        if (s == style_getglobal())
            return true;
        if (isInherited(h, key))
            return false;
        t_object *perClass = nullptr;
        if (dictionary_getdictionary(s->values, key, &perClass) != ZOV_ERR_NONE || !perClass)
            return false;
        return !s->multi || dictionary_hasentry(reinterpret_cast<t_dictionary *>(perClass), classNameOf(o));
    }
    return object_attr_get(h, key) && !isInherited(h, key);
}

t_zov_err readHolder(t_object *holder, t_symbol *key, t_symbol *name, t_object *o, long *argc, t_atom **argv)
{
    if (isStyle(holder))
        return style_getvalueof(reinterpret_cast<t_style *>(holder), key, name, classNameOf(o), argc, argv, o);
    if (object_attr_getfill(holder, key))
        return fillRead(holder, key, argc, argv);
    return readOwnValue(holder, object_attr_get(holder, key), argc, argv);
}

void addAttrAttr(t_class *c, const char *attr, const char *name, const char *type, const char *value)
{
    class_attr_addattr_parse(c, attr, name, gensym(type), 0, value);
}

/* Only patchers and styles answer for other objects in the chain (a box is never another
   object's parent), so only their changes move the generation: boxes made and set up one
   after another leave what was read for their patcher standing. */
void noteStyleChange(t_object *o)
{
    if (!o || isPatcher(o) || isStyle(o))
        styleChanged();
}

bool isStyleGetter(method get)
{
    return get == asMethod(&object_style_getter) || get == asMethod(&object_attr_getfilldictionary);
}

/* The style attributes of a class in registration order, listed once per class: every new
   box of the class starts with each of them inherited, and asking the object for all its
   attribute names and testing each one costs more than the rest of the table's start. The
   list is made again when the class's attribute table is another, holds another number of
   attributes, or one of its attributes has another getter (class_attr_setstyle and
   class_attr_setfill install theirs). */
struct ClassStyleList {
    const t_hashtab *table = nullptr;
    t_atom_long size = 0;
    std::vector<std::pair<const t_attr *, method>> seen; /* each class attribute with its getter */
    std::vector<t_symbol *> styleAttributes;
};

std::mutex g_styleListLock;
std::unordered_map<const t_class *, std::shared_ptr<const ClassStyleList>> g_styleLists; /* guarded by g_styleListLock */

bool stillValid(const ClassStyleList &list, const t_class *c, t_atom_long size)
{
    if (list.table != c->c_attributes || list.size != size)
        return false;
    for (const auto &[record, get] : list.seen)
        if (record->get != get)
            return false;
    return true;
}

std::shared_ptr<const ClassStyleList> styleListOf(t_class *c)
{
    const t_atom_long size = hashtab_getsize(c->c_attributes);
    {
        std::lock_guard<std::mutex> lock(g_styleListLock);
        auto found = g_styleLists.find(c);
        if (found != g_styleLists.end() && stillValid(*found->second, c, size))
            return found->second;
    }
    auto list = std::make_shared<ClassStyleList>();
    list->table = c->c_attributes;
    list->size = size;
    for (t_symbol *name : zov::object::attributeNamesInOrder(c->c_attributes)) {
        auto *record = reinterpret_cast<const t_attr *>(class_attr_get(c, name));
        if (!record)
            continue;
        list->seen.emplace_back(record, record->get);
        if (name != styleNames().style && name != styleNames().parentstyle && isStyleGetter(record->get))
            list->styleAttributes.push_back(name);
    }
    std::lock_guard<std::mutex> lock(g_styleListLock);
    g_styleLists[c] = list;
    return list;
}

/* Whether the object's attribute names are its class's alone, listed the standard way: then
   the class's list of style attributes is the object's. */
bool namesAreTheClasss(t_object *o, t_class *c)
{
    if (!c || !c->c_attributes || (c->c_flags & CLASS_FLAG_NOATTRIBUTES))
        return false;
    method hook = zgetfn(o, zov::box::names().attr_getnames);
    if (hook && hook != asMethod(&zov::box::boxAttrGetNames))
        return false;
    t_object *own = nullptr;
    return object_obex_lookup(o, zov::box::names().attributes, &own) != ZOV_ERR_NONE || !own ||
           hashtab_getsize(reinterpret_cast<t_hashtab *>(own)) == 0;
}

} // namespace

extern "C" {

/* The deferred half of a style-attribute write, on the main thread. */
void object_style_setter_defer(t_object *o, t_symbol *name, short argc, t_atom *argv)
{
    noteStyleChange(o);
    t_object *attr = object_attr_get(o, name);
    if (!attr)
        return;
    if (object_attr_getfill(o, name)) {
        fillWrite(o, name, argc, argv);
    } else if (isStyle(o)) {
        /* A style keeps its values in its values dictionary, for every class at once. */
        style_setvalueof(reinterpret_cast<t_style *>(o), name, styleNames().default_, argc, argv);
        inheritab_setflag(o, name, 1, 0, 0);
    } else if (isInherited(o, name)) {
        const long changed = object_attr_changed(o, name, argc, argv);
        object_attr_invoke_setter(o, attr, argc, argv, 1);
        if (changed)
            inheritab_setflag(o, name, 1, 0, 0);
    } else {
        object_attr_invoke_setter(o, attr, argc, argv, 1);
    }
}

/* The messages "style_attrlookup" and "style_getparent" of boxes and patchers. */
t_object *object_style_attrlookup(t_object *o, t_symbol *name)
{
    if (isInherited(o, name)) {
        t_symbol *styleName = namedStyle(o);
        return styleName && styleName != styleNames().empty
                   ? reinterpret_cast<t_object *>(style_lookup(o, styleName))
                   : nullptr;
    }
    return object_attr_get(o, name) ? o : nullptr;
}

t_atom_long object_style_getparent(t_object *o, t_object *, t_object **result)
{
    t_object *patcher = nullptr;
    if (object_obex_lookup(o, styleNames().poundP, &patcher) != ZOV_ERR_NONE || !patcher)
        return ZOV_ERR_GENERIC;
    *result = patcher;
    return ZOV_ERR_NONE;
}

t_object *jpatcher_style_attrlookup(t_object *p, t_symbol *name) { return object_style_attrlookup(p, name); }

t_atom_long jpatcher_style_getparent(t_object *, t_object *, t_object **result)
{
    *result = reinterpret_cast<t_object *>(style_getglobal());
    return *result ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
}


/* An alias reads and writes the attribute it stands for. */
t_zov_err object_style_attr_alias_getter(t_object *o, t_object *attr, long *argc, t_atom **argv)
{
    t_symbol *target = object_attr_getsym(attr, styleNames().stylealias);
    if (!target)
        return ZOV_ERR_GENERIC;
    return object_attr_getvalueof(o, target, argc, argv);
}

t_zov_err object_style_attr_alias_setter(t_object *o, t_object *attr, long argc, t_atom *argv)
{
    t_symbol *target = object_attr_getsym(attr, styleNames().stylealias);
    if (!target)
        return ZOV_ERR_GENERIC;
    /* A legacy alias set only for older patchers stays out of a modern one's load. */
    if (object_attr_getlong(attr, styleNames().aliaslegacy) && object_attr_getlong(attr, styleNames().setlegacyonly) &&
        jpatcher_dictionary_modernui(nullptr) > 0)
        return ZOV_ERR_NONE;
    return object_attr_setvalueof(o, target, argc, argv);
}

} // extern "C"

namespace zov::box {

uint64_t styleGeneration() { return g_styleGeneration.load(std::memory_order_acquire); }

void styleChanged() { g_styleGeneration.fetch_add(1, std::memory_order_acq_rel); }

t_inheritab *inheritabOf(t_object *o)
{
    t_object *table = nullptr;
    if (!o || object_obex_lookup(o, styleNames().inheritab, &table) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_inheritab *>(table);
}

method keptAccessor(t_object *attr, bool set)
{
    std::lock_guard<std::mutex> lock(g_keptLock);
    auto &table = set ? g_keptSet : g_keptGet;
    auto found = table.find(attr);
    return found == table.end() ? nullptr : found->second;
}

void keepAccessor(t_object *attr, bool set, method m)
{
    std::lock_guard<std::mutex> lock(g_keptLock);
    (set ? g_keptSet : g_keptGet)[attr] = m;
}

t_zov_err readOwnValue(t_object *holder, t_object *attr, long *argc, t_atom **argv)
{
    if (!attr)
        return ZOV_ERR_GENERIC;
    method get = keptAccessor(attr, false);
    if (!get)
        get = reinterpret_cast<method>(object_method(attr, styleNames().get_default));
    if (!get)
        return ZOV_ERR_GENERIC;
    using Getter = t_zov_err (*)(t_object *, t_object *, long *, t_atom **);
    return reinterpret_cast<Getter>(reinterpret_cast<void (*)()>(get))(holder, attr, argc, argv);
}

} // namespace zov::box

extern "C" {

void inheritab_initclass(void)
{
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("inheritab", asMethod(&inheritabNew), asMethod(&inheritabFree), sizeof(t_inheritab),
                               nullptr, 0);
        class_register(gensym("nobox"), c);
        g_inheritab = c;
    });
}

void object_style_init(t_object *o)
{
    noteStyleChange(o);
    if (!o || !object_attr_get(o, styleNames().style))
        return;
    inheritab_initclass();
    auto *table = static_cast<t_object *>(inheritabNew());
    if (!table)
        return;
    object_obex_store(o, styleNames().inheritab, table);
    t_class *c = object_class(o);
    if (namesAreTheClasss(o, c)) {
        /* A new table: every flag starts at 0, so storing 1 is the OR of the slow path. */
        t_hashtab *flags = reinterpret_cast<t_inheritab *>(table)->flags;
        for (t_symbol *name : styleListOf(c)->styleAttributes)
            hashtab_storelong(flags, name, 1);
        return;
    }
    long count = 0;
    t_symbol **names = nullptr;
    object_attr_getnames(o, &count, &names);
    for (long i = 0; i < count; ++i)
        if (object_attr_isstyleattr(o, names[i]))
            inheritab_setflag(o, names[i], 1, 1, 0);
    sysmem_freeptr(names);
}

long object_attr_isstyleattr(t_object *o, t_symbol *attr)
{
    if (!o || !attr || attr == styleNames().style || attr == styleNames().parentstyle)
        return 0;
    t_attr *record = recordOf(o, attr);
    if (!record)
        return 0;
    return isStyleGetter(record->get);
}

long inheritab_getflags(t_object *o, t_symbol *attr)
{
    if (t_inheritab *table = inheritabOf(o)) {
        t_atom_long flags = 0;
        hashtab_lookuplong(table->flags, attr, &flags);
        return static_cast<long>(flags);
    }
    if (o && object_attr_attr_get(o, attr, styleNames().defaultattr))
        return static_cast<long>(reinterpret_cast<t_ptr_int>(object_method(o, styleNames().defaultattr, attr)));
    return 0;
}

void inheritab_setflag(t_object *o, t_symbol *attr, long bits, long on, long notify)
{
    noteStyleChange(o);
    if (t_inheritab *table = inheritabOf(o)) {
        t_atom_long flags = 0;
        hashtab_lookuplong(table->flags, attr, &flags);
        flags = on ? (flags | bits) : (flags & ~static_cast<t_atom_long>(bits));
        hashtab_storelong(table->flags, attr, flags);
        return;
    }
    if (o && object_attr_attr_get(o, attr, styleNames().defaultattr))
        object_method(o, styleNames().setdefaultattr, attr, reinterpret_cast<void *>(static_cast<t_ptr_int>(on ? bits : 0)),
                      reinterpret_cast<void *>(static_cast<t_ptr_int>(notify)));
}

long object_attr_getinherited(t_object *o, t_symbol *attr) { return inheritab_getflags(o, attr) & 1; }

void object_attr_setinherited(t_object *o, t_symbol *attr, long on, long notify)
{
    inheritab_setflag(o, attr, 1, on, notify);
    if (notify)
        if (t_object *record = object_attr_get(o, attr))
            object_notify(o, styleNames().attr_modified, record);
}

t_dictionary *inheritab_getfilldictionary(t_object *o, t_symbol *attr, t_dictionary **d)
{
    t_object *fill = nullptr;
    if (t_inheritab *table = inheritabOf(o))
        hashtab_lookup(table->fills, attr, &fill);
    if (d)
        *d = reinterpret_cast<t_dictionary *>(fill);
    return reinterpret_cast<t_dictionary *>(fill);
}

void inheritab_setfilldictionary(t_object *o, t_symbol *attr, t_dictionary *d, long clone)
{
    noteStyleChange(o);
    t_inheritab *table = inheritabOf(o);
    if (!table || !d)
        return;
    t_dictionary *kept = clone ? dictionary_clone(d) : d;
    if (!kept)
        return;
    /* hashtab_store frees the object it replaces. */
    hashtab_store(table->fills, attr, &kept->ob);
}

void object_attr_getstylenames(t_object *o, long *count, t_symbol ***names)
{
    if (!count || !names)
        return;
    *count = 0;
    t_inheritab *table = inheritabOf(o);
    if (!table)
        return;
    if (hashtab_getkeys(table->flags, count, names) == ZOV_ERR_NONE && *count > 0)
        symbolarray_sort(*count, *names);
}

void object_updateinherited_forstyle(t_object *o)
{
    t_symbol *name = namedStyle(o);
    if (!name || name == styleNames().empty || !style_lookup(o, name))
        return;
    long count = 0;
    t_symbol **names = nullptr;
    object_attr_getstylenames(o, &count, &names);
    for (long i = 0; i < count; ++i)
        object_attr_setinherited(o, names[i], 1, 1);
    if (count > 0)
        sysmem_freeptr(names);
}

void object_attr_style_process(t_object *o, t_dictionary *d)
{
    // The dictionary is asked first: most hold no style, and its look-up is the cheaper.
    if (!o || !d || !dictionary_hasentry(d, styleNames().style) || !object_attr_get(o, styleNames().style))
        return;
    /* A box applies its dictionary's style before its other keys, which may give it values
       of its own; the same dictionary applied again must not make those inherited again. */
    t_symbol *wanted = nullptr;
    if (dictionary_getsym(d, styleNames().style, &wanted) == ZOV_ERR_NONE && wanted && wanted == namedStyle(o))
        return;
    dictionary_getattribute(d, styleNames().style, styleNames().style, o);
}

long object_attr_changed(t_object *o, t_symbol *name, long argc, t_atom *argv)
{
    zov::OwnedAtoms current;
    if (object_attr_getvalueof(o, name, &current.count, &current.atoms) != ZOV_ERR_NONE || current.count != argc)
        return 1;
    for (long i = 0; i < argc; ++i)
        if (!atom_equal(current.atoms + i, argv + i))
            return 1;
    return 0;
}

t_zov_err object_attr_invoke_setter(t_object *o, t_object *attr, long argc, t_atom *argv, long usedefault)
{
    noteStyleChange(o);
    method set = keptAccessor(attr, true);
    if (!set && usedefault)
        set = reinterpret_cast<method>(object_method(attr, styleNames().set_default));
    if (!set)
        return ZOV_ERR_GENERIC;
    using Setter = t_zov_err (*)(t_object *, t_object *, long, t_atom *);
    return reinterpret_cast<Setter>(reinterpret_cast<void (*)()>(set))(o, attr, argc, argv);
}

t_zov_err object_style_getter(t_object *o, t_object *attr, long *argc, t_atom **argv)
{
    t_symbol *name = nameOf(attr);
    t_symbol *key = name;
    if (isInherited(o, name))
        if (t_symbol *mapped = object_attr_stylemapname(o, name))
            key = mapped;
    t_object *element = o;
    t_object *holder = o;
    /* Each pass walks one element's styles; the element's parent (its patcher, then the
       global style) starts the next. Files can name styles in a ring: the walk gives up on a
       ring after a bounded number of styles, and the chain of parents is short. */
    for (int pass = 0; pass < MAX_STYLE_HOPS; ++pass) {
        int hops = 0;
        for (;;) {
            if (holdsValue(holder, key, o))
                return readHolder(holder, key, name, o, argc, argv);
            t_symbol *styleName = namedStyle(holder);
            if (!styleName || styleName == styleNames().empty || ++hops > MAX_STYLE_HOPS)
                break;
            t_style *next = style_lookup(holder, styleName);
            if (!next)
                break;
            holder = &next->ob;
        }
        t_object *parent = nullptr;
        const auto answer = reinterpret_cast<t_ptr_int>(object_method(element, styleNames().style_getparent, o, &parent));
        if (answer != 0 || !parent)
            return answer != 0 ? static_cast<t_zov_err>(answer) : static_cast<t_zov_err>(ZOV_ERR_GENERIC);
        element = parent;
        holder = parent;
    }
    return ZOV_ERR_GENERIC;
}

t_zov_err object_style_setter(t_object *o, t_object *attr, long argc, t_atom *argv)
{
    if (!o || !attr)
        return ZOV_ERR_GENERIC;
    defer(o, asMethod(&object_style_setter_defer), nameOf(attr), static_cast<short>(argc), argv);
    return ZOV_ERR_NONE;
}

t_zov_err object_style_attr_getnamedstyle(t_object *o, t_object *, long *argc, t_atom **argv)
{
    t_symbol *name = namedStyle(o);
    if (t_zov_err e = zov::attr::prepareResult(1, argc, argv))
        return e;
    atom_setsym(*argv, name ? name : styleNames().empty);
    return ZOV_ERR_NONE;
}

t_zov_err object_style_attr_setnamedstyle(t_object *o, t_object *, long argc, t_atom *argv)
{
    noteStyleChange(o);
    if (!o || argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    t_symbol *name = atom_getsym(argv);
    if (isStyle(o))
        reinterpret_cast<t_style *>(o)->parent = name;
    else
        object_obex_storesym(o, styleNames().style, name);
    object_updateinherited_forstyle(o);
    object_attr_setinherited(o, styleNames().style, 0, 1);
    return ZOV_ERR_NONE;
}

t_zov_err object_style_attr_getparentstyle(t_object *o, t_object *, long *argc, t_atom **argv)
{
    t_symbol *name = namedStyle(o);
    t_symbol *result = styleNames().empty;
    if (name && name != styleNames().empty) {
        t_style *s = style_lookup(o, name);
        result = s ? s->parent : name;
    }
    if (t_zov_err e = zov::attr::prepareResult(1, argc, argv))
        return e;
    atom_setsym(*argv, result ? result : styleNames().empty);
    return ZOV_ERR_NONE;
}

void class_attr_setstyle(t_class *c, const char *name)
{
    t_attr *record = reinterpret_cast<t_attr *>(class_attr_get(c, gensym(name)));
    if (!record)
        return;
    zov::box::renewSavePlans();
    auto *attr = reinterpret_cast<t_object *>(record);
    const bool hasFilter = object_method(attr, gensym("get_filterset")) != nullptr;
    const method defaultGet = reinterpret_cast<method>(object_method(attr, styleNames().get_default));
    const method defaultSet = reinterpret_cast<method>(object_method(attr, styleNames().set_default));
    if (!hasFilter && record->get && record->get != defaultGet && record->get != asMethod(&object_style_getter) &&
        !keptAccessor(attr, false))
        keepAccessor(attr, false, record->get);
    if (!hasFilter && record->set && record->set != defaultSet && record->set != asMethod(&object_style_setter) &&
        !keptAccessor(attr, true))
        keepAccessor(attr, true, record->set);
    record->get = asMethod(&object_style_getter);
    record->set = asMethod(&object_style_setter);
    addAttrAttr(c, name, "paint", "long", "1");
    if (!class_attr_attr_get(c, gensym(name), styleNames().save))
        addAttrAttr(c, name, "save", "long", "1");
    if (!class_attr_get(c, styleNames().parentstyle))
        class_addstyleattr(c);
}

void class_addstyleattr(t_class *c)
{
    if (!c || class_attr_get(c, styleNames().parentstyle))
        return;
    /* The patcher class keeps the `style` it already has, a field of its own. */
    if (!class_attr_get(c, styleNames().style)) {
        class_addattr(c, attribute_new("style", gensym("symbol"), 0, asMethod(&object_style_attr_getnamedstyle),
                                       asMethod(&object_style_attr_setnamedstyle)));
        addAttrAttr(c, "style", "save", "long", "1");
    }
    addAttrAttr(c, "style", "style", "symbol", "style");
    addAttrAttr(c, "style", "paint", "long", "1");
    addAttrAttr(c, "style", "label", "symbol", "Style");
    addAttrAttr(c, "style", "category", "symbol", "Appearance");
    class_addattr(c, attribute_new("parentstyle", gensym("symbol"), 0x302, asMethod(&object_style_attr_getparentstyle),
                                   nullptr));
    addAttrAttr(c, "parentstyle", "category", "symbol", "Appearance");
    addAttrAttr(c, "parentstyle", "paint", "long", "1");
    addAttrAttr(c, "parentstyle", "label", "symbol", "\"Parent Style\"");
    class_addmethod(c, asMethod(&style_dumpcolors), "dumpcolors", ATOM_SYMBOL_OPT, 0);
    class_addmethod(c, asMethod(&box_dumpstyle), "dumpstyle", 0);
    if (class_nameget(c) == styleNames().jpatcher) {
        class_addmethod(c, asMethod(&jpatcher_style_attrlookup), "style_attrlookup", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, asMethod(&jpatcher_style_getparent), "style_getparent", ATOM_NOTCALLABLE, 0);
    } else {
        class_addmethod(c, asMethod(&object_style_attrlookup), "style_attrlookup", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, asMethod(&object_style_getparent), "style_getparent", ATOM_NOTCALLABLE, 0);
    }
}

void class_attr_stylemap(t_class *c, const char *attr, const char *key)
{
    styleChanged();
    if (!c || !class_attr_get(c, gensym(attr)))
        return;
    addAttrAttr(c, attr, "stylemap", "symbol", key);
    auto *table = static_cast<t_hashtab *>(class_extra_lookup(c, styleNames().stylemaptab));
    if (!table) {
        table = hashtab_new(0);
        if (!table)
            return;
        hashtab_flags(table, 2);
        class_extra_store(c, styleNames().stylemaptab, &table->ob);
    }
    hashtab_storeflags(table, gensym(key), reinterpret_cast<t_object *>(gensym(attr)), 2);
}

void class_attr_style_alias(t_class *c, const char *target, const char *alias, long legacy)
{
    if (!c || !target || !alias)
        return;
    class_addattr(c, attribute_new(alias, gensym("atom"), 0, asMethod(&object_style_attr_alias_getter), asMethod(&object_style_attr_alias_setter)));
    addAttrAttr(c, alias, "stylealias", "symbol", target);
    if (legacy)
        addAttrAttr(c, alias, "aliaslegacy", "long", "1");
}

t_symbol *object_attr_stylemapname(t_object *o, t_symbol *attr)
{
    zov::OwnedAtoms value;
    if (!o || object_attr_attr_getvalueof(o, attr, styleNames().stylemap, &value.count, &value.atoms) != ZOV_ERR_NONE ||
        value.count < 1 || atom_gettype(value.atoms) != ATOM_SYMBOL)
        return nullptr;
    return atom_getsym(value.atoms);
}

t_symbol *object_attr_attrname_forstylemap(t_object *o, t_symbol *key)
{
    t_class *c = o ? object_class(o) : nullptr;
    auto *table = c ? static_cast<t_hashtab *>(class_extra_lookup(c, styleNames().stylemaptab)) : nullptr;
    t_object *found = nullptr;
    if (!table || hashtab_lookup(table, key, &found) != ZOV_ERR_NONE || !found)
        return key;
    return reinterpret_cast<t_symbol *>(found);
}

} // extern "C"
