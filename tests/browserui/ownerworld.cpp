#include "ownerworld.h"

#include <stdlib.h>

#include <filesystem>

#include <sqlite3.h>

#include "app/startup.h"
#include "browserui/categories/browseruistartup.h"
#include "files/fileformats.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "time/mainqueue.h"

namespace browseruitest {

namespace {

std::string g_aid;

/* The test aid's file: one row, made before start-up with libsqlite3 itself. */
void writeAidDatabase(const std::string &file)
{
    sqlite3 *raw = nullptr;
    if (sqlite3_open(file.c_str(), &raw) == SQLITE_OK) {
        sqlite3_exec(raw,
                     "CREATE TABLE _things (_id INTEGER PRIMARY KEY, _filename, _kind, _type, _typedesc, _added, "
                     "_created, _modified, _tags, _path, _name, _desc, _package, _icon, _status, _text, "
                     "_filtertext, _meta, _refs, _aliasof);"
                     "INSERT INTO _things (_filename, _kind, _path, _name, _status) VALUES "
                     "('placed.png', 'imagefile', '/aid', 'placed', '')",
                     nullptr, nullptr, nullptr);
    }
    sqlite3_close(raw);
}

} // namespace

std::string startOwnerWorld()
{
    unsetenv("DISPLAY");
    char pattern[] = "/tmp/zovbrowserui.XXXXXX";
    const std::string root = mkdtemp(pattern);
    std::filesystem::create_directories(root + "/home");
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(var, (root + "/home").c_str(), 1);
    g_aid = root + "/aid.db";
    writeAidDatabase(g_aid);
    setenv("ZOV_TEST_FILEDATABASE", g_aid.c_str(), 1);
    zov::ConsoleSink::instance().setEcho(false);
    zov::browserui::installLayer();
    zov_startup();
    for (int pass = 0; pass < 100; ++pass)
        sched_dequeue();
    /* Posts stay in the sink, where the tests read them, rather than in the application's
       console. */
    zov::setConsoleEntry({});
    /* ".svg" is the drawing layer's own, as a vector picture the image loader cannot read. */
    for (const char *suffix : {".png", ".jpg", ".jpeg"})
        fileformat_add(gensym(suffix), gensym("PNG "), 2, gensym("image"), gensym("image"));
    return root;
}

const std::string &aidDatabaseFile() { return g_aid; }

} // namespace browseruitest
