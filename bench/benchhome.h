/* The file layer started over a temporary folder of its own: the benchmarks that touch files
   never read or write the user's preferences, data or cache. */
#ifndef ZOV_BENCH_BENCHHOME_H
#define ZOV_BENCH_BENCHHOME_H

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "files/filesstartup.h"

namespace zovbench {

/* Makes the folder, points HOME and the XDG folders into it, starts the file layer and answers
   the folder's path. */
inline std::string startFilesInTemporaryHome()
{
    char pattern[] = "/var/tmp/zovbench.XXXXXX";
    const std::string root = mkdtemp(pattern);
    for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        setenv(var, (root + "/home").c_str(), 1);
    std::filesystem::create_directories(root + "/home");
    zov::start_files();
    return root;
}

} // namespace zovbench

#endif
