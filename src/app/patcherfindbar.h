/* The find bar every patcher window's frame makes. */
#ifndef ZOV_APP_PATCHERFINDBAR_H
#define ZOV_APP_PATCHERFINDBAR_H

namespace zov::app {

/* Before the first window: frames made earlier have no find bar. */
void installPatcherFindBar();

} // namespace zov::app

#endif
