/* Patcher file text on any bytes, loaded from memory through the loader with abstractions
   that contain each other on the search path: the checks of the seeded suite
   (files/loader_fuzz_test). */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/filesstartup.h"
#include "files/searchpath.h"
#include "fuzzcheck.h"
#include "loadertest.h"

namespace {

void removeWorld() { std::filesystem::remove_all(zovtest::worldRoot()); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovtest::prepareTestWorld();
    std::atexit(removeWorld);
    zov::start_files();
    zovtest::startLoaderLayers();
    zov::ConsoleSink::instance().setEcho(false);
    const std::string folder = zovtest::real("/Users/someone/fuzz");
    zovtest::makeFolders(folder);
    zovtest::writeCyclicAbstractions(folder);
    path_addpath(zovtest::folderId(folder), 0, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::loadSaveAndFree(std::string(reinterpret_cast<const char *>(data), size));
    zovtest::probes().clear();
    zovtest::probeEvents().clear();
    zov::ConsoleSink::instance().clear();
    return 0;
}
