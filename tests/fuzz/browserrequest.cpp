/* Any bytes as a file browser page request (JSON, "$SANDBOX" the sandbox folder) sent as the
   open, remove and tag requests: the checks of the seeded suite app/browserrequestfuzz_test. */
#include <cstddef>
#include <cstdint>
#include <string>

#include "browserworld.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::startBrowserWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::browserrequests::exercise(std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}
