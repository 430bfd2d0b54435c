/*
 * Calls a category owner's methods through pointers looked up by message name and turns the raw
 * answers into C++ values that tests can compare. Out-parameters start at null or zero, so an
 * answer the owner leaves alone reads as an empty string, false or no tabs. The base-query walk
 * has a fixed order: ask for a statement, run it, hand over its rows, and call "finalize" after
 * the last one. Dictionaries and results are freed here once their strings are copied.
 */
#include "ownertest.h"

#include "object/atomaccessors.h"
#include "object/objects.h"

namespace zovtest {

using namespace zov::browser;

void runBaseQueries(t_object *owner, t_database *db)
{
    // The owner ends the walk by leaving sql null, so the loop has no bound of its own. A failed
    // ASSERT returns at once, and "finalize" is then not reached.
    for (long n = 0;; ++n) {
        char *sql = nullptr;
        ownerMethod<BaseQueryFn>(owner, "basequery")(owner, n, &sql);
        if (!sql)
            break;
        t_db_result *result = nullptr;
        ASSERT_EQ(db_query_direct(db, &result, sql), 0) << sql;
        const long fields = db_result_numfields(result);
        // Rows count from 0 again for each query, while n keeps rising.
        long i = 0;
        while (char **record = db_result_nextrecord(result))
            ownerMethod<BaseResultFn>(owner, "baseresult")(owner, n, i++, fields, record);
        object_free(result);
    }
    ownerMethod<FinalizeFn>(owner, "finalize")(owner);
}

std::string ownerQuery(t_object *owner, const char *text, t_dictionary *extra)
{
    char *sql = nullptr;
    ownerMethod<QueryFn>(owner, "query")(owner, gensym(text), extra, &sql);
    return sql ? sql : "";
}

Filtered ownerFilter(t_object *owner, std::vector<const char *> fields)
{
    Filtered f;
    char *display = nullptr;
    char skip = 0;
    t_dictionary *metadata = nullptr;
    t_symbol *kind = nullptr;
    ownerMethod<FilterFn>(owner, "filter")(owner, 0, static_cast<long>(fields.size()), const_cast<char **>(fields.data()),
                                           nullptr, &display, &skip, &metadata, &kind);
    f.skip = skip != 0;
    f.display = display ? display : "";
    f.kind = kind ? kind->s_name : "";
    if (metadata) {
        f.metadata = true;
        const char *description = nullptr;
        if (dictionary_getstring(metadata, gensym("description"), &description) == 0 && description)
            f.description = description;
        object_free(metadata);
    }
    return f;
}

std::vector<std::string> ownerTabs(t_object *owner)
{
    t_dictionary *tabs = nullptr;
    ownerMethod<FilterTabFn>(owner, "filtertab")(owner, &tabs);
    std::vector<std::string> labels;
    long count = 0;
    t_atom *atoms = nullptr;
    if (tabs && dictionary_getatoms(tabs, gensym("tabs"), &count, &atoms) == 0) {
        for (long i = 0; i < count; ++i) {
            t_symbol *label = nullptr;
            dictionary_getsym(static_cast<t_dictionary *>(atom_getobj(atoms + i)), gensym("label"), &label);
            labels.push_back(label ? label->s_name : "<none>");
        }
    }
    if (tabs) {
        // Starting at -1 keeps an unwritten value from passing as tab 0.
        t_atom_long defaultValue = -1;
        EXPECT_EQ(dictionary_getlong(tabs, gensym("defaultvalue"), &defaultValue), 0);
        EXPECT_EQ(defaultValue, 0);
        object_free(tabs);
    }
    return labels;
}

} // namespace zovtest
