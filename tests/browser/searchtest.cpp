/*
 * Runs search texts through the tokeniser, optimiser, parser or whole search and turns the results
 * into plain strings and vectors that tests can compare. SetUp installs an observer that collects
 * each SQL text in the static statements vector, and TearDown restores the default seams. A test
 * that searches calls placeThings first, which writes the rows to a file and opens it twice: once
 * for the search and once as oracle, a separate connection for checks. installCollections replaces
 * the seams, so it installs the observer again along with its folders.
 */
#include "searchtest.h"

#include <filesystem>
#include <fstream>

#include "browser/collections.h"
#include "browser/searchseams.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "kernel/atomarray.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "fixturefiles.h"

namespace zovtest {

// Static, so that the observers can append to it without holding a pointer to the fixture. All
// tests share it, which is why SetUp empties it.
std::vector<std::string> SearchTest::statements;

namespace {

// Writes the tokens depth first and checks on the way that each one points back to the group that
// holds it. The top level expects a null parent.
void tree(t_linklist *list, t_searchterm_token *parent, std::string &out)
{
    bool first = true;
    for (t_llelem *node = list ? list->head : nullptr; node; node = node->next) {
        auto *t = static_cast<t_searchterm_token *>(node->thing);
        // An empty list entry is skipped before the separator is written, so it leaves no double
        // space.
        if (!t)
            continue;
        EXPECT_EQ(t->parent, parent) << "parent of " << (t->kind ? t->value.text : "a group");
        if (!first)
            out += " ";
        first = false;
        if (t->kind == SEARCHTERM_GROUP)
            out += "G";
        if (t->key)
            out += std::string(t->key) + ":";
        // The value is a text or a list depending on the kind, so the kind is tested before either
        // is read.
        if (t->kind == SEARCHTERM_TERM)
            out += t->value.text;
        if (t->flags)
            out += "#" + std::to_string(t->flags);
        if (t->kind == SEARCHTERM_GROUP) {
            out += "{";
            tree(t->value.list, t, out);
            out += "}";
        }
    }
}

} // namespace

std::string tokenTree(t_linklist *list)
{
    std::string out;
    tree(list, nullptr, out);
    return out;
}

void optimised(const char *text, std::string &normalised, std::string &elements)
{
    t_linklist *tokens = unibrowser_search_searchstring_to_tokenlist(text);
    t_dictionary *d = dictionary_new();
    t_string *s = string_new("");
    unibrowser_search_optimize(tokens, s, d, nullptr);
    // Copies the text out, as the string object is freed below.
    normalised = string_getptr(s);
    elements.clear();
    long count = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys_ordered(d, &count, &keys);
    for (long i = 0; i < count; ++i) {
        t_object *array = nullptr;
        dictionary_getatomarray(d, keys[i], &array);
        long ac = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(array), &ac, &av);
        // Builds key=value,value;key=value. For "foo tag:bar" that is "other=foo;tags=bar".
        elements += (i ? ";" : "") + std::string(keys[i]->s_name) + "=";
        for (long j = 0; j < ac; ++j)
            elements += (j ? "," : "") + std::string(atom_getsym(av + j)->s_name);
    }
    dictionary_freekeys(d, count, keys);
    object_free(s);
    object_free(d);
    object_free(tokens);
}

std::string parsed(const char *text, long *code, bool optimise)
{
    t_linklist *tokens = unibrowser_search_searchstring_to_tokenlist(text);
    std::string normalised;
    if (optimise)
        zov::browser::optimizeInto(tokens, normalised, nullptr, nullptr);
    t_unibrowser_queryinfo record(tokens, false);
    const long result = unibrowser_search_parse(&record, nullptr);
    if (code)
        *code = result;
    // The record only borrows the tokens, so they are freed here. querystring can still run
    // afterwards because parsing has already written the text into the record.
    object_free(tokens);
    return record.querystring();
}

std::string prepareError(const std::string &sql)
{
    // Built once and kept for the whole process. It has the search's tables but no rows, which is
    // enough because statements are only compiled here.
    static sqlite3 *db = [] {
        sqlite3 *made = nullptr;
        sqlite3_open(":memory:", &made);
        sqlite3_exec(made, kSearchSchema, nullptr, nullptr, nullptr);
        return made;
    }();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    // SQLite compiles just the first statement and points tail at what follows it, so success here
    // does not prove that the text held only one.
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK)
        return sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    // Only spaces may follow. A semicolon ends the first statement, so a second one behind it is
    // reported here.
    for (; tail && *tail; ++tail)
        if (*tail != ' ')
            return std::string("text after the statement: ") + tail;
    // Empty text or a mere comment prepares without an error but gives a null statement. The
    // finalized pointer is only compared, not used.
    return stmt ? "" : "no statement";
}

void SearchTest::SetUp()
{
    BrowserTest::SetUp();
    statements.clear();
    // Every seam other than the observer starts out empty.
    zov::browser::SearchSeams seams{};
    seams.statementObserver = [](const std::string &sql) { statements.push_back(sql); };
    zov::browser::setSearchSeams(seams);
}

void SearchTest::TearDown()
{
    // The default seams come back before anything is closed, and the base class goes last, since
    // it tears down what this class builds on.
    zov::browser::setSearchSeams(zov::browser::defaultSearchSeams());
    std::filesystem::remove_all(userCollections());
    if (oracle)
        sqlite3_close(oracle);
    oracle = nullptr;
    BrowserTest::TearDown();
}

void SearchTest::placeThings(const std::vector<SearchRow> &rows)
{
    thingsFile = file("things.db");
    // The file must be complete before either connection opens it. The assertions below leave only
    // this function, so a failure does not stop the calling test by itself.
    writeThingsFile(thingsFile, rows);
    t_database *db = nullptr;
    ASSERT_EQ(db_open(gensym("things"), thingsFile.c_str(), &db), 0);
    opened.push_back(db);
    placeFileDatabase(db);
    ASSERT_EQ(sqlite3_open(thingsFile.c_str(), &oracle), SQLITE_OK);
}

long SearchTest::search(const char *text, std::vector<std::string> &filenames, t_dictionary **keep)
{
    filenames.clear();
    t_dictionary *d = dictionary_new();
    const long code = unibrowser_search_dosearch(text, d);
    t_object *rows = nullptr;
    // A search that ran no statement stores no result, and filenames then stays empty.
    if (dictionary_getatomarray(d, gensym("sqlresult"), &rows) == 0 && rows) {
        long ac = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(rows), &ac, &av);
        for (long i = 0; i < ac; ++i) {
            const char *name = nullptr;
            dictionary_getstring(reinterpret_cast<t_dictionary *>(atom_getobj(av + i)), gensym("_filename"), &name);
            // A row without a filename still takes a place in the list, so the number of rows
            // remains visible.
            filenames.push_back(name ? name : "<none>");
        }
    }
    // With keep the dictionary passes to the caller, who must free it; otherwise it is freed here.
    if (keep)
        *keep = d;
    else
        object_free(d);
    return code;
}

short folderId(const std::string &path)
{
    // The folder is created first so that the lookup can find it. The slash added below marks the
    // path as a folder with no file name behind it, and 0 is returned when the lookup fails.
    std::filesystem::create_directories(path);
    short folder = 0;
    char name[MAX_PATH_CHARS];
    return path_frompathname((path + "/").c_str(), &folder, name) == 0 ? folder : 0;
}

// The reverse of folderId. Folder 0 or a failed conversion gives an empty string, which callers
// must check before building a path from it.
std::string folderText(short folder)
{
    char text[MAX_PATH_CHARS], native[MAX_PATH_CHARS];
    native[0] = '\0';
    if (!folder || path_topathname(folder, "", text) != 0 ||
        path_nameconform(text, native, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0)
        return {};
    return native;
}

std::string SearchTest::userCollections() { return folderText(zov::browser::userCollectionsFolder(true)); }

namespace {

// Kept outside the fixture because the seams below are lambdas without captures, which can read
// these but no members.
short g_factory = 0, g_package = 0, g_packageCollections = 0;

} // namespace

void SearchTest::installCollections()
{
    const std::string fixtures = zovtest::fixtureFile("browser");
    const std::string user = userCollections();
    ASSERT_FALSE(user.empty());
    // Overwrites files of the same name, so leftovers from an earlier run do not make the copy
    // fail.
    for (const auto &entry : std::filesystem::directory_iterator(fixtures + "/collections"))
        std::filesystem::copy_file(entry.path(), user + "/" + entry.path().filename().string(),
                                   std::filesystem::copy_options::overwrite_existing);
    g_factory = folderId(fixtures);
    g_package = folderId(fixtures + "/package/Good Package");
    g_packageCollections = folderId(fixtures + "/package/Good Package/collections");
    ASSERT_NE(g_factory, 0);
    ASSERT_NE(g_packageCollections, 0);
    // The seams are set as a whole, so the observer from SetUp has to be given again or statements
    // would stay empty.
    zov::browser::SearchSeams seams{};
    seams.statementObserver = [](const std::string &sql) { statements.push_back(sql); };
    seams.factoryFolder = [] { return g_factory; };
    seams.packagePath = [](const char *name) -> short { return std::string(name) == "Good Package" ? g_package : 0; };
    seams.packageSubpaths = [](const char *) {
        t_linklist *list = linklist_new();
        // The entries are folder numbers stored as pointers. The flag marks them as plain data, so
        // the list does not try to free them as objects.
        linklist_flags(list, OBJ_FLAG_DATA);
        linklist_append(list, reinterpret_cast<void *>(static_cast<t_ptr_int>(g_packageCollections)));
        return list;
    };
    zov::browser::setSearchSeams(seams);
}

void SearchTest::writeText(const std::string &path, const std::string &text)
{
    // Binary mode keeps line ends as given. An existing file is replaced, and the folder must
    // already exist.
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace zovtest
