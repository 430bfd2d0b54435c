/*
 * Connects the window layer to application services by handing it functions to call for opening
 * addresses, reading simple preferences, showing the console, raising alerts and reacting when the
 * last window closes. installWindowSeams does all the connecting and also sets up the patcher find
 * bar and the drawer preferences. The other functions here are callbacks that run later, when the
 * window or preference code needs them.
 */
#include "app/keyequivalents.h"

#include "app/consolewindow.h"
#include "app/preferences.h"
#include "app/quit.h"
#include "app/patcherfindbar.h"
#include "app/zovdocmessages.h"
#include "kernel/atomtext.h"
#include "kernel/symbols.h"
#include "kernel/types.h"
#include "object/atomaccessors.h"
#include "time/deferred.h"
#include "window/drawercontroller.h"
#include "window/messagebar.h"
#include "window/windowseams.h"
#include "zov/simpleprefs.h"

namespace zov::app {

namespace {

// The prompt is passed as an argument, so a percent sign in it is not read as a format.
short alertOnWindow(t_object *w, const char *prompt) { return wind_advise(w, "%s", prompt); }

void quitLater() { wind_quit(); }

// The quit is queued rather than run here, so the code closing the window can finish first.
// Nothing is queued when a quit is already under way or decided.
void lastWindowClosed()
{
    if (!quitInProgress() && !quitDecided())
        defer_low(nullptr, zov::asMethod(&quitLater), nullptr, 0, nullptr);
}

t_object *sidebarConsoleView() { return jzovwindow_makeview(zov::sym(""), 1); }

char g_newPatcherShowsDrawer = 1, g_helpPatcherShowsDrawer = 1;

t_zov_err getDrawerWidthPref(t_object *, t_object *, long *argc, t_atom **argv)
{
    char alloc = 0;
    if (!argc || !argv || atom_alloc(argc, argv, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setlong(*argv, zov::window::programDrawerWidth());
    *argc = 1;
    return ZOV_ERR_NONE;
}

t_zov_err setDrawerWidthPref(t_object *, t_object *, long argc, t_atom *argv)
{
    // Integers and floats are both accepted and read as a float; other values leave the width
    // unchanged without an error.
    if (argc >= 1 && argv && (atom_gettype(argv) == ATOM_LONG || atom_gettype(argv) == ATOM_FLOAT))
        zov::window::setProgramDrawerWidth(atom_getfloat(argv));
    return ZOV_ERR_NONE;
}

/* The sidebar's preferences: the width every drawer shares, and whether new and help patchers
   open with the sidebar (stored only). */
void defineDrawerPreferences()
{
    preferences_defineoption("newpatchershowsdrawer", "New Patcher Shows Sidebar", "Interface",
                             &g_newPatcherShowsDrawer, nullptr, 0);
    preferences_defineoption("helppatchershowsdrawer", "Help Patcher Shows Sidebar", "Interface",
                             &g_helpPatcherShowsDrawer, nullptr, 0);
    preferences_define("drawerwidth", "long", "Patcher Drawer Width", nullptr, "Drawer", 0,
                       zov::asMethod(&getDrawerWidthPref), zov::asMethod(&setDrawerWidthPref),
                       PREFERENCES_FLAGS_INVISIBLE);
}

} // namespace

void installWindowSeams()
{
    zov::window::setAddressOpener(&launchBrowser);
    zov::window::setSimplePrefs(&simpleprefs_dictionary);
    zov::window::setConsoleViewMaker(&sidebarConsoleView);
    zov::window::setConsoleShower(&showConsoleWindow);
    installPatcherFindBar();
    defineDrawerPreferences();
    // The current set is read, three members are replaced and the whole is written back, so the
    // other members keep their values.
    zov::window::WindowSeams seams = zov::window::windowSeams();
    seams.saveAlert = &alertOnWindow;
    seams.saveFailedAlert = &saveFailedAlert;
    seams.lastWindowClosed = &lastWindowClosed;
    zov::window::setWindowSeams(seams);
}

} // namespace zov::app
