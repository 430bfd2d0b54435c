/* XML documents on any bytes: read, written, read back as the same tree and freed (the
   checks of the seeded suite objects/xmltree_test: no crash, leak or sanitizer report). */
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzcheck.h"
#include "kernel/consolesink.h"
#include "kernel/startup.h"
#include "messaging/messagingstartup.h"
#include "object/obexinit.h"
#include "objects/classicobjects.h"
#include "xmlexercise.h"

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
    zovtest::xml::exerciseXml(std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}
