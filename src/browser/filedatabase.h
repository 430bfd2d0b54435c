/* The file database's entry points, exported for externals. The file database holds nothing
   in this system: each entry point has a fixed answer (noted beside it). The layers below this
   one reach them through the file layer's seam (files/filedbservices.h), which
   installFileDatabase fills. */
#ifndef ZOV_BROWSER_FILEDATABASE_H
#define ZOV_BROWSER_FILEDATABASE_H

#include <stdint.h>

#include "kernel/types.h"
#include "zov/filedatabase.h"

#ifdef __cplusplus
extern "C" {
#endif

struct dictionary;
struct atomarray;
struct hashtab;

/* A condition of zovdb_enumerate_path: a "string" object of SQL, or null. */
typedef t_object *(*t_zovdb_condition)(long reserved, short path);

t_object *zovdb_getlistener(void);                            /* null */
t_symbol *zovdb_ostrepos(void);                               /* null */
void zovdb_new(void);
void zovdb_setdroponquit(long drop);
long zovdb_reset(void);                                       /* 0 */
long zovdb_object_typed(t_object *reserved, t_symbol *classname); /* 0 */
long zovdb_addfolder(short path);                             /* 0 */
void zovdb_removefolder(short path);
long zovdb_addfile(const char *fullname, long flag);          /* -1 */
long zovdb_removefile(const char *fullname);                  /* -1 */
void zovdb_transaction_start(void);
void zovdb_transaction_end(void);
void zovdb_enablenotifications(long flag);
void zovdb_pathname_conform(const char *src, char *dst);      /* writes nothing */
void zovdb_initpackagepaths(void);
void zovdb_finalizepackagepaths(void);
long zovdb_search_or(struct dictionary *result, long count, struct dictionary **queries);    /* -1 */
long zovdb_user_tags_set(struct atomarray *files, const char *tags, char **text); /* -1 */
void zovdb_user_singleton_add(const char *fullname);
void zovdb_user_singleton_remove(const char *fullname);
void zovdb_user_singleton_drop(void);
void zovdb_user_singleton_purge(void);
long zovdb_user_singleton_exists(const char *fullname);       /* 0 */
/* Fills the menu with the names of the folder's files found in the file database (flags 2:
   without suffix, 4: with "..."); with a table, one "jenum" record per item. */
void zovdb_enumerate_path(t_object *menu, t_symbol *owner, short path, long flags, t_zovdb_condition condition,
                          long typemask, struct hashtab *table);

#ifdef __cplusplus
}

namespace zov::browser {

/* Gives the file layer's seam these entry points; the program's start-up calls it before the
   path layer starts, so that folders added from then on reach the file database. */
void installFileDatabase();

} // namespace zov::browser
#endif

#endif
