/* The file and patcher layers' test world for the targets that read one file of it: started
   once, headless and quiet, with the file made at a path of its boot volume (and the world
   removed at exit). */
#ifndef ZOV_TESTS_FUZZ_FUZZWORLD_H
#define ZOV_TESTS_FUZZ_FUZZWORLD_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "filestest.h"
#include "kernel/consolesink.h"
#include "patchertest.h"
#include "zov/pathnames.h"

namespace zovfuzz {

/* Starts the world and makes the file (holding start) at bootPath; its real path goes to real
   and its folder's path id is answered. */
inline short startWorldWithFile(const char *bootPath, const char *start, std::string &real)
{
    zovtest::prepareTestWorld();
    zovtest::startPatcherLayers();
    zov::ConsoleSink::instance().setEcho(false);
    real = zovtest::real(bootPath);
    std::ofstream(real) << start;
    char leaf[MAX_PATH_CHARS] = "";
    short folder = 0;
    EXPECT_EQ(path_frompathname(bootPath, &folder, leaf), 0);
    std::atexit([] { std::filesystem::remove_all(zovtest::worldRoot()); });
    return folder;
}

} // namespace zovfuzz

#endif
