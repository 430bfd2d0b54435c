#include "menus/menus.h"

#include "app/interface.h"
#include "app/menulayer.h"
#include "kernel/appservices.h"
#include "menus/applicationrows.h"
#include "menus/jmenu.h"
#include "menus/keyequivalents.h"
#include "menus/menumodel.h"
#include "menus/runcommand.h"
#include "menus/windowmenubar.h"
#include "window/windowseams.h"

namespace zov::menus {

void installLayer()
{
    zov::app::MenuLayerSteps steps;
    steps.init = &sysmenu_init;
    steps.startup = &jmenu_startup;
    steps.shutdown = &jm_shutdown;
    zov::app::setMenuLayerSteps(steps);
    zov::app::setInterfaceBuilder(&buildInterfaceEntry);
    zov::app::setCommandItemChecker(&checkCommandItems);
    zov::app::setCommandStateCalls(&setCommandState, &enableCommand);
    zov::window::WindowSeams seams = zov::window::windowSeams();
    seams.keyEquivalent = &runKeyEquivalent;
    zov::window::setWindowSeams(seams);
    installWindowMenuBars();
    zov::app::setMenuRows(applicationRows());
}

} // namespace zov::menus
