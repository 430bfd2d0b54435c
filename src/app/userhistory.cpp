/* The user history. Entries are "historyentry" objects in one linklist per class (the list
   frees them); a counter per class stamps each new entry. The file keeps, per class in the
   table's key order, an array of entries most recent first, each written "kind", "othertext"
   (only when there is one), "date", "text". Restoring ignores the stored dates: the entries get
   n..1 in list order and the class's counter n, so a later entry always stamps higher.

   Searches hand out copies, never the entries: a later add may free the entry it replaces. A
   file that exists but does not read is moved aside before the next save would replace it. */
#include "app/userhistory.h"

#include <cstring>
#include <vector>

#include "app/preferences.h"
#include "data/dictionary.h"
#include "files/dictionaryfiles.h"
#include "files/fileoperations.h"
#include "files/preferencesfolder.h"
#include "kernel/console.h"
#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"

namespace zov::app {

namespace {

constexpr const char *historyFileName = "userhistory.zovpref";

// One instance, reached through history(). Both tables are null until userhistory_init makes them,
// so code that can run earlier tests them first, as listOf and userhistory_save do.
struct History { /* main thread */
    t_class *entryClass = nullptr;
    t_hashtab *classes = nullptr; /* class name -> linklist of entries */
    t_hashtab *times = nullptr;   /* class name -> counter (entry flag 2) */
    bool restored = false;
    bool fileUnreadable = false;
};

History &history()
{
    static History h;
    return h;
}

using zov::sym;
t_symbol *emptySymbol() { return gensym(""); }

// Only looks up: null before userhistory_init and for a class without a list.
t_linklist *listOf(t_symbol *classname)
{
    t_object *list = nullptr;
    if (!history().classes || hashtab_lookup(history().classes, classname, &list) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_linklist *>(list);
}

// Takes the class's next stamp and stores it back. After three entries are restored the counter
// stands at 3, so the next add is stamped 4. The table must exist, which is why userhistory_add
// calls userhistory_init first.
t_atom_long userhistory_classtime(t_symbol *classname)
{
    t_atom_long time = 0;
    hashtab_lookuplong(history().times, classname, &time);
    ++time;
    // The number itself sits in the object pointer slot; it must not be dereferenced or freed as
    // an object. setClassTime stores with the same flag.
    hashtab_storeflags(history().times, classname, reinterpret_cast<t_object *>(time), 2);
    return time;
}

void setClassTime(t_symbol *classname, t_atom_long time)
{
    hashtab_storeflags(history().times, classname, reinterpret_cast<t_object *>(time), 2);
}

// A null kind or othertext becomes the empty symbol. The text is taken as given, so callers rule
// out null first.
t_historyentry *makeEntry(t_symbol *text, t_symbol *kind, t_symbol *othertext, t_atom_long time)
{
    t_historyentry *x = historyentry_new();
    if (!x)
        return nullptr;
    x->text = text;
    x->kind = kind ? kind : emptySymbol();
    x->othertext = othertext ? othertext : emptySymbol();
    x->time = time;
    return x;
}

// Compares symbol pointers, not characters: gensym gives one symbol per string, so equal texts
// share a pointer.
long sameText(void *entry, void *text) { return static_cast<t_historyentry *>(entry)->text == text; }

/* The first entry with the same text symbol. */
t_historyentry *userhistory_searchforentry(t_linklist *list, t_symbol *text)
{
    void *found = nullptr;
    linklist_findfirst(list, &found, &sameText, text);
    return static_cast<t_historyentry *>(found);
}

// The entry passed in is new and in no list yet. Index 0 keeps the list most recent first, the
// order the file is written in.
void userhistory_movetofront(t_linklist *list, t_historyentry *entry) { linklist_insertindex(list, entry, 0); }

struct SearchRun {
    const char *text;
    std::vector<t_userhistory_record> found;
};

// Matches anywhere in the text and minds case: "osc" finds "myosc" but not "Osc". An empty search
// text matches every entry.
void userhistory_searchtext(t_historyentry *entry, SearchRun *run)
{
    if (std::strstr(entry->text->s_name, run->text))
        run->found.push_back({entry->text, entry->kind, entry->othertext, entry->time});
}

void historyentry_appendtodictionary(t_historyentry *entry, t_dictionary *d)
{
    dictionary_appendsym(d, sym("kind"), entry->kind ? entry->kind : emptySymbol());
    // Nothing is lost by leaving it out: restoreClass puts the empty symbol back when the key is
    // absent.
    if (entry->othertext && entry->othertext != emptySymbol())
        dictionary_appendsym(d, sym("othertext"), entry->othertext);
    dictionary_appendlong(d, sym("date"), entry->time);
    dictionary_appendsym(d, sym("text"), entry->text);
}

void appendEntry(t_historyentry *entry, std::vector<t_atom> *atoms)
{
    t_dictionary *d = dictionary_new();
    if (!d)
        return;
    historyentry_appendtodictionary(entry, d);
    t_atom a;
    atom_setobj(&a, d);
    atoms->push_back(a);
}

// Works in two passes: usable items become entries, then the entries are numbered and appended.
// Items that are not dictionaries or have no text are skipped singly, so one bad item does not
// cost the rest.
void restoreClass(t_dictionary *file, t_symbol *classname)
{
    long count = 0;
    t_atom *atoms = nullptr;
    if (!dictionary_entryisatomarray(file, classname) ||
        dictionary_getatoms(file, classname, &count, &atoms) != ZOV_ERR_NONE)
        return;
    t_linklist *list = userhistory_new(classname);
    if (!list)
        return;
    std::vector<t_historyentry *> made;
    for (long i = 0; i < count; ++i) {
        if (atom_gettype(atoms + i) != ATOM_OBJECT)
            continue;
        auto *d = static_cast<t_dictionary *>(atom_getobj(atoms + i));
        if (!d || object_classname(d) != sym("dictionary"))
            continue;
        t_symbol *text = nullptr;
        if (dictionary_getsym(d, sym("text"), &text) != ZOV_ERR_NONE || !text)
            continue;
        t_symbol *kind = nullptr;
        t_symbol *othertext = nullptr;
        if (dictionary_getsym(d, sym("kind"), &kind) != ZOV_ERR_NONE)
            kind = emptySymbol();
        if (dictionary_getsym(d, sym("othertext"), &othertext) != ZOV_ERR_NONE)
            othertext = emptySymbol();
        // The stamp is 0 for now: numbering counts down from the number of entries kept, known
        // only after the loop.
        if (t_historyentry *entry = makeEntry(text, kind, othertext, 0))
            made.push_back(entry);
    }
    t_atom_long n = static_cast<t_atom_long>(made.size());
    // With three entries kept, the first gets 3, the second 2 and the last 1. Appending keeps the
    // file's order, so the front has the highest stamp.
    for (t_atom_long i = 0; i < n; ++i) {
        made[static_cast<size_t>(i)]->time = n - i;
        linklist_append(list, made[static_cast<size_t>(i)]);
    }
    setClassTime(classname, n);
}

void userhistory_restore()
{
    short path = 0;
    if (preferences_path(nullptr, 0, &path) != 0)
        return;
    t_fileinfo info;
    if (path_fileinfo(historyFileName, path, &info) != 0)
        return;
    t_dictionary *file = nullptr;
    if (dictionary_read(historyFileName, path, &file) != ZOV_ERR_NONE || !file) {
        if (file)
            object_free(file);
        // Only noted here; the file stays where it is until userhistory_save has something to
        // write.
        history().fileUnreadable = true;
        return;
    }
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(file, &count, &keys) == ZOV_ERR_NONE) {
        for (long i = 0; i < count; ++i)
            restoreClass(file, keys[i]);
        dictionary_freekeys(file, count, keys);
    }
    object_free(file);
}

} // namespace

// Keeps entryClass, because the class stays registered and historyentry_initclass must not
// register it twice.
void resetUserHistoryForTests()
{
    History &h = history();
    if (h.classes)
        object_free(h.classes);
    if (h.times)
        object_free(h.times);
    h.classes = h.times = nullptr;
    h.restored = false;
    h.fileUnreadable = false;
}

} // namespace zov::app

using namespace zov::app;

extern "C" {

void historyentry_initclass(void)
{
    History &h = history();
    if (h.entryClass)
        return;
    t_class *c = class_new("historyentry", nullptr, nullptr, sizeof(t_historyentry), nullptr, 0);
    if (!c)
        return;
    class_register(gensym("nobox"), c);
    h.entryClass = c;
}

// Registers the class if needed, so it also works before userhistory_init. The symbols start empty
// rather than null because userhistory_searchtext reads the text's name unchecked.
t_historyentry *historyentry_new(void)
{
    historyentry_initclass();
    if (!history().entryClass)
        return nullptr;
    auto *x = static_cast<t_historyentry *>(object_alloc(history().entryClass));
    if (x) {
        x->text = x->kind = x->othertext = gensym("");
        x->time = 0;
    }
    return x;
}

void userhistory_init(void)
{
    History &h = history();
    if (!h.classes)
        h.classes = hashtab_new(0);
    if (!h.times)
        h.times = hashtab_new(0);
    historyentry_initclass();
    if (!h.restored) {
        // Set whatever the outcome, so a missing or unreadable file is tried once and not at every
        // add or search. The tables are made above because restoreClass stores into both.
        h.restored = true;
        userhistory_restore();
    }
}

// Finds the class's list or creates it. A new list enters the table while still empty and later
// calls return the same one, so callers must not free it. Null before userhistory_init, which this
// does not call.
t_linklist *userhistory_new(t_symbol *classname)
{
    if (!classname || !history().classes)
        return nullptr;
    if (t_linklist *list = listOf(classname))
        return list;
    t_linklist *list = linklist_new();
    if (list)
        hashtab_store(history().classes, classname, reinterpret_cast<t_object *>(list));
    return list;
}

// A text added again replaces its old entry and moves to the front. With "a" stamped 2 and "b"
// stamped 1, adding "b" leaves "b" at 3 and "a" at 2.
void userhistory_add(t_symbol *classname, t_symbol *text, t_symbol *kind, t_symbol *othertext)
{
    userhistory_init();
    if (!classname || !text)
        return;
    t_linklist *list = userhistory_new(classname);
    if (!list)
        return;
    if (t_historyentry *old = userhistory_searchforentry(list, text))
        linklist_deleteobject(list, old);
    t_historyentry *entry = makeEntry(text, kind, othertext, userhistory_classtime(classname));
    if (entry)
        userhistory_movetofront(list, entry);
}

void userhistory_search(t_symbol *classname, const char *text, long *count, t_userhistory_record **entries)
{
    userhistory_init();
    t_linklist *list = classname ? listOf(classname) : nullptr;
    if (!list || !count || !entries)
        return;
    SearchRun run{text ? text : "", {}};
    // The history is the main thread's and the search changes nothing: the chain is read where
    // it lies, without the per-element locking of a general walk.
    for (t_llelem *node = list->head; node; node = node->next)
        if (node->thing)
            userhistory_searchtext(static_cast<t_historyentry *>(node->thing), &run);
    *count = static_cast<long>(run.found.size());
    *entries = nullptr;
    if (run.found.empty())
        return;
    // Records hold only symbol pointers and a number, so they can be copied as bytes.
    size_t bytes = run.found.size() * sizeof(t_userhistory_record);
    *entries = reinterpret_cast<t_userhistory_record *>(sysmem_newptr(bytes));
    // To the caller, a failed allocation looks the same as no match.
    if (!*entries) {
        *count = 0;
        return;
    }
    std::memcpy(*entries, run.found.data(), bytes);
}

// Does not call userhistory_init: a run that never used the history has no table, returns at once
// and leaves the saved file as it was. Otherwise the whole file is built anew from memory.
void userhistory_save(void)
{
    History &h = history();
    if (!h.classes || hashtab_getsize(h.classes) == 0)
        return;
    t_dictionary *file = dictionary_new();
    if (!file)
        return;
    long count = 0;
    t_symbol **keys = nullptr;
    if (hashtab_getkeys(h.classes, &count, &keys) == ZOV_ERR_NONE) {
        for (long i = 0; i < count; ++i) {
            std::vector<t_atom> atoms;
            if (t_linklist *list = listOf(keys[i]))
                linklist_funall(list, zov::asMethod(&appendEntry), &atoms);
            dictionary_appendatoms(file, keys[i], static_cast<long>(atoms.size()), atoms.data());
        }
        sysmem_freeptr(keys);
    }
    short path = 0;
    if (short err = preferences_path(nullptr, 1, &path)) {
        error("userhistory: no preferences folder (error %d)", err);
    } else {
        if (h.fileUnreadable) {
            moveUnreadableFileAside(historyFileName, path, "userhistory");
            // Cleared so that a second save in the same run does not move aside the file this one
            // writes.
            h.fileUnreadable = false;
        }
        if (t_zov_err err = dictionary_write(file, historyFileName, path))
            error("userhistory: error %ld writing %s", static_cast<long>(err), historyFileName);
    }
    object_free(file);
}

} // extern "C"
