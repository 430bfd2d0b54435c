/* What shows a project's window. The project window layer (src/projects/windows, above the
   application) puts its maker in place; until it does, "vis" shows nothing and a project
   opened from its file shows no window. */
#ifndef ZOV_PROJECTS_PROJECTWINDOWSEAM_H
#define ZOV_PROJECTS_PROJECTWINDOWSEAM_H

#include "projects/project.h"

namespace zov::projects {

/* Shows the project's window, making it when there is none. */
using WindowShower = void (*)(t_project *x);
void setWindowShower(WindowShower shower);

} // namespace zov::projects

#endif
