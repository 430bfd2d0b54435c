/* Dependency lists: every file a patcher needs (its declared dependencies, the externals and
   abstractions its boxes use, the files objects report through "fileusage", the files of
   declared folders and the packages objects rely on), each with the files that need it; and
   the collective built from one. The walk over a patcher's boxes belongs to the patcher layer,
   which installs it (DependencyWalker); this layer holds the list and everything else. */
#ifndef ZOV_COLLECTIVES_DEPENDENCYLIST_H
#define ZOV_COLLECTIVES_DEPENDENCYLIST_H

#include <cstdint>
#include <utility>
#include <vector>

#include "collectives/collective.h"
#include "kernel/types.h"

extern "C" {

enum { DEPENDENCY_FLAG_EXPLICIT = 1, DEPENDENCY_FLAG_FROMONLYFOLDER = 2, DEPENDENCY_FLAG_FILEUSAGE = 4,
       DEPENDENCY_FLAG_PACKAGE = 16 };

typedef struct _dependency {
    t_object ob;
    t_symbol *d_name;   /* as located: the suffix may have been completed */
    t_atom_long d_type; /* 'fold' a folder, 'pkg@' a package */
    t_atom_long d_flags;
    t_atom_long d_path; /* the folder it was found in; 0 when not found */
    t_atom_long d_moddate; /* seconds since 1904; 0 when not found or a folder */
    t_atom_long d_size;
    std::vector<t_symbol *> *d_sources; /* each once, in first-seen order */
    /* (source, patcher file being scanned) pairs, so a refresh can take over what an unchanged
       patcher file's objects reported under their own names */
    std::vector<std::pair<t_symbol *, t_symbol *>> *d_origins;
} t_dependency;

t_object *dependency_new(t_symbol *name, uint32_t type);

/* A new list of the patcher's dependencies, filled (a null patcher gives an empty list). */
t_object *dependencylist_new(t_object *patcher);
void dependencylist_refresh(t_object *x);
long dependencylist_getsize(t_object *x);
/* With flag 1, externals whose bundle excludes them from collectives are not counted; found
   folders never are. */
long dependencylist_getfilteredsize(t_object *x, long flags);
t_object *dependencylist_getindex(t_object *x, long index);
t_object *dependencylist_getnamed(t_object *x, t_symbol *name, const uint32_t *types, long count);
void dependencylist_funall(t_object *x, method fn, void *arg);
/* Writes the patcher and, with flag 2, the low-priority placeholder into a collective open for
   writing; 0. */
long dependencylist_buildcollective(t_object *x, t_xpcoll *collective, long flags);
}

namespace zov::collectives {

/* What the patcher layer does for the list: scan one patcher (its declared dependencies and
   boxes) with the given source name and flags, and save a patcher's text for a collective. */
struct DependencyWalker {
    void (*appendPatcher)(t_object *list, t_object *patcher, t_symbol *source, long flags) = nullptr;
    /* The patcher's JSON text into the handle (resized); 0 done. */
    long (*saveText)(t_object *patcher, t_handle text) = nullptr;
};
void setDependencyWalker(const DependencyWalker &walker);

/* For the walker. */
t_object *dependencylistPatcher(t_object *list);
t_symbol *dependencylistSource(t_object *list);
void dependencylistSetSource(t_object *list, t_symbol *source);
/* Adds (or finds) a dependency: see the file's opening comment. folder 0 locates the name. */
t_dependency *dependencylistAdd(t_object *list, t_symbol *name, short folder, const uint32_t *types, long count,
                                long flags, t_symbol *source, bool investigate);
/* Asks the object "fileusage" and evaluates its answer with "#CX" bound to the list, under the
   given source name; the number of atoms the answer held (0: no answer). */
long dependencylistScanFileUsage(t_object *list, t_object *object, t_symbol *source);

/* The types a file reported by an object may have: patcher-like, external, device, code. */
long fileUsageTypes(uint32_t *types);

} // namespace zov::collectives

#endif
