/* Any bytes as an object's reference page read by "refxmlforobject" (entity bombs, external
   entities and style-sheet reads are only text here): the checks of the seeded suite
   app/browserrequestfuzz_test. */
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
    zovtest::browserrequests::exerciseReferencePage(std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}
