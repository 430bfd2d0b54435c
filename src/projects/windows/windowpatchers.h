/* What the layer's windows share: a locked window patcher from its "@" dictionary, and
   attaching to an object that may not be registered yet. */
#ifndef ZOV_PROJECTS_WINDOWS_WINDOWPATCHERS_H
#define ZOV_PROJECTS_WINDOWS_WINDOWPATCHERS_H

#include "data/dictionary.h"
#include "kernel/types.h"

namespace zov::projectwindows {

/* A locked patcher made from the dictionary, which is freed; null without either. */
t_object *newLockedWindowPatcher(t_dictionary *d);
/* The client attached to the object, which is registered under a unique name when it is not. */
void attachRegistering(t_object *client, t_object *to);

} // namespace zov::projectwindows

#endif
