/* The world of the browser-request and reference-page targets: the file and patcher layers'
   test world, with the sandbox the exercises use. */
#ifndef ZOV_TESTS_FUZZ_BROWSERWORLD_H
#define ZOV_TESTS_FUZZ_BROWSERWORLD_H

#include <cstdlib>
#include <filesystem>

#include "browserrequestexercise.h"
#include "filestest.h"
#include "fuzzcheck.h"
#include "kernel/consolesink.h"
#include "patchertest.h"

namespace zovfuzz {

inline void startBrowserWorld()
{
    abortOnFailedChecks();
    zovtest::prepareTestWorld();
    zovtest::startPatcherLayers();
    zov::ConsoleSink::instance().setEcho(false);
    std::atexit([] { std::filesystem::remove_all(zovtest::worldRoot()); });
    zovtest::browserrequests::prepare(zovtest::real("/Users/someone/browserpage"));
}

} // namespace zovfuzz

#endif
