/* Collections: named groups the file browser shows as filters (a list of file names, a
   stored search, or a container of collections), read from the user's collection files, the
   factory list and the packages' "collections" folders. No cache: every call reads the files
   again. Main thread only. */
#ifndef ZOV_BROWSER_COLLECTIONS_H
#define ZOV_BROWSER_COLLECTIONS_H

#include <stdint.h>

#include "data/dictionary.h"
#include "kernel/atomarray.h"
#include "kernel/linklist.h"
#include "kernel/types.h"
#include "zov/collections.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _collection {
    t_object ob;
    t_symbol *name;         /* never null or empty */
    t_linklist *contents;   /* one atom per memory block; null when made without contents */
    int32_t type;
} t_collection;

struct _collectionlist {
    t_object ob;
    t_linklist *list; /* owns its collections */
};

/* "collection", "collectionlist", "collectionmanager" (bound to "##collectionmanager##") and
   the file format ".zovcoll". */
void collection_initclass(void);

t_collection *collection_new(t_symbol *name, long type, long argc, t_atom *argv);
t_collection *collection_fromdictionary(t_dictionary *d);
t_dictionary *collection_todictionary(t_collection *x);
t_zov_err collection_write(t_collection *x, short path);
t_collection *collection_getnamedinvol(const char *filename, short path, t_symbol *name);
t_zov_err collection_getnamesinvol(const char *filename, short path, long *count, t_symbol ***names);
t_collection *collection_findnamed(t_symbol *name, long sources);
t_atomarray *collection_getatomarrayforvol(const char *filename, short path);
t_zov_err collection_getall(t_atomarray **dictionaries, long sources);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace zov::browser {

/* The user's collections folder, made (as "Collections") when create is set; 0 for none. */
short userCollectionsFolder(bool create);
/* The folder holding "factory_content.json", 0 for none. */
short factoryCollectionsFolder();
/* The packages' "collections" folders whose own and parent names can be read, with the
   package name (the parent folder's). */
struct PackageFolder {
    short path;
    std::string package;
};
std::vector<PackageFolder> packageCollectionFolders();
/* False for a name that would reach another folder or a hidden file. */
bool collectionNameIsValid(const char *name);
/* The membership testers of the category owners, built from every collection. */
void installCollectionTesters();

} // namespace zov::browser
#endif

#endif
