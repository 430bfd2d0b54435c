/* The main-thread event handler: brings the scheduler's main-thread work (the main queue, the
   low-priority queue, the scheduler's poll) onto the toolkit's message thread. Requests from any
   thread set a flag and coalesce into one pending pass; a pass is posted at once, or through the
   handler's timer once the event interval has passed since the requested service last ran, and
   runs every flagged service in the order main queue, low-priority queue, poll. */
#ifndef ZOV_APP_EVENTHANDLER_H
#define ZOV_APP_EVENTHANDLER_H

#include <atomic>

#include <juce_events/juce_events.h>

#include "kernel/appservices.h"

namespace zov::app {

/* What a pass runs and reads. Tests put their own in; a null member keeps the default. */
struct EventHandlerServices {
    void (*schedDequeue)() = nullptr;
    void (*sysqelemDequeue)() = nullptr;
    void (*schedPoll)() = nullptr;
    void (*firstTimeInit)() = nullptr; /* the first pass builds the menus */
    bool (*traceLoopRunning)() = nullptr;
    bool (*overdrive)() = nullptr;
    double (*now)() = nullptr; /* milliseconds of the system timer */
};
EventHandlerServices withEventHandlerDefaults(EventHandlerServices services);

/* How a pass reaches the message thread: posted ("the main dispatch queue") or after a wait.
   The handler is its own back-end unless a test gives it one. Called with the handler's lock
   held, from any thread. */
class EventHandlerBackend {
public:
    virtual ~EventHandlerBackend() = default;
    virtual void post() = 0;
    virtual void startTimer(int milliseconds) = 0;
    virtual void stopTimer() = 0;
};

class MainThreadEventHandler final : public juce::MessageListener, private juce::Timer, public MainThreadWaker {
public:
    static constexpr double defaultInterval = 2.0;
    static constexpr double lowPriorityPeriod = 33.3333;

    explicit MainThreadEventHandler(EventHandlerServices services = {}, EventHandlerBackend *backend = nullptr);
    ~MainThreadEventHandler() override;

    /* Any thread. */
    void triggerSchedDequeue();
    void triggerSysqelemDequeue();
    void triggerSchedPoll();
    void requestSchedDequeue() override { triggerSchedDequeue(); }
    void requestSchedPoll() override { triggerSchedPoll(); }
    void requestSysqelemDequeue() override { triggerSysqelemDequeue(); }

    void setInterval(double milliseconds);
    double interval() const;
    /* The wait before a pass may run, from the flags and the last service times. */
    double millisecondsUntilNextMessageisAllowed();

    /* Main thread: one pass. */
    void invoke();

    /* For tests: whether a pass is posted or waiting, and the service times to start from. */
    bool messagePosted() const;
    void setLastServiceTimes(double schedDequeue, double sysqelemDequeue, double schedPoll);

private:
    class Backend;
    void request(std::atomic<bool> MainThreadEventHandler::*pending);
    void trigger();
    bool anyServiceOpen() const;
    void doFirstTimeInit();
    void handleMessage(const juce::Message &message) override;
    void timerCallback() override;

    EventHandlerServices services_;
    std::unique_ptr<EventHandlerBackend> ownBackend_;
    EventHandlerBackend *backend_;

    juce::CriticalSection lock_; /* guards every field below; the three request flags are
                                    written under it and also read without it, so that a
                                    request already pending returns without contending */
    std::atomic<bool> schedDequeuePending_{false};
    std::atomic<bool> sysqelemDequeuePending_{false};
    std::atomic<bool> schedPollPending_{false};
    bool messagePosted_ = false;
    bool insideInvoke_ = false;
    bool firstTimeInitDone_ = false;
    bool guardWait_ = false; /* the posted pass only waits for a guard to open */
    double interval_ = defaultInterval;
    double lastSchedDequeue_ = 0;
    double lastSysqelemDequeue_ = 0;
    double lastSchedPoll_ = 0;
};

} // namespace zov::app

#endif
