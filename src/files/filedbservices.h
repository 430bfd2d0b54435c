/* The file database as the layers below the browser reach it. Its entry points (the exported
   zovdb_* calls) are the browser layer's; that layer installs them here at start-up, so this
   layer and those above it that sit below the browser (patcher, box, projects) never name the
   browser's library. Until then, and in programs without the browser, every member gives the
   answer of a file database that holds nothing, on which the callers already branch. */
#ifndef ZOV_FILES_FILEDBSERVICES_H
#define ZOV_FILES_FILEDBSERVICES_H

#include "kernel/types.h"

struct dictionary;

namespace zov::files {

/* Each member has the signature of the entry point it stands for (in brackets) and the answer
   it gives by default. A member left null keeps its default. */
struct FileDatabaseSeams {
    long (*addFolder)(short path);                                  /* zovdb_addfolder: 0 */
    void (*removeFolder)(short path);                               /* zovdb_removefolder */
    long (*addFile)(const char *fullname, long flag);               /* zovdb_addfile: -1 */
    long (*removeFile)(const char *fullname);                       /* zovdb_removefile: -1 */
    void (*transactionStart)();                                     /* zovdb_transaction_start */
    void (*transactionEnd)();                                       /* zovdb_transaction_end */
    void (*enableNotifications)(long flag);                         /* zovdb_enablenotifications */
    void (*pathnameConform)(const char *src, char *dst);            /* zovdb_pathname_conform: writes nothing */
    void (*singletonAdd)(const char *fullname);                     /* zovdb_user_singleton_add */
    void (*singletonRemove)(const char *fullname);                  /* zovdb_user_singleton_remove */
    long (*singletonExists)(const char *fullname);                  /* zovdb_user_singleton_exists: 0 */
    long (*objectTyped)(t_object *reserved, t_symbol *classname);   /* zovdb_object_typed: 0 */
    long (*search)(struct dictionary *result, struct dictionary *query);                   /* zovdb_search: -1 */
    long (*searchOr)(struct dictionary *result, long count, struct dictionary **queries);  /* zovdb_search_or: -1 */
    void (*tag)(t_symbol *filename, const char *kind, t_symbol *tag);                      /* zovdb_tag */
};

FileDatabaseSeams defaultFileDatabaseSeams();
void setFileDatabaseSeams(const FileDatabaseSeams &seams);
/* The installed entry points; any thread. */
const FileDatabaseSeams &fileDatabase();

} // namespace zov::files

#endif
