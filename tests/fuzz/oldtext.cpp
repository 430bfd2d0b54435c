/* Old patcher text on any bytes: read with the old tokenizer, pasted into a patcher, evaluated
   as a file, saved and freed, with the checks of the seeded suite (patcher/oldtext_test). */
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzcheck.h"
#include "oldtexttest.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovtest::startOldTextLayers();
    zov::ConsoleSink::instance().setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::exerciseOldText(std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}
