#include "databaseexercise.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "browser/browserstartup.h"
#include "browser/categoryowner.h"
#include "browser/database.h"
#include "browser/filedatabase.h"
#include "browser/filedbinternal.h"
#include "browser/ownerkit.h"
#include "browser/querykind.h"
#include "files/externals.h"
#include "files/filesstartup.h"
#include "files/pathnames.h"
#include "kernel/consolesink.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace zovtest {

namespace {

std::string contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

std::string startBrowserWorld(bool withEngine)
{
    char pattern[] = "/tmp/zovbrowser.XXXXXX";
    const std::string root = mkdtemp(pattern);
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(var, (root + "/home").c_str(), 1);
    std::filesystem::create_directories(root + "/home");
    zov::start_files();
    zov::browser::installFileDatabase();
    zov::ConsoleSink::instance().setEcho(false);
    if (!withEngine)
        return root;
    short path = 0;
    char name[MAX_PATH_CHARS];
    const std::string bundle = std::string(ZOV_SQLITE_EXTENSIONS) + "/sqlite.zvo";
    EXPECT_EQ(path_frompathname(bundle.c_str(), &path, name), 0);
    EXPECT_EQ(external_load(name, path, gensym("sqlite")), 0);
    db_init();
    zov::browser::registerClasses();
    return root;
}

void exerciseDatabaseBytes(const std::string &folder, const std::string &bytes)
{
    const std::string path = folder + "/exercise.db";
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    std::ofstream(path, std::ios::binary) << bytes;
    t_database *db = nullptr;
    if (db_open(gensym("exercise"), path.c_str(), &db) != 0) {
        EXPECT_EQ(db, nullptr);
        EXPECT_EQ(contents(path), bytes);
        return;
    }
    zov::browser::setFileDatabaseForTests(db, nullptr);
    t_linklist *queries = nullptr;
    querykind_init(&queries);
    for (long i = 0; i < linklist_getsize(queries); ++i) {
        long count = 0;
        t_symbol **names = nullptr;
        t_symbol **kinds = nullptr;
        object_method(linklist_getindex(queries, i), gensym("execute"), &count, &names, &kinds);
        if (count > 0) {
            sysmem_freeptr(names);
            sysmem_freeptr(kinds);
        }
    }
    object_free(queries);
    t_object *owner = nullptr;
    categoryowner_lookup(gensym("browseulkvor"), gensym("exercise"), &owner);
    char *sql = nullptr;
    auto query = reinterpret_cast<zov::browser::QueryFn>(
        reinterpret_cast<void (*)()>(zgetfn(owner, gensym("query"))));
    query(owner, gensym("a_b"), nullptr, &sql);
    t_db_result *result = nullptr;
    if (sql && db_query_direct(db, &result, sql) == 0 && result) {
        while (db_result_nextrecord(result)) {
        }
        object_free(result);
    }
    zov::browser::setFileDatabaseForTests(nullptr, nullptr);
    db_close(&db);
}

} // namespace zovtest
