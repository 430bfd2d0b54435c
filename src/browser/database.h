/* The database interface: every SQL statement of the system goes through these functions to
   an outside engine, the nobox classes "sqlite" (a connection) and "sqlite_result" (a
   result), looked up once by db_init. */
#ifndef ZOV_BROWSER_DATABASE_H
#define ZOV_BROWSER_DATABASE_H

#include <stdint.h>

#include "kernel/types.h"
#include "zov/database.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The engine's methods as db_init calls them: plain functions, never variadic. */
typedef long (*t_db_execstring_fn)(t_database *db, const char *sql, t_db_result **result);
typedef long (*t_db_getlastinsertid_fn)(t_database *db);
typedef long (*t_db_transaction_fn)(t_database *db);
typedef t_db_view *(*t_db_createview_fn)(t_database *db, t_symbol *sql);
typedef long (*t_db_removeview_fn)(t_database *db, t_db_view *view);
typedef t_db_result *(*t_db_getresult_fn)(t_db_view *view, t_symbol *message);
typedef char **(*t_db_nextrecord_fn)(t_db_result *result);
typedef long (*t_db_resultaction_fn)(t_db_result *result);
typedef long (*t_db_resultcount_fn)(t_db_result *result);
typedef const char *(*t_db_fieldname_fn)(t_db_result *result, long field);
typedef const char *(*t_db_value_fn)(t_db_result *result, long record, long field);

enum { DB_QUERY_BUFFER = 4096, DB_DATE_TEXT = 20 };

void db_init(void);

/* flags 1: read-only. */
long db_open_ext(t_symbol *name, const char *path, t_database **db, long flags);

#ifdef __cplusplus
}
#endif

#endif
