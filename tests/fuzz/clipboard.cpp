/* Clipboard text on any bytes: its form, data type bits, object count, copy text and
   conversion into a message buffer, with the checks of the seeded suite
   (editing/clipboardtext_test). */
#include <cstddef>
#include <cstdint>
#include <string>

#include "clipboardtextcheck.h"
#include "fuzzcheck.h"
#include "kernel/consolesink.h"
#include "kernel/startup.h"
#include "object/obexinit.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zov::startKernelBase();
    zov::start_object_system();
    zov::ConsoleSink::instance().setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::exerciseClipboardText(std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}
