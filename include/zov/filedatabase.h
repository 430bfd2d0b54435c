/* The file database's entry points, exported for externals. */
#ifndef ZOV_FILEDATABASE_H
#define ZOV_FILEDATABASE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the dictionary struct by its tag alone, so the search calls can take dictionary
   pointers without including dictionary.h. */
struct dictionary;

t_object *zovdb_getdb(void);                                  /* null */
void zovdb_filter(void);
void zovdb_tag(t_symbol *filename, const char *kind, t_symbol *tag);
long zovdb_search(struct dictionary *result, struct dictionary *query);                      /* -1 */
long zovdb_search_sprintf(struct dictionary *result, const char *fmt, ...);                 /* -1 */
/* 4294967295 is -1 converted to uint32_t, so a test for a negative state never holds. */
uint32_t zovdb_getstate(void);                                /* 4294967295 */

#ifdef __cplusplus
}
#endif

#endif
