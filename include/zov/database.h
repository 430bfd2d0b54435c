/* The database interface: every SQL statement of the system goes through these functions to an
   outside engine, the nobox classes "sqlite" (a connection) and "sqlite_result" (a result),
   looked up once by db_init. */
#ifndef ZOV_DATABASE_H
#define ZOV_DATABASE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The three names are one type to the compiler, so a result passed where a connection is expected
   compiles without complaint; the caller has to keep them apart. */
typedef t_object t_db_view;
typedef t_object t_db_result;
typedef t_object t_database;

long db_open(t_symbol *name, const char *path, t_database **db);
/* Takes the address of the caller's pointer, unlike the queries, which take the pointer itself. */
long db_close(t_database **db);
/* The SQL is a printf format, so the pattern LIKE 'a%' is written LIKE 'a%%' here. */
long db_query(t_database *db, t_db_result **result, const char *sql, ...) __attribute__((format(printf, 3, 4)));
long db_query_direct(t_database *db, t_db_result **result, const char *sql);
long db_query_silent(t_database *db, t_db_result **result, const char *sql, ...)
    __attribute__((format(printf, 3, 4)));
long db_query_getlastinsertid(t_database *db, long *id);
long db_query_table_new(t_database *db, const char *tablename);
long db_query_table_addcolumn(t_database *db, const char *tablename, const char *columnname,
                              const char *columntype, const char *flags);
long db_transaction_start(t_database *db);
long db_transaction_end(t_database *db);
long db_transaction_flush(t_database *db);
long db_view_create(t_database *db, const char *sql, t_db_view **view);
long db_view_remove(t_database *db, t_db_view **view);
long db_view_getresult(t_db_view *view, t_db_result **result);
long db_view_setquery(t_db_view *view, const char *sql);
char **db_result_nextrecord(t_db_result *result);
void db_result_reset(t_db_result *result);
void db_result_clear(t_db_result *result);
long db_result_numrecords(t_db_result *result);
long db_result_numfields(t_db_result *result);
const char *db_result_fieldname(t_db_result *result, long field);
const char *db_result_string(t_db_result *result, long record, long field);
long db_result_long(t_db_result *result, long record, long field);
/* A float holds whole numbers exactly only up to 16777216; 16777217 comes back as 16777216, so
   read large integers such as row ids with db_result_long. */
float db_result_float(t_db_result *result, long record, long field);
uint64_t db_result_datetimeinseconds(t_db_result *result, long record, long field);
uint64_t db_util_stringtodate(const char *text, uint64_t *seconds);
/* No buffer size is passed, so the caller must provide room for the whole date text and its
   terminating zero. */
void db_util_datetostring(uint64_t seconds, char *text);

#ifdef __cplusplus
}
#endif

#endif
