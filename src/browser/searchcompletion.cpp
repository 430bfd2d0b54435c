/* Completion while the user types into the file browser's search field: what stands before
   the last comma is finished search terms, the rest is the word being typed. File names, tags
   or collection names beginning with that word are proposed, restricted by the finished terms.

   The typed word has its quotes removed before it is escaped for LIKE: escaping first would
   double a trailing "'" and unquoting would then strip one of the pair, leaving a lone quote
   that ends the SQL literal. The pattern carries ESCAPE '\' whenever it holds a backslash, so
   a typed "\" is matched as itself. Ordinary words give the plain statements. */
#include "browser/search.h"
#include "browser/searchseams.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "browser/filedatabase.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"

namespace {

const char *const kCompletionNoDatabase = "browser error: can't open the database.";

/* A text from the search's helpers (sysmem) as a string; the block is freed. */
std::string takeSysmemText(char *text)
{
    std::string out = text ? text : "";
    sysmem_freeptr(text);
    return out;
}

std::string escapedForLike(const std::string &text) { return takeSysmemText(escape_forlike(text.c_str())); }

std::string unquoted(std::string text)
{
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return takeSysmemText(unquote(buffer.data()));
}

std::string lowered(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string &text)
{
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return trim(buffer.data());
}

/* The pieces between commas, empty ones included. */
std::vector<std::string> commaPieces(const char *text)
{
    std::vector<std::string> pieces(1);
    for (const char *p = text; *p; ++p) {
        if (*p == ',')
            pieces.emplace_back();
        else
            pieces.back() += *p;
    }
    return pieces;
}

/* A finished part as the search engine reads it: a part of two words becomes one phrase. */
std::string finishedTerm(const std::string &part)
{
    if (part.find(' ') == std::string::npos)
        return escapedForLike(part);
    const size_t colon = part.find(':');
    const size_t valueAt = colon == std::string::npos ? 0 : colon + 1;
    const char first = valueAt < part.size() ? part[valueAt] : '\0';
    if (first == '"' || first == '(')
        return escapedForLike(part);
    return escapedForLike(part.substr(0, valueAt) + "\"" + part.substr(valueAt) + "\"");
}

std::string tagsStatement(const std::string &w, const char *esc)
{
    return "SELECT DISTINCT _tags FROM _things WHERE (_tags LIKE '" + w + "%'" + esc + "OR _tags LIKE '% " + w +
           "%'" + esc + "OR _tags LIKE '%," + w + "%'" + esc + ")";
}

std::string filesStatement(const std::string &w, const char *esc)
{
    std::string sql = "SELECT _filename, _desc, _kind FROM _things WHERE (_filename IS NOT NULL AND (_status IS ''";
    unibrowser_search_addprojectstatus(sql);
    sql += ") AND _kind NOT IN ('folder', 'application')) AND (_filename LIKE '" + w + "%'" + esc;
    if (w.size() >= 3) {
        sql += " OR _filename LIKE '%" + w + "%'" + esc;
    } else if (w.size() == 2) {
        sql += " OR _filename LIKE '% " + w + "%'" + esc + "OR _filename LIKE '%-" + w + "%'" + esc +
               "OR _filename LIKE '%." + w + "%'" + esc + "OR _filename LIKE '%\\_" + w + "%' ESCAPE '\\'";
    }
    return sql + ")";
}

/* The tags of the records that begin with the word or hold it after a blank, each as stored,
   in the order first met. */
void storeTags(t_db_result *rows, const std::string &word, t_dictionary *result)
{
    std::vector<t_symbol *> tags;
    std::unordered_set<t_symbol *> seen;
    const long records = db_result_numrecords(rows);
    for (long r = 0; r < records; ++r) {
        const char *field = db_result_string(rows, r, 0);
        if (!field)
            continue;
        for (const std::string &piece : commaPieces(field)) {
            const std::string key = lowered(trimmed(piece));
            if (key.compare(0, word.size(), word) != 0 && key.find(" " + word) == std::string::npos)
                continue;
            t_symbol *tag = gensym(piece.c_str());
            if (seen.insert(tag).second)
                tags.push_back(tag);
        }
    }
    t_atomarray *array = atomarray_new(0, nullptr);
    for (t_symbol *tag : tags) {
        t_atom a;
        atom_setsym(&a, tag);
        atomarray_appendatom(array, &a);
    }
    dictionary_appendatomarray(result, zov::browser::searchWords().sqlresult, reinterpret_cast<t_object *>(array));
}

} // namespace

extern "C" long unibrowser_search_autocomplete_dosearch(long mode, const char *text, t_dictionary *result)
{
    if (!text || !*text)
        return -1;
    std::vector<std::string> parts = commaPieces(text);
    parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
    if (parts.empty())
        return -1;
    std::string search;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        search += (i ? " " : "") + finishedTerm(parts[i]);
    const std::string word = lowered(trimmed(parts.back()));
    search += " " + word;
    if (mode == 2) {
        std::vector<char> buffer(word.begin(), word.end());
        buffer.push_back('\0');
        char *bare = unquote(buffer.data());
        const long code = unibrowser_search_autocomplete_collections(bare, result);
        sysmem_freeptr(bare);
        return code;
    }
    if (mode != 0 && mode != 1)
        return -1;
    const std::string bareWord = unquoted(word);
    const std::string w = escapedForLike(bareWord);
    const char *esc = w.find('\\') != std::string::npos ? " ESCAPE '\\' " : " ";

    t_linklist *tokens = unibrowser_search_searchstring_to_tokenlist(search.c_str());
    if (!tokens || linklist_getsize(tokens) == 0) {
        if (tokens)
            object_free(tokens);
        return -1;
    }
    t_unibrowser_queryinfo record(tokens, false);
    unibrowser_search_parse(&record, nullptr);
    object_free(tokens);

    std::string sql = mode == 1 ? tagsStatement(w, esc) : filesStatement(w, esc);
    const std::string conditions = record.querystring();
    if (!conditions.empty())
        sql += " AND (" + conditions + ")";

    t_database *db = zovdb_getdb();
    if (!db) {
        error("%s", kCompletionNoDatabase);
        return -1;
    }
    zov::browser::searchSeams().statementObserver(sql);
    t_db_result *rows = nullptr;
    if (db_query_direct(db, &rows, sql.c_str()) != 0 || !rows) {
        if (rows)
            object_free(rows);
        return -1;
    }
    if (result) {
        if (mode == 0)
            db_result_to_dictionary(rows, result);
        else
            storeTags(rows, bareWord, result);
    }
    object_free(rows);
    return 0;
}
