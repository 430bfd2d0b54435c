/* The code-generation owners: "browseulkvor" and "browseulkdsp" list the code-generation
   patcher files by SQL; "browseulkop_vor" and "browseulkop_dsp" list the operators of their
   class namespace ("vor.ulk", "dsp.ulk") themselves, by the categories of the operator
   dictionary bound to that namespace's symbol, or all of the namespace's classes. A category
   table has as many entries as the dictionary has categories; a category whose entry is no
   dictionary, like a missing operator dictionary, lists no operators. */

#include <algorithm>
#include <cstring>

#include "browser/ownerkit.h"
#include "kernel/console.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectutilities.h"

namespace zov::browser {

namespace {

/* Code-generation patcher files. */

struct FileOwner {
    // Has to stay the first member: the memory from object_alloc is cast to FileOwner, and
    // newFileOwner hands &common.ob back as the object itself.
    t_categoryowner_common common;
    t_symbol *kind;
    char basedone;
    char multiselect;
    // Owned by the object, made in newFileOwner and deleted in file_free. It holds strings whose
    // pointers are handed to callers, such as the details text, so these must not be kept beyond
    // the owner.
    OwnerTexts *texts;
};

// The two class pointers also tell the kinds apart in fileKind and mark for ulkowners_initclass
// that the class is already set up.
t_class *g_vorFiles = nullptr;
t_class *g_dspFiles = nullptr;

// Shared constructor: the class decides whether the object lists "ulkvor" or "ulkdsp" files, the
// defaults only what is shown. Null when the allocation fails.
t_object *newFileOwner(t_class *c, const OwnerDefaults &defaults)
{
    auto *x = static_cast<FileOwner *>(object_alloc(c));
    if (!x)
        return nullptr;
    setCommonDefaults(&x->common, defaults);
    x->kind = gensym("");
    x->texts = new OwnerTexts;
    return &x->common.ob;
}

t_object *ulkvor_new(t_symbol *, t_symbol *)
{
    return newFileOwner(g_vorFiles, {20, 40, "Ulk Vorlen", "Ulk Vorlen files", "kind:ulkvor", ""});
}

t_object *ulkdsp_new(t_symbol *, t_symbol *)
{
    return newFileOwner(g_dspFiles, {20, 40, "Ulk DSP", "Ulk DSP files", "kind:ulkdsp", ""});
}

// The methods are the same functions for both classes, so the kind is read from the object's
// class; whatever is not of the "ulkvor" class counts as "ulkdsp".
const char *fileKind(FileOwner *x) { return object_class(x) == g_vorFiles ? "ulkvor" : "ulkdsp"; }

void file_free(FileOwner *x) { delete x->texts; }

// The "basequery" of both families. A null SQL text tells that no statement has to run first; the
// same answer comes from operator_query, whose rows are not made by SQL.
long nothingToPrepare(t_object *, long, char **sql)
{
    if (sql)
        *sql = nullptr;
    return 0;
}

// Unlike operator_finalize there is no list to build here, so only the mark is set.
long file_finalize(FileOwner *x)
{
    x->basedone = 1;
    return 0;
}

long file_filtertab(FileOwner *, t_dictionary **tabs)
{
    if (tabs)
        *tabs = tabDictionary({});
    return 0;
}

// Each call makes a new dictionary, so what a caller adds to one does not show up in the next.
long emptyExtra(t_object *, long, long, t_dictionary **extra)
{
    if (extra)
        *extra = dictionary_new();
    return 0;
}

// For the vor class the statement selects _filename where _kind is 'ulkvor', with the condition
// for the typed text in the middle. That condition is pasted straight between two others without a
// connective, so filterCondition has to bring its own leading one or be empty. A null text counts
// as an empty one.
long file_query(FileOwner *x, t_symbol *text, t_dictionary *, char **sql)
{
    return handOut(x->texts->sql,
                   std::string("SELECT _filename FROM _things WHERE _kind IS '") + fileKind(x) + "' " +
                       filterCondition("_filename", text ? text->s_name : "", 0) + " AND _status = '' ORDER BY _filename",
                   sql);
}

// Every hit is tagged with the same kind string that file_query selects by, so both have to come
// from fileKind.
long file_filter(FileOwner *x, long, long fieldcount, char **fields, t_dictionary *, char **display, char *,
                 t_dictionary **metadata, t_symbol **kind)
{
    return filterByName(x->texts, fieldcount, fields, display, metadata, kind, gensym(fileKind(x)));
}

/* Shared by both families: the row's name in bold. */
long nameDetails(OwnerTexts *texts, const std::string &name, char **text, char *mustfree)
{
    // The name is escaped before the tags go round it, so that characters of the name can't act as
    // markup. The result is kept in texts because the caller gets a pointer into it with mustfree
    // 0: it holds until the next details call on this owner or until the owner is freed.
    texts->details = "<b>" + markupEscaped(name.c_str()) + "</b><br />";
    if (text)
        *text = texts->details.data();
    if (mustfree)
        *mustfree = 0;
    return 0;
}

long file_makedetails(FileOwner *x, t_dictionary *row, char **text, char *mustfree)
{
    return nameDetails(x->texts, rowFilename(row), text, mustfree);
}

/* Code-generation operators. */

struct OperatorOwner {
    t_categoryowner_common common;
    t_symbol *kind;
    char basedone;
    char multiselect;
    // Count and pointer mirror the vector "classes" and are set at the end of operator_finalize.
    // The pointer goes into the vector's storage, so any change to the vector needs both set anew.
    t_atom_long classcount;
    t_symbol **classlist;
    // Category and search text of the last query, kept because operator_query only stores them and
    // operator_results does the work. Neither is null after construction.
    t_symbol *category;
    t_symbol *search;
    std::vector<t_symbol *> *classes;
    // The rows of the last operator_results call, which operator_nthresult reads by index. Only
    // the vector is owned, not the symbols in it.
    std::vector<t_symbol *> *results;
    OwnerTexts *texts;
};

/* What each operator class keeps process-wide. */
struct OperatorClass {
    t_class *c = nullptr;
    t_symbol *classnamespace = nullptr;
    const char *name = nullptr; // in the error line
    // Shared by every owner of the class: operator_filtertab refills it and
    // operator_ouc_dictionary looks tabs up in it, so the order must be the one the tabs were made
    // in.
    std::vector<t_symbol *> categories;
};

OperatorClass g_vorOperators;
OperatorClass g_dspOperators;

// The way from an object back to its shared record; like fileKind, it takes any class other than
// the vor one as dsp.
OperatorClass &operatorClass(OperatorOwner *x)
{
    return object_class(x) == g_vorOperators.c ? g_vorOperators : g_dspOperators;
}

/* The dictionary bound to the namespace's symbol, or null. */
t_dictionary *operatorDictionary(OperatorClass &oc)
{
    if (!oc.classnamespace)
        return nullptr;
    // A symbol can have nothing bound to it, or an object of another class. The class name is
    // therefore checked before the cast, and the dictionary is looked up anew on each call rather
    // than kept, so a later binding is noticed.
    auto *thing = static_cast<t_object *>(oc.classnamespace->s_thing);
    if (!thing || !object_classname_compare(thing, gensym("dictionary")))
        return nullptr;
    return reinterpret_cast<t_dictionary *>(thing);
}

t_object *newOperatorOwner(OperatorClass &oc, const char *description)
{
    auto *x = static_cast<OperatorOwner *>(object_alloc(oc.c));
    if (!x)
        return nullptr;
    setCommonDefaults(&x->common, {20, 40, "Operators", description, "", ""});
    x->kind = gensym("");
    x->category = gensym("");
    x->search = gensym("");
    // These three are plain heap objects because object_alloc hands out raw memory and runs no
    // constructors; operator_free deletes them one by one.
    x->classes = new std::vector<t_symbol *>;
    x->results = new std::vector<t_symbol *>;
    x->texts = new OwnerTexts;
    return &x->common.ob;
}

t_object *ulkop_vor_new(t_symbol *, t_symbol *) { return newOperatorOwner(g_vorOperators, "Ulk Vorlen Operators"); }
t_object *ulkop_dsp_new(t_symbol *, t_symbol *) { return newOperatorOwner(g_dspOperators, "Ulk DSP Operators"); }

void operator_free(OperatorOwner *x)
{
    delete x->classes;
    delete x->results;
    delete x->texts;
}

/* The namespace's class names, "newobj" left out, sorted. */
long operator_finalize(OperatorOwner *x)
{
    // Cleared first, so that a missing namespace or a failed key lookup leaves an empty list
    // rather than the one of an earlier call.
    x->classes->clear();
    if (t_hashtab *table = class_namespace_fromsym(operatorClass(x).classnamespace)) {
        long count = 0;
        t_symbol **keys = nullptr;
        if (hashtab_getkeys(table, &count, &keys) == ZOV_ERR_NONE && keys) {
            // The symbols are copied out before the key array, which is the caller's to free, is
            // released.
            x->classes->assign(keys, keys + count);
            sysmem_freeptr(keys);
        }
    }
    // "newobj" is overwritten with the last name and the end dropped, which disturbs the order;
    // the sort therefore has to come after. With "b", "newobj", "a" this leaves "b", "a", then
    // "a", "b". An empty list finds nothing, so back() is not called on it.
    auto found = std::find(x->classes->begin(), x->classes->end(), gensym("newobj"));
    if (found != x->classes->end()) {
        *found = x->classes->back();
        x->classes->pop_back();
    }
    symbolarray_sort(static_cast<long>(x->classes->size()), x->classes->data());
    // Taken only now, since filling the vector can move its storage.
    x->classlist = x->classes->data();
    x->classcount = static_cast<t_atom_long>(x->classes->size());
    x->basedone = 1;
    return 0;
}

long operator_filtertab(OperatorOwner *x, t_dictionary **tabs)
{
    OperatorClass &oc = operatorClass(x);
    // Emptied before the lookup: when the dictionary is missing, the tabs come out empty instead
    // of showing the categories of an earlier call.
    oc.categories.clear();
    if (t_dictionary *operators = operatorDictionary(oc)) {
        long count = 0;
        t_symbol **keys = nullptr;
        // The keys are taken in the dictionary's own order, which becomes the order of the tabs.
        if (dictionary_getkeys_ordered(operators, &count, &keys) == ZOV_ERR_NONE && keys) {
            oc.categories.assign(keys, keys + count);
            sysmem_freeptr(keys);
        }
    } else {
        error("%s can't get operator dictionary", oc.name);
    }
    if (tabs)
        *tabs = tabDictionary(oc.categories, false); // categories are shown as they are
    return 0;
}

// Needs operator_filtertab to have run for this class, as the tab number is resolved against the
// list it fills; until then that list is empty.
long operator_ouc_dictionary(OperatorOwner *x, long tab, long, t_dictionary **extra)
{
    if (extra)
        *extra = categoryDictionary(operatorClass(x).categories, tab);
    return 0;
}

// Only notes what is asked for and answers with no SQL; operator_results then does the search.
// Null input is replaced by the empty symbol, so that later code can use both symbols without
// checks.
long operator_query(OperatorOwner *x, t_symbol *text, t_dictionary *extra, char **sql)
{
    x->search = text ? text : gensym("");
    t_symbol *category = extraCategory(extra);
    x->category = category ? category : gensym("");
    if (sql)
        *sql = nullptr;
    return 0;
}

// A search text matches at the start of a name at any length, but inside a name only from three
// bytes on, so that one or two letters don't bring up nearly everything. For "cycle", "cy" and
// "ycl" match while "yc" does not. An empty text matches every name, and case counts.
bool matches(t_symbol *name, t_symbol *search)
{
    const size_t length = std::strlen(search->s_name);
    if (length == 0 || std::strncmp(name->s_name, search->s_name, length) == 0)
        return true;
    return length >= 3 && std::strstr(name->s_name, search->s_name);
}

// Runs after operator_finalize, which gives the class list, and operator_query, which gives
// category and text. The rows it leaves are then fetched one at a time with operator_nthresult.
long operator_results(OperatorOwner *x, long *rows, long *fields)
{
    OperatorClass &oc = operatorClass(x);
    x->results->clear();
    if (fields)
        *fields = 1;
    t_dictionary *operators = operatorDictionary(oc);
    // Without the dictionary no rows are given even though the class list may be full. The results
    // were cleared above, so old rows can't be fetched either.
    if (!operators) {
        error("%s can't get operator dictionary", oc.name);
        if (rows)
            *rows = 0;
        return 0;
    }
    // The starting point is all classes of the namespace; it stays so when the dictionary has no
    // entry for the category.
    std::vector<t_symbol *> source = *x->classes;
    if (dictionary_hasentry(operators, x->category)) {
        // Emptied before the entry is examined, so a category whose entry is no dictionary gives
        // no rows instead of falling back to all classes.
        source.clear();
        t_object *entry = nullptr;
        dictionary_getdictionary(operators, x->category, &entry);
        long count = 0;
        t_symbol **keys = nullptr;
        if (entry && object_classname_compare(entry, gensym("dictionary")) &&
            dictionary_getkeys_ordered(reinterpret_cast<t_dictionary *>(entry), &count, &keys) == ZOV_ERR_NONE &&
            keys) {
            source.assign(keys, keys + count);
            sysmem_freeptr(keys);
        }
    }
    // Keeps the order of the source: sorted for the full class list, the dictionary's order for a
    // category.
    for (t_symbol *name : source) {
        if (matches(name, x->search))
            x->results->push_back(name);
    }
    if (rows)
        *rows = static_cast<long>(x->results->size());
    return 0;
}

long operator_nthresult(OperatorOwner *x, long row, char **fields)
{
    if (!fields)
        return 0;
    // A row outside the results gives a null field, not an error. A valid one points at the
    // symbol's own name, so there is nothing to free.
    fields[0] = row >= 0 && static_cast<size_t>(row) < x->results->size()
                    ? (*x->results)[static_cast<size_t>(row)]->s_name
                    : nullptr;
    return 0;
}

long operator_filter(OperatorOwner *x, long, long fieldcount, char **fields, t_dictionary *, char **display, char *,
                     t_dictionary **metadata, t_symbol **kind)
{
    // The rows are names of classes, not files, hence the fixed kind "object" for both namespaces.
    return filterByName(x->texts, fieldcount, fields, display, metadata, kind, gensym("object"));
}

long operator_makedetails(OperatorOwner *x, t_dictionary *row, char **text, char *mustfree)
{
    return nameDetails(x->texts, rowFilename(row), text, mustfree);
}

t_class *fileClass(const char *name)
{
    // The offsets tell the shared class code where this struct keeps its kind and multiselect
    // fields, as the file and operator structs have different layouts after the common part.
    t_class *c = newOwnerClass(name, zov::asMethod(&file_free), sizeof(FileOwner), offsetof(FileOwner, kind),
                               offsetof(FileOwner, multiselect));
    addOwnerMethod(c, zov::asMethod(&nothingToPrepare), "basequery");
    addOwnerMethod(c, zov::asMethod(&file_finalize), "finalize");
    addOwnerMethod(c, zov::asMethod(&file_filtertab), "filtertab");
    addOwnerMethod(c, zov::asMethod(&emptyExtra), "ouc_dictionary");
    addOwnerMethod(c, zov::asMethod(&file_query), "query");
    addOwnerMethod(c, zov::asMethod(&file_filter), "filter");
    addOwnerMethod(c, zov::asMethod(&file_makedetails), "makedetails");
    class_register(gensym("nobox"), c);
    return c;
}

void operatorClassInit(OperatorClass &oc, const char *name, const char *classnamespace, const char *shortName)
{
    t_class *c = newOwnerClass(name, zov::asMethod(&operator_free), sizeof(OperatorOwner),
                               offsetof(OperatorOwner, kind), offsetof(OperatorOwner, multiselect));
    addOwnerMethod(c, zov::asMethod(&nothingToPrepare), "basequery");
    addOwnerMethod(c, zov::asMethod(&operator_finalize), "finalize");
    addOwnerMethod(c, zov::asMethod(&operator_filtertab), "filtertab");
    addOwnerMethod(c, zov::asMethod(&operator_ouc_dictionary), "ouc_dictionary");
    addOwnerMethod(c, zov::asMethod(&operator_query), "query");
    addOwnerMethod(c, zov::asMethod(&operator_results), "results");
    addOwnerMethod(c, zov::asMethod(&operator_nthresult), "nthresult");
    addOwnerMethod(c, zov::asMethod(&operator_filter), "filter");
    addOwnerMethod(c, zov::asMethod(&operator_makedetails), "makedetails");
    class_register(gensym("nobox"), c);
    // The record is filled before ulkowners_initclass registers the constructor, which allocates
    // from oc.c; the namespace symbol must be there for operator_finalize and operatorDictionary.
    oc.c = c;
    oc.classnamespace = gensym(classnamespace);
    oc.name = shortName;
}

} // namespace

// Can be called again without effect: each of the four classes has its own check. Within each
// block the class is made first, because the constructor registered after it uses the class
// pointer.
void ulkowners_initclass()
{
    if (!g_dspFiles) {
        g_dspFiles = fileClass("ulkdsp_categoryowner");
        categoryowner_register(gensym("browseulkdsp"), &ulkdsp_new);
    }
    if (!g_vorFiles) {
        g_vorFiles = fileClass("ulkvor_categoryowner");
        categoryowner_register(gensym("browseulkvor"), &ulkvor_new);
    }
    if (!g_dspOperators.c) {
        operatorClassInit(g_dspOperators, "ulkop_dsp_categoryowner", "dsp.ulk", "ulkop_dsp");
        categoryowner_register(gensym("browseulkop_dsp"), &ulkop_dsp_new);
    }
    if (!g_vorOperators.c) {
        operatorClassInit(g_vorOperators, "ulkop_vor_categoryowner", "vor.ulk", "ulkop_vor");
        categoryowner_register(gensym("browseulkop_vor"), &ulkop_vor_new);
    }
}

} // namespace zov::browser

extern "C" {

// Both hand out the bound dictionary itself, not a copy, so changes to it show in the browser's
// lists. They give null before ulkowners_initclass has run or while no dictionary is bound.
t_dictionary *ulkop_vor_get_operator_dictionary(void) { return zov::browser::operatorDictionary(zov::browser::g_vorOperators); }
t_dictionary *ulkop_dsp_get_operator_dictionary(void) { return zov::browser::operatorDictionary(zov::browser::g_dspOperators); }

} // extern "C"
