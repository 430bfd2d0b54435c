/* Pattern, subject and substitution bytes for "zovpcre": compiled, executed, substituted and
   freed (the checks of the seeded suite objects/zovpcre_test). */
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzcheck.h"
#include "kernel/consolesink.h"
#include "kernel/startup.h"
#include "messaging/messagingstartup.h"
#include "object/obexinit.h"
#include "objects/classicobjects.h"
#include "objects/zovpcre.h"
#include "regexexercise.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zov::startKernelBase();
    zov::messaging::startup();
    zov::objects::startup();
    zov::start_object_system();
    zovpcre_init();
    zov::ConsoleSink::instance().setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::regex::exerciseRegexBytes(std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}
