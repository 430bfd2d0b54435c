/*
 * Hands the application a start-up step that registers the window classes, and puts the hub
 * window's opener into the parameter seams.
 */
#include "parameters/windows/parameterwindows.h"

#include "app/parameterwindowsteps.h"
#include "parameters/parameters.h"
#include "parameters/windows/hubwindow.h"
#include "parameters/windows/uvradevice.h"

namespace zov::paramwindows {

namespace {

void registerClasses()
{
    param_hub_window_initclass();
    uvrawind_initclass();
}

} // namespace

void installLayer()
{
    zov::app::setParameterWindowSteps({&registerClasses});
    // Read, changed in one field and written back, so the other seams keep their values.
    zov::parameters::ParameterSeams seams = zov::parameters::parameterSeams();
    seams.showWindow = &param_hub_show_window;
    zov::parameters::setParameterSeams(seams);
}

} // namespace zov::paramwindows
