/* Snippet search: snippet files of the file database by id, by exact object or snippet name, or
   by a loose text matched at the word starts of snippet names and contained object names; and
   one snippet file's info completed from its database row.

   User text reaches SQL only as literals: LIKE patterns through escape_forlike, with ESCAPE
   after every pattern that then holds a backslash; the exact name between single quotes with
   "'" doubled; the single-file lookup's name and folder between double quotes with '"'
   doubled. Statements are built in growing strings. Snippet files are small patchers: a file
   over 16 MB is taken for something else and skipped before it is read. */
#include "browser/search.h"
#include "browser/searchseams.h"
#include "browser/snippetpaths.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "browser/filedatabase.h"
#include "files/dictionaryfiles.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace {

constexpr long long kLargestSnippetFile = 16LL * 1024 * 1024;

/* The LIKE form of a term and the clause each of its patterns ends with. */
struct LikeTerm {
    std::string pattern, clause;
};

LikeTerm likeTerm(const char *text)
{
    char *escaped = escape_forlike(text);
    LikeTerm term{escaped ? escaped : "", " "};
    sysmem_freeptr(escaped);
    if (term.pattern.find('\\') != std::string::npos)
        term.clause = " ESCAPE '\\' ";
    return term;
}

/* The word-start patterns of one term: at the start, or after a blank, ".", "-" or "_", of the
   name or of an object name between colons. */
void appendPatternGroup(std::string &sql, const LikeTerm &t, bool openBracket)
{
    const std::string &p = t.pattern, &k = t.clause;
    if (openBracket)
        sql += "(";
    sql += "_name LIKE '" + p + "%'" + k + "OR ";
    sql += "_name LIKE '% " + p + "%'" + k + "OR ";
    sql += "_name LIKE '%." + p + "%'" + k + "OR ";
    sql += "_name LIKE '%-" + p + "%'" + k + "OR ";
    sql += "_name LIKE '%\\_" + p + "%' ESCAPE '\\' OR ";
    sql += "_refs LIKE '%:" + p + "%'" + k + "OR ";
    sql += "_refs LIKE '%." + p + "%'" + k + "OR ";
    sql += "_refs LIKE '%-" + p + "%'" + k + "OR ";
    sql += "_refs LIKE '%\\_" + p + "%' ESCAPE '\\') ";
}

std::string searchStatement(long id, const char *text, bool exact)
{
    std::string sql = "SELECT _filename, _path, _id, _meta FROM _things WHERE _kind IS 'snippetfile' AND _status IS "
                      "'' AND (";
    if (id) {
        sql += "_id IS " + std::to_string(id);
    } else if (exact) {
        const LikeTerm t = likeTerm(text);
        sql += "(_name IS '" + zov::browser::doubled(text, '\'') + "' OR _refs LIKE '%:" + t.pattern + ":%'" +
               t.clause + ") ";
    } else {
        appendPatternGroup(sql, likeTerm(text), true);
        if (std::strchr(text, ' ')) {
            const std::string whole = text;
            size_t start = 0;
            while (start <= whole.size()) {
                size_t end = whole.find(' ', start);
                if (end == std::string::npos)
                    end = whole.size();
                if (end > start) {
                    sql += " OR (";
                    appendPatternGroup(sql, likeTerm(whole.substr(start, end - start).c_str()), false);
                }
                start = end + 1;
            }
        }
    }
    return sql + ")";
}

bool carriesCodeGenerationType(const char *meta) { return meta && std::strstr(meta, "\"type\" : \"ulk"); }

bool smallEnough(short path, const char *filename)
{
    char full[MAX_PATH_CHARS], native[MAX_PATH_CHARS];
    struct stat info {};
    if (path_topathname(path, filename, full) != 0 ||
        path_nameconform(full, native, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0 || stat(native, &info) != 0)
        return false;
    return S_ISREG(info.st_mode) && info.st_size <= kLargestSnippetFile;
}

/* The file's snippet info, the file's dictionary kept in file (release it), or null. */
t_dictionary *readSnippetInfo(const char *filename, short path, t_dictionary **file)
{
    *file = nullptr;
    if (!smallEnough(path, filename) || dictionary_read(filename, path, file) != ZOV_ERR_NONE || !*file)
        return nullptr;
    t_object *patcher = nullptr, *info = nullptr;
    if (dictionary_getdictionary(*file, gensym("patcher"), &patcher) != ZOV_ERR_NONE || !patcher ||
        dictionary_getdictionary(reinterpret_cast<t_dictionary *>(patcher), gensym("snippetinfo"), &info) !=
            ZOV_ERR_NONE ||
        !info || object_classname(info) != gensym("dictionary"))
        return nullptr;
    return reinterpret_cast<t_dictionary *>(info);
}

void addRowEntries(t_dictionary *info, short path, long id, const char *meta)
{
    if (zov::browser::snippetFolderIsReadonly(path))
        dictionary_appendlong(info, gensym("readonly"), 1);
    dictionary_appendlong(info, gensym("id"), id);
    if (carriesCodeGenerationType(meta))
        dictionary_appendlong(info, gensym("ulksnippet"), 1);
}

t_database *snippetDatabase() { return reinterpret_cast<t_database *>(zovdb_getdb()); }

long runSnippetStatement(t_database *db, const std::string &sql, t_db_result **result)
{
    zov::browser::searchSeams().statementObserver(sql);
    return db_query_direct(db, result, sql.c_str());
}

} // namespace

long unibrowser_search_snippets_dosearch(long id, const char *text, t_dictionary *results, long exact)
{
    if (!id && (!text || !*text))
        return -1;
    t_database *db = snippetDatabase();
    if (!db) {
        error("%s", "browser error: can't open the database.");
        return -1;
    }
    t_db_result *result = nullptr;
    if (runSnippetStatement(db, searchStatement(id, text ? text : "", exact != 0), &result) != 0 || !result) {
        if (result)
            object_free(result);
        return -1;
    }
    long stored = 0;
    const long records = db_result_numrecords(result);
    for (long i = 0; i < records; ++i) {
        const char *filename = db_result_string(result, i, 0);
        const char *folder = db_result_string(result, i, 1);
        short path = 0;
        char name[MAX_PATH_CHARS];
        if (!filename || !folder)
            continue;
        const std::string full = std::string(folder) + "/" + filename;
        if (full.size() >= MAX_PATH_CHARS || path_frompathname(full.c_str(), &path, name) != 0)
            continue;
        t_dictionary *file = nullptr;
        t_dictionary *info = readSnippetInfo(name, path, &file);
        if (info) {
            addRowEntries(info, path, db_result_long(result, i, 2), db_result_string(result, i, 3));
            if (results)
                dictionary_appenddictionary(results, gensym(filename),
                                            reinterpret_cast<t_object *>(dictionary_clone(info)));
            ++stored;
        }
        if (file)
            object_free(file);
    }
    object_free(result);
    return stored ? 0 : -1;
}

t_dictionary *unibrowser_search_getsnippetdictionary(const char *filename)
{
    if (!filename || !*filename || std::strlen(filename) >= MAX_PATH_CHARS)
        return nullptr;
    char found[MAX_PATH_CHARS];
    std::strcpy(found, filename);
    short path = 0;
    uint32_t type = 0;
    if (locatefile_extended(found, &path, &type, nullptr, 0) != 0)
        return nullptr;
    t_dictionary *file = nullptr;
    t_dictionary *info = readSnippetInfo(found, path, &file);
    t_dictionary *copy = info ? dictionary_clone(info) : nullptr;
    if (file)
        object_free(file);
    char folder[MAX_PATH_CHARS], conformed[MAX_PATH_CHARS];
    conformed[0] = '\0';
    t_database *db = snippetDatabase();
    if (!copy || !db || path_topathname(path, "", folder) != 0) {
        if (copy)
            object_free(copy);
        return nullptr;
    }
    zovdb_pathname_conform(folder, conformed);
    const std::string sql = "SELECT DISTINCT _id, _meta FROM _things WHERE _status IS '' AND _kind IS 'snippetfile' "
                            "AND _filename IS \"" +
                            zov::browser::doubled(found, '"') + "\" AND _path IS \"" +
                            zov::browser::doubled(conformed, '"') + "\"";
    t_db_result *result = nullptr;
    if (runSnippetStatement(db, sql, &result) != 0 || !result || db_result_numfields(result) <= 0 ||
        db_result_numrecords(result) <= 0) {
        if (result)
            object_free(result);
        object_free(copy);
        return nullptr;
    }
    addRowEntries(copy, path, db_result_long(result, 0, 0), db_result_string(result, 0, 1));
    object_free(result);
    return copy;
}
