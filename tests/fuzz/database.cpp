/* Any bytes as a database file: opened, queried by the named queries and an owner, freed
   (the checks of the seeded suite browser/databasefuzz_test: a refused file keeps its
   bytes, and no crash, leak or sanitizer report). */
#include <cstddef>
#include <cstdint>
#include <string>

#include "databaseexercise.h"
#include "fuzzcheck.h"
#include "kernel/consolesink.h"

namespace {
std::string g_folder;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    g_folder = zovtest::startBrowserWorld(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::exerciseDatabaseBytes(g_folder, std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}
