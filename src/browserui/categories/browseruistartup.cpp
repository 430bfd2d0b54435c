#include "browserui/categories/browseruistartup.h"

#include <cstdlib>

#include "app/browseruisteps.h"
#include "browser/database.h"
#include "browser/filedbinternal.h"
#include "browserui/categories/uiowners.h"
#include "kernel/console.h"
#include "kernel/symbols.h"

namespace zov::browserui {

namespace {

void leadingOwners()
{
    objectsowner_initclass();
    audioowner_initclass();
    videoowner_initclass();
    imageowner_initclass();
    snippetowner_initclass();
}

t_database *g_testDatabase = nullptr; /* opened once at the end of start-up, kept until exit */

} // namespace

void placeTestFileDatabase()
{
    const char *file = std::getenv("ZOV_TEST_FILEDATABASE");
    if (!file || !*file || g_testDatabase)
        return;
    if (file[0] != '/') {
        error("ZOV_TEST_FILEDATABASE: %s is not an absolute path", file);
        return;
    }
    if (db_open_ext(gensym("zovtestfiledatabase"), file, &g_testDatabase, 1) != 0 || !g_testDatabase) {
        g_testDatabase = nullptr;
        return;
    }
    zov::browser::setFileDatabaseForTests(g_testDatabase, nullptr);
}

void installLayer()
{
    zov::app::setBrowserUiSteps({&leadingOwners, &collectionsowner_initclass, &placeTestFileDatabase});
}

} // namespace zov::browserui
