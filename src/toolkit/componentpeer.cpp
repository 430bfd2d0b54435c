/*
 * Holds one process-wide refresh period in an atomic, cleaned when it is set and returned as
 * stored.
 */
#include "toolkit/componentpeer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zov::toolkit {

namespace {

std::atomic<double> g_refreshPeriodInMilliseconds{33.0};

} // namespace

void ComponentPeer::setRefreshPeriod(double ms)
{
    // The isfinite test is needed because clamp would let NaN through; 16.7 is stored as 16.
    if (std::isfinite(ms))
        g_refreshPeriodInMilliseconds.store(std::trunc(std::clamp(ms, 0.0, 1000.0)), std::memory_order_relaxed);
}

double ComponentPeer::getRefreshPeriod() { return g_refreshPeriodInMilliseconds.load(std::memory_order_relaxed); }

} // namespace zov::toolkit
