/* The Parameters window's layer (src/parameters/windows, above this one) installs its start-up
   step here: its classes, after the window classes they build on. Until it does, the hub's
   "show_window" opens nothing. */
#ifndef ZOV_APP_PARAMETERWINDOWSTEPS_H
#define ZOV_APP_PARAMETERWINDOWSTEPS_H

namespace zov::app {

struct ParameterWindowSteps {
    void (*classes)() = nullptr;
};
void setParameterWindowSteps(const ParameterWindowSteps &steps);

} // namespace zov::app

#endif
