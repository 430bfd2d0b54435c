/* Folder change notifications, in place of the platform's file-change subscriptions: one
   inotify instance for the process (the kernel allows 128 a user) and one reader thread.
   Watches are keyed by the kernel's descriptor, so a folder subscribed twice is one watch,
   removed with its last subscriber. A subscription covers the folder's entries, not its
   subtree. */
#ifndef ZOV_PLATFORM_INOTIFYWATCH_H
#define ZOV_PLATFORM_INOTIFYWATCH_H

#include <string>

namespace zov::platform {

enum class FolderEvent {
    Changed,   /* an entry of the folder changed; the name says which */
    Removed,   /* the folder itself went: said once, then the watch is dropped */
    Overflow   /* the kernel lost events: every subscriber should look again */
};

/* Called on the reader thread with the reader's lock held: keep it short and never
   subscribe or unsubscribe from it. name is the entry's name, empty when none. */
using FolderCallback = void (*)(void *arg, FolderEvent event, const char *name);

/* Subscribes to the folder's changes; 0 and a token, or the errno that refused it. */
int subscribeFolder(const std::string &folderRealPath, FolderCallback callback, void *arg, long *token);
/* Once this returns, the token's callback never runs again. Unknown tokens are ignored. */
void unsubscribeFolder(long token);

/* Tests: returns once every event the kernel queued before the call has been delivered. */
void drainFolderEvents();
/* Tests: holds the reader away from the kernel's queue (so that it can overflow) or lets it
   go again; returns once the reader has stopped reading. */
void pauseFolderEvents(bool paused);

} // namespace zov::platform

#endif
