/* Drops on a patcher: the patcher class's drag messages and drop actions. */
#ifndef ZOV_EDITING_PATCHERDROPS_H
#define ZOV_EDITING_PATCHERDROPS_H

namespace zov::editing {

/* Adds them to the patcher class (start-up, after the patcher class exists). */
void addPatcherDropMessages();

} // namespace zov::editing

#endif
