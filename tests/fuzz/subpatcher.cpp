/* Patcher file text on any bytes, with inlet, outlet, subpatcher ("bpatcher") and "p" boxes at
   any depth: loaded (loadbang sends messages through the subpatchers' ports), saved and freed.
   The files the seeds name ("adder.zovpat", files to extract from, files naming themselves) lie
   in a folder on the search path. The checks of the seeded suite (files/loader_fuzz_test). */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/filesstartup.h"
#include "files/searchpath.h"
#include "fuzzcheck.h"
#include "loadertest.h"
#include "objects/classicobjects.h"

namespace {

void removeWorld() { std::filesystem::remove_all(zovtest::worldRoot()); }

/* The subpatcher fixtures and this target's seeds, so that a seed can name another. */
void copyPatchers(const std::string &from, const std::string &to)
{
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(from, ignored))
        if (entry.path().extension() == ".zovpat")
            std::filesystem::copy_file(entry.path(), to + "/" + entry.path().filename().string(),
                                       std::filesystem::copy_options::overwrite_existing, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovtest::prepareTestWorld();
    std::atexit(removeWorld);
    zov::start_files();
    zovtest::startLoaderLayers();
    zov::objects::startup();
    zov::ConsoleSink::instance().setEcho(false);
    const std::string folder = zovtest::real("/Users/someone/subpatchers");
    zovtest::makeFolders(folder);
    copyPatchers(ZOV_SUBPATCHER_FIXTURES, folder);
    copyPatchers(ZOV_SUBPATCHER_SEEDS, folder);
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
