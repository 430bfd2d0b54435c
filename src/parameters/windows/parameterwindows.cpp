#include "parameters/windows/parameterwindows.h"

#include "app/parameterwindowsteps.h"
#include "parameters/parameters.h"
#include "parameters/windows/hubwindow.h"

namespace zov::paramwindows {

void installLayer()
{
    zov::app::setParameterWindowSteps({&param_hub_window_initclass});
    zov::parameters::ParameterSeams seams = zov::parameters::parameterSeams();
    seams.showWindow = &param_hub_show_window;
    zov::parameters::setParameterSeams(seams);
}

} // namespace zov::paramwindows
