/* File watchers: tell an owner object "filechanged" on the main thread one second after its
   file (or folder) last changed. */
#ifndef ZOV_FILES_FILEWATCHER_H
#define ZOV_FILES_FILEWATCHER_H

#include "kernel/types.h"
#include "time/clocks.h"
#include "zov/filewatcher.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _filewatcher {
    t_object w_ob;
    t_object *w_owner;
    short w_path;          /* the file's folder, or the watched folder */
    char w_name[2048];     /* empty when a folder is watched */
    t_atom_long w_moddate; /* seconds, as last seen */
    t_clock *w_clock;      /* runs the update on the main thread */
    void *w_subscription;  /* the folder subscription, or null */
    t_object *w_events;    /* the events watcher object, or null */
    char w_started;
    /* What decides whether the file changed: more than the date in seconds can say. */
    int64_t w_modns;
    int64_t w_size;
    uint64_t w_inode;
};

void filewatcher_initclass(void);
void filewatcher_free(t_filewatcher *x);
t_zov_err filewatcher_start_result(t_filewatcher *x);
void filewatcher_init(void);
void filewatcher_update(t_filewatcher *x);
void filewatcher_callback_fsevents(t_filewatcher *x);
void filewatcher_callback(long message, long flags, t_filewatcher *x);

#ifdef __cplusplus
}

namespace zov::files {

/* Loads the events bundle at the path and answers its function of that name, or null. The
   default answers null (events unavailable); the bundle loader installs its own before the
   first watcher is made. */
using EventsBundleLoader = method (*)(const char *bundlePath, const char *function);
void setEventsBundleLoader(EventsBundleLoader loader);

/* How a watcher subscribes to its folder's changes: 0 and a token, or the errno that refused
   it. The default subscribes through zov::platform::subscribeFolder; tests put another in its
   place to refuse subscriptions (null restores the default). Each installation starts afresh
   the one report of running out of kernel watches. */
using FolderSubscriber = int (*)(const char *folderRealPath, t_filewatcher *watcher, long *token);
void setFolderSubscriber(FolderSubscriber subscriber);

} // namespace zov::files
#endif

#endif
