/* Starting the editing layer: its classes in "nobox", and the controller seam of the patcher
   model. Runs once, after jpatcher_api_init and before the first patcher is made (a patcher
   made earlier keeps the stand-in controller it was made with). */
#ifndef ZOV_EDITING_EDITINGSTARTUP_H
#define ZOV_EDITING_EDITINGSTARTUP_H

namespace zov::editing {

void start();

} // namespace zov::editing

#endif
