/* The class factory (in which class name space an object box's text is made) and file
   watching: one file watcher per file, shared by every patcher loaded from it, and the
   re-resolution of files when the search path changes. Main thread. */
#ifndef ZOV_PATCHER_FILEWATCHING_H
#define ZOV_PATCHER_FILEWATCHING_H

#include "kernel/linklist.h"
#include "kernel/types.h"
#include "patcher/patcher.h"
#include "zov/filewatching.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _jpatcher_classfactory {
    t_object ob;
    t_symbol *namespace_;
    t_classfactory_creator creator;
} t_jpatcher_classfactory;

void jpatcher_classfactory_initclass(void);
t_jpatcher_classfactory *jpatcher_classfactory_new(t_symbol *name_space, t_classfactory_creator creator);
void *jpatcher_classfactory_anything(t_jpatcher_classfactory *x, t_symbol *s, long argc, t_atom *argv);
t_object *jpatcher_getclassfactory(t_jpatcher *x);

typedef struct _filewatchermanager {
    t_object ob;
    t_object *watcher;
    char running;
    t_linklist *clients;        /* not owned */
    t_linklist *pending;        /* only while notifying */
    t_symbol *key;
} t_filewatchermanager;

typedef struct _filewatcherclient {
    t_object ob;
    t_filewatchermanager *manager;
    t_jpatcher *owner;
    t_atom_long suspended;
} t_filewatcherclient;

void filewatchermanager_initclass(void);
void filewatcherclient_initclass(void);
t_filewatcherclient *filewatcherclient_new(t_jpatcher *owner, short path, const char *name);
void filewatcherclient_free(t_filewatcherclient *x);
void filewatcherclient_start(t_filewatcherclient *x);
void filewatcherclient_stop(t_filewatcherclient *x);
void filewatcherclient_filechanged(t_filewatcherclient *x);
void filewatcherclient_appendclient(t_filewatcherclient *x);
t_filewatchermanager *filewatchermanager_new(short path, const char *name);
void filewatchermanager_free(t_filewatchermanager *x);
void filewatchermanager_notify(t_filewatchermanager *x);
void filewatchermanager_filechanged(t_filewatchermanager *x);

long jpatcher_updateobjectpaths(t_jpatcher *x);
long jpatcher_resolvepath(t_jpatcher *x, short oldpath);
long jpatcher_objbox_updatepath_iterfun(void *data, t_object *box);
void jpatcher_updatepathids(t_jpatcher *x);

/* "pupdate" and "filechanged" of the patcher, and the update of every open patcher. */
void jpatcher_pupdate(t_jpatcher *x, t_object *target);
void jpatcher_filechanged(t_jpatcher *x);
void jpatcher_dopupdate(const char *file);

#ifdef __cplusplus
}

namespace zov::patcher {

/* The key of a file's watcher: "%ld-%s" with the folder's path id and the file name. */
t_symbol *watcherKey(short path, const char *name);
/* Step 4 of naming a patcher after its file: its client follows the file. */
void followFile(t_jpatcher *x, short path, const char *name);
/* Around a save into the patcher's own file: the shared watcher stops before the write and
   starts after it; then the other patchers of the file are told, not this one. */
void pauseWatching(t_jpatcher *x);
void resumeWatching(t_jpatcher *x, bool tellOthers);
/* Teardown: the patcher's client. */
void releaseWatching(t_jpatcher *x);
/* Registers "pupdate", "filechanged" and "updatepathids" on the class. */
void addWatchingMessages(t_class *c);
/* The count of managers (one per watched file). */
long watcherManagerCount();

} // namespace zov::patcher
#endif

#endif
