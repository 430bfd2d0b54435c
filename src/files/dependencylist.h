/* The dependency collector: asks an object which files, packages and folders it uses. The
   object answers "fileusage" by appending messages addressed to "#CX" to a message buffer;
   the collector binds itself to "#CX" while it evaluates that buffer, so each message reaches
   its method of the same name and becomes one record. What a record means (copy a file,
   make a folder) is the business of whoever builds the collective or standalone from it. */
#ifndef ZOV_FILES_DEPENDENCYLIST_H
#define ZOV_FILES_DEPENDENCYLIST_H

#include <stdint.h>

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the "nobox" class "dependencylist"; once per process, from any thread. */
void dependencylist_initclass(void);
/* A new, empty collector (free it with object_free). */
t_object *dependencylist_new(void);
/* Sends obj "fileusage" with a fresh message buffer and evaluates what it appended; answers
   the number of records added (0 when obj does not answer "fileusage"), -1 for null. */
long dependencylist_collect(t_object *list, t_object *obj);

#ifdef __cplusplus
}

#include <vector>

namespace zov::files {

/* One report, as the message carried it; fields a message does not carry stay empty. */
struct Dependency {
    t_symbol *kind = nullptr; /* "addfile", "addfiletype", ..., "makefolder" */
    long flags = 0;
    t_symbol *name = nullptr;
    short path = 0;
    t_symbol *type = nullptr;   /* "addfiletype" */
    t_symbol *unique = nullptr; /* "addpackage" */
};

/* The records, in the order the messages arrived; empty for anything but a collector. */
const std::vector<Dependency> &dependencies(t_object *list);

/* One dependency of a computed list: a file, folder or package a patcher tree needs. */
struct ListedDependency {
    t_symbol *name = nullptr;
    uint32_t type = 0;
    long flags = 0;  /* 1 explicit, 2 found only through a folder, 4 reported with flag 1, 16 package */
    short path = 0;  /* the folder it was found in; 0 not found */
    uint64_t modtime = 0;
    uint64_t size = 0;
    std::vector<t_symbol *> sources; /* the files that need it, each once, first seen first */
};

/* The same object is also the computed list of a patcher tree, which the layer that walks the
   tree fills: its dependencies in order of discovery (null for anything but a collector), and
   the patcher it describes (not owned). */
std::vector<ListedDependency> *listedDependencies(t_object *list);
void setListedPatcher(t_object *list, t_object *patcher);
t_object *listedPatcher(t_object *list);
/* Forgets the records of earlier collections (a refresh starts again). */
void clearDependencies(t_object *list);

} // namespace zov::files
#endif

#endif
