/* The pacing rules of a window's repaints, as a pure class over a clock: a window is handed
   its dirty areas at most once per refresh period. A request more than a period after the
   last paint paints now (at the next turn of the message loop); a request sooner starts one
   timer for the rest of the period, and requests while it runs only grow the dirty list. */
#ifndef ZOV_TOOLKIT_REPAINTPACING_H
#define ZOV_TOOLKIT_REPAINTPACING_H

namespace zov::toolkit {

class RepaintPacing {
public:
    /* Milliseconds of a monotonic clock. */
    using Clock = double (*)();
    static constexpr int paintNow = 0;
    static constexpr int alreadyScheduled = -1;

    explicit RepaintPacing(Clock clock) : clock_(clock) {}

    /* An area was added: paintNow, the whole milliseconds to wait (at least 1, the timer is
       then pending), or alreadyScheduled while a timer is pending. */
    int areaAdded(double periodMs);
    /* The dirty list is painted: the timer is no longer pending; when there was anything to
       paint, the period starts again now. */
    void painting(bool hasAreas);

    bool timerPending() const { return timerPending_; }

private:
    Clock clock_;
    double lastPaint_ = 0.0;
    bool timerPending_ = false;
};

} // namespace zov::toolkit

#endif
