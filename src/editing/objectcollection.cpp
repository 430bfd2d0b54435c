/* Object collections. A collection's key is "<namespace>|<class>" (an empty namespace gives a
   key beginning with "|"); keys are not cut, so two long names never share a collection. A
   full "recent" list takes each new text at position 0, so positions 1 to 19 keep the texts
   that filled them. Saving (from the low-priority queue, at most once per change) writes every
   collection into the simple preferences dictionary; without one the lists live in memory for
   the run. */
#include "editing/objectcollection.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "box/boxseams.h"
#include "box/jbox.h"
#include "editing/editingseams.h"
#include "kernel/atomarray.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "time/mainqueue.h"

namespace {

// Keeps named lists of box texts in memory, one collection per namespace and class, and mirrors
// them into the preferences. A text enters through objectcollection_addobject or
// objectcollection_addtext, which find or make the collection, append the text and, when the list
// changed, set the collection's queue element; that element later saves the whole table. Restoring
// runs the other way and rebuilds collections from the saved dictionary. Both directions share one
// table, and a collection can be made only once the class is registered, which is why restoring is
// the last step of the class setup.
constexpr long kRecentLimit = 20;

t_class *g_collectionClass = nullptr;

/* The collections by key, and their keys in the order they were made (the saved order). */
struct Table {
    // Keys are interned symbols, so the map hashes and compares pointers, not characters. A lookup
    // therefore has to build its key with collectionKeyOf.
    std::unordered_map<t_symbol *, t_objectcollection *> byKey;
    // Must hold the same keys as byKey, once each: saving walks this vector and indexes the map
    // without checking that the entry exists.
    std::vector<t_symbol *> order;
};

/* Never destroyed: the collections last as long as the program, and must stay reachable after
   static destructors have run. */
Table &collectionTable()
{
    static Table *t = new Table;
    return *t;
}

// A null name counts as an empty one, so a null and an empty namespace lead to the same
// collection: both give "|toggle" for the class "toggle".
t_symbol *collectionKeyOf(t_symbol *nameSpace, t_symbol *className)
{
    return gensym((std::string(nameSpace ? nameSpace->s_name : "") + "|" + (className ? className->s_name : "")).c_str());
}

// The returned array still belongs to x->dict; objectcollection_append_limited edits the stored
// list through this pointer. Null means the collection has no such list yet.
t_atomarray *collectionListOf(t_objectcollection *x, t_symbol *listName)
{
    t_object *list = nullptr;
    if (dictionary_getatomarray(x->dict, listName, &list) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_atomarray *>(list);
}

// Compares symbol pointers, which is enough because equal texts are interned to the same symbol.
// Atoms of other types are passed over.
bool holds(t_atomarray *list, t_symbol *text)
{
    long argc = 0;
    t_atom *argv = nullptr;
    atomarray_getatoms(list, &argc, &argv);
    for (long i = 0; i < argc; ++i)
        if (atom_gettype(argv + i) == ATOM_SYMBOL && atom_getsym(argv + i) == text)
            return true;
    return false;
}

// Gives the queue element a callback of its own inside this file. Whichever collection's element
// fires, the save covers the whole table.
void saveAll(t_objectcollection *x) { objectcollection_save(x); }

/* The text of the box holding obj: its text field's text, or null. */
t_symbol *boxTextOf(t_object *obj)
{
    t_object *box = nullptr;
    // The object's "#B" entry leads to its box; an object without one has no text to collect.
    if (object_obex_lookup(obj, gensym("#B"), &box) != ZOV_ERR_NONE || !box)
        return nullptr;
    t_object *field = reinterpret_cast<t_jbox *>(box)->b_textfield;
    char *text = nullptr;
    long size = 0;
    if (field)
        object_method(field, gensym("getptr"), &text, &size);
    // Interning the characters gives a symbol that no longer depends on the text field's own
    // buffer.
    return text ? gensym(text) : nullptr;
}

} // namespace

extern "C" {

void objectcollection_initclass(void)
{
    // The class pointer doubles as the "already set up" mark, so a second call neither registers
    // the class again nor replaces live collections with the saved ones.
    if (g_collectionClass)
        return;
    g_collectionClass = class_new("objectcollection", nullptr, zov::asMethod(&objectcollection_free),
                                  sizeof(t_objectcollection), nullptr, ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), g_collectionClass);
    gensym("recent");
    gensym("favorite");
    // Has to follow the assignment of g_collectionClass: restoring calls objectcollection_new,
    // which returns null while the class is unset.
    objectcollection_restore();
}

t_objectcollection *objectcollection_new(t_symbol *nameSpace, t_symbol *className)
{
    if (!g_collectionClass)
        return nullptr;
    auto *x = static_cast<t_objectcollection *>(object_alloc(g_collectionClass));
    if (!x)
        return nullptr;
    x->dict = dictionary_new();
    x->saveQueue = qelem_new(x, zov::asMethod(&saveAll));
    t_symbol *key = collectionKeyOf(nameSpace, className);
    Table &t = collectionTable();
    auto found = t.byKey.find(key);
    // Making a collection for a key that is already present replaces the old one: the old object
    // is freed and the key keeps its place in the saved order. Callers that want the existing
    // collection use objectcollection_lookup instead.
    if (found == t.byKey.end())
        t.order.push_back(key);
    else
        object_free(found->second);
    t.byKey[key] = x;
    return x;
}

void objectcollection_free(t_objectcollection *x)
{
    if (!x)
        return;
    // The queue element goes first, so that no pending save is left holding a pointer to this
    // collection.
    if (x->saveQueue)
        qelem_free(static_cast<t_qelem *>(x->saveQueue));
    if (x->dict)
        object_free(x->dict);
    x->saveQueue = nullptr;
    x->dict = nullptr;
}

t_objectcollection *objectcollection_lookup(t_symbol *nameSpace, t_symbol *className)
{
    Table &t = collectionTable();
    auto found = t.byKey.find(collectionKeyOf(nameSpace, className));
    // A miss creates the collection, so the result is null only when the class is not registered
    // or the allocation fails. collectionTexts searches the table itself to avoid this side
    // effect.
    return found != t.byKey.end() ? found->second : objectcollection_new(nameSpace, className);
}

long objectcollection_append_limited(t_objectcollection *x, t_symbol *listName, t_symbol *text)
{
    if (!x || !listName || !text)
        return 0;
    t_atom a = zov::symbolAtom(text);
    t_atomarray *list = collectionListOf(x, listName);
    // The first text creates the list with that one atom, so the duplicate check and the size
    // limit matter only from the second text on.
    if (!list) {
        dictionary_appendatomarray(x->dict, listName, reinterpret_cast<t_object *>(atomarray_new(1, &a)));
        return 1;
    }
    if (text == gensym("") || holds(list, text))
        return 0;
    // The limit belongs to "recent" alone. With 19 texts the new one is appended and makes 20;
    // with 20 it overwrites index 0 and the size stays 20.
    if (listName == gensym("recent") && atomarray_getsize(list) >= kRecentLimit)
        atomarray_setindex(list, 0, &a);
    else
        atomarray_appendatom(list, &a);
    return 1;
}

void objectcollection_addtext(t_symbol *nameSpace, t_symbol *className, t_symbol *listName, t_symbol *text)
{
    t_objectcollection *x = objectcollection_lookup(nameSpace, className);
    // The save is queued only for a real change; a duplicate text returns 0 and leaves the
    // preferences alone.
    if (x && objectcollection_append_limited(x, listName, text) && x->saveQueue)
        qelem_set(static_cast<t_qelem *>(x->saveQueue));
}

void objectcollection_addobject(t_symbol *nameSpace, t_symbol *listName, t_object *obj)
{
    // A null object, or one whose box yields no text, adds nothing and creates no collection.
    if (t_symbol *text = obj ? boxTextOf(obj) : nullptr)
        objectcollection_addtext(nameSpace, object_classname(obj), listName, text);
}

void objectcollection_save(t_objectcollection *)
{
    t_dictionary *prefs = zov::editing::editingSeams().simplePreferences();
    if (!prefs)
        return;
    t_dictionary *all = dictionary_new();
    Table &t = collectionTable();
    // Walking the order vector, not the map, keeps the saved order stable from run to run; a hash
    // map's iteration order would not.
    for (t_symbol *key : t.order) {
        t_dictionary *lists = dictionary_new();
        long n = 0;
        t_symbol **names = nullptr;
        t_objectcollection *x = t.byKey[key];
        if (dictionary_getkeys_ordered(x->dict, &n, &names) == ZOV_ERR_NONE) {
            // Each list is duplicated, so the saved tree and the live collection hold separate
            // arrays and later appends do not reach into the preferences. Entries that are not
            // atom arrays are left out.
            for (long i = 0; i < n; ++i)
                if (t_atomarray *list = collectionListOf(x, names[i]))
                    dictionary_appendatomarray(lists, names[i], reinterpret_cast<t_object *>(atomarray_duplicate(list)));
            dictionary_freekeys(x->dict, n, names);
        }
        dictionary_appenddictionary(all, key, reinterpret_cast<t_object *>(lists));
    }
    // The old entry is removed before the new tree goes in under the same name, so the preferences
    // keep a single, complete snapshot.
    dictionary_deleteentry(prefs, gensym("objectcollection"));
    dictionary_appenddictionary(prefs, gensym("objectcollection"), reinterpret_cast<t_object *>(all));
}

long objectcollection_parsekey(t_symbol *key, t_symbol **nameSpace, t_symbol **className)
{
    if (!key || !nameSpace || !className)
        return -1;
    // Keys are written by this program into 256 bytes; a longer one from a damaged file is cut
    // as the writer would have cut it.
    char copy[256];
    std::snprintf(copy, sizeof copy, "%s", key->s_name);
    // The split is at the first bar, so "box|number" gives "box" and "number", "|number" gives an
    // empty namespace, and "a|b|c" gives "a" and "b|c".
    char *bar = std::strchr(copy, '|');
    if (!bar)
        return -1;
    *bar = 0;
    *nameSpace = gensym(copy);
    *className = gensym(bar + 1);
    return 0;
}

void objectcollection_restore(void)
{
    t_dictionary *prefs = zov::editing::editingSeams().simplePreferences();
    t_object *saved = nullptr;
    // No preferences, no saved entry, or an entry of another type all mean there is nothing to
    // restore, and the table stays as it is.
    if (!prefs || !dictionary_entryisdictionary(prefs, gensym("objectcollection")) ||
        dictionary_getdictionary(prefs, gensym("objectcollection"), &saved) != ZOV_ERR_NONE)
        return;
    auto *all = reinterpret_cast<t_dictionary *>(saved);
    long n = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(all, &n, &keys) != ZOV_ERR_NONE)
        return;
    for (long i = 0; i < n; ++i) {
        t_object *inner = nullptr;
        // A damaged entry is skipped on its own; the remaining keys are still restored.
        if (!dictionary_entryisdictionary(all, keys[i]) || dictionary_getdictionary(all, keys[i], &inner) != ZOV_ERR_NONE)
            continue;
        t_symbol *nameSpace = nullptr, *className = nullptr;
        if (objectcollection_parsekey(keys[i], &nameSpace, &className) != 0)
            continue;
        t_objectcollection *x = objectcollection_new(nameSpace, className);
        if (!x)
            continue;
        auto *lists = reinterpret_cast<t_dictionary *>(inner);
        long m = 0;
        t_symbol **names = nullptr;
        if (dictionary_getkeys_ordered(lists, &m, &names) != ZOV_ERR_NONE)
            continue;
        for (long j = 0; j < m; ++j) {
            long argc = 0;
            t_atom *argv = nullptr;
            // Lists are put straight into the new collection's dictionary, past
            // objectcollection_append_limited, so restoring neither filters the texts nor queues a
            // save.
            if (dictionary_getatoms(lists, names[j], &argc, &argv) == ZOV_ERR_NONE)
                dictionary_appendatomarray(x->dict, names[j], reinterpret_cast<t_object *>(atomarray_new(argc, argv)));
        }
        dictionary_freekeys(lists, m, names);
    }
    dictionary_freekeys(all, n, keys);
}

} // extern "C"

namespace zov::editing {

std::vector<std::string> collectionTexts(t_symbol *nameSpace, t_symbol *className, t_symbol *listName)
{
    std::vector<std::string> texts;
    Table &t = collectionTable();
    // Reads without creating: asking for an unknown collection returns an empty vector and leaves
    // the table, and so the saved preferences, unchanged.
    auto found = t.byKey.find(collectionKeyOf(nameSpace, className));
    t_atomarray *list = found != t.byKey.end() ? collectionListOf(found->second, listName) : nullptr;
    long argc = 0;
    t_atom *argv = nullptr;
    if (list)
        atomarray_getatoms(list, &argc, &argv);
    for (long i = 0; i < argc; ++i)
        if (atom_gettype(argv + i) == ATOM_SYMBOL)
            texts.push_back(atom_getsym(argv + i)->s_name);
    return texts;
}

} // namespace zov::editing
