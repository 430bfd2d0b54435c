/*
 * Gives the application's start-up the work of this layer as three function pointers, and connects
 * the browser panel to the view layer. installLayer runs first, from main. Of the steps it hands
 * over, leadingOwners registers a run of owner classes, collectionsowner_initclass registers one
 * more, and finishStartup places the optional test database and adds commands. The database opened
 * for tests stays in one static pointer, which also tells placeTestFileDatabase that its work is
 * done.
 */
#include "browserui/categories/browseruistartup.h"

#include <cstdlib>

#include "app/browseruisteps.h"
#include "browser/database.h"
#include "browser/filedbinternal.h"
#include "browserui/categories/uiowners.h"
#include "browserui/boxes/browserboxes.h"
#include "browserui/explorer/details.h"
#include "browserui/explorer/examples.h"
#include "browserui/explorer/explorer.h"
#include "browserui/explorer/iconpalette.h"
#include "browserui/explorer/obc.h"
#include "browserui/explorer/objdata.h"
#include "browserui/explorer/palettepopup.h"
#include "browserui/explorer/querylist.h"
#include "browserui/explorer/rolodex.h"
#include "browserui/calendar/calendar.h"
#include "browserui/calendar/calendarwindow.h"
#include "browserui/snippets/favoritesave.h"
#include "browserui/panel/browsermodel.h"
#include "browserui/panel/panelclasses.h"
#include "browserui/panel/panelcommands.h"
#include "browserui/panel/patcherbrowser.h"
#include "browserui/panel/unibrowser.h"
#include "browserui/results/photogrid.h"
#include "browserui/results/thumbnailgrid.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "view/browserpanelseam.h"

namespace zov::browserui {

namespace {

void leadingOwners()
{
    objdata_init();
    objdataInstall();
    obc_initclass();
    iconpalette_initclass();
    explorer_initclass();
    querylist_initclass();
    details_initclass();
    rolodex_initclass();
    palettepopup_initclass();
    browserboxes_initclasses();
    photogrid_initclass();
    installThumbnailGrid();
    patcherbrowser_initclass();
    browsermodel_initclass();
    objectsearch_initclass();
    unibrowser_initclass();
    objectsowner_initclass();
    audioowner_initclass();
    videoowner_initclass();
    imageowner_initclass();
    snippetowner_initclass();
    favoritesave_initclass();
    calendar_init();
    makeSharedCalendar();
}

t_database *g_testDatabase = nullptr; /* opened once at the end of start-up, kept until exit */

} // namespace

t_database *openTestFileDatabase(const char *file)
{
    // getenv gives null for an unset variable; that and an empty value mean the aid is not wanted,
    // so no message is printed here.
    if (!file || !*file)
        return nullptr;
    if (file[0] != '/') {
        error("ZOV_TEST_FILEDATABASE: %s is not an absolute path", file);
        return nullptr;
    }
    t_database *db = nullptr;
    if (db_open_ext(gensym("zovtestfiledatabase"), file, &db, 1) != 0)
        return nullptr;
    return db;
}

// While a database is held, a further call returns at once. After a failed open the pointer is
// still null, so a later call reads the variable and tries again.
void placeTestFileDatabase()
{
    if (g_testDatabase)
        return;
    g_testDatabase = openTestFileDatabase(std::getenv("ZOV_TEST_FILEDATABASE"));
    if (g_testDatabase)
        zov::browser::setFileDatabaseForTests(g_testDatabase, nullptr);
}

/* The end of start-up: the view class is registered by now. */
void finishStartup()
{
    placeTestFileDatabase();
    addSaveAsTemplateCommand();
    addSaveSnippetCommand();
    addObjectPaletteCommand();
}

void installLayer()
{
    zov::view::setBrowserPanelLookup(&patcherbrowser_visiblefortarget);
    installPanelCommands();
    installExamplesMenu();
    // The collections owner is a step of its own, not a line in leadingOwners, so that start-up
    // can register other classes between the two.
    zov::app::setBrowserUiSteps({&leadingOwners, &collectionsowner_initclass, &finishStartup});
}

} // namespace zov::browserui
