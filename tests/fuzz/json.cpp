/* The JSON reader on any bytes: a value or a described error, and a value the writer and the
   reader agree on (the checks of the seeded suite, data/jsonreader_fuzz_test). */
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzcheck.h"
#include "jsonreadercheck.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zov::data::addDataStartup();
    zov::start_object_system();
    zov::ConsoleSink::instance().setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zovtest::checkJsonReading(std::string(reinterpret_cast<const char *>(data), size));
    zov::ConsoleSink::instance().clear();
    return 0;
}
