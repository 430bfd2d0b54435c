/* The browser layer over a temporary home with the database engine external loaded from the
   build's "extensions" folder (ZOV_SQLITE_EXTENSIONS) and the interface's table filled. */
#ifndef ZOV_BENCH_BENCHENGINE_H
#define ZOV_BENCH_BENCHENGINE_H

#include <cstdio>
#include <string>

#include "benchhome.h"
#include "browser/browserstartup.h"
#include "browser/database.h"
#include "files/externals.h"
#include "files/pathnames.h"
#include "kernel/symbols.h"

namespace zovbench {

/* Answers the temporary folder; says on stderr when the engine did not load. */
inline std::string startBrowserWithEngine(const char *benchmark)
{
    const std::string folder = startFilesInTemporaryHome();
    short path = 0;
    char name[MAX_PATH_CHARS];
    const std::string bundle = std::string(ZOV_SQLITE_EXTENSIONS) + "/sqlite.zvo";
    if (path_frompathname(bundle.c_str(), &path, name) != 0 || external_load(name, path, gensym("sqlite")) != 0)
        std::fprintf(stderr, "%s: the engine did not load from %s\n", benchmark, bundle.c_str());
    db_init();
    zov::browser::registerClasses();
    return folder;
}

} // namespace zovbench

#endif
