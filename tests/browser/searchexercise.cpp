/*
 * Runs the search code on arbitrary bytes and asserts what must hold for any input. A search text
 * goes through tokenising, optimising and parsing, and the resulting SQL is compiled against an
 * empty in-memory database. Completion statements, gathered while the completion runs, are
 * compiled on a database the caller passes in, with a callback noting the tables they read.
 * Collection bytes go through a real file, and whatever collection comes back is read, cloned,
 * converted and freed. The SQL is only prepared here, not stepped.
 */
#include "searchexercise.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <fstream>

#include "browser/collections.h"
#include "browser/search.h"
#include "files/pathnames.h"
#include "kernel/atomarray.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "searchfixture.h"
#include "zov/search.h"

namespace zovtest {

void exerciseSearchBytes(const std::string &bytes)
{
    // Made once and kept for the whole process. It needs the schema, so that column names resolve
    // while preparing, but no rows.
    static sqlite3 *db = [] {
        sqlite3 *made = nullptr;
        sqlite3_open(":memory:", &made);
        sqlite3_exec(made, kSearchSchema, nullptr, nullptr, nullptr);
        return made;
    }();
    const std::string text(bytes.c_str()); // the search takes a C text
    t_linklist *tokens = unibrowser_search_searchstring_to_tokenlist(text.c_str());
    ASSERT_NE(tokens, nullptr);
    t_dictionary *elements = dictionary_new();
    std::string normalised;
    zov::browser::optimizeInto(tokens, normalised, elements, nullptr);
    t_unibrowser_queryinfo record(tokens, false);
    record.select = "SELECT _filename FROM _things WHERE ";
    // A nonzero result leaves no statement to check, which is an accepted outcome for such texts.
    if (unibrowser_search_parse(&record, nullptr) == 0) {
        const std::string sql = record.querystring();
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail);
        // However long the search or deep its groups, the statement stays within SQLite's depths.
        ASSERT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(db) << "\n" << sql.substr(0, 2000);
        ASSERT_NE(stmt, nullptr);
        // SQLite compiles only the first statement and points tail at what follows it, so anything
        // but spaces there would mean the text had split in two.
        for (; tail && *tail; ++tail)
            ASSERT_EQ(*tail, ' ') << "one whole statement";
        sqlite3_finalize(stmt);
    }
    object_free(elements);
    object_free(tokens);
}

namespace {

/* The tables a statement reads, as the engine's authorizer sees them while preparing. */
int tablesRead(void *seen, int action, const char *table, const char *, const char *, const char *)
{
    if (action == SQLITE_READ && table)
        static_cast<std::vector<std::string> *>(seen)->push_back(table);
    // Any other answer would make SQLite refuse or alter the statement being prepared.
    return SQLITE_OK;
}

} // namespace

void exerciseCompletionBytes(const std::string &bytes, sqlite3 *oracle, std::vector<std::string> &statements)
{
    if (bytes.empty())
        return;
    // The cast keeps bytes above 127 from giving a negative mode: 0xFF is 255, and 255 % 3 is 0.
    const long mode = static_cast<unsigned char>(bytes[0]) % 3;
    const std::string text(bytes.c_str() + 1); // the completion takes a C text
    statements.clear();
    t_dictionary *d = dictionary_new();
    unibrowser_search_autocomplete_dosearch(mode, text.c_str(), d);
    object_free(d);
    for (const std::string &sql : statements) {
        std::vector<std::string> reads;
        sqlite3_set_authorizer(oracle, &tablesRead, &reads);
        sqlite3_stmt *stmt = nullptr;
        const char *tail = nullptr;
        const int rc = sqlite3_prepare_v2(oracle, sql.c_str(), -1, &stmt, &tail);
        // Detached before the assertions, since a failing one leaves the function and the oracle
        // would keep a pointer to the dead reads.
        sqlite3_set_authorizer(oracle, nullptr, nullptr);
        ASSERT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(oracle) << "\n" << sql.substr(0, 2000);
        ASSERT_NE(stmt, nullptr);
        sqlite3_finalize(stmt);
        for (; tail && *tail; ++tail)
            ASSERT_EQ(*tail, ' ') << "one whole statement";
        // With no reads at all the loop below would pass without checking anything.
        ASSERT_FALSE(reads.empty()) << sql.substr(0, 2000);
        for (const std::string &table : reads)
            ASSERT_EQ(table, "_things") << sql.substr(0, 2000);
    }
}

void exerciseCollectionBytes(const std::string &folder, const std::string &bytes)
{
    // The temporary stream closes at the end of this line, so the file is complete before it is
    // read; each call replaces the last contents.
    std::ofstream(folder + "/Fuzz.zovcoll", std::ios::binary) << bytes;
    short path = 0;
    char name[MAX_PATH_CHARS];
    ASSERT_EQ(path_frompathname((folder + "/").c_str(), &path, name), 0);
    t_collection *c = collection_getnamedinvol(nullptr, path, gensym("Fuzz"));
    if (!c)
        return;
    EXPECT_NE(c->name, nullptr);
    object_method(c, gensym("gettype"));
    auto *contents = static_cast<t_atomarray *>(object_method(c, gensym("getcontents")));
    ASSERT_NE(contents, nullptr);
    // The contents, the clone and the dictionary are each freed here, apart from the collection
    // itself.
    object_free(contents);
    if (t_object *copy = static_cast<t_object *>(object_clone(c)))
        object_free(copy);
    object_free(collection_todictionary(c));
    object_free(c);
}

} // namespace zovtest
