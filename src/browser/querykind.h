/* Named file-database queries: the headings ("Bpatchers", "Images" ...) under which the
   Object Explorer lists files, each a "querykind" object holding a name, a translated label
   and the function that runs its SELECT over _things. */
#ifndef ZOV_BROWSER_QUERYKIND_H
#define ZOV_BROWSER_QUERYKIND_H

#include "browser/database.h"
#include "kernel/linklist.h"
#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct querykind t_querykind;
/* Runs the query on the file database: the code of db_query. */
typedef long (*t_querykind_run)(t_querykind *x, t_db_result **result);

struct querykind {
    t_object ob;
    t_symbol *name;
    t_symbol *label;
    t_querykind_run run;
};

void querykind_initclass(void);
/* Without a function, the query of the query-list section of that name ("objects",
   "abstractions" ... "audio"), or none: "get" and "execute" then answer -1. */
t_querykind *querykind_new(t_symbol *name, t_symbol *label, t_querykind_run run, void *extra);
/* A new list at the address: the twelve queries when a file database is open, else empty. */
void querykind_init(t_linklist **list);

#ifdef __cplusplus
}
#endif

#endif
