/* Three coalescing triggers (the main queue, scheduler polls, the low-priority queue) run on
   the toolkit's message thread, one pass per post (juce::MessageListener) or timer
   (juce::Timer) under the wait rule. Requests made before the application's loop exists are
   dropped, and the queued work waits for the next request. The handler re-arms with its timer
   at 33 ms while only guarded services (trace loop, overdrive) are flagged; a request that can
   be served now cuts that wait short. The handler is reached through a forwarder that lives as
   long as the process: shut-down unpublishes the handler and waits for triggers in flight
   before deleting it. */

#include "app/eventhandler.h"

#include <algorithm>

#include "app/menulayer.h"
#include "kernel/systimer.h"
#include "messaging/messagetrace.h"
#include "kernel/seamdefaults.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"

namespace zov::app {

namespace {

/* While only guarded services wait (the trace loop, overdrive), a pass is re-armed at this
   period instead of at once, so a guard held for long does not spin the main thread. */
constexpr int guardRetryMilliseconds = static_cast<int>(MainThreadEventHandler::lowPriorityPeriod);

} // namespace

EventHandlerServices withEventHandlerDefaults(EventHandlerServices s)
{
    EventHandlerServices d;
    d.schedDequeue = [] { sched_dequeue(); };
    d.sysqelemDequeue = [] { sysqelem_dequeue(); };
    d.schedPoll = [] { sched_poll(1); };
    d.firstTimeInit = [] { menuLayerStartup(); }; /* jmenu_startup */
    d.traceLoopRunning = [] { return zov::trace::inTraceLoop(); };
    d.overdrive = [] { return zov::time::overdriveOn(); };
    d.now = [] { return systimer_gettime(); };
    zov::keepDefaultWhenNull(s.schedDequeue, d.schedDequeue);
    zov::keepDefaultWhenNull(s.sysqelemDequeue, d.sysqelemDequeue);
    zov::keepDefaultWhenNull(s.schedPoll, d.schedPoll);
    zov::keepDefaultWhenNull(s.firstTimeInit, d.firstTimeInit);
    zov::keepDefaultWhenNull(s.traceLoopRunning, d.traceLoopRunning);
    zov::keepDefaultWhenNull(s.overdrive, d.overdrive);
    zov::keepDefaultWhenNull(s.now, d.now);
    return s;
}

class MainThreadEventHandler::Backend final : public EventHandlerBackend {
public:
    explicit Backend(MainThreadEventHandler &owner) : owner_(owner) {}
    void post() override { owner_.postMessage(new juce::Message()); }
    void startTimer(int milliseconds) override { owner_.juce::Timer::startTimer(std::max(1, milliseconds)); }
    void stopTimer() override { owner_.juce::Timer::stopTimer(); }

private:
    MainThreadEventHandler &owner_;
};

MainThreadEventHandler::MainThreadEventHandler(EventHandlerServices services, EventHandlerBackend *backend)
    : services_(withEventHandlerDefaults(services))
{
    if (!backend) {
        ownBackend_ = std::make_unique<Backend>(*this);
        backend = ownBackend_.get();
    }
    backend_ = backend;
}

MainThreadEventHandler::~MainThreadEventHandler() { juce::Timer::stopTimer(); }

void MainThreadEventHandler::request(std::atomic<bool> MainThreadEventHandler::*pending)
{
    if ((this->*pending).load())
        return;
    const juce::ScopedLock hold(lock_);
    if (this->*pending)
        return;
    this->*pending = true;
    trigger();
}

void MainThreadEventHandler::triggerSchedDequeue() { request(&MainThreadEventHandler::schedDequeuePending_); }
void MainThreadEventHandler::triggerSysqelemDequeue() { request(&MainThreadEventHandler::sysqelemDequeuePending_); }
void MainThreadEventHandler::triggerSchedPoll() { request(&MainThreadEventHandler::schedPollPending_); }

void MainThreadEventHandler::setInterval(double milliseconds)
{
    const juce::ScopedLock hold(lock_);
    interval_ = milliseconds;
}

double MainThreadEventHandler::interval() const
{
    const juce::ScopedLock hold(lock_);
    return interval_;
}

bool MainThreadEventHandler::messagePosted() const
{
    const juce::ScopedLock hold(lock_);
    return messagePosted_;
}

void MainThreadEventHandler::setLastServiceTimes(double schedDequeue, double sysqelemDequeue, double schedPoll)
{
    const juce::ScopedLock hold(lock_);
    lastSchedDequeue_ = schedDequeue;
    lastSysqelemDequeue_ = sysqelemDequeue;
    lastSchedPoll_ = schedPoll;
}

double MainThreadEventHandler::millisecondsUntilNextMessageisAllowed()
{
    const juce::ScopedLock hold(lock_);
    const double now = services_.now();
    double result = 0;
    auto elapsedSince = [now](double last) { return std::max(0.0, now - last); };
    /* A later candidate replaces a result of 0 or a longer one. */
    auto take = [&result](double candidate) {
        if (result == 0 || result > candidate)
            result = candidate;
    };
    if (schedDequeuePending_) {
        double elapsed = elapsedSince(lastSchedDequeue_);
        if (interval_ > elapsed)
            result = interval_ - elapsed;
    }
    if (sysqelemDequeuePending_) {
        double elapsed = elapsedSince(lastSysqelemDequeue_);
        if (lowPriorityPeriod > elapsed)
            take(interval_ - elapsed);
    }
    if (schedPollPending_) {
        double elapsed = elapsedSince(lastSchedPoll_);
        if (interval_ > elapsed)
            take(interval_ - elapsed);
    }
    return result;
}

/* Whether a flagged service could run now: the main queue waits while the trace loop runs,
   the poll while the trace loop runs or overdrive is on. */
bool MainThreadEventHandler::anyServiceOpen() const
{
    const bool tracing = services_.traceLoopRunning();
    return (schedDequeuePending_ && !tracing) || sysqelemDequeuePending_ ||
           (schedPollPending_ && !tracing && !services_.overdrive());
}

/* Called with the lock held. */
void MainThreadEventHandler::trigger()
{
    if (insideInvoke_)
        return;
    if (messagePosted_) {
        /* A request that can be served now cuts a guard's long wait short. */
        if (!guardWait_ || !anyServiceOpen())
            return;
        backend_->stopTimer();
    }
    guardWait_ = false;
    const double wait = millisecondsUntilNextMessageisAllowed();
    messagePosted_ = true;
    if (wait > 1.0)
        backend_->startTimer(static_cast<int>(wait));
    else
        backend_->post();
}

void MainThreadEventHandler::doFirstTimeInit() { services_.firstTimeInit(); }

void MainThreadEventHandler::invoke()
{
    const juce::ScopedLock hold(lock_);
    messagePosted_ = false;
    guardWait_ = false;
    insideInvoke_ = true;
    if (!firstTimeInitDone_) {
        firstTimeInitDone_ = true;
        const juce::ScopedUnlock release(lock_);
        doFirstTimeInit();
    }
    if (!services_.traceLoopRunning() && schedDequeuePending_) {
        schedDequeuePending_ = false;
        {
            const juce::ScopedUnlock release(lock_);
            services_.schedDequeue();
        }
        lastSchedDequeue_ = services_.now();
    }
    if (sysqelemDequeuePending_) {
        sysqelemDequeuePending_ = false;
        {
            const juce::ScopedUnlock release(lock_);
            services_.sysqelemDequeue();
        }
        lastSysqelemDequeue_ = services_.now();
    }
    if (!services_.traceLoopRunning() && !services_.overdrive() && schedPollPending_) {
        schedPollPending_ = false;
        {
            const juce::ScopedUnlock release(lock_);
            services_.schedPoll();
        }
        lastSchedPoll_ = services_.now();
    }
    insideInvoke_ = false;
    if (!schedDequeuePending_ && !sysqelemDequeuePending_ && !schedPollPending_)
        return;
    if (anyServiceOpen()) {
        trigger();
        return;
    }
    messagePosted_ = true;
    guardWait_ = true;
    backend_->startTimer(guardRetryMilliseconds);
}

void MainThreadEventHandler::handleMessage(const juce::Message &) { invoke(); }

void MainThreadEventHandler::timerCallback()
{
    juce::Timer::stopTimer();
    {
        // The toolkit's timer thread counts a timer started during its idle wait from the
        // start of that wait, so a tick can come up to 100 ms early: an interval not yet over
        // is waited out again.
        const juce::ScopedLock hold(lock_);
        const double wait = guardWait_ ? 0.0 : millisecondsUntilNextMessageisAllowed();
        if (wait > 1.0) {
            backend_->startTimer(static_cast<int>(wait));
            return;
        }
    }
    invoke();
}

} // namespace zov::app
