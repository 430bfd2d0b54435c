/* The search parser: one level of the token tree becomes conditions over _things, groups
   becoming bracketed sub-conditions, and each level's kind and package terms one block at its
   end. A search that does not ask for factory content excludes the factory folders.

   User text reaches SQL only as literals: a word goes through escape_forlike into LIKE
   patterns (with ESCAPE '\' whenever the pattern holds a backslash), kind and package values
   and recent file names have "'" doubled, folders between double quotes have '"' doubled,
   and dates are printed from integers. For ordinary text the statements are the plain ones.

   Where the plain texts would be invalid or wrong, they are mended: a group that writes
   nothing leaves no brackets, the last-added condition joins with exactly one AND (AND NOT
   when negated), negated kind and package terms join with AND while plain ones stay
   alternatives, NOT package:NULL asks for a package, and NOT kind:other for a known or a
   documentation kind. */
#include "browser/search.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "browser/filedatabase.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/recentfiles.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "object/atomaccessors.h"

using zov::browser::doubled;

namespace {

const char *const kEscape = " ESCAPE '\\' ";

bool is(const char *text, const char *word) { return text && std::strcmp(text, word) == 0; }

/* A folder as the start of a LIKE pattern between double quotes. */
std::string folderExclusion(const char *folder)
{
    const bool escaped = std::strpbrk(folder, "%_\\") != nullptr;
    std::string literal;
    for (const char *p = folder; *p; ++p) {
        if (escaped && (*p == '%' || *p == '_' || *p == '\\'))
            literal += '\\';
        if (*p == '"')
            literal += '"';
        literal += *p;
    }
    return " AND _path NOT LIKE \"" + literal + "%%\"" + (escaped ? " ESCAPE '\\'" : "");
}

/* One %d of scanf: blanks, a sign and digits; false when there is none or it is outside int. */
bool scanInt(const char *&p, int &value)
{
    const char *q = p;
    while (*q == ' ' || (*q >= '\t' && *q <= '\r'))
        ++q;
    const char *digits = q + (*q == '-' || *q == '+');
    if (*digits < '0' || *digits > '9')
        return false;
    errno = 0;
    char *end = nullptr;
    const long long parsed = std::strtoll(q, &end, 10);
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    p = end;
    return true;
}

bool scanDate(const char *text, char separator, int parts[3])
{
    const char *p = text;
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && *p++ != separator)
            return false;
        if (!scanInt(p, parts[i]))
            return false;
    }
    return true;
}

/* The conjunction word of a token. */
const char *conjunction(long index, bool written, t_searchterm_flags flags)
{
    if (index > 0 && written)
        return flags & SEARCHTERM_NOT ? "AND NOT" : flags & SEARCHTERM_OR ? "OR" : "AND";
    return flags & SEARCHTERM_NOT ? "NOT" : "";
}

std::string kindClause(const char *w, bool negated)
{
    const std::string n = negated ? "NOT " : "";
    if (is(w, "code"))
        return "(_kind " + n + "IN ('java', 'javascript')) ";
    if (is(w, "ulkobject"))
        return "(_kind " + n + "LIKE 'ulkobject\\_%' ESCAPE '\\') ";
    if (is(w, "opengl"))
        return "(_kind " + n + "IN ('shader', 'pass', 'material', 'model')) ";
    if (is(w, "ulk"))
        return "(_kind " + n + "IN ('ulkdsp', 'ulkvor', 'ulkexpr')) ";
    if (is(w, "image"))
        return "(_kind " + n + "IN ('imagefile', 'vectorimagefile')) ";
    if (is(w, "text"))
        return "(_kind " + n + "IN ('textfile', 'json', 'xmlfile', 'yaml')) ";
    if (is(w, "other")) {
        if (negated)
            return std::string("(_kind IN ") + zov::browser::kKnownKinds + "OR _kind IN " +
                   zov::browser::kDocumentationKinds + ") ";
        return std::string("(_kind NOT IN ") + zov::browser::kKnownKinds + "AND _kind NOT IN " +
               zov::browser::kDocumentationKinds + ") ";
    }
    const char *m = is(w, "audio") || is(w, "sound")   ? "audiofile"
                    : is(w, "video") || is(w, "movie") ? "moviefile"
                    : is(w, "snippet")                 ? "snippetfile"
                    : is(w, "picture")                 ? "image"
                                                       : w;
    return "(_kind IS " + n + "'" + doubled(m, '\'') + "') ";
}

std::string packageClause(const char *p, bool negated)
{
    if (is(p, "NULL"))
        return negated ? "(_package IS NOT NULL AND _package IS NOT '') " : "(_package IS NULL OR _package IS '') ";
    return std::string("(_package IS ") + (negated ? "NOT " : "") + "'" + doubled(p, '\'') + "') ";
}

/* A kind or package block: plain entries are alternatives; negated ones must all hold. */
std::string writeBlock(bool written, const std::vector<t_searchterm_token *> &terms,
                       std::string (*clause)(const char *, bool))
{
    std::string out;
    std::string alternatives, required;
    long plain = 0;
    for (t_searchterm_token *t : terms) {
        const bool negated = t->flags & SEARCHTERM_NOT;
        if (negated) {
            required += "AND " + clause(t->value.text, true);
        } else {
            alternatives += (plain++ > 0 ? "OR " : "") + clause(t->value.text, false);
        }
    }
    out += written ? "AND (" : " (";
    if (required.empty())
        out += alternatives;
    else if (alternatives.empty())
        out += required.substr(4);
    else
        out += "(" + alternatives + ") " + required;
    out += ") ";
    return out;
}

std::string nameClause(const char *c, const std::string &v, const char *e)
{
    std::string s = std::string(c) + " (";
    for (const char *column : {"_filename", "_name"}) {
        const std::string col = column;
        s += "(" + col + " LIKE '" + v + "%'" + e + "OR " + col + " LIKE '% " + v + "%'" + e + "OR " + col +
             " LIKE '%." + v + "%'" + e + "OR " + col + " LIKE '%-" + v + "%'" + e + "OR " + col + " LIKE '%\\_" +
             v + "%' ESCAPE '\\')";
        s += col == "_filename" ? " OR " : ") ";
    }
    return s;
}

std::string plainClause(const char *lead, const std::string &v, const char *e)
{
    std::string s = std::string(lead) + "(" + "(_filename LIKE '" + v + "%'" + e + ") OR " + "(_name LIKE '" + v +
                    "%'" + e;
    const size_t n = v.size();
    if (n >= 3) {
        s += " OR (_filename LIKE '%" + v + "%'" + e + ") OR " + "(_name LIKE '%" + v + "%'" + e + ") OR " +
             "(_tags LIKE '" + v + "%'" + e + "OR _tags LIKE '% " + v + "%'" + e + ") OR " + "(_desc LIKE '" + v +
             "%'" + e + "OR " + "_desc LIKE '% " + v + "%'" + e + "OR " + "_desc LIKE '%." + v + "%'" + e + "OR " +
             "_desc LIKE '%-" + v + "%'" + e + "OR " + "_desc LIKE '%\\_" + v + "%' ESCAPE '\\')";
    } else if (n == 2) {
        s += " OR ";
        for (const char *column : {"_filename", "_name"}) {
            const std::string col = column;
            s += col + " LIKE '% " + v + "%'" + e + "OR " + col + " LIKE '%." + v + "%'" + e + "OR " + col +
                 " LIKE '%-" + v + "%'" + e + "OR " + col + " LIKE '%\\_" + v + "%' ESCAPE '\\'";
            if (col == "_filename")
                s += " OR ";
        }
    }
    return s + ")) ";
}

/* One condition of a level as written, and the conjunction that leads it ("", "NOT", "AND",
   "AND NOT" or "OR"). */
struct Piece {
    const char *conjunction;
    std::string text;
};

/* Up to this many conditions a level is written as the plain text: one after another. SQLite
   nests "a AND b AND c ..." one expression level a condition and refuses a statement 1,000
   levels deep, so a longer level is written in bracketed runs of at most this many instead,
   meaning the same. Each open bracket costs SQLite's parser a few entries of its stack of 100,
   so the runs are bracketed again only while more than this many remain: 4,096 conditions
   need two levels of brackets, where a balanced tree of them would need twelve. */
constexpr size_t kPlainConditions = 64;

/* The most brackets a statement's conditions may nest: SQLite's parser takes 22 of the
   costliest kind ("a AND NOT (") and fails at 24 with "parser stack overflow". */
constexpr int kBracketsMax = 22;

/* The condition without its conjunction, as an operand. */
std::string operandOf(const Piece &p)
{
    size_t at = p.text.find_first_not_of(' ');
    at = at == std::string::npos ? p.text.size() : at + std::strlen(p.conjunction);
    const bool negated = std::strstr(p.conjunction, "NOT") != nullptr;
    return (negated ? "NOT " : "") + p.text.substr(at);
}

std::string joinedWith(std::vector<std::string>::const_iterator from, std::vector<std::string>::const_iterator to,
                       const char *op)
{
    std::string text;
    for (auto it = from; it != to; ++it)
        text += (it == from ? "" : std::string(" ") + op + " ") + *it;
    return text;
}

std::string chunked(std::vector<std::string> operands, const char *op)
{
    while (operands.size() > kPlainConditions) {
        std::vector<std::string> runs;
        for (size_t from = 0; from < operands.size(); from += kPlainConditions) {
            const size_t to = std::min(operands.size(), from + kPlainConditions);
            runs.push_back("(" +
                           joinedWith(operands.begin() + static_cast<long>(from), operands.begin() + static_cast<long>(to), op) +
                           ")");
        }
        operands = std::move(runs);
    }
    return joinedWith(operands.begin(), operands.end(), op);
}

/* The deepest brackets of a statement's text, outside its quoted literals and names (a doubled
   quote inside one closes and reopens it). */
int bracketDepth(const std::string &text)
{
    int depth = 0, deepest = 0;
    char quote = 0;
    for (const char ch : text) {
        if (quote)
            quote = ch == quote ? 0 : quote;
        else if (ch == '\'' || ch == '"')
            quote = ch;
        else if (ch == '(')
            deepest = std::max(deepest, ++depth);
        else if (ch == ')')
            --depth;
    }
    return deepest;
}

/* A level's conditions as one text. The long form keeps the precedence of the plain one: NOT
   binds closest, then AND, then OR, so the conditions fall into runs joined by AND, and the
   runs are joined by OR. */
std::string joined(const std::vector<Piece> &pieces)
{
    std::string text;
    if (pieces.size() <= kPlainConditions) {
        for (const Piece &p : pieces)
            text += p.text;
        return text;
    }
    std::vector<std::string> runs, run;
    for (const Piece &p : pieces) {
        if (std::strcmp(p.conjunction, "OR") == 0 && !run.empty()) {
            runs.push_back(chunked(run, "AND"));
            run.clear();
        }
        run.push_back(operandOf(p));
    }
    runs.push_back(chunked(run, "AND"));
    return " (" + chunked(runs, "OR") + ") ";
}

int32_t limitOf(const char *text)
{
    const long long value = std::strtoll(text, nullptr, 10);
    return static_cast<int32_t>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}

} // namespace

long unibrowser_search_parse_do(t_unibrowser_queryinfo *record, const char *defaultkey)
{
    if (!record || !record->tokens)
        return -1;
    bool written = false;
    std::vector<t_searchterm_token *> kinds, packages;
    bool lastAdded = false, lastAddedNegated = false;
    std::vector<Piece> pieces;
    long i = -1;
    for (t_llelem *node = record->tokens->head; node; node = node->next) {
        auto *token = static_cast<t_searchterm_token *>(node->thing);
        ++i;
        if (!token)
            continue;
        const char *c = conjunction(i, written, token->flags);
        if (token->kind == SEARCHTERM_GROUP) {
            if (linklist_getsize(token->value.list) == 0)
                continue;
            t_unibrowser_queryinfo sub(token->value.list, false);
            sub.factory = record->factory;
            if (unibrowser_search_parse_do(&sub, token->key) == 0) {
                sub.passto(*record);
                pieces.push_back({c, std::string(" ") + c + " ( " + sub.querystring() + " ) "});
                written = true;
            }
            continue;
        }
        const char *key = token->key ? token->key : defaultkey;
        if (is(key, "kind")) {
            kinds.push_back(token);
            continue;
        }
        if (is(key, "package")) {
            packages.push_back(token);
            record->factory = true;
            continue;
        }
        if (is(key, "factory")) {
            record->factory = is(token->value.text, "true");
            continue;
        }
        if (is(key, "lastadded")) {
            lastAdded = true;
            lastAddedNegated = token->flags & SEARCHTERM_NOT;
            if (record->order.empty())
                record->order = "_added DESC";
            const int32_t limit = limitOf(token->value.text);
            if (record->limit == 0 && limit != 0)
                record->limit = limit;
            continue;
        }
        char *escaped = escape_forlike(token->value.text);
        const std::string v = escaped ? escaped : "";
        sysmem_freeptr(escaped);
        const char *e = v.find('\\') != std::string::npos ? kEscape : " ";
        std::string piece;
        if (!key) {
            c = written ? c : "";
            piece = plainClause(c, v, e);
        } else if (is(key, "name") || is(key, "filename")) {
            piece = nameClause(c, v, e);
        } else if (is(key, "tag") || is(key, "tags")) {
            piece = std::string(c) + " (_tags LIKE '" + v + "%'" + e + "OR _tags LIKE '% " + v + "%'" + e +
                    "OR _tags LIKE '%," + v + "%'" + e + ") ";
        } else if (is(key, "text")) {
            piece = std::string(c) + " (_filtertext LIKE '" + v + "%'" + e + "OR _filtertext LIKE '% " + v + "%'" +
                    e + ") ";
        } else if (is(key, "path") || is(key, "location")) {
            piece = std::string(c) + " (_path LIKE '%" + v + "%'" + e + ") ";
            record->factory = true;
        } else if (is(key, "before") || is(key, "after")) {
            if (unibrowser_search_fixdate(token) == 0)
                piece = std::string(c) + (is(key, "before") ? " (_modified < '" : " (_modified > '") +
                        token->value.text + "') ";
        } else if (is(key, "collection")) {
            if (char *condition = unibrowser_search_collection_contents_to_string(token->value.text, record)) {
                piece = std::string(c) + condition;
                record->factory = true;
                sysmem_freeptr(condition);
            }
        } else if (is(key, "recent")) {
            if (char *list = unibrowser_search_recentfiles_to_string()) {
                piece = std::string(c) + " (_filename" + (is(token->value.text, "true") ? "" : " NOT") + " IN (" +
                        list + ")) ";
                record->factory = true;
                sysmem_freeptr(list);
            }
        }
        if (!piece.empty()) {
            pieces.push_back({c, piece});
            written = true;
        }
    }
    if (!kinds.empty()) {
        pieces.push_back({written ? "AND" : "", writeBlock(written, kinds, &kindClause)});
        written = true;
    }
    if (!packages.empty()) {
        pieces.push_back({written ? "AND" : "", writeBlock(written, packages, &packageClause)});
        written = true;
    }
    if (lastAdded) {
        const char *c = written ? (lastAddedNegated ? "AND NOT" : "AND") : (lastAddedNegated ? "NOT" : "");
        pieces.push_back({c, std::string(written ? " " : "") + c + (written && !lastAddedNegated ? " " : "") +
                                 " (_added > (SELECT _value from _environment WHERE _key IS 'builddate')) "});
        record->factory = true;
        written = true;
    }
    record->conditions += joined(pieces);
    return written ? 0 : -1;
}

long unibrowser_search_parse(t_unibrowser_queryinfo *record, const char *defaultkey)
{
    const long result = unibrowser_search_parse_do(record, defaultkey);
    if (result == 0 && bracketDepth(record->conditions) > kBracketsMax) {
        warn("search: its groups and terms nest more than %d brackets deep; nothing is searched", kBracketsMax);
        return -1;
    }
    if (result == 0 && !record->factory)
        record->conditions += std::string("AND") + unibrowser_search_factory_query();
    return result;
}

extern "C" {

const char *unibrowser_search_factory_query(void)
{
    static const std::string text = [] {
        std::string s = " (_path NOT LIKE 'OST:/%%' AND _path NOT LIKE './%%'";
        if (t_symbol *repository = zovdb_ostrepos(); repository && *repository->s_name)
            s += folderExclusion(repository->s_name);
        short examples = 0;
        char folder[MAX_PATH_CHARS];
        if (const short shared = path_systemzovfolder();
            shared && path_getpath(shared, "Examples", &examples) == 0 && examples &&
            path_topathname(examples, "", folder) == 0)
            s += folderExclusion(folder);
        return s + ") ";
    }();
    return text.c_str();
}

long unibrowser_search_fixdate(t_searchterm_token *token)
{
    if (!token || token->kind != SEARCHTERM_TERM || !token->value.text)
        return -1;
    int parts[3];
    if (!scanDate(token->value.text, '-', parts) && !scanDate(token->value.text, '/', parts))
        return -1;
    char date[256];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", parts[0], parts[1], parts[2]);
    const size_t length = std::strlen(date);
    char *copy = sysmem_newptr(length + 1);
    if (!copy)
        return -1;
    std::memcpy(copy, date, length + 1);
    sysmem_freeptr(token->value.text);
    token->value.text = copy;
    return 0;
}

char *unibrowser_search_recentfiles_to_string(void)
{
    std::string list;
    for (auto getlist : {&recent_getlist, &recent_project_getlist}) {
        long count = 0;
        t_atom *atoms = nullptr;
        getlist(&count, &atoms);
        for (long i = 0; i < count && atoms; ++i) {
            if (atom_gettype(atoms + i) != ATOM_SYMBOL)
                continue;
            short path = 0;
            char name[MAX_PATH_CHARS];
            if (path_frompathname(atom_getsym(atoms + i)->s_name, &path, name) != 0)
                continue;
            list += (list.empty() ? "'" : ",'") + doubled(name, '\'') + "'";
        }
        sysmem_freeptr(atoms);
    }
    char *block = sysmem_newptr(list.size() + 1);
    if (block)
        std::memcpy(block, list.c_str(), list.size() + 1);
    return block;
}

} // extern "C"
