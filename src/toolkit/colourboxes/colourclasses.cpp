/* The colour classes join the program: their set-up runs with the patcher's box classes. The
   application's shut-down steps write the swatches (swatches_shutdown); its Fonts window takes
   its colour well from here. */
#include "patcher/patcherseams.h"
#include "toolkit/colourboxes/colourinternal.h"
#include "toolkit/colourboxes/colourpanel.h"
#include "toolkit/colourboxes/colourwell.h"

extern "C" void colorpanel_initclass(void)
{
    zov::toolkitboxes::registerColourPanelClass();
    zov::toolkitboxes::registerColourProxyClass();
    zov::toolkitboxes::registerColourSelectorClass();
}

namespace zov::toolkitboxes {

void installColourClasses()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    zov::patcher::addBoxClassSetup(&colorpanel_initclass);
    zov::patcher::addBoxClassSetup(&colorwell_initclass);
    installFontColourWell();
}

} // namespace zov::toolkitboxes
