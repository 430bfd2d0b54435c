/* The project window layer: the project view box and its test model, the project window, and
   the layer's place in the program (installLayer: its classes behind the application's
   start-up seam, app/projectwindowsteps.h, and the project's window maker). */
#ifndef ZOV_PROJECTS_WINDOWS_PROJECTWINDOWS_H
#define ZOV_PROJECTS_WINDOWS_PROJECTWINDOWS_H

#include "projects/project.h"

namespace zov::projectwindows {

/* Registers the layer's classes; once. */
void registerClasses();
/* Shows the project's window, making it (patcher, project view, separator, details) when
   there is none. */
void showProjectWindow(t_project *x);
void installLayer();

} // namespace zov::projectwindows

#endif
