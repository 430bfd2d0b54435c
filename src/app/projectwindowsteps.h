/* The project window layer (src/projects/windows, above this one) installs its start-up step
   here: its classes, after the window classes they build on. Until it does, no project view
   box registers and a project shows no window. */
#ifndef ZOV_APP_PROJECTWINDOWSTEPS_H
#define ZOV_APP_PROJECTWINDOWSTEPS_H

namespace zov::app {

struct ProjectWindowSteps {
    void (*classes)() = nullptr;
};
void setProjectWindowSteps(const ProjectWindowSteps &steps);

} // namespace zov::app

#endif
