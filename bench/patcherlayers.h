/* What the box and object-box benchmarks start before they make anything: every layer a
   patcher stands on, and the patcher classes. */
#ifndef ZOV_BENCH_PATCHERLAYERS_H
#define ZOV_BENCH_PATCHERLAYERS_H

#include "data/datastartup.h"
#include "files/filesstartup.h"
#include "messaging/messagingstartup.h"
#include "patcher/patcher.h"
#include "time/timestartup.h"

namespace zovbench {

/* Once per process; answers true the first time, so the caller registers its classes once. */
inline bool startPatcherLayers()
{
    static bool started = false;
    if (started)
        return false;
    started = true;
    zov::messaging::startup();
    zov::data::addDataStartup();
    zov::time::startScheduling();
    zov::start_files();
    jpatcher_api_init();
    return true;
}

} // namespace zovbench

#endif
