/* The dependency collector: asks an object which files, packages and folders it uses. The
   object answers "fileusage" by appending messages addressed to "#CX" to a message buffer;
   the collector binds itself to "#CX" while it evaluates that buffer, so each message reaches
   its method of the same name and becomes one record. What a record means (copy a file,
   make a folder) is the business of whoever builds the collective or standalone from it. */
#ifndef ZOV_FILES_DEPENDENCYLIST_H
#define ZOV_FILES_DEPENDENCYLIST_H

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

} // namespace zov::files
#endif

#endif
