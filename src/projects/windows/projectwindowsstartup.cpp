/*
 * Connects the layer to the rest of the program: installLayer only hands over two functions for
 * others to call and registers no class itself.
 */
#include "app/projectwindowsteps.h"
#include "projects/projectwindowseam.h"
#include "projects/windows/conflicts.h"
#include "projects/windows/projectview.h"
#include "projects/windows/projectwindows.h"

namespace zov::projectwindows {

void registerClasses()
{
    pv_fakedata_initclass();
    projectview_initclass();
    resolveconflicts_initclasses();
}

void installLayer()
{
    zov::app::setProjectWindowSteps({&registerClasses});
    zov::projects::setWindowShower(&showProjectWindow);
}

} // namespace zov::projectwindows
