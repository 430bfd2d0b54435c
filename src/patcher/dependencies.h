/* A patcher's explicit dependencies (the files and folders the user declared), the "dependency"
   message, and the two keys the patcher file carries for them: "dependencies" and
   "dependency_cache". The computed dependency list of the whole tree is src/collectives'
   "dependencylist", reached through DependencyListSeams (installed with the patcher class,
   dependencywalk.cpp). */
#ifndef ZOV_PATCHER_DEPENDENCIES_H
#define ZOV_PATCHER_DEPENDENCIES_H

#include <cstdint>
#include <vector>

#include "data/dictionary.h"
#include "kernel/linklist.h"
#include "kernel/types.h"

struct t_jpatcher;

extern "C" {

/* One explicit entry: the name as given and its file type (0 unknown, 'fold' a folder). */
typedef struct _jpatcher_dependency {
    t_symbol *name;
    uint32_t type;
} t_jpatcher_dependency;

long jpatcher_getnumdependencies(t_jpatcher *x);
long jpatcher_getdependencyat(t_jpatcher *x, long index, t_symbol **name, uint32_t *type);
/* The list-search match: equal names, and the key's type 0 or equal types. */
long jpatcher_finddependency(t_jpatcher_dependency *entry, t_jpatcher_dependency *key);
long jpatcher_adddependency(t_jpatcher *x, t_symbol *name, uint32_t type);
void jpatcher_updatedependencies(t_jpatcher *x);
t_object *jpatcher_getdependencylist(t_jpatcher *x);
void jpatcher_dependency(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
void jpatcher_savedependencies(t_jpatcher *x, t_dictionary *d);
long jpatcher_doappenddependencycachetodictionary(t_jpatcher *x, t_dictionary *d, long filter);
long jpatcher_unique3rdpartyexternslist(t_linklist *list, t_object *obj);
void jpatcher_restoredependencies(t_jpatcher *x, t_dictionary *d);
}

namespace zov::patcher {

/* One item of the computed dependency list. */
struct DependencyItem {
    t_symbol *name = nullptr;
    uint32_t type = 0;
    long flags = 0; // 1 explicit, 2 found only through a folder dependency
    short path = 0;
    int64_t modtime = 0; // seconds
    long size = 0;
    std::vector<t_symbol *> sources;
};

/* The projects layer's dependency-list object. make answers null until it is installed. */
struct DependencyListSeams {
    t_object *(*make)(t_jpatcher *patcher) = nullptr;
    void (*refresh)(t_object *list) = nullptr;
    long (*size)(t_object *list) = nullptr;
    bool (*item)(t_object *list, long index, DependencyItem *out) = nullptr;
    /* Writes the listed files into a new collective file; 0 done. */
    long (*buildCollective)(t_object *list, const char *name, short path) = nullptr;
};
void setDependencyListSeams(const DependencyListSeams &seams);
/* Installs the collectives layer's dependency list behind these seams, with the walk over a
   patcher's boxes that it asks of this layer (dependencywalk.cpp), and gives that layer
   jpatcher_dopupdate for the patcher files a merge writes. */
void installDependencyWalker();

/* The controller's dependency commands: they edit the explicit list and mark the patcher
   dirty. 0 done, -1 nothing changed (a duplicate, an index out of range). */
long controllerAddDependency(t_jpatcher *x, t_symbol *name, uint32_t type);
long controllerRemoveDependencyAt(t_jpatcher *x, long index);
long controllerClearDependencies(t_jpatcher *x);

/* Teardown: the explicit list and the cached dependency list. */
void releaseDependencies(t_jpatcher *x);
/* Forgets the cached dependency list of the patcher's top-level patcher ("filechanged"). */
void forgetDependencyList(t_jpatcher *x);

void addDependencyMessages(t_class *c);

} // namespace zov::patcher

#endif
