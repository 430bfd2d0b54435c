/* Any bytes as a row of _things for a category owner (the checks of the seeded suite
   browserui/ownerrows_test: one compiling statement per query, no foreign markup in details),
   inside the program's headless start-up. */
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzzcheck.h"
#include "ownerexercise.h"
#include "ownerworld.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    static const std::string root = browseruitest::startOwnerWorld();
    std::atexit([] { std::filesystem::remove_all(root); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    browseruitest::exerciseOwnerRow(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}
