/* The search's shared records: the token class "searchterm_token", the query record, the
   interned words, the seams, and the three text functions that make user text safe inside
   SQL. */
#include "browser/search.h"
#include "browser/searchseams.h"

#include <cctype>
#include <cstring>

#include "files/projectservices.h"
#include "files/searchpath.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

// Null until unibrowser_search_init has run; searchWords and searchterm_token_new test it to run
// that step on first use. The init fills g_words before it sets this pointer, so a non-null class
// also means the words are ready.
t_class *g_tokenClass = nullptr;
zov::browser::SearchWords g_words{};

long noSnippet(const char *) { return 0; }
short noPackage(const char *) { return 0; }
void noObserver(const std::string &) {}

short interfacesFolder()
{
    short interfaces = 0;
    return path_sysnameinpath("interfaces", &interfaces) == 0 ? interfaces : 0;
}

t_linklist *packageSubpaths(const char *name) { return packages_createsubpathlist(name, 0); }

zov::browser::SearchSeams g_seams = zov::browser::defaultSearchSeams();

// Copies length bytes and adds the terminator. The block comes from sysmem_newptr, so its owner
// releases it with sysmem_freeptr; null means the allocation failed.
char *copyText(const char *text, size_t length)
{
    char *copy = sysmem_newptr(length + 1);
    if (copy) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

/* The constructor takes pointer-sized words, as object_new_imp passes them. */
void *token_new(void *kindWord, void *parentWord, void *keyWord, void *valueWord, void *flagsWord)
{
    const auto kind = static_cast<t_searchterm_tokentype>(reinterpret_cast<uintptr_t>(kindWord));
    auto *parent = static_cast<t_searchterm_token *>(parentWord);
    const auto *key = static_cast<const char *>(keyWord);
    const auto *value = static_cast<const char *>(valueWord);
    const auto flags = static_cast<t_searchterm_flags>(reinterpret_cast<uintptr_t>(flagsWord));
    // A term needs text, so a null or empty value makes no token. A group ignores the value, and
    // the tokeniser passes null for it.
    if (kind != SEARCHTERM_GROUP && (!value || !*value))
        return nullptr;
    auto *x = static_cast<t_searchterm_token *>(object_alloc(g_tokenClass));
    if (!x)
        return nullptr;
    // Any kind other than a group is stored as a term, so the two branches of
    // searchterm_token_free cover every token.
    x->kind = kind == SEARCHTERM_GROUP ? SEARCHTERM_GROUP : SEARCHTERM_TERM;
    // A back link, not owned: freeing a token leaves its parent alone.
    x->parent = parent;
    x->key = key ? copyText(key, std::strlen(key)) : nullptr;
    if (x->kind == SEARCHTERM_GROUP)
        x->value.list = linklist_new();
    else
        x->value.text = copyText(value, std::strlen(value));
    x->flags = flags;
    return x;
}

} // namespace

namespace zov::browser {

const char *const kKnownKinds =
    "(  'object', 'patcher', 'project', 'helpfile', 'java', 'javascript', 'shader', 'pass', 'material', 'model', "
    "'textfile', 'json', 'xmlfile', 'yaml', 'audiofile', 'moviefile', 'imagefile', 'vectorimagefile', "
    "'snippetfile', 'zovforuvra', 'collective', 'ulkdsp', 'ulkvor', 'ulkexpr', 'ulkobject_common', "
    "'ulkobject_dsp', 'ulkobject_vorlen')";
const char *const kDocumentationKinds = "('reffile', 'tutorial', 'vignette')";

// Doubles only the given quote: with ' as the quote, it's becomes it''s, while a " passes
// unchanged. The text must not be null.
std::string doubled(const char *text, char quote)
{
    std::string out;
    for (const char *p = text; *p; ++p) {
        if (*p == quote)
            out += quote;
        out += *p;
    }
    return out;
}

const SearchWords &searchWords()
{
    if (!g_tokenClass)
        unibrowser_search_init();
    return g_words;
}

SearchSeams defaultSearchSeams() { return {&noSnippet, &noPackage, &noObserver, &interfacesFolder, &packageSubpaths}; }

const SearchSeams &searchSeams() { return g_seams; }

void setSearchSeams(const SearchSeams &seams)
{
    // A null member goes back to the default, not to what an earlier call installed, so passing an
    // empty SearchSeams resets them all.
    const SearchSeams fallback = defaultSearchSeams();
    g_seams.snippetExistsForObjectName =
        seams.snippetExistsForObjectName ? seams.snippetExistsForObjectName : fallback.snippetExistsForObjectName;
    g_seams.packagePath = seams.packagePath ? seams.packagePath : fallback.packagePath;
    g_seams.statementObserver = seams.statementObserver ? seams.statementObserver : fallback.statementObserver;
    g_seams.factoryFolder = seams.factoryFolder ? seams.factoryFolder : fallback.factoryFolder;
    g_seams.packageSubpaths = seams.packageSubpaths ? seams.packageSubpaths : fallback.packageSubpaths;
}

} // namespace zov::browser

std::string t_unibrowser_queryinfo::querystring() const
{
    // The parser calls passto on a group's record before this, so no ORDER BY or LIMIT ends up
    // inside the group's brackets. Only a limit of 0 is left out; a negative one is written, and
    // SQLite reads it as no limit.
    std::string text = select + conditions;
    if (!order.empty())
        text += " ORDER BY " + order + " ";
    if (limit != 0)
        text += " LIMIT " + std::to_string(limit) + " ";
    return text;
}

void t_unibrowser_queryinfo::passto(t_unibrowser_queryinfo &other)
{
    // The receiver's own order and limit win, and this record's are cleared either way. With
    // groups holding lastadded:10 and then lastadded:20, the outer record takes 10 from the first
    // and the 20 is dropped.
    if (!order.empty()) {
        if (other.order.empty())
            other.order = order;
        order.clear();
    }
    if (limit != 0) {
        if (other.limit == 0)
            other.limit = limit;
        limit = 0;
    }
    // A plain assignment loses nothing because the parser copies the outer flag into the group's
    // record before parsing it. It also lets factory:false inside a group switch the flag off
    // outside.
    other.factory = factory;
}

extern "C" {

t_searchterm_token *searchterm_token_new(t_searchterm_tokentype kind, t_searchterm_token *parent, const char *key,
                                         const char *value, t_searchterm_flags flags)
{
    if (!g_tokenClass)
        unibrowser_search_init();
    // Kind and flags travel as pointer-sized words through uintptr_t, and token_new casts them
    // back the same way; the argument order here must match its parameters.
    return static_cast<t_searchterm_token *>(object_new_imp(gensym("nobox"), g_words.searchterm_token,
                                                            reinterpret_cast<void *>(static_cast<uintptr_t>(kind)),
                                                            parent, const_cast<char *>(key),
                                                            const_cast<char *>(value),
                                                            reinterpret_cast<void *>(static_cast<uintptr_t>(flags)),
                                                            nullptr, nullptr, nullptr));
}

// Releases what the token owns, chosen by its kind. A text put in place later, as
// unibrowser_search_fixdate does, must therefore also come from sysmem_newptr.
void searchterm_token_free(t_searchterm_token *x)
{
    if (!x)
        return;
    sysmem_freeptr(x->key);
    x->key = nullptr;
    if (x->kind == SEARCHTERM_GROUP) {
        if (x->value.list)
            object_free(x->value.list);
        x->value.list = nullptr;
    } else {
        sysmem_freeptr(x->value.text);
        x->value.text = nullptr;
    }
}

void unibrowser_search_init(void)
{
    if (g_tokenClass)
        return;
    // The words are assigned by position, so their order must match the member order of
    // SearchWords.
    g_words = {gensym("searchterm_token"), gensym("sqlresult"), gensym("tags"),        gensym("other"),
               gensym("filelist"),         gensym("getcontents"), gensym("optimized"), gensym("elements"),
               gensym("getnames"),         gensym("snippetinfo"), gensym("file"),      gensym("docs"),
               gensym("unibrowser"),       gensym("ulksnippet")};
    t_class *c = class_new("searchterm_token", zov::asMethod(&token_new), zov::asMethod(&searchterm_token_free),
                           sizeof(t_searchterm_token), nullptr, ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_tokenClass = c;
    gensym("##unibrowser_search_ootd##")->s_thing = reinterpret_cast<void *>(&unibrowser_search_ootd);
}

// Works in place and returns the same pointer. For two blanks, "ab" and one blank, length drops
// from 5 to 4, start is 2, and 3 bytes move: both letters and the terminator. A text of blanks
// becomes empty.
char *trim(char *text)
{
    if (!text)
        return text;
    size_t length = std::strlen(text);
    // The cast matters because isspace is undefined for negative values, which bytes above 127 can
    // be where char is signed.
    while (length > 0 && std::isspace(static_cast<unsigned char>(text[length - 1])))
        --length;
    text[length] = '\0';
    size_t start = 0;
    while (start < length && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    if (start > 0)
        std::memmove(text, text + start, length - start + 1);
    return text;
}

char *escape_forlike(const char *text)
{
    if (!text)
        text = "";
    const size_t length = std::strlen(text);
    // The worst case is every byte gaining a partner, plus the terminator.
    char *out = sysmem_newptr(2 * length + 1);
    if (!out)
        return nullptr;
    char *w = out;
    for (const char *p = text; *p; ++p) {
        // Wildcards get a backslash, while backslashes and single quotes are doubled: 5%'s becomes
        // 5\%''s. A literal backslash must be doubled because the parser adds the ESCAPE clause
        // whenever the result holds one.
        if (*p == '%' || *p == '_')
            *w++ = '\\';
        else if (*p == '\\' || *p == '\'')
            *w++ = *p;
        *w++ = *p;
    }
    *w = '\0';
    return out;
}

char *unquote(char *text)
{
    if (!text)
        return nullptr;
    // Each end is checked by itself, so the quotes need not match or come in pairs. Moving
    // strlen(text) bytes from the second one carries the terminator along.
    if (*text == '"' || *text == '\'')
        std::memmove(text, text + 1, std::strlen(text));
    const size_t length = std::strlen(text);
    // A text of one quote is already empty after the shift, and the length test keeps the index
    // from going below zero.
    if (length > 0 && (text[length - 1] == '"' || text[length - 1] == '\''))
        text[length - 1] = '\0';
    // The argument has been changed in place and still belongs to the caller, who also owns this
    // new copy.
    return copyText(text, std::strlen(text));
}

} // extern "C"
