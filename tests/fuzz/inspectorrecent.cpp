/* Any bytes as "inspector_recent.zovpref": read, written back and read again gives the same
   recent-attribute lists (the check of inspector/fifo_test's damaged files). */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/fsref.h"
#include "zov/pathtable.h"
#include "fuzzcheck.h"
#include "kernel/consolesink.h"
#include "panels/inspector/inspectorstartup.h"
#include "patchertest.h"
#include "recentcheck.h"

namespace {

// The same folder in two forms, its real path and its path id, set once at start-up and passed to
// every input's check.
std::string g_folder;
short g_path = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovtest::startPatcherLayers();
    jinspector_initclass();
    zov::ConsoleSink::instance().setEcho(false);
    // A writable array, because mkdtemp replaces the six X's in place; the new name keeps parallel
    // runs out of each other's folder.
    char folder[] = "/tmp/zov-fuzz-inspectorrecent-XXXXXX";
    if (!mkdtemp(folder))
        std::abort();
    g_folder = folder;
    t_fsref ref{};
    // A path id of 0 counts as failure too.
    if (!zov::files::fsrefFromRealPath(g_folder, true, &ref) || !(g_path = path_fromfsref(&ref)))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The explicit length keeps NUL bytes inside the text.
    zovtest::checkRecentRoundTrip(std::string(reinterpret_cast<const char *>(data), size), g_folder, g_path);
    zov::ConsoleSink::instance().clear();
    return 0;
}
