/* zov::trace::sendWatch is the one word a send loads at entry: one while the switch is on, plus
   what messaging counts in (overflows). */

#include "kernel/traceswitch.h"

#include <mutex>

namespace zov::trace {

std::atomic<bool> switchedOn{false};
std::atomic<int32_t> sendWatch{0};

namespace {

/* Guards seam and every change of the switch, so that two threads switching at once take
   and give back the overdrive lock once per on-period. */
std::mutex switchLock;
TraceSwitchSeam seam;

void call(void (*hook)())
{
    if (hook)
        hook();
}

} // namespace

void setTraceSwitchSeam(const TraceSwitchSeam &installed)
{
    std::lock_guard<std::mutex> guard(switchLock);
    seam = installed;
}

} // namespace zov::trace

void trace_enable(long flag)
{
    using namespace zov::trace;
    bool on = flag != 0;
    std::lock_guard<std::mutex> guard(switchLock);
    if (switchedOn.load(std::memory_order_relaxed) == on)
        return;
    if (on)
        call(seam.lockOverdrive);
    call(seam.clearWaitState);
    if (!on && seam.continueStepping && seam.continueStepping())
        return;
    if (on)
        sendWatch.fetch_add(1, std::memory_order_relaxed);
    switchedOn.store(on, std::memory_order_relaxed);
    if (!on)
        sendWatch.fetch_sub(1, std::memory_order_relaxed);
    if (seam.showSwitch)
        seam.showSwitch(on);
    if (!on)
        call(seam.unlockOverdrive);
}
