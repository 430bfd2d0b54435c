/* Any bytes as a collection file: read as a collection, its contents, copy and dictionary
   taken, or no collection (the checks of the seeded suite browser/searchfuzz_test). */
#include <cstddef>
#include <cstdint>
#include <string>

#include "databaseexercise.h"
#include "fuzzcheck.h"
#include "kernel/consolesink.h"
#include "searchexercise.h"

namespace {
std::string g_folder;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    g_folder = zovtest::startBrowserWorld(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::exerciseCollectionBytes(g_folder, std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}
