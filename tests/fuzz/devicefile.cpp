/* Any bytes as a device file, opened with "openazvd" (the open dialog answering the file): the
   loader takes its patcher block into a handle and a "testdevice" patcher is built from it,
   headless. Whatever it builds is freed before the next input. */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/zovdevicemessages.h"
#include "files/filedialogs.h"
#include "filestest.h"
#include "fuzzcheck.h"
#include "fuzzworld.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patchertest.h"
#include "zov/patcher.h"
#include "zov/pathnames.h"

namespace {

std::string g_deviceFile;
short g_deviceFolder = 0;

long answerWithTheDeviceFile(char *name, short *path, uint32_t *type, const uint32_t *, long, short, const char *,
                             const char *)
{
    std::snprintf(name, MAX_PATH_CHARS, "fuzzed.azvd");
    *path = g_deviceFolder;
    *type = 0;
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    /* the test world's boot volume: its files are named from its root */
    g_deviceFolder = zovfuzz::startWorldWithFile("/Users/someone/fuzzed.azvd", "ampf", g_deviceFile);
    zov::files::DialogPanels panels;
    panels.openFile = &answerWithTheDeviceFile;
    zov::files::setDialogPanels(panels);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::ofstream(g_deviceFile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    zov_openazvd(nullptr, gensym("openazvd"), 0, nullptr);
    for (t_object *p : zov::patcher::topLevelPatchers())
        if (jpatcher_get_title(p) == gensym("testdevice"))
            object_free(p);
    zov::ConsoleSink::instance().clear();
    return 0;
}
