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

#ifdef __cplusplus
}
#endif

#endif
