/* "browsermodel", the one model every browser panel queries: a query is kept and answered
   10 ms later, so a burst of keystrokes costs one walk of the rows, with the last query. The
   clock fires on the scheduler; it only sets a low-priority queue element, and the walk (the
   owner's calls, the database, the notification) runs on the main thread. A set element runs
   once however often it was set, so a burst that outlasts the clock still gives one walk.

   Rows are filled entry by entry: a file name holding quotes, "@", ";", "$" or "\" is kept
   whole, as a name holding a space is. A record of more than 100 fields is read as its first
   100. */
#include "browserui/panel/browsermodel.h"

#include <algorithm>
#include <vector>

#include "browser/categoryowner.h"
#include "browser/database.h"
#include "browser/filedatabase.h"
#include "browser/ownerkit.h"
#include "kernel/atomarray.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "kernel/types.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "time/clocks.h"
#include "time/mainqueue.h"

namespace zov::browserui {

namespace {

using zov::browser::BaseQueryFn;
using zov::browser::BaseResultFn;
using zov::browser::FilterFn;
using zov::browser::FinalizeFn;
using zov::browser::NthResultFn;
using zov::browser::QueryFn;
using zov::browser::ResultsFn;

// Turns a query dictionary into a dictionary of result rows by way of the category's owner, an
// object whose functions supply the rows and judge each one. model_query stores a clone and starts
// the clock, the clock sets the queue element, and browsermodel_resultstep looks up the owner, has
// walkRows build the rows and notifies the clients. "basequery" is a separate, immediate path that
// feeds database records to the owner and leaves the stored query and results alone. The class has
// to be registered before browsermodel_shared is first called.
constexpr long kModelFields = 100;

struct BrowserModel {
    t_object ob;
    t_dictionary *query;   /* owned clone of the last query */
    t_dictionary *results; /* owned; panels retain what they keep */
    t_clock *clock;
    t_qelem *step;
};

t_class *g_modelClass = nullptr;
t_object *g_sharedModel = nullptr;

// Gives null for a null category or a failed lookup; a null namespace is looked up as the empty
// symbol.
t_object *lookupOwner(t_symbol *category, t_symbol *classnamespace)
{
    t_object *owner = nullptr;
    if (!category || categoryowner_lookup(category, classnamespace ? classnamespace : gensym(""), &owner) != 0)
        return nullptr;
    return owner;
}

bool isDictionary(void *x) { return x && object_classname(x) == gensym("dictionary"); }

void model_clockfired(BrowserModel *x) { qelem_set(x->step); }

t_object *model_new()
{
    auto *x = static_cast<BrowserModel *>(object_alloc(g_modelClass));
    if (!x)
        return nullptr;
    x->clock = clock_new(x, zov::asMethod(&model_clockfired));
    x->step = qelem_new(x, zov::asMethod(&browsermodel_resultstep));
    // object_notify reaches the clients attached to a registered object, so the model needs a name
    // of its own here before it can announce results.
    object_register(gensym("nobox"), symbol_unique(), x);
    return &x->ob;
}

void model_free(BrowserModel *x)
{
    // The clock goes first because its callback sets the queue element; freed the other way round,
    // a late tick could reach a dead element.
    if (x->clock) {
        clock_unset(x->clock);
        object_free(x->clock);
    }
    if (x->step)
        qelem_free(x->step);
    if (x->query)
        object_release(reinterpret_cast<t_object *>(x->query));
    if (x->results)
        object_release(reinterpret_cast<t_object *>(x->results));
    // Lets browsermodel_shared make a new model instead of handing out a dangling pointer.
    if (g_sharedModel == &x->ob)
        g_sharedModel = nullptr;
}

void model_basequery(BrowserModel *, t_symbol *category, t_symbol *classnamespace)
{
    t_database *db = zovdb_getdb();
    t_object *owner = lookupOwner(category, classnamespace);
    if (!db || !owner)
        return;
    auto basequery = zov::browser::ownerFunction<BaseQueryFn>(owner, "basequery");
    auto baseresult = zov::browser::ownerFunction<BaseResultFn>(owner, "baseresult");
    // The owner is asked for statement 0, 1, 2 and so on until it leaves sql null. A statement
    // that yields no result is passed over without ending the loop, and its number is still used
    // up, so baseresult can tell by n which statement a record came from.
    for (long n = 0; basequery; ++n) {
        char *sql = nullptr;
        basequery(owner, n, &sql);
        if (!sql)
            break;
        t_db_result *result = nullptr;
        db_query_direct(db, &result, sql);
        if (!result)
            continue;
        const long fields = std::min(db_result_numfields(result), kModelFields);
        db_result_reset(result);
        long record = 0;
        while (char **row = db_result_nextrecord(result)) {
            if (baseresult)
                baseresult(owner, n, record, fields, row);
            ++record;
        }
        object_free(result);
    }
    // Runs once after the last statement, even if the owner has no "basequery" or no record came
    // back.
    if (auto finalize = zov::browser::ownerFunction<FinalizeFn>(owner, "finalize"))
        finalize(owner);
}

void model_query(BrowserModel *x, t_dictionary *query)
{
    if (!isDictionary(query))
        return;
    // Cloned before the old query is released, so a failed clone leaves the earlier query in
    // place.
    t_dictionary *kept = dictionary_clone(query);
    if (!kept)
        return;
    if (x->query)
        object_release(reinterpret_cast<t_object *>(x->query));
    x->query = kept;
    // Setting a pending clock again moves its deadline: queries at 0, 6 and 12 ms give one tick at
    // 22 ms.
    clock_fdelay(x->clock, 10);
}

// A missing key, a failed read or a null query all give the empty symbol, so callers never have to
// test for null.
t_symbol *querySymbol(t_dictionary *query, const char *key)
{
    t_symbol *value = nullptr;
    if (query && dictionary_getsym(query, gensym(key), &value) != 0)
        value = nullptr;
    return value ? value : gensym("");
}

/* One accepted row: the first field as the file name, the owner's kind, display name and
   metadata (which the row takes over). */
t_dictionary *resultRow(const char *filename, t_symbol *kind, const char *display, t_dictionary *metadata)
{
    // gensym keeps its own copy of the text, so the row outlives the database record and the
    // owner's buffers it was made from.
    t_dictionary *row = dictionary_new();
    dictionary_appendsym(row, gensym("filename"), gensym(filename ? filename : ""));
    if (kind)
        dictionary_appendsym(row, gensym("kind"), kind);
    dictionary_appendsym(row, gensym("displayname"), gensym(display ? display : ""));
    if (metadata)
        dictionary_appenddictionary(row, gensym("metadata"), reinterpret_cast<t_object *>(metadata));
    return row;
}

// The rows come from the database if the owner's "query" gives SQL, otherwise from its "results"
// and "nthresult" pair. Either way "filter" decides on each row and names it, and the caller owns
// the dictionary returned, which holds an empty list when nothing was accepted.
t_dictionary *walkRows(t_object *owner, t_symbol *text, t_dictionary *extra)
{
    std::vector<t_atom> accepted;
    char *sql = nullptr;
    if (auto query = zov::browser::ownerFunction<QueryFn>(owner, "query"))
        query(owner, text, extra, &sql);
    t_db_result *result = nullptr;
    long rows = 0, fields = 0;
    NthResultFn nthresult = nullptr;
    if (sql) {
        if (t_database *db = zovdb_getdb(); db && db_query_direct(db, &result, sql) == 0 && result) {
            rows = db_result_numrecords(result);
            fields = db_result_numfields(result);
            db_result_reset(result);
        }
    } else if (auto results = zov::browser::ownerFunction<ResultsFn>(owner, "results")) {
        results(owner, &rows, &fields);
        nthresult = zov::browser::ownerFunction<NthResultFn>(owner, "nthresult");
    }
    auto filter = zov::browser::ownerFunction<FilterFn>(owner, "filter");
    // Without a filter or a source of rows the loop is skipped, but the code below still frees the
    // result and builds the empty list.
    if (!filter || (!result && !nthresult))
        rows = 0;
    fields = std::max(0L, fields);
    // The owner fills as many fields as it reported; the filter sees the first 100.
    std::vector<char *> row(static_cast<size_t>(std::max(fields, kModelFields)), nullptr);
    // An owner reporting 130 fields gets a buffer of 130 and its filter is told 100; one reporting
    // 7 gets a buffer of 100 and its filter is told 7.
    const long seen = std::min(fields, kModelFields);
    accepted.reserve(static_cast<size_t>(std::max(0L, rows)));
    for (long i = 0; i < rows; ++i) {
        // Clears the last row's pointers, so a field that nthresult leaves unset reads as null and
        // not as the previous row's text.
        std::fill(row.begin(), row.end(), nullptr);
        if (result) {
            char **record = db_result_nextrecord(result);
            if (!record)
                break;
            std::copy(record, record + seen, row.begin());
        } else {
            nthresult(owner, i, row.data());
        }
        char *display = nullptr;
        char skip = 0;
        t_dictionary *metadata = nullptr;
        t_symbol *kind = nullptr;
        filter(owner, i, seen, row.data(), extra, &display, &skip, &metadata, &kind);
        // A skipped row never reaches resultRow, which would have taken the metadata over, so it
        // is freed here.
        if (skip) {
            if (metadata)
                object_free(metadata);
            continue;
        }
        t_atom a;
        atom_setobj(&a, resultRow(seen ? row[0] : nullptr, kind, display, metadata));
        accepted.push_back(a);
    }
    if (result)
        object_free(result);
    t_atomarray *array = atomarray_new(static_cast<long>(accepted.size()), accepted.data());
    // Makes the array own its rows: freeing the results dictionary frees the array and, with it,
    // each row.
    atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    t_dictionary *results = dictionary_new();
    dictionary_appendatomarray(results, gensym("results"), reinterpret_cast<t_object *>(array));
    return results;
}

} // namespace

void browsermodel_resultstep(t_object *model)
{
    auto *x = reinterpret_cast<BrowserModel *>(model);
    t_symbol *category = querySymbol(x->query, "category");
    t_symbol *text = querySymbol(x->query, "text");
    t_symbol *classnamespace = querySymbol(x->query, "classnamespace");
    t_object *extra = nullptr;
    if (x->query && dictionary_getdictionary(x->query, gensym("extra"), &extra) != 0)
        extra = nullptr;
    if (t_object *owner = x->query ? lookupOwner(category, classnamespace) : nullptr) {
        t_dictionary *results = walkRows(owner, text, reinterpret_cast<t_dictionary *>(extra));
        // The old results are released only after the walk has finished, so they stay readable
        // while the owner's functions run.
        if (x->results)
            object_release(reinterpret_cast<t_object *>(x->results));
        x->results = results;
    }
    // Sent without a query or an owner too; the clients then get the earlier results again, or
    // null if there were none.
    object_notify(x, gensym("results"), x->results);
}

t_dictionary *browsermodel_results(t_object *model) { return reinterpret_cast<BrowserModel *>(model)->results; }

void browsermodel_initclass()
{
    if (g_modelClass)
        return;
    t_class *c = class_new("browsermodel", zov::asMethod(&model_new), zov::asMethod(&model_free), sizeof(BrowserModel),
                           nullptr, 0);
    class_addmethod(c, zov::asMethod(&model_basequery), "basequery", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&model_query), "query", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_modelClass = c;
}

t_object *browsermodel_shared()
{
    if (!g_sharedModel)
        g_sharedModel = static_cast<t_object *>(object_new(gensym("nobox"), gensym("browsermodel")));
    return g_sharedModel;
}

} // namespace zov::browserui
