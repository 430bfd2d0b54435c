/* The browser search: the search text becomes a tree of tokens, the tree is gathered and written
   back as a normalised text, and the parser writes it as the conditions of one SELECT over
   _things. */
#ifndef ZOV_SEARCH_H
#define ZOV_SEARCH_H

#include "zov/dictionary.h"

#ifdef __cplusplus
extern "C" {
#endif

long unibrowser_search_dosearch(const char *text, t_dictionary *result);
long unibrowser_search_collection_getall(t_dictionary *d);
/* Completion of the word after the last comma: mode 0 file names, 1 tags, 2 collection names. */
long unibrowser_search_autocomplete_dosearch(long mode, const char *text, t_dictionary *result);
/* Snippet files by database id (non-zero), else by exact or loose text, added to results under
   their file names: 0 when one was added, -1 otherwise. */
long unibrowser_search_snippets_dosearch(long id, const char *text, t_dictionary *results, long exact);
/* One snippet file's info with its database id: a new dictionary (the caller's), or null. */
t_dictionary *unibrowser_search_getsnippetdictionary(const char *filename);

#ifdef __cplusplus
}
#endif

#endif
