/*
 * Decides when a window paints, from the last paint's time and a pending-timer flag.
 */
#include "toolkit/repaintpacing.h"

namespace zov::toolkit {

int RepaintPacing::areaAdded(double periodMs)
{
    const double remaining = periodMs + lastPaint_ - clock_();
    if (remaining < 1.0)
        return paintNow;
    if (timerPending_)
        return alreadyScheduled;
    timerPending_ = true;
    // Truncates: 12.7 ms left gives 12.
    return static_cast<int>(remaining);
}

void RepaintPacing::painting(bool hasAreas)
{
    timerPending_ = false;
    if (hasAreas)
        lastPaint_ = clock_();
}

} // namespace zov::toolkit
