/*
 * Plugs the menu code into the application, window, toolkit and view layers by handing each one
 * function pointers or message rows. Nothing is shown or built here: the start-up steps are only
 * registered, and the layers call back through what they were given. It has to run before
 * start-up, or the steps set at the beginning would not be in place when start-up looks for them.
 */
#include "menus/menus.h"

#include <vector>

#include "app/interface.h"
#include "app/menulayer.h"
#include "kernel/appservices.h"
#include "menus/applicationrows.h"
#include "menus/folderenum.h"
#include "menus/jmenu.h"
#include "menus/keyequivalents.h"
#include "menus/listrows.h"
#include "menus/menubar.h"
#include "menus/menumodel.h"
#include "menus/proxypopup.h"
#include "menus/runcommand.h"
#include "menus/tabmenu.h"
#include "menus/toolbars.h"
#include "menus/windowmenubar.h"
#include "toolkit/boxes/playlist.h"
#include "view/circularmenu.h"
#include "window/windowseams.h"

namespace zov::menus {

namespace {

/* The window and menu services' rows, then the generated lists'. */
zov::app::ZovMessageRows menuRows()
{
    // Built on the first call and kept static, because the returned rows point into the vector's
    // storage and must outlive the call. Application rows come first: 3 of them and 2 list rows
    // would give a table of 5.
    static const std::vector<zov::app::ZovMessage> rows = [] {
        std::vector<zov::app::ZovMessage> all;
        for (zov::app::ZovMessageRows family : {applicationRows(), listRows()})
            all.insert(all.end(), family.rows, family.rows + family.count);
        return all;
    }();
    return {rows.data(), rows.size()};
}

} // namespace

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
    // The current seams are read, one field is changed and the whole set is written back, so hooks
    // that others installed stay in place.
    zov::window::WindowSeams seams = zov::window::windowSeams();
    seams.keyEquivalent = &runKeyEquivalent;
    zov::window::setWindowSeams(seams);
    installWindowMenuBars();
    zov::toolkitboxes::PlaylistSeams playlist;
    playlist.popupMenu = &jmenu_proxy_popup; // a drag list's context menu
    zov::toolkitboxes::setPlaylistSeams(playlist);
    zov::app::setMenuRows(menuRows());
    installMenuServices();
    registerMenubarClass();
    installToolbarCalls();
    zov::view::CircularMenuCalls circular;
    circular.showObjectMenu = &zov::view::PostCircularMenu::show;
    circular.showInletMenu = &zov::view::PostCircularMenu::showInletMenu;
    zov::view::setCircularMenuCalls(circular);
    installTabMenu();
}

} // namespace zov::menus
