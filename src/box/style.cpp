/* The class "style": its record and attributes, the style tables and lookup by name, values,
   the global style and the diagnostics.

   The class is "style" in "nobox"; its record holds multi, name, parent and values. The tables
   are the library, the factory and the factory "greenroom", and a patcher's local table in its
   store under "__styletab__", keyed by plain name. Names are made unique as "name-1", ...;
   values go through style_getvalueof and style_setvalueof; style_copy, style_merge and renames
   while merging live here too.

   Lookups key the local table by context and name; style_hash and style_unhash still give and
   read "%p|||%s" for callers, with no fixed buffers anywhere. The holder search follows at most
   32 styles (a style naming itself, or a ring from a file) and then goes on as if the name were
   not found; the chain of parents is bounded too. Setting a style attribute of a style object
   through the attribute interface stores the value under "default" and makes it the style's
   own. */
#include "box/style.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

#include "box/fill.h"
#include "box/styleinternals.h"
#include "data/dataseams.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributeinternals.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/objectutilities.h"
#include "object/registration.h"
#include "patcher/patcher.h"
#include "patcher/standins.h"

using zov::asMethod;
using namespace zov::box;

namespace {

// Null until makeStyleClass has registered the class. style_new and isStyle test it, so before
// that no style can be made and no object counts as one.
t_class *g_style = nullptr;
t_hashtab *g_library = nullptr;   /* library styles by plain name */
t_hashtab *g_factory = nullptr;   /* factory styles by plain name */
t_hashtab *g_greenroom = nullptr; /* the factory's "greenroom" styles by plain name */
// Set as the last step of style_initglobal and tested as its first, which makes a second call do
// nothing. Until then style_getglobal gives null.
t_style *g_global = nullptr;

/* The style keys, in the order of the class's attributes. */
const char *const COLOR_KEYS[] = {"color",        "bgcolor",       "bgfillcolor",    "accentcolor",
                                  "gradientcolor", "textcolor_inverse", "textcolor", "bordercolor",
                                  "elementcolor", "selectioncolor", "stripecolor",   "patchlinecolor",
                                  "clearcolor"};

// Interns the names once, through the static in styleNames, so the rest of the code can compare
// symbols by pointer instead of by text.
StyleNames makeNames()
{
    StyleNames n{};
    n.style = gensym("style");
    n.parentstyle = gensym("parentstyle");
    n.inheritab = gensym("inheritab");
    n.fill = gensym("fill");
    n.stylemap = gensym("stylemap");
    n.stylemaptab = gensym("stylemaptab");
    n.stylealias = gensym("stylealias");
    n.aliaslegacy = gensym("aliaslegacy");
    n.setlegacyonly = gensym("setlegacyonly");
    n.defaultattr = gensym("defaultattr");
    n.setdefaultattr = gensym("setdefaultattr");
    n.style_attrlookup = gensym("style_attrlookup");
    n.style_getparent = gensym("style_getparent");
    n.poundP = gensym("#P");
    n.poundD = gensym("#D");
    n.jpatcher = gensym("jpatcher");
    n.global = gensym("global");
    n.default_ = gensym("default");
    n.color = gensym("color");
    n.color1 = gensym("color1");
    n.color2 = gensym("color2");
    n.type = gensym("type");
    n.gradient = gensym("gradient");
    n.angle = gensym("angle");
    n.proportion = gensym("proportion");
    n.autogradient = gensym("autogradient");
    n.pt1 = gensym("pt1");
    n.pt2 = gensym("pt2");
    n.dictionary = gensym("dictionary");
    n.empty = gensym("");
    n.attr_modified = gensym("attr_modified");
    n.getname = gensym("getname");
    n.get_default = gensym("get_default");
    n.set_default = gensym("set_default");
    n.paint = gensym("paint");
    n.save = gensym("save");
    n.selfsave = gensym("selfsave");
    n.invisible = gensym("invisible");
    n.bgfillcolor = gensym("bgfillcolor");
    n.bgcolor = gensym("bgcolor");
    n.styletab = gensym("__styletab__");
    n.name = gensym("name");
    n.multi = gensym("multi");
    n.fill_dictentryname = gensym("fill_dictentryname");
    n.fill_dictattrname = gensym("fill_dictattrname");
    n.jsave = gensym("jsave");
    n.jsave_internal = gensym("jsave_internal");
    n.zov = gensym("zov");
    n.styles = gensym("styles");
    return n;
}

// Gives the inner dictionary (class key to value) of one attribute without creating it;
// childDictionary is the variant that creates. The result still belongs to s.
t_dictionary *valuesOf(t_style *s, t_symbol *key) { return s ? dictionaryAt(s->values, key) : nullptr; }

/* A fill value is one atom holding a dictionary. */
t_dictionary *fillOf(long argc, t_atom *argv)
{
    // The count is tested first, so argv is not read when there are no atoms. An atom that holds
    // an object of another class is no fill and is handled as a plain atom.
    if (argc != 1 || atom_gettype(argv) != ATOM_OBJECT)
        return nullptr;
    t_object *o = static_cast<t_object *>(atom_getobj(argv));
    return object_classname_compare(o, styleNames().dictionary) ? reinterpret_cast<t_dictionary *>(o) : nullptr;
}

/* Stores argv under key in d: a fill as a deep copy, anything else as its atoms. */
void storeValue(t_dictionary *d, t_symbol *key, long argc, t_atom *argv)
{
    // The clone lets the caller keep and free its own dictionary; style_initglobal frees its fill
    // right after storing it. With argc below 1 nothing is stored.
    if (t_dictionary *fill = fillOf(argc, argv)) {
        if (t_dictionary *copy = dictionary_clone(fill))
            dictionary_appenddictionary(d, key, &copy->ob);
    } else if (argc == 1) {
        dictionary_appendatom(d, key, argv);
    } else if (argc > 1) {
        dictionary_appendatoms(d, key, argc, argv);
    }
}

// Finds the table for a context. A null context means the library; a patcher has its own table in
// its object store, which is made on demand if create is set. Without create, a patcher that has
// no table gives null, and lookupIn accepts that null.
t_hashtab *tableOf(t_object *context, bool create)
{
    if (!context)
        return g_library;
    t_object *table = nullptr;
    if (object_obex_lookup(context, styleNames().styletab, &table) == ZOV_ERR_NONE && table)
        return reinterpret_cast<t_hashtab *>(table);
    if (!create)
        return nullptr;
    t_hashtab *made = hashtab_new(0);
    // The new table is freed here just when the store refused it. After a successful store the
    // context holds it, and later calls find it through object_obex_lookup.
    if (made && object_obex_store(context, styleNames().styletab, &made->ob) != ZOV_ERR_NONE) {
        object_free(made);
        return nullptr;
    }
    return made;
}

// Accepts a null table, so the result of tableOf can be passed straight in. The style returned
// stays the table's.
t_style *lookupIn(t_hashtab *table, t_symbol *name)
{
    t_object *found = nullptr;
    if (!table || hashtab_lookup(table, name, &found) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_style *>(found);
}

/* Stores s in the table of context under its name, replacing (and freeing) a style there. */
void storeLocal(t_object *context, t_style *s)
{
    styleChanged();
    // Takes over s on both paths: it is either stored or freed. Callers must not touch s
    // afterwards, which is why style_merge sets the parent before this call and makes the call its
    // last step. A null context would put the style into the library.
    t_hashtab *table = tableOf(context, true);
    if (!table || hashtab_store(table, s->name, &s->ob) != ZOV_ERR_NONE)
        object_free(s);
}

/* Renames of styles merged into a patcher, per patcher; guarded by g_renameLock. */
std::mutex g_renameLock;
// Two levels: the patcher's address as a symbol leads to an inner table, and that leads from old
// name to new name. It is created by the first style_addrename, so readers must expect null.
t_hashtab *g_renames = nullptr;

// The key is the address, not the patcher itself. A later patcher at the same address would find
// the older entries, so style_clearrename has to run once the renames are no longer wanted.
t_symbol *addressKey(t_object *p)
{
    // 32 characters leave room to spare: a 64-bit address takes 16 hex digits, a possible "0x"
    // prefix and the ending zero, 19 in all.
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<void *>(p));
    return gensym(text);
}

/* Class messages */
void *styleNew(t_symbol *name) { return style_new(name); }

t_atom_long styleNotify(t_style *, t_symbol *, t_symbol *, void *, void *) { return 0; }

// Answers as the holder when the style sets the attribute itself. Null means the value is
// inherited and the search has to go on with style_getparent.
t_object *styleAttrlookup(t_style *s, t_symbol *name)
{
    return object_attr_getinherited(&s->ob, name) ? nullptr : &s->ob;
}

// The error code means that there is no parent to go to. Success can still come with a null
// *result, when the parent's name is in none of the tables searched, so callers must test both.
t_atom_long styleGetparent(t_style *s, t_object *, t_object **result)
{
    // style_lookup is given the style itself, and style_context answers null for a style. The
    // parent is therefore looked for in the library, the factory and the greenroom, not in a
    // patcher's table.
    if (!s->parent || s->parent == styleNames().empty)
        return ZOV_ERR_GENERIC;
    *result = reinterpret_cast<t_object *>(style_lookup(&s->ob, s->parent));
    return ZOV_ERR_NONE;
}

// Serves both `parentstyle` and `style` of the class, since for a style object the two mean the
// same field. A null parent reads as the empty symbol, so the reader gets a valid symbol either
// way.
t_zov_err getParentField(t_style *s, t_object *, long *argc, t_atom **argv)
{
    if (t_zov_err e = zov::attr::prepareResult(1, argc, argv))
        return e;
    atom_setsym(*argv, s->parent ? s->parent : styleNames().empty);
    return ZOV_ERR_NONE;
}

// The attribute starts without accessors and has no field in t_style, because the value lives in
// s->values. setStyleAccessors puts the accessors in later.
void addStyleKey(t_class *c, const char *name, const char *type)
{
    class_addattr(c, attribute_new(name, gensym(type), 0, nullptr, nullptr));
}

void addStyleAttributes(t_class *c)
{
    addStyleKey(c, "fontname", "symbol");
    addStyleKey(c, "fontsize", "float64");
    addStyleKey(c, "fontface", "char");
    addStyleKey(c, "textjustification", "char");
    addStyleKey(c, "centerjust", "char");
    // A colour is four float64 values. t_style has no field for it either, so both offsets are 0
    // and reading depends on the accessors that setStyleAccessors installs.
    for (const char *key : COLOR_KEYS) {
        class_addattr(c, attr_offset_array_new(key, gensym("float64"), 4, 0, nullptr, nullptr, 0, 0));
        class_attr_addattr_parse(c, key, "paint", gensym("long"), 0, "1");
    }
    class_addattr(c, attribute_new("parentstyle", gensym("symbol"), 0x200, asMethod(&getParentField), nullptr));
    class_addattr(c, attribute_new("style", gensym("symbol"), 0, asMethod(&getParentField),
                                   asMethod(&object_style_attr_setnamedstyle)));
}

/* Every attribute of the style class but `parentstyle` and `style` reads and writes through
   the style-aware accessors, the fill's sub-attributes included. */
void setStyleAccessors(t_class *c, t_object *sample)
{
    long count = 0;
    t_symbol **names = nullptr;
    // The names are taken from an instance, so the list also holds attributes that were added
    // after addStyleAttributes, such as those of the fill.
    object_attr_getnames(sample, &count, &names);
    for (long i = 0; i < count; ++i) {
        // These two read the parent field through getParentField. With the style-aware getter they
        // would be looked up as style values instead.
        if (names[i] == styleNames().style || names[i] == styleNames().parentstyle)
            continue;
        auto *record = reinterpret_cast<t_attr *>(class_attr_get(c, names[i]));
        // An attribute whose getter already returns the fill dictionary keeps its accessors;
        // replacing them would cut it off from the fill.
        if (!record || record->get == asMethod(&object_attr_getfilldictionary))
            continue;
        // A name that carries fill_dictentryname stands for one entry inside a fill. It is skipped
        // like the one read by fill_attr_getbgcolor, and both keep the accessors they have.
        const bool sub = object_attr_attr_get(sample, names[i], styleNames().fill_dictentryname) != nullptr;
        if (sub || record->get == asMethod(&fill_attr_getbgcolor))
            continue;
        record->get = asMethod(&object_style_getter);
        record->set = asMethod(&object_style_setter);
    }
    sysmem_freeptr(names);
}

// Order matters here: class_attr_setfill needs the bgfillcolor attribute to exist, and the
// accessors can be chosen once the fill's attributes are there. If class_new fails, g_style stays
// null and the style functions that test it do nothing.
void makeStyleClass()
{
    t_class *c = class_new("style", asMethod(&styleNew), asMethod(&style_free), sizeof(t_style), nullptr,
                           ATOM_SYMBOL_OPT, 0);
    if (!c)
        return;
    addStyleAttributes(c);
    class_attr_setfill(c, "bgfillcolor", 0);
    class_addmethod(c, asMethod(&styleNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&style_appendtodictionary), "appendtodictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&styleAttrlookup), "style_attrlookup", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&styleGetparent), "style_getparent", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&box_dumpstyle), "dumpstyle", 0);
    class_register(gensym("nobox"), c);
    g_style = c;
    /* The accessors go in once the fill's attributes exist; an instance lists them all. */
    auto *sample = reinterpret_cast<t_object *>(object_alloc(c));
    // The sample is allocated directly, not through style_new, so it has been given no values
    // dictionary. style_free tests for that case.
    if (sample) {
        setStyleAccessors(c, sample);
        object_free(sample);
    }
}

// Writes through style_setvalueof, so the colour lands under "default" in the dictionary of its
// key. The inherited flag is not touched; style_initglobal clears the flags at its end.
void appendGlobalColor(t_style *s, const char *key, double r, double g, double b, double a)
{
    t_atom atoms[4];
    atom_setfloat(atoms, r);
    atom_setfloat(atoms + 1, g);
    atom_setfloat(atoms + 2, b);
    atom_setfloat(atoms + 3, a);
    style_setvalueof(s, gensym(key), styleNames().default_, 4, atoms);
}

} // namespace

namespace zov::box {

// The static is built on the first call, and C++ makes that safe between threads. The names can
// thus be used before style_initclass has run.
const StyleNames &styleNames()
{
    static const StyleNames names = makeNames();
    return names;
}

// The five text keys come first, then the 13 colours, 18 in all and in the order
// addStyleAttributes adds them. The five names are written out in both places, so a change to one
// list has to be made in the other.
const std::vector<t_symbol *> &styleKeys()
{
    static const std::vector<t_symbol *> keys = [] {
        std::vector<t_symbol *> made;
        for (const char *key : {"fontname", "fontsize", "fontface", "textjustification", "centerjust"})
            made.push_back(gensym(key));
        for (const char *key : COLOR_KEYS)
            made.push_back(gensym(key));
        return made;
    }();
    return keys;
}

// Accepts a null d and returns null for a missing key as well. The dictionary found still belongs
// to d and must not be freed by the caller.
t_dictionary *dictionaryAt(t_dictionary *d, t_symbol *key)
{
    t_object *found = nullptr;
    if (!d || dictionary_getdictionary(d, key, &found) != ZOV_ERR_NONE || !found)
        return nullptr;
    return reinterpret_cast<t_dictionary *>(found);
}

// Finds or makes the dictionary under key. A new one is freed here just when d refused it;
// otherwise it is part of d, and the caller gets a borrowed pointer.
t_dictionary *childDictionary(t_dictionary *d, t_symbol *key)
{
    if (t_dictionary *found = dictionaryAt(d, key))
        return found;
    t_dictionary *made = dictionary_new();
    if (made && dictionary_appenddictionary(d, key, &made->ob) != ZOV_ERR_NONE) {
        object_free(made);
        return nullptr;
    }
    return made;
}

// Puts the object itself into the atom without cloning it, so the receiver must not free it.
t_zov_err giveObjectAtom(t_object *o, long *argc, t_atom **argv)
{
    if (t_zov_err e = zov::attr::prepareResult(1, argc, argv))
        return e;
    atom_setobj(*argv, o);
    return ZOV_ERR_NONE;
}

t_class *styleClass() { return g_style; }

bool isStyle(t_object *o) { return o && g_style && object_class(o) == g_style; }

bool isPatcher(t_object *o) { return o && object_classname(o) == styleNames().jpatcher; }

} // namespace zov::box

extern "C" {

void style_initsymbols(void) { styleNames(); }

void style_initclass(void)
{
    // The order inside is needed: the symbols and the "inheritab" class come before the first
    // style_new, which calls object_style_init, and the class must be registered before
    // style_initglobal, which gives up without it.
    static std::once_flag once;
    std::call_once(once, [] {
        style_initsymbols();
        inheritab_initclass();
        g_library = hashtab_new(0);
        g_factory = hashtab_new(0);
        g_greenroom = hashtab_new(0);
        makeStyleClass();
        style_initglobal();
        // The present seams are read, two entries are replaced and the whole set is written back,
        // so entries set by other layers survive. This comes last, when the class and the global
        // style have been set up.
        zov::data::DataSeams seams = zov::data::dataSeams();
        seams.applyStyle = [](t_object *x, struct dictionary *d) { object_attr_style_process(x, d); };
        seams.isFillAttribute = &object_attr_getfill;
        zov::data::setDataSeams(seams);
    });
}

// The new style is in no table yet: the caller owns it until it stores it or frees it with
// object_free. Name and parent are set to the empty symbol rather than null, so style_dump can
// print the name without a test.
t_style *style_new(t_symbol *name)
{
    if (!g_style)
        return nullptr;
    auto *s = static_cast<t_style *>(object_alloc(g_style));
    if (!s)
        return nullptr;
    s->name = name ? name : styleNames().empty;
    s->parent = styleNames().empty;
    s->values = dictionary_new();
    object_style_init(&s->ob);
    return s;
}

// This is the class's free method and releases just what the record owns. Name and parent are
// symbols and are left alone. To destroy a style, call object_free, as storeLocal does.
void style_free(t_style *s)
{
    styleChanged();
    if (s && s->values) {
        object_free(s->values);
        s->values = nullptr;
    }
}

// Tells which local table applies to o: a patcher is its own context, and another object has the
// patcher kept in its store under "#P". Null, as for a style or an object outside a patcher,
// stands for the library in tableOf.
t_object *style_context(t_object *o)
{
    if (!o || isStyle(o))
        return nullptr;
    if (isPatcher(o))
        return o;
    t_object *patcher = nullptr;
    object_obex_lookup(o, styleNames().poundP, &patcher);
    return patcher;
}

// With a patcher at 0x7f10 the name "warm" becomes "0x7f10|||warm" where %p prints that form.
// Without a context the plain name comes back, and style_unhash passes such a name through
// unchanged.
t_symbol *style_hash(t_object *o, t_symbol *name)
{
    t_object *context = style_context(o);
    if (!context || !name)
        return name;
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<void *>(context));
    return gensym((std::string(address) + "|||" + name->s_name).c_str());
}

t_symbol *style_unhash(t_symbol *key, t_object **context)
{
    if (!key)
        return key;
    const std::string text = key->s_name;
    // Splits at the first "|||", so bars inside the style's own name survive. "0x7f10|||warm"
    // gives "warm" and sets *context; for a plain name *context is left as the caller set it.
    const size_t bars = text.find("|||");
    if (bars == std::string::npos)
        return key;
    void *address = nullptr;
    if (context && std::sscanf(text.substr(0, bars).c_str(), "%p", &address) == 1)
        *context = static_cast<t_object *>(address);
    return gensym(text.substr(bars + 3).c_str());
}

// With create 0 a patcher without a table of its own yields the library, so the caller cannot take
// the result to be the patcher's. tableOf shows the difference by returning null.
t_hashtab *style_gethashtab(t_object *context, long create)
{
    styleChanged();
    t_hashtab *table = tableOf(context, create != 0);
    return table ? table : g_library;
}

// Searches the table of the context, then the factory, then the greenroom, and the first hit wins,
// so a local style hides a factory style of the same name. An object in a patcher does not see the
// library here; style_merge brings library styles into the patcher.
t_style *style_lookup(t_object *o, t_symbol *name)
{
    if (!name)
        return nullptr;
    t_object *context = style_context(o);
    if (t_style *s = lookupIn(tableOf(context, false), name))
        return s;
    if (t_style *s = lookupIn(g_factory, name))
        return s;
    return lookupIn(g_greenroom, name);
}

// Lists one table, the patcher's or the library, without the factory styles that style_lookup
// would also find. When *count comes back as 0, *names must not be used.
void style_getnames(t_object *o, long *count, t_symbol ***names)
{
    if (!count || !names)
        return;
    *count = 0;
    t_hashtab *table = tableOf(style_context(o), false);
    if (!table || hashtab_getkeys(table, count, names) != ZOV_ERR_NONE || *count == 0) {
        *count = 0;
        return;
    }
    symbolarray_sort(*count, *names);
}

void style_copy(t_style *from, t_style *to)
{
    styleChanged();
    if (!from || !to || !from->values)
        return;
    // Cloning before the old values are freed leaves `to` unharmed if the clone fails, and also
    // makes copying a style onto itself work.
    t_dictionary *copy = dictionary_clone(from->values);
    if (!copy)
        return;
    if (to->values)
        object_free(to->values);
    to->values = copy;
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(copy, &count, &keys) != ZOV_ERR_NONE)
        return;
    // Clears bit 0, the inherited flag, for the copied keys. With the bit still set,
    // style_getvalueof would refuse these values and styleAttrlookup would pass the style over.
    // Name, parent and multi are not copied.
    for (long i = 0; i < count; ++i)
        inheritab_setflag(&to->ob, keys[i], 1, 0, 0);
    dictionary_freekeys(copy, count, keys);
}

// Brings the style found without a context into the patcher of o and may change *name to the name
// it ends up with. If there is no such style, *name and the tables stay as they are.
void style_merge(t_object *o, t_symbol **name)
{
    styleChanged();
    if (!name || !*name)
        return;
    t_style *local = style_lookup(o, *name);
    t_style *library = style_lookup(nullptr, *name);
    if (!library)
        return;
    // An equal style is already within reach, so no second copy is made. This also ends the case
    // where both lookups find the same factory style.
    if (local && style_equal(local, library)) {
        *name = local->name;
        return;
    }
    // A different style of that name exists, and objects may be using it, so the newcomer gets a
    // free name. If the patcher has another "warm", the copy is stored as "warm-1" and the caller
    // reads that from *name.
    if (local)
        *name = style_uniquename(o, *name);
    t_style *made = style_new(*name);
    if (!made)
        return;
    style_copy(library, made);
    // style_copy leaves the parent out, so it is set here. It is a name; the parent style itself
    // is not merged along.
    made->parent = library->parent;
    storeLocal(style_context(o), made);
}

// Tries "-1", "-2" and so on in the local table, or in the library without a context. With
// "warm-1" taken, "warm" gives "warm-2". The plain name is not tried, so callers should ask when
// it is known to clash. Without a table the first candidate is returned.
t_symbol *style_uniquename(t_object *o, t_symbol *name)
{
    if (!name)
        return name;
    t_hashtab *table = tableOf(style_context(o), false);
    for (long n = 1;; ++n) {
        t_symbol *candidate = gensym((std::string(name->s_name) + "-" + std::to_string(n)).c_str());
        if (!lookupIn(table, candidate))
            return candidate;
    }
}

// Compares in steps of 1/255, so tiny float differences do not count: 0.5 and 0.501 give 127.5 and
// 127.755, both rounded to 128, and are equal, while 0.498 gives 127 and is not. Both arguments
// must have four atoms.
long style_color_equal(t_atom *a, t_atom *b)
{
    for (int i = 0; i < 4; ++i) {
        const double x = std::round(atom_getfloat(a + i) * 255.0);
        const double y = std::round(atom_getfloat(b + i) * 255.0);
        if (x != y)
            return 0;
    }
    return 1;
}

// Reads a value the style sets itself. An inherited attribute is an error here, which tells the
// caller to try the next holder. `key` names the style's entry and `attrname` the attribute on the
// asking object; the two can differ.
t_zov_err style_getvalueof(t_style *s, t_symbol *key, t_symbol *attrname, t_symbol *classname, long *argc,
                           t_atom **argv, t_object *asker)
{
    if (!s || !key || !argc || !argv || object_attr_getinherited(&s->ob, key))
        return ZOV_ERR_GENERIC;
    t_dictionary *perClass = valuesOf(s, key);
    if (!perClass)
        return ZOV_ERR_GENERIC;
    zov::OwnedAtoms stored;
    if (classname)
        dictionary_copyatoms(perClass, classname, &stored.count, &stored.atoms);
    // A style with one set of values answers for whichever class asks, using its first entry. A
    // style with `multi` set does not fall back, so a class without an entry gets the error.
    if (stored.count < 1 && !s->multi) {
        if (t_symbol *first = dictionary_getorderedkey(perClass, 0)) {
            // The pointer is released and reset before it is filled a second time, so that a
            // buffer from the first attempt is not lost.
            sysmem_freeptr(stored.atoms);
            stored.atoms = nullptr;
            dictionary_copyatoms(perClass, first, &stored.count, &stored.atoms);
        }
    }
    if (stored.count < 1)
        return ZOV_ERR_GENERIC;
    if (t_dictionary *fill = fillOf(stored.count, stored.atoms)) {
        // A caller that brings room for exactly four atoms wants a colour, not a dictionary. The
        // same holds for an asker whose attribute is no fill under either name. With no asker and
        // no such buffer, the dictionary is given.
        const bool wantsColor = *argc == 4 && *argv;
        const bool askerTakesFill = asker && (object_attr_getfill(asker, key) || object_attr_getfill(asker, attrname));
        if (wantsColor || (asker && !askerTakesFill)) {
            zov::OwnedAtoms color;
            dictionary_copyatoms(fill, styleNames().color, &color.count, &color.atoms);
            if (t_zov_err e = zov::attr::prepareResult(4, argc, argv))
                return e;
            // Components the fill's colour lacks are set to 0.0: a stored 0.2 0.4 0.6 is returned
            // as 0.2 0.4 0.6 0.0, and a fill without a colour as four zeros.
            for (long i = 0; i < *argc; ++i)
                atom_setfloat(*argv + i, i < color.count ? atom_getfloat(color.atoms + i) : 0.0);
            return ZOV_ERR_NONE;
        }
        return giveObjectAtom(&fill->ob, argc, argv);
    }
    if (t_zov_err e = zov::attr::prepareResult(stored.count, argc, argv))
        return e;
    for (long i = 0; i < *argc; ++i)
        (*argv)[i] = stored.atoms[i];
    return ZOV_ERR_NONE;
}

// Stores the value but leaves the inherited flag alone. To make it the style's own, the caller
// also clears the flag with inheritab_setflag, as style_copy and style_initglobal do.
t_zov_err style_setvalueof(t_style *s, t_symbol *key, t_symbol *classname, long argc, t_atom *argv)
{
    styleChanged();
    if (!s || !key || argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    t_dictionary *perClass = childDictionary(s->values, key);
    if (!perClass)
        return ZOV_ERR_OUT_OF_MEM;
    // Without `multi` the class name is ignored and the value goes under "default", so a later
    // write for another class replaces the one set instead of adding a second.
    t_symbol *classKey = s->multi && classname ? classname : styleNames().default_;
    storeValue(perClass, classKey, argc, argv);
    return ZOV_ERR_NONE;
}

t_style *style_getglobal(void) { return g_global; }

// Needs the registered class and the symbols, so style_initclass calls it after makeStyleClass.
void style_initglobal(void)
{
    styleChanged();
    if (g_global || !g_style)
        return;
    t_style *s = style_new(styleNames().global);
    if (!s)
        return;
    t_atom a;
    atom_setsym(&a, zov::patcher::preferenceFontName());
    style_setvalueof(s, gensym("fontname"), nullptr, 1, &a);
    atom_setfloat(&a, zov::patcher::preferenceFontSize());
    style_setvalueof(s, gensym("fontsize"), nullptr, 1, &a);
    // The zero in `a` serves both the font face and the text justification below.
    atom_setlong(&a, 0);
    style_setvalueof(s, gensym("fontface"), nullptr, 1, &a);
    style_setvalueof(s, gensym("textjustification"), nullptr, 1, &a);
    atom_setlong(&a, 1);
    style_setvalueof(s, gensym("centerjust"), nullptr, 1, &a);
    // The components are written as byte values over 255, so style_color_equal gets the same whole
    // numbers back: 205 / 255.0 times 255 rounds to 205.
    appendGlobalColor(s, "color", 205 / 255.0, 229 / 255.0, 232 / 255.0, 1.0);
    appendGlobalColor(s, "bgcolor", 74 / 255.0, 79 / 255.0, 77 / 255.0, 1.0);
    if (t_dictionary *fill = dictionary_new()) {
        style_setfilldefaults(fill);
        atom_setobj(&a, fill);
        style_setvalueof(s, styleNames().bgfillcolor, nullptr, 1, &a);
        // The style holds its own clone by now, so the local fill is released here.
        object_free(fill);
    }
    appendGlobalColor(s, "textcolor", 0.0, 0.0, 0.0, 1.0);
    appendGlobalColor(s, "textcolor_inverse", 235 / 255.0, 234 / 255.0, 238 / 255.0, 1.0);
    appendGlobalColor(s, "elementcolor", 96 / 255.0, 98 / 255.0, 102 / 255.0, 1.0);
    appendGlobalColor(s, "selectioncolor", 208 / 255.0, 219 / 255.0, 89 / 255.0, 1.0);
    appendGlobalColor(s, "accentcolor", 125 / 255.0, 127 / 255.0, 132 / 255.0, 1.0);
    appendGlobalColor(s, "patchlinecolor", 0.65, 0.65, 0.65, 0.9);
    appendGlobalColor(s, "clearcolor", 1.0, 1.0, 1.0, 0.0);
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(s->values, &count, &keys) == ZOV_ERR_NONE) {
        // style_setvalueof left the flags as they were. Clearing bit 0 for the stored keys makes
        // the global style their holder; otherwise style_getvalueof would refuse the values.
        for (long i = 0; i < count; ++i)
            inheritab_setflag(&s->ob, keys[i], 1, 0, 0);
        dictionary_freekeys(s->values, count, keys);
    }
    // Published after the values and flags are in place, so style_getglobal does not hand out a
    // half-filled style.
    g_global = s;
    if (t_object *application = static_cast<t_object *>(styleNames().zov->s_thing))
        object_attach_byptr(s, application);
}

void style_addrename(t_object *p, t_symbol *oldname, t_symbol *newname)
{
    if (!p || !oldname || !newname)
        return;
    std::lock_guard<std::mutex> lock(g_renameLock);
    if (!g_renames && !(g_renames = hashtab_new(0)))
        return;
    t_symbol *key = addressKey(p);
    t_object *table = nullptr;
    if (hashtab_lookup(g_renames, key, &table) != ZOV_ERR_NONE || !table) {
        t_hashtab *made = hashtab_new(0);
        if (!made)
            return;
        hashtab_store(g_renames, key, &made->ob);
        table = &made->ob;
    }
    // The value is a symbol cast to t_object, not an object to be freed with the table, so it is
    // stored with explicit flags and not with the plain hashtab_store used for the inner table.
    hashtab_storeflags(reinterpret_cast<t_hashtab *>(table), oldname, reinterpret_cast<t_object *>(newname), 2);
}

// Leaves *newname untouched when there is no rename, so the caller should preset it, for instance
// to the old name. One step is taken: with "a" to "b" and "b" to "c", asking for "a" gives "b".
void style_lookuprename(t_object *p, t_symbol *oldname, t_symbol **newname)
{
    std::lock_guard<std::mutex> lock(g_renameLock);
    t_object *table = nullptr;
    if (!p || !newname || !g_renames || hashtab_lookup(g_renames, addressKey(p), &table) != ZOV_ERR_NONE || !table)
        return;
    t_object *found = nullptr;
    if (hashtab_lookup(reinterpret_cast<t_hashtab *>(table), oldname, &found) == ZOV_ERR_NONE)
        *newname = reinterpret_cast<t_symbol *>(found);
}

void style_clearrename(t_object *p)
{
    std::lock_guard<std::mutex> lock(g_renameLock);
    if (p && g_renames)
        hashtab_delete(g_renames, addressKey(p));
}

void style_dump(t_style *s)
{
    if (!s)
        return;
    cpost("style object %s:\n", s->name->s_name);
    if (s->parent && s->parent != styleNames().empty)
        cpost(" parent style %s\n", s->parent->s_name);
    long count = 0;
    t_symbol **names = nullptr;
    object_attr_getstylenames(&s->ob, &count, &names);
    for (long i = 0; i < count; ++i) {
        // An inherited attribute is listed without a value, because the style has none of its own
        // in force.
        if (object_attr_getinherited(&s->ob, names[i])) {
            cpost(" %s: <inherited>\n", names[i]->s_name);
            continue;
        }
        cpost("%s: style value:\n", names[i]->s_name);
        if (t_dictionary *values = valuesOf(s, names[i]))
            dictionary_dump(values, 1, 1);
    }
    if (count > 0)
        sysmem_freeptr(names);
}

// For an object that is not a style, the name comes from its `style` attribute. A name that no
// table knows prints nothing.
void box_dumpstyle(t_object *o)
{
    t_symbol *name = isStyle(o) ? reinterpret_cast<t_style *>(o)->name : object_attr_getsym(o, styleNames().style);
    if (t_style *s = name ? style_lookup(o, name) : nullptr)
        style_dump(s);
}

void style_dumpcolors(t_object *o, t_symbol *filename)
{
    t_object *patcher = style_context(o);
    if (!patcher)
        return;
    // A file name does not stop the dump: the message is posted and the colours still go to the
    // console.
    if (filename && filename != styleNames().empty)
        error("dumpcolors: writing to a file is not supported; the colours follow on the console");
    long count = 0;
    t_atom *boxes = nullptr;
    if (jpatcher_getboxes(reinterpret_cast<t_jpatcher *>(patcher), &count, &boxes) != ZOV_ERR_NONE)
        return;
    for (long i = 0; i < count; ++i) {
        t_object *box = static_cast<t_object *>(atom_getobj(boxes + i));
        long n = 0;
        t_symbol **names = nullptr;
        object_attr_getnames(box, &n, &names);
        if (n > 0)
            symbolarray_sort(n, names);
        // Two lines are built side by side for a box, both starting with the class name: one lists
        // the attribute names, the other their labels at the same positions.
        std::string attrs = object_classname(box)->s_name, labels = attrs;
        long kept = 0;
        // The limit of 100 counts the colours kept, not the attributes looked at.
        for (long k = 0; k < n && kept < 100; ++k) {
            // An attribute counts as a colour when its own "style" attribute is "rgba". That it
            // has one is checked first, before its value is read.
            if (object_attr_attr_get(box, names[k], gensym("style")) == nullptr ||
                object_attr_getsym(object_attr_get(box, names[k]), gensym("style")) != gensym("rgba"))
                continue;
            ++kept;
            attrs += std::string(",") + names[k]->s_name;
            t_symbol *label = object_attr_getsym(object_attr_get(box, names[k]), gensym("label"));
            labels += std::string(",") + (label ? label->s_name : "");
        }
        post("%s", attrs.c_str());
        post("%s", labels.c_str());
        sysmem_freeptr(names);
    }
    sysmem_freeptr(boxes);
}

} // extern "C"
