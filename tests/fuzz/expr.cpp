/* Expression text on any bytes: compiled directly, as the atoms of expr_new evaluated with
   edge-case inputs, and as an "if" box's text sent messages (the checks of the seeded suite
   objects/exprfuzz_test: no crash, hang or sanitizer report). */
#include <cstddef>
#include <cstdint>
#include <string>

#include "exprexercise.h"
#include "fuzzcheck.h"
#include "kernel/consolesink.h"
#include "kernel/startup.h"
#include "messaging/messagingstartup.h"
#include "object/obexinit.h"
#include "objects/classicobjects.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zov::startKernelBase();
    zov::messaging::startup();
    zov::objects::startup();
    zov::start_object_system();
    zov::ConsoleSink::instance().setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::exerciseExpression(std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}
