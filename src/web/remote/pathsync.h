/* Remote path sync: the search path kept in step with a peer's. The class
   "remotezovpathsync", made by name for a peer, announces every folder added to or removed
   from this search path to the peer's object of the same class, and applies the peer's
   announcements here without echoing them back. The one made last is the active one; while
   none exists nothing is announced. */
#ifndef ZOV_WEB_REMOTE_PATHSYNC_H
#define ZOV_WEB_REMOTE_PATHSYNC_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the class, once; the path layer calls it at the start of path_init. */
void remotezovpathsync_initclass(void);

#ifdef __cplusplus
}

namespace zov::remote {

/* The path layer's notice of a change ("addpath" with the folder's recursive flag, or
   "removepath"), handed to the active instance; nothing without one. */
void tellPathSync(t_symbol *message, short path, long recursive);
/* The active instance, or null. */
t_object *activePathSync();

} // namespace zov::remote
#endif

#endif
