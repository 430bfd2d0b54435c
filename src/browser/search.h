/* The browser search: the search text becomes a tree of tokens, the tree is gathered and
   written back as a normalised text, and the parser writes it as the conditions of one SELECT
   over _things. Collections take part as a search key and as completions. Main thread only. */
#ifndef ZOV_BROWSER_SEARCH_H
#define ZOV_BROWSER_SEARCH_H

#include <stdint.h>

#include "browser/database.h"
#include "data/dictionary.h"
#include "data/stringobject.h"
#include "kernel/atomarray.h"
#include "kernel/linklist.h"
#include "kernel/types.h"
#include "zov/search.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t t_searchterm_tokentype;
enum { SEARCHTERM_GROUP = 0, SEARCHTERM_TERM = 1 };

typedef uint32_t t_searchterm_flags;
enum { SEARCHTERM_NONE = 0, SEARCHTERM_NOT = 1, SEARCHTERM_AND = 2, SEARCHTERM_OR = 4 };

/* One token of a search: a term (a word or phrase, maybe with a key) or a group (a
   parenthesised part). A group owns its list, and the list its children. */
typedef struct _searchterm_token {
    t_object ob;
    t_searchterm_tokentype kind;
    struct _searchterm_token *parent; /* the enclosing group, null at the top level */
    char *key;                        /* owned, or null */
    union {
        char *text;      /* a term's word or phrase, owned */
        t_linklist *list; /* a group's children */
    } value;
    t_searchterm_flags flags; /* the operator written before it */
} t_searchterm_token;

/* What unibrowser_search_optimize_find matches: the kind, and the key unless it is null. */
typedef struct _unibrowser_search_optimize_find {
    t_searchterm_tokentype kind;
    const char *key;
} t_unibrowser_search_optimize_find;

/* Start-up: the token class and the search's words, and "##unibrowser_search_ootd##". */
void unibrowser_search_init(void);

t_searchterm_token *searchterm_token_new(t_searchterm_tokentype kind, t_searchterm_token *parent, const char *key,
                                         const char *value, t_searchterm_flags flags);
void searchterm_token_free(t_searchterm_token *x);

/* In place: blanks off both ends; answers the text. */
char *trim(char *text);
/* A new text (sysmem_freeptr) for a LIKE pattern between single quotes with ESCAPE '\'. */
char *escape_forlike(const char *text);
/* Strips one leading and one trailing quote in place; answers a new copy (sysmem_freeptr). */
char *unquote(char *text);

/* The tokeniser: a new list that owns its tokens (free it with object_free). */
t_linklist *unibrowser_search_searchstring_to_tokenlist(const char *text);

/* The optimiser: one level, recursing into groups; the top level passes a null group key. */
void unibrowser_search_optimize(t_linklist *list, t_string *text, t_dictionary *elements, const char *groupkey);
void unibrowser_search_do_optimize(t_linklist *list, const char *key);
long unibrowser_search_optimize_find(void *token, void *searchkey);

long unibrowser_search_fixdate(t_searchterm_token *token);
const char *unibrowser_search_factory_query(void);
/* A new memory block (sysmem_freeptr) with the recent files as an SQL list, or null. */
char *unibrowser_search_recentfiles_to_string(void);

void db_result_to_dictionary(t_db_result *result, t_dictionary *d);
long unibrowser_search_ootd(t_dictionary *d);
/* The membership test of a collection: file name -> 1, in a new dictionary. */
t_zov_err collection_maketestdictionary(t_object *collection, t_dictionary **test);

char *unibrowser_search_quote_filelist(char *text);
long unibrowser_search_collection_append_to_atomarray(const char *filename, short path, t_atomarray *array);
t_atomarray *unibrowser_search_searchcollectionnames(t_atomarray *names, const char *query);
t_atomarray *unibrowser_search_do_autocomplete_collections(const char *query, long which);
long unibrowser_search_autocomplete_collections(char *query, t_dictionary *d);

#ifdef __cplusplus
}

#include <string>
#include <utility>
#include <vector>

/* The parts of one SELECT that a parse fills. */
struct t_unibrowser_queryinfo {
    t_linklist *tokens;     /* not owned */
    std::string select;     /* the head: SELECT, table, WHERE and the fixed conditions */
    std::string conditions; /* what the parser writes */
    std::string order;      /* ORDER BY expression, empty for none */
    bool factory;           /* true: factory content is included */
    int32_t limit;          /* 0 for none */

    t_unibrowser_queryinfo(t_linklist *list, bool includeFactory) : tokens(list), factory(includeFactory), limit(0) {}
    std::string querystring() const;
    void passto(t_unibrowser_queryinfo &other);
};

long unibrowser_search_parse(t_unibrowser_queryinfo *record, const char *defaultkey);
long unibrowser_search_parse_do(t_unibrowser_queryinfo *record, const char *defaultkey);
/* The condition of a collection reference, a new memory block, or null. */
char *unibrowser_search_collection_contents_to_string(const char *name, t_unibrowser_queryinfo *record);
bool unibrowser_search_do_collection_contents_to_string(const char *name, const char *filename, short path,
                                                        char **text, t_unibrowser_queryinfo *record);
std::string unibrowser_search_do_contents_to_string(const char *name, short path, const char *filename,
                                                    t_unibrowser_queryinfo *record);
/* Appends the open projects' status alternatives. */
void unibrowser_search_addprojectstatus(std::string &stream);

namespace zov::browser {

/* The known kinds and the documentation kinds, as SQL lists. */
extern const char *const kKnownKinds;
extern const char *const kDocumentationKinds;

/* The words unibrowser_search_init interns. */
struct SearchWords {
    t_symbol *searchterm_token, *sqlresult, *tags, *other, *filelist, *getcontents, *optimized, *elements, *getnames,
        *snippetinfo, *file, *docs, *unibrowser, *ulksnippet;
};
const SearchWords &searchWords();

/* The text with every quote character doubled, to stand between two of them in SQL. */
std::string doubled(const char *text, char quote);

/* What a collection holds, as (file name, folder) pairs: the files of a file list (no folder)
   or the rows a stored search finds (none for an empty search text when emptyFindsNothing);
   nothing for other types. */
std::vector<std::pair<std::string, std::string>> collectionFiles(t_object *collection, bool emptyFindsNothing = false);

/* The optimiser's walk with the normalised text as a plain string. */
void optimizeInto(t_linklist *list, std::string &text, t_dictionary *elements, const char *groupkey);

} // namespace zov::browser

#endif

#endif
