/* Any bytes as the MIDI stream of the assembly tester's controller port: cut into messages as a
   port delivers them, sent through the window's callback from the fake input's thread and handed
   to the 44 component widgets, with the checks of the seeded suite
   (assemblytest/fuzz_test). */
#include <cstddef>
#include <cstdint>

#include "fuzzcheck.h"
#include "testerexercise.h"

/* Qt's font setup allocates through fontconfig once for the process and never frees it; the leak
   check at the end of a run would report that, and nothing of the tester's. */
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

QApplication *application = nullptr;
ruvotest::WindowUnderTest *window = nullptr;
long inputs = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    zovfuzz::abortOnFailedChecks();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // One application and one window for the whole run: building 44 widgets per input would
    // leave the fuzzer little time for the bytes. Both live until the process ends.
    application = new QApplication(*argc, *argv);
    window = new ruvotest::WindowUnderTest;
    window->plugIn();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ruvotest::exerciseMidiBytes(*window, data, size);
    // The widgets pass and finish as the bytes hit their ranges; start over now and then, so
    // that later inputs still meet widgets that evaluate.
    if (++inputs % 64 == 0)
        window->window->slot_Init();
    return 0;
}
