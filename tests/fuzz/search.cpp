/* Any bytes as a search text: tokenised, optimised and parsed, then prepared by libsqlite3,
   which must find one whole statement, however long or deep the search (the checks of the
   seeded suite browser/searchfuzz_test). */
#include <cstddef>
#include <cstdint>
#include <string>

#include "databaseexercise.h"
#include "fuzzcheck.h"
#include "searchexercise.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovtest::startBrowserWorld(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::exerciseSearchBytes(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}
