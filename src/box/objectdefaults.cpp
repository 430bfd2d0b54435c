/* Object defaults. Each entry ("class_attribute") is a per-object attribute of a "defaults"
   object whose getter and setter read and write that object's value table, so the inspector
   edits entries as ordinary attributes. Boxes being saved ask for values from any thread (a
   patcher saved or loaded on a loading thread) while the main thread edits or registers
   classes, so the values live in a table behind a reader-writer lock rather than in the
   attribute records: readers never touch the attribute table the registration grows.

   The definition default of every entry (what a class or a definitions file declares) is
   kept in one process-wide table: it resets entries and leaves unchanged ones out of the
   saved file.

   Every file this writes is written beside its place and renamed over it, so a write that
   fails leaves the previous file whole; skin and class names must be one plain file-name
   component, since anyone can message "defs" with a name. */
#include "box/objectdefaults.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "box/boxinternal.h"
#include "data/dataseams.h"
#include "data/dictionary.h"
#include "kernel/atomarray.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributeinternals.h"
#include "object/attributeorder.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "zov/atomtext.h"
#include "zov/attributes.h"
#include "zov/dictionaryfiles.h"
#include "zov/pathnames.h"
#include "zov/preferencesfolder.h"

namespace zov::box {

/* One object's entries: name -> value, in the order they were made. */
struct DefaultsValueTable {
    mutable std::shared_mutex lock; // guards values and order
    // storeValue adds a new name to both containers under one exclusive lock and nothing here
    // removes one, so a reader holding the lock may call values.at for each name in order.
    std::unordered_map<t_symbol *, std::vector<t_atom>> values;
    // The map has no stable order, so the order of creation is kept here. It decides the order of
    // the keys in a written file and the order in which defaults_defaultdefaults resets entries.
    std::vector<t_symbol *> order;
};

namespace {

using Atoms = std::vector<t_atom>;

// Symbols are interned, so equal text gives the same pointer, and the comparisons below are plain
// pointer tests against these fields.
struct DefaultsNames {
    t_symbol *defaults = gensym("defaults"), *defs = gensym("defs"), *nobox = gensym("nobox"),
             *box = gensym("box"), *jpatcher = gensym("jpatcher"), *poundP = gensym("#P"),
             *label = gensym("label"), *style = gensym("style"), *classname = gensym("classname"),
             *attrname = gensym("attrname"), *enumvals = gensym("enumvals"), *category = gensym("category"),
             *category_first = gensym("category_first"), *defaultname = gensym("defaultname"),
             *nodefaultname = gensym("nodefaultname"), *save = gensym("save"), *invisible = gensym("invisible"),
             *defaultvaluechanged = gensym("defaultvaluechanged"), *getname = gensym("getname"),
             *definitions = gensym("definitions"), *cls = gensym("class"), *attr = gensym("attr"),
             *dflt = gensym("default"), *symbol = gensym("symbol"), *atom = gensym("atom"),
             *long_ = gensym("long"), *empty = gensym(""), *patcher = gensym("Patcher");
};
// Built on the first call rather than at load time, so gensym first runs when something here needs
// a name. The language makes the initialisation of a local static safe between threads.
const DefaultsNames &dn()
{
    static const DefaultsNames names;
    return names;
}


struct Definition {
    t_symbol *classname = nullptr;
    t_symbol *attrname = nullptr;
    Atoms value;
};

/* Definition defaults of every entry, by entry name. */
struct Definitions {
    mutable std::shared_mutex lock; // guards byName
    std::unordered_map<t_symbol *, Definition> byName;
};
Definitions &definitions()
{
    static Definitions *d = new Definitions; // outlives every static that frees objects
    return *d;
}

} // namespace
} // namespace zov::box

// The t_object comes first so that a t_defaults pointer and a t_object pointer to the same object
// can be cast into each other, as asDefaults and the exported functions do.
struct t_defaults {
    t_object ob;
    // Held by pointer because object_alloc hands out raw object memory and runs no C++
    // constructor. defaultsNew creates the table and defaultsFree deletes it.
    zov::box::DefaultsValueTable *table;
    // Set by entrySet on the global object only. defaults_shutdown writes the preferences only
    // when it is set, and defaults_startup clears it after loading.
    long dirty;
    t_dictionary *restored; // the preferences read at start-up, kept until shut-down
};

namespace zov::box {

namespace {

t_class *g_defaultsClass = nullptr;
// Published with release order once the object is fully built and read with acquire order, so a
// thread that sees the pointer also sees the table behind it.
std::atomic<t_defaults *> g_instance{nullptr};
std::once_flag g_instanceOnce;
std::mutex g_classLock; // guards g_defaultsClass's making

// Accepts numbers and symbols only. Values outlive the call that brought them and are copied atom
// by atom, so an atom pointing at an object could dangle. An empty list passes, and callers that
// need a value test for that themselves.
bool onlyPlainAtoms(long argc, const t_atom *argv)
{
    for (long i = 0; i < argc; ++i) {
        const short t = argv[i].a_type;
        if (t != ATOM_LONG && t != ATOM_FLOAT && t != ATOM_SYMBOL)
            return false;
    }
    return true;
}

// The count is compared first, so a value of three atoms never equals one of four even when the
// first three agree. Two empty lists are equal.
bool sameAtoms(long ac, const t_atom *av, const Atoms &b)
{
    if (ac != static_cast<long>(b.size()))
        return false;
    for (long i = 0; i < ac; ++i)
        if (!atom_equal(av + i, &b[static_cast<size_t>(i)]))
            return false;
    return true;
}

// Builds the key shared by the value table, the definitions and the attribute list: class "slider"
// with attribute "bgcolor" gives "slider_bgcolor". The join cannot be undone reliably, because
// either part may contain an underscore. The two parts are therefore also stored on the entry as
// classname and attrname.
t_symbol *entryName(t_symbol *classname, t_symbol *attrname)
{
    std::string name = classname ? classname->s_name : "";
    name += '_';
    name += attrname ? attrname->s_name : "";
    return gensym(name.c_str());
}

bool isBoxForDefaults(t_object *o)
{
    t_class *c = o && o->o_messlist ? object_class(o) : nullptr;
    return c && class_is_ui(c);
}

bool isDefaults(t_object *o) { return o && g_defaultsClass && object_class(o) == g_defaultsClass; }
t_defaults *asDefaults(t_object *o) { return isDefaults(o) ? reinterpret_cast<t_defaults *>(o) : nullptr; }

// Copies the value out under the shared lock, so the caller works on its own atoms while another
// thread stores a new value. A null out makes it a plain test for existence, and out stays
// untouched when the entry is missing.
bool readValue(t_defaults *x, t_symbol *name, Atoms *out)
{
    std::shared_lock hold(x->table->lock);
    auto it = x->table->values.find(name);
    if (it == x->table->values.end())
        return false;
    if (out)
        *out = it->second;
    return true;
}

bool hasEntry(t_defaults *x, t_symbol *name) { return x && readValue(x, name, nullptr); }

// Reads one attribute of an entry's attribute as a symbol. The result is null when it is missing,
// empty or not a symbol, so callers must allow for null. The atoms fetched here are freed on both
// outcomes.
t_symbol *attrSymbol(t_object *x, t_symbol *name, t_symbol *which)
{
    long ac = 0;
    t_atom *av = nullptr;
    t_symbol *s = nullptr;
    if (object_attr_attr_getvalueof(x, name, which, &ac, &av) == ZOV_ERR_NONE && ac > 0 && av &&
        atom_gettype(av) == ATOM_SYMBOL)
        s = atom_getsym(av);
    if (av)
        sysmem_freeptr(av);
    return s;
}

// Sets the attribute's attribute when it exists and adds it otherwise, so repeated registration
// updates one record instead of piling up duplicates. A null value is stored as the empty symbol,
// which lets callers pass on an attrSymbol result unchecked.
void setAttrSymbol(t_object *x, t_symbol *name, t_symbol *which, t_symbol *value)
{
    t_atom a = zov::symbolAtom(value ? value : dn().empty);
    if (object_attr_attr_get(x, name, which))
        object_attr_attr_setvalueof(x, name, which, 1, &a);
    else
        object_attr_addattr_atoms(x, name->s_name, which->s_name, dn().symbol, 0, 1, &a);
}

void setAttrAtoms(t_object *x, t_symbol *name, t_symbol *which, const Atoms &value)
{
    if (object_attr_attr_get(x, name, which))
        object_attr_attr_setvalueof(x, name, which, static_cast<long>(value.size()), const_cast<t_atom *>(value.data()));
    else
        object_attr_addattr_atoms(x, name->s_name, which->s_name, dn().atom, 0, static_cast<long>(value.size()),
                                  const_cast<t_atom *>(value.data()));
}

void setAttrLong(t_object *x, t_symbol *name, t_symbol *which, t_atom_long v)
{
    t_atom a = zov::longAtom(v);
    if (object_attr_attr_get(x, name, which))
        object_attr_attr_setvalueof(x, name, which, 1, &a);
    else
        object_attr_addattr_atoms(x, name->s_name, which->s_name, dn().long_, 0, 1, &a);
}

// An explicit category wins. Without one, entries of class jpatcher go under "Patcher" and others
// under their class name, so "slider_bgcolor" lands in "slider". The common inspector tab relies
// on the "Patcher" result.
t_symbol *categoryFor(t_symbol *category, t_symbol *classname)
{
    if (category && category != dn().empty)
        return category;
    if (classname == dn().jpatcher)
        return dn().patcher;
    return classname ? classname : dn().empty;
}

// One getter serves all entries, so it asks the attribute for its name and looks the value up by
// that. The value is copied before the result is prepared, so the table lock is not held while
// memory may be allocated.
t_zov_err entryGet(t_defaults *x, t_object *attr, long *ac, t_atom **av)
{
    auto *name = static_cast<t_symbol *>(object_method(attr, dn().getname));
    Atoms value;
    if (!name || !readValue(x, name, &value))
        return -1;
    if (t_zov_err e = zov::attr::prepareResult(static_cast<long>(value.size()), ac, av))
        return e;
    for (long i = 0; i < *ac; ++i)
        (*av)[i] = value[static_cast<size_t>(i)];
    return ZOV_ERR_NONE;
}

// The raw store: it takes the exclusive lock, sends no notification and leaves dirty alone.
// Registration and definitions use it directly, while edits come through entrySet. Only a name
// that is new is appended to order, so each name stands there once.
void storeValue(t_defaults *x, t_symbol *name, long ac, const t_atom *av)
{
    std::unique_lock hold(x->table->lock);
    auto [it, fresh] = x->table->values.try_emplace(name);
    it->second.assign(av, av + ac);
    if (fresh)
        x->table->order.push_back(name);
}

// The setter behind each entry. It refuses a bad count, a null list with a positive count and
// atoms that are not plain before anything changes, then notifies, stores and marks the global
// object for saving.
t_zov_err entrySet(t_defaults *x, t_object *attr, long ac, t_atom *av)
{
    auto *name = static_cast<t_symbol *>(object_method(attr, dn().getname));
    if (!name || ac < 0 || ac > DEFAULTS_MAX_ATOMS || (ac > 0 && !av) || !onlyPlainAtoms(ac, av))
        return -1;
    Atoms old;
    readValue(x, name, &old);
    // The record points into the local old value and the caller's atoms, so it is valid only while
    // the notification runs. A client that needs the values later must copy them.
    t_defaultvaluechange record{};
    record.defaults = &x->ob;
    record.oldcount = static_cast<long>(old.size());
    record.oldvalue = old.data();
    record.attribute = attrSymbol(&x->ob, name, dn().attrname);
    record.classname = attrSymbol(&x->ob, name, dn().classname);
    record.newcount = ac;
    record.newvalue = av;
    record.entry = name;
    // Clients compare against the old value, so they hear of the change before it is stored.
    object_notify(x, dn().defaultvaluechanged, &record);
    storeValue(x, name, ac, av);
    // Only the global object is written at shut-down, so a change in a patcher's own defaults must
    // not mark anything for saving.
    if (x == g_instance.load(std::memory_order_acquire))
        x->dirty = 1;
    return ZOV_ERR_NONE;
}

/* Makes the entry's attribute on x (when missing) with the descriptive attribute-attributes. */
void addEntry(t_defaults *x, t_symbol *name, t_symbol *classname, t_symbol *attrname, t_symbol *label,
              t_symbol *style, t_symbol *category, const Atoms *enumvals, const Atoms &value)
{
    t_object *o = &x->ob;
    // The attribute may exist already when a second definitions file names the same entry. Its
    // accessors are then kept, and only the description and the value below are replaced.
    if (!object_attr_get(o, name)) {
        t_object *attr = attribute_new(name->s_name, dn().atom, 0, zov::asMethod(&entryGet),
                                       zov::asMethod(&entrySet));
        // Returning here keeps the two sides in step: without an attribute no value is stored, so
        // hasEntry stays false and a later registration can try again.
        if (!attr || object_addattr(o, attr) != ZOV_ERR_NONE)
            return;
    }
    setAttrSymbol(o, name, dn().label, label);
    setAttrSymbol(o, name, dn().style, style);
    setAttrSymbol(o, name, dn().classname, classname);
    setAttrSymbol(o, name, dn().attrname, attrname);
    t_symbol *cat = categoryFor(category, classname);
    setAttrSymbol(o, name, dn().category, cat);
    if (cat == dn().patcher)
        setAttrLong(o, name, dn().category_first, 1);
    // A missing or empty list leaves the entry's earlier choices standing instead of clearing
    // them.
    if (enumvals && !enumvals->empty())
        setAttrAtoms(o, name, dn().enumvals, *enumvals);
    storeValue(x, name, static_cast<long>(value.size()), value.data());
}

// Replaces any earlier definition of the same name, so the latest caller decides what resetting
// the entry means and which value counts as unchanged when saving.
void rememberDefinition(t_symbol *name, t_symbol *classname, t_symbol *attrname, const Atoms &value)
{
    std::unique_lock hold(definitions().lock);
    definitions().byName[name] = Definition{classname, attrname, value};
}

bool definitionOf(t_symbol *name, Atoms *out)
{
    std::shared_lock hold(definitions().lock);
    auto it = definitions().byName.find(name);
    if (it == definitions().byName.end())
        return false;
    if (out)
        *out = it->second.value;
    return true;
}

// All or nothing: a list that is too long or holds one atom of another kind gives an empty result,
// not a shortened one. Callers read empty as no usable value.
Atoms atomsOf(long ac, const t_atom *av)
{
    if (ac <= 0 || !av || ac > DEFAULTS_MAX_ATOMS || !onlyPlainAtoms(ac, av))
        return {};
    return Atoms(av, av + ac);
}

// Accepts a null attribute and gives an empty list for it, which lets defaults_register handle a
// class without that attribute on the same path as one that has it.
Atoms attrAttrAtoms(t_object *attr, t_symbol *which)
{
    long ac = 0;
    t_atom *av = nullptr;
    Atoms out;
    if (attr && object_attr_getvalueof(attr, which, &ac, &av) == ZOV_ERR_NONE)
        out = atomsOf(ac, av);
    if (av)
        sysmem_freeptr(av);
    return out;
}

t_symbol *attrAttrSymbol(t_object *attr, t_symbol *which)
{
    Atoms a = attrAttrAtoms(attr, which);
    return !a.empty() && a[0].a_type == ATOM_SYMBOL ? a[0].a_w.w_sym : nullptr;
}

/* Entries: the object asked first (its own, its patcher's, else the global), then the global. */
t_defaults *defaultsFor(t_object *o)
{
    t_object *found = nullptr;
    if (object_obex_lookup(o, dn().defaults, &found) == ZOV_ERR_NONE && isDefaults(found))
        return asDefaults(found);
    t_object *patcher = nullptr;
    // The patcher comes from the object's own "#P" entry when there is one. Otherwise only a
    // user-interface box can be asked for its patcher, because the cast to a box is valid for
    // nothing else.
    if (object_obex_lookup(o, dn().poundP, &patcher) != ZOV_ERR_NONE || !patcher)
        patcher = isBoxForDefaults(o) ? reinterpret_cast<t_object *>(asBox(o)->b_patcher) : nullptr;
    if (patcher && object_obex_lookup(patcher, dn().defaults, &found) == ZOV_ERR_NONE && isDefaults(found))
        return asDefaults(found);
    return nullptr;
}

bool lookupDefault(t_object *o, t_symbol *attrname, Atoms *out)
{
    if (!o || !attrname)
        return false;
    t_symbol *name = entryName(object_classname(o), attrname);
    // Nearby defaults need not be complete. If a patcher's own object holds "slider_bgcolor" but
    // not "slider_size", the first is answered here and the second falls through to the global
    // object.
    if (t_defaults *local = defaultsFor(o); local && readValue(local, name, out))
        return true;
    auto *global = reinterpret_cast<t_defaults *>(defaults_getinstance());
    return global && readValue(global, name, out);
}

/* Reading and writing files. */

std::string absolutePath(short path, const std::string &file)
{
    char full[4096] = {};
    if (path_toabsolutesystempath(path, file.c_str(), full) != 0)
        return {};
    return full;
}

/* Writes d as name in the folder: beside it first, then renamed over it. 0 or the error. */
long writeBeside(t_dictionary *d, short path, const std::string &name)
{
    const std::string aside = name + ".writing";
    if (t_zov_err e = dictionary_write(d, aside.c_str(), path))
        return e;
    const std::string from = absolutePath(path, aside), to = absolutePath(path, name);
    std::error_code failed;
    if (from.empty() || to.empty())
        return -1;
    std::filesystem::rename(from, to, failed);
    if (failed) {
        // The half-finished move leaves the file under its temporary name, so it is removed. The
        // result is -1 whether or not that removal works.
        std::filesystem::remove(from, failed);
        return -1;
    }
    return 0;
}

/* Sets x's entries from a dictionary's keys; unknown names become hidden entries that are
   written back. Values that are not plain atoms, or too many, are left out. */
void restoreFrom(t_defaults *x, t_dictionary *values)
{
    long count = 0;
    t_symbol **keys = nullptr;
    if (!values || dictionary_getkeys_ordered(values, &count, &keys) != ZOV_ERR_NONE)
        return;
    for (long i = 0; i < count; ++i) {
        long ac = 0;
        t_atom *av = nullptr;
        if (dictionary_getatoms(values, keys[i], &ac, &av) != ZOV_ERR_NONE)
            continue;
        Atoms value = atomsOf(ac, av);
        if (value.empty())
            continue;
        if (hasEntry(x, keys[i])) {
            // An existing entry is set through its attribute, so entrySet checks the value, tells
            // clients and marks the global object dirty. Storing directly would leave open objects
            // unaware of a loaded skin.
            object_attr_setvalueof(x, keys[i], static_cast<long>(value.size()), value.data());
            continue;
        }
        // A key that no class or definitions file has declared yet is kept with empty
        // descriptions. If its class registers later, defaults_register finds the entry and fills
        // in its class, attribute name and category.
        addEntry(x, keys[i], dn().empty, dn().empty, dn().empty, dn().empty, dn().empty, nullptr, value);
        setAttrLong(&x->ob, keys[i], dn().save, 1);
        setAttrLong(&x->ob, keys[i], dn().invisible, 1);
    }
    dictionary_freekeys(values, count, keys);
}

t_dictionary *readDefaultsFile(short path, const std::string &name)
{
    t_dictionary *d = nullptr;
    if (dictionary_read(name.c_str(), path, &d) != ZOV_ERR_NONE)
        return nullptr;
    return d;
}

// Accepts null, so callers can pass on a failed read directly. A file without a "defaults"
// dictionary inside changes nothing.
void restoreFromFile(t_defaults *x, t_dictionary *read)
{
    t_object *inner = nullptr;
    if (read && dictionary_entryisdictionary(read, dn().defaults) &&
        dictionary_getdictionary(read, dn().defaults, &inner) == ZOV_ERR_NONE && inner)
        restoreFrom(x, reinterpret_cast<t_dictionary *>(inner));
}

/* {"defaults": {entry: value}}: every entry, or those away from their definition default. */
t_dictionary *entriesDictionary(t_defaults *x, bool all)
{
    t_dictionary *values = dictionary_new();
    std::vector<std::pair<t_symbol *, Atoms>> entries;
    {
        std::shared_lock hold(x->table->lock);
        for (t_symbol *name : x->table->order)
            entries.emplace_back(name, x->table->values.at(name));
    }
    for (auto &[name, value] : entries) {
        if (value.empty())
            continue;
        Atoms def;
        // With all false, an entry whose definition is 0.5 and whose value is still 0.5 is
        // skipped, while 0.7 is written. An entry with no known definition fails this test and is
        // written too, which is how keys of classes not loaded in this session survive.
        if (!all && definitionOf(name, &def) && sameAtoms(static_cast<long>(value.size()), value.data(), def))
            continue;
        dictionary_appendatoms(values, name, static_cast<long>(value.size()), value.data());
    }
    t_dictionary *d = dictionary_new();
    dictionary_appenddictionary(d, dn().defaults, reinterpret_cast<t_object *>(values));
    return d;
}

short prefsSubfolder(const char *name, short *path)
{
    short prefs = 0;
    if (short e = preferences_path(nullptr, 1, &prefs))
        return e;
    return preferences_subpath(name, prefs, 1, path);
}

// Starts with the standard set on first use. setDefaultsFolders changes this same object in place.
DefaultsFolders &folders()
{
    static DefaultsFolders f = defaultDefaultsFolders();
    return f;
}

// Returns bare file names, or an empty list when the folder cannot be opened. A leftover
// "slider.zovdefines.writing" has the extension ".writing", so an interrupted write is not picked
// up as a definition.
std::vector<std::string> jsonFilesIn(short path)
{
    std::vector<std::string> names;
    const std::string folder = absolutePath(path, "");
    std::error_code failed;
    if (folder.empty())
        return names;
    for (const auto &e : std::filesystem::directory_iterator(folder, failed)) {
        if (!e.is_regular_file(failed))
            continue;
        const std::string ext = e.path().extension().string();
        if (ext == ".json" || ext == ".zovdefines")
            names.push_back(e.path().filename().string());
    }
    // Directory order varies between systems. Sorting by bytes fixes which file wins when two
    // define the same entry: "a.json" is read before "b.json", so the value in "b.json" stands.
    std::sort(names.begin(), names.end());
    return names;
}

void readDefinitions(t_defaults *x)
{
    short path = 0;
    if (folders().definitionsFolder(&path) != 0)
        return;
    for (const std::string &file : jsonFilesIn(path)) {
        t_dictionary *d = readDefaultsFile(path, file);
        if (!d)
            continue;
        long ac = 0;
        t_atom *av = nullptr;
        // Files without a "definitions" list are passed over, as are elements of the list that are
        // not dictionaries. One odd element does not stop the rest of the file from being read.
        if (dictionary_getatoms(d, dn().definitions, &ac, &av) == ZOV_ERR_NONE)
            for (long i = 0; i < ac; ++i)
                if (atom_gettype(av + i) == ATOM_OBJECT && object_classname(atom_getobj(av + i)) == gensym("dictionary"))
                    defaults_fromdictionary(&x->ob, static_cast<t_dictionary *>(atom_getobj(av + i)));
        object_free(d);
    }
}

// Serves both as the class constructor and as the direct maker of the global object, so it must
// leave each field valid for defaultsFree.
void *defaultsNew()
{
    auto *x = static_cast<t_defaults *>(object_alloc(g_defaultsClass));
    if (!x)
        return nullptr;
    x->table = new DefaultsValueTable;
    x->dirty = 0;
    x->restored = nullptr;
    return x;
}

void defaultsFree(t_defaults *x)
{
    delete x->table;
    x->table = nullptr;
    if (x->restored)
        object_free(x->restored);
}

long defaultsNotify(t_defaults *, t_symbol *, t_symbol *, void *, void *) { return 0; }
long defaultsListSkinFiles(t_defaults *) { return 0; }
long defaultsCommandEnable(t_defaults *, t_symbol *, long, t_atom *) { return 1; }

void defaultsInspectorTitle(t_defaults *, t_symbol **out)
{
    if (out)
        *out = gensym("Object Defaults");
}

void defaultsInspectorColor(t_defaults *, double *r, double *g, double *b, double *a)
{
    if (r && g && b && a)
        *r = *g = *b = 0.9, *a = 1.0;
}

void defaultsInspectorRect(t_defaults *, double *rect)
{
    // Only the third and fourth numbers are set. The first two keep what the caller put there.
    if (rect)
        rect[2] = 500, rect[3] = 400;
}

void defaultsInspectorClueClass(t_defaults *, t_symbol **out)
{
    if (out)
        *out = dn().defaults;
}

void defaultsInspectorTabHeight(t_defaults *, double *out)
{
    if (out)
        *out = 30;
}

void defaultsInspectorTabExtras(t_defaults *, const char **out)
{
    if (out)
        *out = "@scrollmode 1 @tabcolor 0.9 0.9 0.9 1.";
}

void defaultsInspectorToolbarId(t_defaults *, t_symbol **out)
{
    if (out)
        *out = gensym("defaultswindow");
}

void defaultsInspectorCustomize(t_defaults *, t_object *inspector)
{
    if (inspector)
        object_attr_setlong(inspector, gensym("name_width"), 240);
}

void defaultsCommonTabName(t_defaults *, t_symbol **out)
{
    if (out)
        *out = dn().patcher;
}

// Keeps the entries that belong on the common tab: those in the "Patcher" category, which
// categoryFor gives to jpatcher attributes.
long defaultsPatcherAttrFilter(t_object *x, t_symbol *attrname)
{
    return attrSymbol(x, attrname, dn().category) == dn().patcher ? 1 : 0;
}

void defaultsCommonTabFilter(t_defaults *, method *out)
{
    if (out)
        *out = zov::asMethod(&defaultsPatcherAttrFilter);
}

void defaultsDumpClassMessage(t_defaults *x, t_symbol *classname, t_symbol *ns)
{
    defaults_dumpclass(&x->ob, classname, ns);
}

t_class *defaultsClass()
{
    // The lock makes concurrent first callers wait, so the class is made and registered once. The
    // pointer is set last, and until then isDefaults answers false for each object.
    std::lock_guard hold(g_classLock);
    if (g_defaultsClass)
        return g_defaultsClass;
    t_class *c = class_new("defaults", zov::asMethod(&defaultsNew), zov::asMethod(&defaultsFree),
                           sizeof(t_defaults), nullptr, 0, 0);
    // Covers methods described by a single argument type. Those with no arguments or with two are
    // added by direct calls, because the type list has to end with 0.
    auto add = [c](auto fn, const char *name, short type) {
        class_addmethod(c, zov::asMethod(fn), name, type, 0);
    };
    add(&defaultsInspectorTitle, "inspector_title", ATOM_NOTCALLABLE);
    add(&defaultsInspectorColor, "inspector_color", ATOM_NOTCALLABLE);
    add(&defaultsInspectorRect, "inspector_rect", ATOM_NOTCALLABLE);
    add(&defaultsInspectorClueClass, "inspector_clueclass", ATOM_NOTCALLABLE);
    add(&defaultsInspectorTabHeight, "inspector_tabheight", ATOM_NOTCALLABLE);
    add(&defaultsInspectorTabExtras, "inspector_tabextras", ATOM_NOTCALLABLE);
    add(&defaultsInspectorToolbarId, "inspector_toolbarid", ATOM_NOTCALLABLE);
    add(&defaultsInspectorCustomize, "inspector_customize", ATOM_NOTCALLABLE);
    add(&defaultsCommonTabName, "inspector_getcommontabname", ATOM_NOTCALLABLE);
    add(&defaultsCommonTabFilter, "inspector_getcommontabfiltermethod", ATOM_NOTCALLABLE);
    class_addmethod(c, zov::asMethod(&defaultsDumpClassMessage), "dumpclass", ATOM_SYMBOL,
                    ATOM_SYMBOL_OPT, 0);
    add(&defaultsCommandEnable, "command_enable", ATOM_VARLIST);
    add(&defaults_loadskin, "loadskin", ATOM_SYMBOL);
    class_addmethod(c, zov::asMethod(&defaults_saveskin), "saveskin", 0);
    class_addmethod(c, zov::asMethod(&defaults_defaultdefaults), "defaultdefaults", 0);
    class_addmethod(c, zov::asMethod(&defaultsListSkinFiles), "listskinfiles", 0);
    add(&defaultsNotify, "notify", ATOM_NOTCALLABLE);
    add(&defaults_initnameddefault, "initnameddefault", ATOM_NOTCALLABLE);
    add(&defaults_createoverridenprototype, "createoverridenprototype", ATOM_NOTCALLABLE);
    class_register(dn().nobox, c);
    g_defaultsClass = c;
    return c;
}

void makeInstance()
{
    // Made by our own constructor: a "defaults" class of another layer registered first must
    // not give the global object a record of another shape.
    if (!defaultsClass())
        return;
    auto *x = static_cast<t_defaults *>(defaultsNew());
    if (!x)
        return;
    object_register(dn().nobox, gensym("__objectdefaults__"), x);
    object_attach_byptr(x, x);
    // Binds the object to the symbol "defs", so a message sent to that name reaches it. The
    // instance pointer is stored only after this, when the object is ready for use from other
    // threads.
    dn().defs->s_thing = &x->ob;
    g_instance.store(x, std::memory_order_release);
}

} // namespace

// Refuses null, an empty name, more than 200 bytes, "." and "..", separators, colons and control
// characters. So "dark" passes, while "../dark" and "a/b" do not. The unsigned cast matters: bytes
// of UTF-8 letters are above 0x7F and would count as control characters where char is signed.
bool isPlainFileComponent(const char *name)
{
    if (!name || !*name || std::strlen(name) > 200)
        return false;
    if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
        return false;
    for (const char *p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':' || static_cast<unsigned char>(*p) < 0x20)
            return false;
    return true;
}

DefaultsFolders defaultDefaultsFolders()
{
    DefaultsFolders f{};
    f.definitionsFolder = [](short *path) { return prefsSubfolder("default-definitions", path); };
    f.settingsFolder = [](short *path) { return prefsSubfolder("default-settings", path); };
    f.preferencesFolder = [](short *path) { return preferences_path(nullptr, 1, path); };
    // A result other than 0 means no name was chosen, so defaults_saveskin writes nothing until a
    // real dialog has been installed.
    f.askSkinName = [](char *, long) -> long { return 1; };
    f.skinsChanged = []() {};
    return f;
}

// A null member selects the standard function, not the one installed before. Passing an empty
// structure therefore restores the standard set.
void setDefaultsFolders(const DefaultsFolders &f)
{
    const DefaultsFolders d = defaultDefaultsFolders();
    DefaultsFolders &kept = folders();
    kept.definitionsFolder = f.definitionsFolder ? f.definitionsFolder : d.definitionsFolder;
    kept.settingsFolder = f.settingsFolder ? f.settingsFolder : d.settingsFolder;
    kept.preferencesFolder = f.preferencesFolder ? f.preferencesFolder : d.preferencesFolder;
    kept.askSkinName = f.askSkinName ? f.askSkinName : d.askSkinName;
    kept.skinsChanged = f.skinsChanged ? f.skinsChanged : d.skinsChanged;
}

void installObjectDefaults()
{
    // Starts from the seams in force and replaces four of them, so that those set by other parts
    // stay as they are.
    zov::data::DataSeams seams = zov::data::dataSeams();
    seams.registerDefault = [](t_class *c, t_symbol *attrname, t_symbol *) { defaults_register(c, attrname); };
    seams.makeDefaultsInstance = []() { defaults_getinstance(); };
    seams.defaultValueOf = &defaults_attr_getvalueof;
    seams.equalsDefault = &defaults_comparevalue;
    zov::data::setDataSeams(seams);
}

} // namespace zov::box

using namespace zov::box;

extern "C" {

t_object *defaults_getinstance(void)
{
    if (t_defaults *x = g_instance.load(std::memory_order_acquire))
        return &x->ob;
    // Threads that arrive during the first call wait here until the object exists. makeInstance
    // returns normally even when it fails, which uses up the once flag, so callers must expect
    // null from then on.
    std::call_once(g_instanceOnce, &makeInstance);
    t_defaults *x = g_instance.load(std::memory_order_acquire);
    return x ? &x->ob : nullptr;
}

void defaults_register(t_class *c, t_symbol *attrname)
{
    if (!c || !attrname)
        return;
    auto *x = reinterpret_cast<t_defaults *>(defaults_getinstance());
    if (!x)
        return;
    t_object *attr = class_attr_get(c, attrname);
    // A class can opt an attribute out by setting "nodefaultname", and then no entry is made for
    // it.
    if (attr && object_attr_getlong(attr, dn().nodefaultname))
        return;
    t_symbol *name = entryName(c->c_sym, attrname);
    Atoms value = attrAttrAtoms(attr, dn().defaultname);
    // An entry needs at least one atom, since lookups treat an empty value as no default. A class
    // that declares none gets the number 0.
    if (value.empty())
        value.push_back(zov::longAtom(0));
    t_symbol *label = attr ? attrAttrSymbol(attr, dn().label) : nullptr;
    t_symbol *style = attr ? attrAttrSymbol(attr, dn().style) : nullptr;
    Atoms enumvals = attrAttrAtoms(attr, dn().enumvals);
    // A first registration makes the class's own value both the definition and the current value.
    // Nothing is notified or marked dirty, because this is not an edit by the user.
    if (!hasEntry(x, name)) {
        rememberDefinition(name, c->c_sym, attrname, value);
        addEntry(x, name, c->c_sym, attrname, label, style, nullptr, &enumvals, value);
        return;
    }
    // Defined earlier (a definitions file, or an earlier registration): fill in what is empty.
    t_object *o = &x->ob;
    t_symbol *had = attrSymbol(o, name, dn().label);
    // A label already present is kept. Otherwise the class name is added to tell equal labels
    // apart: "Color" from class "slider" becomes "Color (slider)".
    if ((!had || had == dn().empty) && label && label != dn().empty) {
        std::string text = std::string(label->s_name) + " (" + c->c_sym->s_name + ")";
        setAttrSymbol(o, name, dn().label, gensym(text.c_str()));
    }
    if (style && style != dn().empty)
        setAttrSymbol(o, name, dn().style, style);
    setAttrSymbol(o, name, dn().classname, c->c_sym);
    setAttrSymbol(o, name, dn().attrname, attrname);
    t_symbol *category = attrSymbol(o, name, dn().category);
    setAttrSymbol(o, name, dn().category, categoryFor(category, c->c_sym));
    Atoms current;
    readValue(x, name, &current);
    // A value with the declared number of atoms is taken as a deliberate earlier setting and kept.
    // If the earlier entry holds one atom and the class declares four, the old value cannot fit,
    // so the class's value becomes both definition and current value.
    if (current.size() != value.size()) {
        rememberDefinition(name, c->c_sym, attrname, value);
        storeValue(x, name, static_cast<long>(value.size()), value.data());
    }
}

// Adds one entry from a dictionary with "class", "attr" and optionally "default", "label", "style"
// and "enumvals". Without a usable class and attribute it does nothing. An entry that already
// exists gets the new definition and value, without notification and without being marked for
// saving.
void defaults_fromdictionary(t_object *o, t_dictionary *d)
{
    t_defaults *x = asDefaults(o);
    t_symbol *cls = nullptr, *attr = nullptr;
    if (!x || !d || dictionary_getsym(d, dn().cls, &cls) != ZOV_ERR_NONE ||
        dictionary_getsym(d, dn().attr, &attr) != ZOV_ERR_NONE || !cls || !attr || cls == dn().empty ||
        attr == dn().empty)
        return;
    t_symbol *style = nullptr, *label = nullptr;
    if (dictionary_getsym(d, dn().style, &style) != ZOV_ERR_NONE)
        style = dn().empty;
    if (dictionary_getsym(d, dn().label, &label) != ZOV_ERR_NONE)
        label = dn().empty;
    long ac = 0;
    t_atom *av = nullptr;
    Atoms value;
    if (dictionary_getatoms(d, dn().dflt, &ac, &av) == ZOV_ERR_NONE)
        value = atomsOf(ac, av);
    if (value.empty())
        value.push_back(zov::longAtom(0));
    Atoms enumvals;
    if (dictionary_getatoms(d, dn().enumvals, &ac, &av) == ZOV_ERR_NONE)
        enumvals = atomsOf(ac, av);
    t_symbol *name = entryName(cls, attr);
    rememberDefinition(name, cls, attr, value);
    addEntry(x, name, cls, attr, label, style, nullptr, &enumvals, value);
}

long defaults_attr_getvalueof(t_object *o, t_symbol *attrname, long *argc, t_atom **argv, char *mustfree)
{
    if (mustfree)
        *mustfree = 0;
    Atoms value;
    if (!argc || !argv || !lookupDefault(o, attrname, &value) || value.empty())
        return -1;
    // Must be read before prepareResult, which may replace the count and pointer. It records
    // whether the caller brought its own buffer, and so decides below who has to free the atoms.
    const bool callers = *argc > 0 && *argv;
    if (zov::attr::prepareResult(static_cast<long>(value.size()), argc, argv) != ZOV_ERR_NONE)
        return -1;
    for (long i = 0; i < *argc; ++i)
        (*argv)[i] = value[static_cast<size_t>(i)];
    if (mustfree)
        *mustfree = callers ? 0 : 1;
    return 0;
}

// Answers 1 only when both values are known and equal. An unknown default or an unreadable
// attribute gives 0, so the caller treats the value as changed.
long defaults_comparevalue(t_object *o, t_symbol *attrname)
{
    Atoms def;
    if (!lookupDefault(o, attrname, &def) || def.empty())
        return 0;
    long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(o, attrname, &ac, &av) != ZOV_ERR_NONE)
        return 0;
    const bool same = sameAtoms(ac, av, def);
    if (av)
        sysmem_freeptr(av);
    return same ? 1 : 0;
}

long defaults_comparecolor(t_object *o, t_symbol *attrname, t_jrgba *colour)
{
    Atoms def;
    if (!colour || !lookupDefault(o, attrname, &def) || def.size() != 4)
        return 0;
    const double c[4] = {colour->red, colour->green, colour->blue, colour->alpha};
    // The default must be four numbers in the order red, green, blue, alpha. The comparison is
    // exact, with no tolerance; an integer atom 1 still matches 1.0 because it is read as a float.
    for (size_t i = 0; i < 4; ++i)
        if (def[i].a_type == ATOM_SYMBOL || atom_getfloat(&def[i]) != c[i])
            return 0;
    return 1;
}

// Carries a changed default over to an object that was still using the old one. If the default
// goes from 0.5 to 0.8, an object at 0.5 becomes 0.8 and one the user set to 0.7 stays. This
// depends on entrySet passing the old value along in the record.
void defaults_setdefaultvalue(t_object *o, t_defaultvaluechange *r)
{
    if (!o || !r || !r->attribute)
        return;
    long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(o, r->attribute, &ac, &av) != ZOV_ERR_NONE)
        return;
    const bool same = r->oldvalue && sameAtoms(ac, av, Atoms(r->oldvalue, r->oldvalue + r->oldcount));
    if (av)
        sysmem_freeptr(av);
    if (same)
        object_attr_setvalueof(o, r->attribute, r->newcount, r->newvalue);
}

t_dictionary *defaults_createoverridenprototype(t_object *o, t_class *c)
{
    t_defaults *x = asDefaults(o);
    if (!x || !c)
        return nullptr;
    t_dictionary *proto = dictionary_prototypefromclass(c);
    // The entries are laid over a clone, so the prototype obtained for the class keeps its own
    // values.
    t_dictionary *made = proto ? dictionary_clone(proto) : nullptr;
    if (!made)
        return nullptr;
    std::vector<std::pair<t_symbol *, Atoms>> entries;
    {
        std::shared_lock hold(x->table->lock);
        for (t_symbol *name : x->table->order)
            entries.emplace_back(name, x->table->values.at(name));
    }
    for (auto &[name, value] : entries)
        if (attrSymbol(o, name, dn().classname) == c->c_sym && !value.empty())
            if (t_symbol *attr = attrSymbol(o, name, dn().attrname))
                dictionary_appendatoms(made, attr, static_cast<long>(value.size()), value.data());
    return made;
}

// Copies one entry, with its description, from the global object into another defaults object.
// From then on lookupDefault finds the copy first for objects near it. An entry the object already
// has is left alone, and the global object is not copied onto itself.
void defaults_initnameddefault(t_object *o, t_symbol *name)
{
    t_defaults *x = asDefaults(o);
    auto *global = reinterpret_cast<t_defaults *>(defaults_getinstance());
    Atoms value;
    if (!x || !name || x == global || hasEntry(x, name) || !global || !readValue(global, name, &value))
        return;
    t_object *g = &global->ob;
    Atoms enumvals;
    long ac = 0;
    t_atom *av = nullptr;
    if (object_attr_attr_getvalueof(g, name, dn().enumvals, &ac, &av) == ZOV_ERR_NONE)
        enumvals = atomsOf(ac, av);
    if (av)
        sysmem_freeptr(av);
    addEntry(x, name, attrSymbol(g, name, dn().classname), attrSymbol(g, name, dn().attrname),
             attrSymbol(g, name, dn().label), attrSymbol(g, name, dn().style), attrSymbol(g, name, dn().category),
             &enumvals, value);
}

void defaults_defaultdefaults(t_object *o)
{
    t_defaults *x = asDefaults(o);
    if (!x)
        return;
    std::vector<t_symbol *> names;
    {
        std::shared_lock hold(x->table->lock);
        // Only the names are copied under the lock. Each reset below goes through entrySet, which
        // takes the same lock exclusively, so holding it here would deadlock.
        names = x->table->order;
    }
    for (t_symbol *name : names) {
        Atoms def;
        // An entry with no definition, such as one restored for a class that has not registered,
        // keeps its current value.
        if (definitionOf(name, &def) && !def.empty())
            object_attr_setvalueof(o, name, static_cast<long>(def.size()), def.data());
    }
}

// A skin is merged in: entries it does not mention keep their values. The name comes from a
// message, so it is checked before it becomes part of a path, and a missing file changes nothing.
void defaults_loadskin(t_object *o, t_symbol *name)
{
    t_defaults *x = asDefaults(o);
    short path = 0;
    if (!x || !name || !isPlainFileComponent(name->s_name) || folders().settingsFolder(&path) != 0)
        return;
    t_dictionary *read = readDefaultsFile(path, std::string(name->s_name) + ".zovdefaults");
    restoreFromFile(x, read);
    if (read)
        object_free(read);
}

void defaults_saveskin(t_object *o)
{
    t_defaults *x = asDefaults(o);
    short path = 0;
    if (!x || folders().settingsFolder(&path) != 0)
        return;
    char name[512] = "untitled";
    if (folders().askSkinName(name, sizeof name) != 0)
        return;
    name[sizeof name - 1] = 0;
    if (!isPlainFileComponent(name)) {
        error("defaults: %s is not a plain file name", name);
        return;
    }
    const std::string file = std::string(name) + ".zovdefaults";
    // All entries are written, including those equal to their definition. Loading the skin later
    // then also sets those back, instead of leaving whatever the user had in the meantime.
    t_dictionary *d = entriesDictionary(x, true);
    if (long e = writeBeside(d, path, file))
        error("error %ld writing %s", e, file.c_str());
    object_free(d);
    folders().skinsChanged();
}

// Writes what a class declares as defaults, not the current values, to a file in the definitions
// folder. Its ".zovdefines" extension is one jsonFilesIn accepts, so the next start-up reads it
// back through defaults_fromdictionary.
void defaults_dumpclass(t_object *o, t_symbol *classname, t_symbol *ns)
{
    if (!asDefaults(o) || !classname)
        return;
    if (!ns || ns == dn().empty)
        ns = dn().box;
    t_class *c = class_findbyname(ns, classname);
    if (!c) {
        error("defaults dump: unknown class %s", classname->s_name);
        return;
    }
    if (!isPlainFileComponent(classname->s_name))
        return;
    short path = 0;
    if (folders().definitionsFolder(&path) != 0) {
        error("defaults dump: no default-definitions folder");
        return;
    }
    std::vector<t_atom> dumped;
    for (t_symbol *attrname : zov::object::attributeNamesInOrder(c->c_attributes)) {
        t_object *attr = class_attr_get(c, attrname);
        Atoms def = attrAttrAtoms(attr, dn().defaultname);
        // Attributes that declare no default are left out of the file, and if none declares one,
        // no file is written.
        if (!attr || !object_attr_get(attr, dn().defaultname))
            continue;
        t_dictionary *d = dictionary_new();
        dictionary_appendatoms(d, dn().dflt, static_cast<long>(def.size()), def.data());
        dictionary_appendsym(d, dn().cls, classname);
        dictionary_appendsym(d, dn().attr, attrname);
        if (t_symbol *label = attrAttrSymbol(attr, dn().label))
            dictionary_appendsym(d, dn().label, label);
        if (t_symbol *style = attrAttrSymbol(attr, dn().style))
            dictionary_appendsym(d, dn().style, style);
        Atoms enumvals = attrAttrAtoms(attr, dn().enumvals);
        if (!enumvals.empty())
            dictionary_appendatoms(d, dn().enumvals, static_cast<long>(enumvals.size()), enumvals.data());
        dumped.push_back(zov::objectAtom(d));
    }
    if (dumped.empty())
        return;
    t_atomarray *array = atomarray_new(0, nullptr);
    // The array is told to free its children, which hands it the dictionaries collected above.
    // They go when the file dictionary that holds the array is freed at the end.
    atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    atomarray_setatoms64(array, static_cast<long>(dumped.size()), dumped.data());
    t_dictionary *file = dictionary_new();
    dictionary_appendatomarray(file, dn().definitions, reinterpret_cast<t_object *>(array));
    const std::string name = std::string(classname->s_name) + ".zovdefines";
    if (long e = writeBeside(file, path, name))
        error("error %ld writing %s", e, name.c_str());
    object_free(file);
}

void defaults_startup(void)
{
    auto *x = reinterpret_cast<t_defaults *>(defaults_getinstance());
    if (!x)
        return;
    // Definitions must come before the preferences. They create the entries and their reset
    // values, and the user's saved values then replace the current ones. In the other order,
    // addEntry would overwrite what the user had saved.
    readDefinitions(x);
    short prefs = 0;
    if (folders().preferencesFolder(&prefs) != 0)
        return;
    t_dictionary *read = readDefaultsFile(prefs, "defaults.zovdefaults");
    restoreFromFile(x, read);
    // Restoring went through entrySet, which marked the object dirty. Clearing the mark here means
    // that a session without edits writes nothing at shut-down.
    x->dirty = 0;
    if (x->restored)
        object_free(x->restored);
    x->restored = read;
}

void defaults_shutdown(void)
{
    // Reads the pointer directly instead of calling defaults_getinstance, so that shutting down
    // does not create the object just to close it.
    t_defaults *x = g_instance.load(std::memory_order_acquire);
    if (!x)
        return;
    short prefs = 0;
    if (x->dirty && folders().preferencesFolder(&prefs) == 0) {
        // Only entries away from their definition are written, so a later change to a class's
        // declared default still reaches users who had not edited that entry.
        t_dictionary *d = entriesDictionary(x, false);
        if (long e = writeBeside(d, prefs, "defaults.zovdefaults"))
            error("error %ld writing %s", e, "defaults.zovdefaults");
        object_free(d);
        x->dirty = 0;
    }
    if (x->restored)
        object_free(x->restored);
    // Cleared so that neither a second shut-down nor defaultsFree frees the same dictionary again.
    x->restored = nullptr;
}

} // extern "C"
