/*
 * Runs four start-up steps in a fixed order behind a once flag; a thread calling meanwhile waits
 * until they have finished.
 */
#include "kernel/startup.h"

#include <mutex>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/sysinfo.h"
#include "kernel/threads.h"

namespace zov {

namespace {
std::once_flag startOnce;
bool started = false;
} // namespace

void startKernelBase()
{
    std::call_once(startOnce, [] {
        sysinfo_acquire();
        systhread_init();
        mess_init();
        utils_init();
        started = true;
    });
}

bool kernelBaseStarted()
{
    return started;
}

} // namespace zov
