/* Collections: named groups the file browser shows as filters (a list of file names, a stored
   search, or a container of collections), read from the user's collection files, the factory list
   and the packages' "collections" folders. */
#ifndef ZOV_COLLECTIONS_H
#define ZOV_COLLECTIONS_H

#include "zov/atomarray.h"
#include "zov/dictionary.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _collectionlist t_collectionlist;

enum {
    COLLECTION_TYPE_NONE = 0,
    COLLECTION_TYPE_CONTAINER = 1,
    COLLECTION_TYPE_FILELIST = 2,
    COLLECTION_TYPE_UNKNOWN = 3,
    COLLECTION_TYPE_QUERY = 4
};

/* Sources, as a mask. */
enum { COLLECTION_SOURCE_USER = 1, COLLECTION_SOURCE_FACTORY = 2, COLLECTION_SOURCE_PACKAGES = 4 };

t_zov_err collection_deletenamed(t_symbol *name);
t_zov_err collection_renamenamed(t_symbol *oldname, t_symbol *newname);
t_zov_err collection_updatefromdictionary(t_dictionary *d);
t_zov_err collectionlist_read(const char *filename, short path, t_collectionlist **list);
t_zov_err collection_getallnames(t_atomarray **names, long sources);

#ifdef __cplusplus
}
#endif

#endif
