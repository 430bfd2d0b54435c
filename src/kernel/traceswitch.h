/* The switch of the message debugger's trace mode. The switch itself lives here, below every
   sender; what the trace does when it turns on or off (the overdrive lock, the wait state,
   the stepping loop, the menu check mark, the watchpoints) is installed through
   TraceSwitchSeam by the layer that builds the trace. */
#ifndef ZOV_KERNEL_TRACESWITCH_H
#define ZOV_KERNEL_TRACESWITCH_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Turns the trace on (non-zero) or off. Turning it on while it is on, or off while it is
   off, does nothing. */
void trace_enable(long flag);

#ifdef __cplusplus
}

#include <atomic>
#include <cstdint>

namespace zov::trace {

/* The switch as senders read it, one relaxed load at the entry of a send: a send decides
   there whether it traces. */
extern std::atomic<bool> switchedOn;

inline bool isOn()
{
    return switchedOn.load(std::memory_order_relaxed);
}

/* Nonzero while every send must look at more than its common case: one while the switch is
   on, plus what the layers above count in (messaging adds one for each overflow it counts).
   A send tests this one word at entry instead of each cause; the causes themselves are read
   only once it is nonzero. Raised before the switch goes on and lowered after it goes off, so
   that a thread that sees the switch on sees the word nonzero. */
extern std::atomic<int32_t> sendWatch;

inline bool sendWatched()
{
    return sendWatch.load(std::memory_order_relaxed) != 0;
}

/* The trace's side of trace_enable. Every hook may be null. They run one switch at a time
   (under the switch's lock) and must not call trace_enable themselves. */
struct TraceSwitchSeam {
    /* Turning on, before the switch is set: keeps the scheduler out of overdrive for the
       whole on-period (taken once per period). */
    void (*lockOverdrive)() = nullptr;
    /* Turning on or off: clears the trace-wait state. */
    void (*clearWaitState)() = nullptr;
    /* Turning off: when the debugger is stepping inside its trace loop, lets it continue by
       itself and answers true; the switch then stays on. */
    bool (*continueStepping)() = nullptr;
    /* After the switch changed: the "traceenable" check mark and the watchpoints' redraw. */
    void (*showSwitch)(bool on) = nullptr;
    /* Turning off, after the switch cleared: gives back the overdrive lock of the period. */
    void (*unlockOverdrive)() = nullptr;
};

/* Installs the trace's hooks (an empty seam uninstalls them). */
void setTraceSwitchSeam(const TraceSwitchSeam &seam);

} // namespace zov::trace
#endif

#endif
