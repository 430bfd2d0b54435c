/* Any bytes as the history calendar's file (the checks of the seeded case
   browserui/calendar_test's Calendar.SeedFilesRestoreAndAnswer), inside the program's headless
   start-up. */
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "calendarexercise.h"
#include "fuzzcheck.h"
#include "ownerworld.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    static const std::string root = browseruitest::startOwnerWorld();
    std::atexit([] { std::filesystem::remove_all(root); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    browseruitest::exerciseCalendarBytes(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}
