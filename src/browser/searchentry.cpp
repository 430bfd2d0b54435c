/* The browser search as a whole: tokenise, optimise and parse the user's text around a
   fixed SELECT over _things, run it on the file database's connection and hand back the rows,
   the normalised text and the elements. Beside it: rows into a dictionary, the open
   projects' status condition, the object of the day, and the collection membership testers.

   Project names go between single quotes with "'" doubled; the repository folder goes
   between double quotes with '"' doubled. A NULL field is stored as "" in a row dictionary.
   The object of the day tries each record at most once and stores nothing when none has a
   snippet. */
#include "browser/collections.h"
#include "browser/categoryowner.h"
#include "browser/search.h"
#include "browser/searchseams.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "browser/filedatabase.h"
#include "kernel/console.h"
#include "kernel/datetime.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/objects.h"

namespace {

const char *const kNoDatabase = "browser error: can't open the database.";

// The text stops with two parentheses open, one around the whole fixed condition and one around
// the status test. unibrowser_search_addprojectstatus can therefore add its OR terms directly, and
// unibrowser_search_dosearch closes both afterwards. A change to the nesting here has to be
// matched there.
const char *const kHead = "SELECT DISTINCT _filename, _kind, _type, _typedesc, _added, _created, _modified, _tags, "
                          "_path, _name, _desc, _package, _icon FROM _things WHERE (_filename IS NOT NULL AND "
                          "(_status IS ''";

/* Runs one statement of the search on the file database's connection. */
long runSearchStatement(t_database *db, const std::string &sql, t_db_result **result)
{
    // The observer is handed the exact text before it runs, so it also sees statements that then
    // fail.
    zov::browser::searchSeams().statementObserver(sql);
    return db_query_direct(db, result, sql.c_str());
}

// Builds the query for objects that have a reference page: the inner SELECT gathers the names of
// 'reffile' records from the listed packages and documentation folders, and the outer one keeps
// objects that are not aliases. The path alternatives sit in a parenthesis left open until the
// end, so the repository folder can join as one more OR.
std::string ootdStatement()
{
    std::string sql = "SELECT _name, _desc FROM _things WHERE _status IS '' AND _kind IS 'object' AND _aliasof IS "
                      "NULL AND _name IN (SELECT _name from _things WHERE _kind IS 'reffile' AND _status IS '' AND "
                      "_package in ('Zov', 'Sivo', 'Vorlen', 'Zov for Uvra') AND (_path LIKE 'OST:/docs%'";
    if (t_symbol *repository = zovdb_ostrepos(); repository && *repository->s_name) {
        char *escaped = escape_forlike(repository->s_name);
        // The folder is escaped for LIKE first, so a "%" or "_" in its name matches only itself,
        // and the wildcard added after it stays active. ESCAPE is needed for those backslashes to
        // count.
        sql += " OR _path LIKE \"" + zov::browser::doubled(escaped ? escaped : "", '"') +
               "/zovsivo-misc/z5-docs/refpages/%\" ESCAPE '\\'";
        sysmem_freeptr(escaped);
    }
    // Closes the path alternatives and then the inner SELECT.
    return sql + "))";
}

/* The collections the category owners test membership against. */
void collectionTesters(std::vector<std::pair<t_symbol *, t_dictionary *>> &testers)
{
    t_atomarray *names = nullptr;
    if (collection_getallnames(&names, COLLECTION_SOURCE_USER | COLLECTION_SOURCE_FACTORY |
                                           COLLECTION_SOURCE_PACKAGES) != 0)
        return;
    long argc = 0;
    t_atom *argv = nullptr;
    atomarray_getatoms(names, &argc, &argv);
    for (long i = 0; i < argc; ++i) {
        t_symbol *name = atom_getsym(argv + i);
        bool seen = false;
        // A name can be listed more than once because three sources are asked together. The first
        // entry stored for a name wins; a name whose lookup failed is not stored and is tried
        // again if it recurs.
        for (const auto &entry : testers)
            seen = seen || entry.first == name;
        if (seen)
            continue;
        t_collection *c = collection_findnamed(name, COLLECTION_SOURCE_USER | COLLECTION_SOURCE_FACTORY |
                                                         COLLECTION_SOURCE_PACKAGES);
        t_dictionary *test = nullptr;
        // On success the dictionary passes to the testers list and is not freed here. The
        // collection object was needed only to fill it and is released either way.
        if (c && collection_maketestdictionary(reinterpret_cast<t_object *>(c), &test) == 0)
            testers.emplace_back(name, test);
        if (c)
            object_free(c);
    }
    object_free(names);
}

} // namespace

// Appends one " OR _status IS ..." per named open project, so the stream must already end inside
// an open parenthesis after a first condition. A project called Bob's adds: OR _status IS
// 'project:Bob''s'. With no list of projects the stream stays as it was.
void unibrowser_search_addprojectstatus(std::string &stream)
{
    auto *projects = static_cast<t_linklist *>(gensym("##currently_open_projects##")->s_thing);
    if (!projects)
        return;
    for (t_llelem *node = projects->head; node; node = node->next) {
        if (!node->thing)
            continue;
        t_symbol *name = object_attr_getsym(node->thing, gensym("name"));
        if (!name || !*name->s_name)
            continue;
        stream += " OR _status IS 'project:" + zov::browser::doubled(name->s_name, '\'') + "'";
    }
}

namespace zov::browser {

// Lists a collection's files as pairs of name and path. A "filelist" gives one pair per atom with
// an empty path, while a "query" is run through unibrowser_search_dosearch and its rows supply
// both. Other types, and a collection without contents, give an empty list.
std::vector<std::pair<std::string, std::string>> collectionFiles(t_object *collection, bool emptyFindsNothing)
{
    std::vector<std::pair<std::string, std::string>> files;
    auto *type = static_cast<t_symbol *>(object_method(collection, gensym("gettype")));
    auto *contents = static_cast<t_atomarray *>(object_method(collection, gensym("getcontents")));
    long argc = 0;
    t_atom *argv = nullptr;
    if (contents)
        atomarray_getatoms(contents, &argc, &argv);
    if (type == gensym("filelist")) {
        for (long i = 0; i < argc; ++i) {
            char *text = nullptr;
            long size = 0;
            // Each atom is turned into text by itself, so a file name holding blanks stays one
            // entry.
            if (atom_gettext(1, argv + i, &size, &text, ATOM_GETTEXT_PLAIN_SYMBOLS) == 0 && text && *text)
                files.emplace_back(text, "");
            sysmem_freeptr(text);
        }
    } else if (type == gensym("query") && argc > 0) {
        char *text = nullptr;
        long size = 0;
        // Here all atoms are joined into one text, since together they form a single search.
        atom_gettext(argc, argv, &size, &text, ATOM_GETTEXT_PLAIN_SYMBOLS);
        t_dictionary *found = dictionary_new();
        t_object *rows = nullptr;
        // With emptyFindsNothing set, an empty query is not searched at all; otherwise it goes to
        // the search like any other text.
        if (text && (*text || !emptyFindsNothing) && unibrowser_search_dosearch(text, found) == 0 &&
            dictionary_getatomarray(found, searchWords().sqlresult, &rows) == 0 && rows) {
            long count = 0;
            t_atom *row = nullptr;
            atomarray_getatoms(reinterpret_cast<t_atomarray *>(rows), &count, &row);
            for (long i = 0; i < count; ++i) {
                auto *d = reinterpret_cast<t_dictionary *>(atom_getobj(row + i));
                const char *filename = nullptr;
                const char *path = nullptr;
                // A row without a file name is dropped, but a missing path only becomes "".
                if (dictionary_getstring(d, gensym("_filename"), &filename) != 0 || !filename)
                    continue;
                if (dictionary_getstring(d, gensym("_path"), &path) != 0)
                    path = nullptr;
                files.emplace_back(filename, path ? path : "");
            }
        }
        sysmem_freeptr(text);
        // The rows and their strings belong to this dictionary, so it may go only after the loop
        // has copied them into the pairs.
        object_free(found);
    }
    if (contents)
        object_free(contents);
    return files;
}

// Only the function is registered here; the membership dictionaries are built when it is called.
void installCollectionTesters() { setCollectionSource(&collectionTesters); }

} // namespace zov::browser

extern "C" {

// Stores the rows under the sqlresult word as an array of dictionaries, one per record, keyed by
// field name. A result without records still stores an empty array, so a reader can tell it from a
// search that failed.
void db_result_to_dictionary(t_db_result *result, t_dictionary *d)
{
    if (!d)
        return;
    t_atomarray *rows = atomarray_new(0, nullptr);
    if (!rows)
        return;
    // Makes the array the owner of its row dictionaries, so that freeing the array frees them too.
    atomarray_flags(rows, ATOMARRAY_FLAG_FREECHILDREN);
    const long records = db_result_numrecords(result);
    const long fields = db_result_numfields(result);
    std::vector<t_symbol *> names;
    // Field names become symbols once, before the rows, and are then reused by index for every
    // record.
    for (long f = 0; f < fields; ++f) {
        const char *name = db_result_fieldname(result, f);
        names.push_back(gensym(name ? name : ""));
    }
    for (long r = 0; r < records; ++r) {
        t_dictionary *row = dictionary_new();
        for (long f = 0; f < fields; ++f) {
            const char *value = db_result_string(result, r, f);
            dictionary_appendstring(row, names[static_cast<size_t>(f)], value ? value : "");
        }
        t_atom a;
        atom_setobj(&a, row);
        atomarray_appendatom(rows, &a);
    }
    dictionary_appendatomarray(d, zov::browser::searchWords().sqlresult, reinterpret_cast<t_object *>(rows));
}

// Returns 0 only when the rows, the normalised text and the elements have all been put into
// result. No tokens, a failed parse, a missing database, a failed statement or a null result give
// -1 and leave result untouched.
long unibrowser_search_dosearch(const char *text, t_dictionary *result)
{
    std::string select = kHead;
    unibrowser_search_addprojectstatus(select);
    // Closes the status test and the fixed condition left open by kHead, and ends in AND because
    // the user's conditions follow.
    select += ") AND _kind NOT IN ('folder', 'application')) AND ";
    t_linklist *tokens = unibrowser_search_searchstring_to_tokenlist(text);
    if (!tokens || linklist_getsize(tokens) == 0) {
        if (tokens)
            object_free(tokens);
        return -1;
    }
    t_dictionary *elements = dictionary_new();
    std::string normalised;
    // This has to come before the parse: it regroups the token list in place, and the statement is
    // built from that same list.
    zov::browser::optimizeInto(tokens, normalised, elements, nullptr);
    // Each written term ends in a blank, so the last one is taken off.
    if (!normalised.empty())
        normalised.pop_back();
    // Documentation kinds are left out unless the search says what it wants by kind, collection or
    // lastadded. A search for "foo" gets the extra condition, one for "kind:foo" does not. The
    // test reads the normalised text, where keys are written with their colon.
    if (normalised.find("kind:") == std::string::npos && normalised.find("collection:") == std::string::npos &&
        normalised.find("lastadded:") == std::string::npos)
        select += std::string(" (_kind NOT IN ") + zov::browser::kDocumentationKinds + ") AND ";
    t_unibrowser_queryinfo record(tokens, false);
    record.select = select;
    const long parsed = unibrowser_search_parse(&record, nullptr);
    long code = -1;
    t_database *db = parsed == 0 ? zovdb_getdb() : nullptr;
    if (parsed == 0 && !db)
        error("%s", kNoDatabase);
    t_db_result *rows = nullptr;
    if (db && runSearchStatement(db, record.querystring(), &rows) == 0 && rows && result) {
        db_result_to_dictionary(rows, result);
        dictionary_appendstring(result, zov::browser::searchWords().optimized, normalised.c_str());
        dictionary_appenddictionary(result, zov::browser::searchWords().elements, reinterpret_cast<t_object *>(elements));
        // The elements now belong to result; clearing the pointer keeps the release below from
        // freeing them a second time.
        elements = nullptr;
        code = 0;
    }
    if (rows)
        object_free(rows);
    if (elements)
        object_free(elements);
    object_free(tokens);
    return code;
}

// Stores the name and description of one object that has a snippet. Only a missing database
// returns -1; a failed query or a day without a suitable object returns 0 with nothing added to d.
long unibrowser_search_ootd(t_dictionary *d)
{
    const std::string sql = ootdStatement();
    t_database *db = zovdb_getdb();
    if (!db) {
        error("%s", kNoDatabase);
        return -1;
    }
    t_db_result *result = nullptr;
    if (runSearchStatement(db, sql, &result) == 0 && result) {
        const long n = db_result_numrecords(result);
        if (n > 0 && d) {
            t_datetime today;
            systime_datetime(&today);
            // With the time of day cleared, the seed is the same from midnight to midnight, so
            // repeated calls on one day pick the same object as long as the rows do not change.
            today.hour = today.minute = today.second = today.millisecond = 0;
            std::srand(static_cast<unsigned>(systime_datetoseconds(&today)));
            std::vector<bool> tried(static_cast<size_t>(n), false);
            for (long attempts = 0; attempts < n; ++attempts) {
                long index = std::rand() % n;
                // Steps on from a record already tried, wrapping at the end: with five records and
                // 4 used, a draw of 4 moves to 0. At most n attempts are made, so an untried
                // record remains and this loop ends.
                while (tried[static_cast<size_t>(index)])
                    index = (index + 1) % n;
                tried[static_cast<size_t>(index)] = true;
                const char *name = db_result_string(result, index, 0);
                if (!name || !zov::browser::searchSeams().snippetExistsForObjectName(name))
                    continue;
                const char *description = db_result_string(result, index, 1);
                dictionary_appendstring(d, gensym("name"), name);
                dictionary_appendstring(d, gensym("description"), description ? description : "");
                break;
            }
        }
    }
    if (result)
        object_free(result);
    return 0;
}

// Fills *test with one entry per file name, value 1, so membership is a key lookup; paths are not
// kept. The caller owns the dictionary. A null collection gives an empty dictionary and success.
t_zov_err collection_maketestdictionary(t_object *collection, t_dictionary **test)
{
    if (!test)
        return -1;
    *test = dictionary_new();
    if (!collection || !*test)
        return *test ? 0 : -1;
    for (const auto &file : zov::browser::collectionFiles(collection))
        dictionary_appendlong(*test, gensym(file.first.c_str()), 1);
    return 0;
}

} // extern "C"
