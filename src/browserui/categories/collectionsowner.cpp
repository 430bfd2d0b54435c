/* The collections owner, "browsecollections": one tab per collection of the user's folder and
   the packages (no "All"), and as rows what the chosen collection holds, the file names of a
   file list or what a stored search finds, produced by the owner itself and kept when the
   search text begins them or, from three characters on, occurs in them, without regard to
   letter case. */

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "browser/categoryowner.h"
#include "browser/collections.h"
#include "browser/search.h"
#include "browserui/categories/uiownerkit.h"
#include "browserui/categories/uiowners.h"
#include "files/filekinds.h"
#include "kernel/atomarray.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/objects.h"
#include "object/objectutilities.h"

namespace zov::browserui {

namespace {

using zov::browser::OwnerDefaults;
using zov::browser::OwnerTexts;

t_class *g_collectionsClass = nullptr;

struct Item {
    std::string name, path;
};

// The common part stands first, so the object pointer that collections_new returns is also the
// address of the whole struct. object_alloc runs no C++ constructors, which is why the vectors and
// texts are held by pointer and made and deleted by hand.
struct CollectionsOwner {
    t_categoryowner_common common;
    // Kind of the row last described by collections_makedetails; its offset is passed to
    // commonAttributes at registration.
    t_symbol *kind;
    // Equals collections->size(): set by collections_finalize and returned to 0 by
    // releaseCollections.
    t_atom_long count;
    std::vector<t_object *> *collections; /* owned */
    // Set once the collections have been read; until teardown clears it, collections_finalize does
    // nothing.
    char loaded;
    // The manager reported a change while the owner was open; collections_close then does the
    // teardown.
    char pendingTeardown;
    char closed;
    char multiselect;
    // Rows of the last query. collections_nthresult gives out pointers into these strings.
    std::vector<Item> *results;
    OwnerTexts *texts;
};

// Four characters packed into one number with the first in the highest byte, giving 0x54455854.
constexpr uint32_t kTextType = uint32_t('T') << 24 | uint32_t('E') << 16 | uint32_t('X') << 8 | uint32_t('T');

t_object *collections_new(t_symbol *, t_symbol *)
{
    auto *x = static_cast<CollectionsOwner *>(object_alloc(g_collectionsClass));
    if (!x)
        return nullptr;
    zov::browser::setCommonDefaults(&x->common, OwnerDefaults{20, 40, "Collections", "collections", "", ""});
    x->kind = gensym("");
    x->collections = new std::vector<t_object *>;
    x->results = new std::vector<Item>;
    x->texts = new OwnerTexts;
    // Attached last, when the vectors that the other methods use already exist.
    attachToCollectionManager(&x->common.ob);
    return &x->common.ob;
}

// The objects are freed before the vector forgets them, and the count goes to 0 with it because
// collections_query loops by the count.
void releaseCollections(CollectionsOwner *x)
{
    for (t_object *c : *x->collections)
        object_free(c);
    x->collections->clear();
    x->count = 0;
}

void collections_free(CollectionsOwner *x)
{
    releaseCollections(x);
    delete x->collections;
    delete x->results;
    delete x->texts;
}

// Makes the next collections_finalize read the collections afresh. The result rows own their
// strings and remain usable.
void teardown(CollectionsOwner *x)
{
    if (!x->loaded)
        return;
    releaseCollections(x);
    x->loaded = 0;
}

long collections_basequery(CollectionsOwner *, long, char **sql)
{
    if (sql)
        *sql = nullptr;
    return 0;
}

long collections_baseresult(CollectionsOwner *, long, long, long, char **) { return 0; }

// Fills the vector in the order of the names. A name that yields no collection is skipped, so tab
// numbers are positions in the vector, not in the name list. If the listing fails, the owner still
// counts as loaded, with no tabs.
long collections_finalize(CollectionsOwner *x)
{
    if (x->loaded)
        return 0;
    const long sources = COLLECTION_SOURCE_USER | COLLECTION_SOURCE_PACKAGES;
    t_atomarray *names = nullptr;
    if (collection_getallnames(&names, sources) == 0 && names) {
        long count = 0;
        t_atom *atoms = nullptr;
        atomarray_getatoms(names, &count, &atoms);
        for (long i = 0; i < count; ++i) {
            if (t_collection *c = collection_findnamed(atom_getsym(atoms + i), sources))
                x->collections->push_back(&c->ob);
        }
    }
    // Freed whatever the call returned, as long as it gave an array.
    if (names)
        object_free(names);
    x->count = static_cast<t_atom_long>(x->collections->size());
    x->loaded = 1;
    return 0;
}

// Falls back to the empty symbol, so callers can read s_name without a test.
t_symbol *collectionName(t_object *collection)
{
    auto *name = static_cast<t_symbol *>(object_method(collection, gensym("getname")));
    return name ? name : gensym("");
}

// Tab i carries the name of collection i, and collections_ouc_dictionary relies on that same order
// to turn the tab number back into a name.
long collections_filtertab(CollectionsOwner *x, t_dictionary **tabs)
{
    if (!tabs)
        return 0;
    std::vector<t_atom> list(x->collections->size());
    for (size_t i = 0; i < list.size(); ++i) {
        t_dictionary *tab = dictionary_new();
        dictionary_appendstring(tab, gensym("label"), collectionName((*x->collections)[i])->s_name);
        atom_setobj(&list[i], tab);
    }
    *tabs = dictionary_new();
    dictionary_appendatoms(*tabs, gensym("tabs"), static_cast<long>(list.size()), list.data());
    dictionary_appendlong(*tabs, gensym("defaultvalue"), 0);
    return 0;
}

// Translates the chosen tab into the "category" entry that collections_query reads. A tab out of
// range gets a dictionary without it, and the query then has no rows.
long collections_ouc_dictionary(CollectionsOwner *x, long tab, long, t_dictionary **extra)
{
    if (!extra)
        return 0;
    *extra = dictionary_new();
    if (tab >= 0 && static_cast<size_t>(tab) < x->collections->size())
        dictionary_appendstring(*extra, gensym("category"), collectionName((*x->collections)[static_cast<size_t>(tab)])->s_name);
    return 0;
}

std::string lowered(const char *text)
{
    std::string out = text ? text : "";
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // above 127 can be as plain char.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Expects the search text in lower case already; only the name is lowered here. For "Biking", "ki"
// fails because it is short and not at the start, while "kin" has three characters and is found
// inside.
bool matches(const std::string &name, const std::string &search)
{
    if (search.empty())
        return true;
    const std::string lower = lowered(name.c_str());
    return lower.rfind(search, 0) == 0 || (search.size() >= 3 && lower.find(search) != std::string::npos);
}

long collections_query(CollectionsOwner *x, t_symbol *text, t_dictionary *extra, char **sql)
{
    if (sql)
        *sql = nullptr;
    // Cleared before the early returns, so a missing or unknown category shows no rows instead of
    // those of the previous query.
    x->results->clear();
    const char *category = dictionaryText(extra, "category");
    if (!category)
        return 0;
    t_object *chosen = nullptr;
    for (t_atom_long i = 0; i < x->count && !chosen; ++i) {
        t_object *c = (*x->collections)[static_cast<size_t>(i)];
        // Symbols are unique per text, so comparing the pointers compares the names.
        if (collectionName(c) == gensym(category))
            chosen = c;
    }
    if (!chosen)
        return 0;
    const std::string search = lowered(text ? text->s_name : "");
    for (auto &file : zov::browser::collectionFiles(chosen, true)) {
        // The name is tested before its string is moved into the row, since it may be empty
        // afterwards.
        if (matches(file.first, search))
            x->results->push_back({std::move(file.first), std::move(file.second)});
    }
    return 0;
}

// The two fields are name and path, in the order collections_nthresult fills and
// collections_filter reads them.
long collections_results(CollectionsOwner *x, long *rows, long *fields)
{
    if (rows)
        *rows = static_cast<long>(x->results->size());
    if (fields)
        *fields = 2;
    return 0;
}

// The pointers stay valid until the next query or until the owner is freed. A row out of range
// leaves the fields untouched and still returns 0.
long collections_nthresult(CollectionsOwner *x, long row, char **fields)
{
    if (!fields || row < 0 || static_cast<size_t>(row) >= x->results->size())
        return 0;
    Item &item = (*x->results)[static_cast<size_t>(row)];
    fields[0] = item.name.data();
    fields[1] = item.path.data();
    return 0;
}

// An unrecognised file name gives the empty symbol, so collections_makedetails can use the
// result's s_name directly.
t_symbol *kindOf(const char *filename)
{
    t_symbol *kind = nullptr;
    if (filekind_getname_fromfilename(filename, kTextType, &kind) != 0 || !kind)
        return gensym("");
    return kind;
}

// Shows the name, and stores the path in the metadata, where collections_getname looks for it.
long collections_filter(CollectionsOwner *x, long, long fieldcount, char **fields, t_dictionary *, char **display,
                        char *, t_dictionary **metadata, t_symbol **kind)
{
    const char *name = fieldAt(fieldcount, fields, 0);
    zov::browser::handOut(x->texts->display, name, display);
    if (kind)
        *kind = kindOf(name);
    if (metadata) {
        *metadata = dictionary_new();
        dictionary_appendstring(*metadata, gensym("path"), fieldAt(fieldcount, fields, 1));
    }
    return 0;
}

long collections_makedetails(CollectionsOwner *x, t_dictionary *row, char **text, char *mustfree)
{
    const std::string filename = zov::browser::rowFilename(row);
    x->kind = kindOf(filename.c_str());
    // Name and kind are escaped so that characters such as "<" appear as text beside the markup
    // added here. The single bar evaluates both calls, so the free flag is handled whatever
    // handOut returns.
    return zov::browser::handOut(x->texts->details,
                                 "<b>" + zov::browser::markupEscaped(filename.c_str()) + "</b><br />" + zov::browser::markupEscaped(x->kind->s_name), text) |
           clearFree(mustfree);
}

// The default name stands unless the panel has a result for the row with a non-empty path; only
// then is the row's file name used.
long collections_getname(CollectionsOwner *, t_object *panel, long row, t_symbol *defaultName, t_symbol **out)
{
    if (!out)
        return 0;
    *out = defaultName;
    auto *r = panel ? static_cast<t_dictionary *>(object_method(panel, gensym("getnthresult"), reinterpret_cast<void *>(row)))
                    : nullptr;
    const char *path = dictionaryText(rowMetadata(r), "path");
    if (path && *path)
        *out = gensym(zov::browser::rowFilename(r).c_str());
    return 0;
}

long collections_close(CollectionsOwner *x)
{
    x->closed = 1;
    if (x->pendingTeardown)
        teardown(x);
    x->pendingTeardown = 0;
    return 0;
}

// Reacts only to the collection manager, and only when data comes with the message. A closed owner
// drops its collections at once; an open one still has tabs that refer to them by position, so the
// teardown waits for collections_close.
long collections_notify(CollectionsOwner *x, t_symbol *, t_symbol *, t_object *sender, void *data)
{
    if (!sender || !data || !object_classname_compare(sender, gensym("collectionmanager")))
        return 0;
    if (x->closed)
        teardown(x);
    else
        x->pendingTeardown = 1;
    return 0;
}

} // namespace

void collectionsowner_initclass()
{
    // Makes a repeated call harmless: the class is built and registered once.
    if (g_collectionsClass)
        return;
    t_class *c = newUiOwnerClass("collections_categoryowner", zov::asMethod(&collections_free),
                                 sizeof(CollectionsOwner),
                                 commonAttributes(offsetof(CollectionsOwner, kind), offsetof(CollectionsOwner, multiselect)));
    addMethod(c, zov::asMethod(&collections_basequery), "basequery");
    addMethod(c, zov::asMethod(&collections_baseresult), "baseresult");
    addMethod(c, zov::asMethod(&collections_finalize), "finalize");
    addMethod(c, zov::asMethod(&collections_filtertab), "filtertab");
    addMethod(c, zov::asMethod(&collections_ouc_dictionary), "ouc_dictionary");
    addMethod(c, zov::asMethod(&collections_query), "query");
    addMethod(c, zov::asMethod(&collections_results), "results");
    addMethod(c, zov::asMethod(&collections_nthresult), "nthresult");
    addMethod(c, zov::asMethod(&collections_filter), "filter");
    addMethod(c, zov::asMethod(&collections_makedetails), "makedetails");
    addMethod(c, zov::asMethod(&collections_getname), "getname");
    addMethod(c, zov::asMethod(&collections_notify), "notify");
    addMethod(c, zov::asMethod(&collections_close), "close");
    class_register(gensym("nobox"), c);
    // Stored before the owner is registered, because collections_new allocates from this class.
    g_collectionsClass = c;
    categoryowner_register(gensym("browsecollections"), &collections_new);
}

} // namespace zov::browserui
