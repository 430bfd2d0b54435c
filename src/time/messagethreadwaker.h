/* The main-thread event handler on the toolkit's message thread: one coalescing trigger per
   service (the main queue, the scheduler's poll, the low-priority queue). Requests from any
   thread that arrive before the service has run make one call. The application makes it on
   the message thread once the message loop exists and installs it with setMainThreadWaker;
   requests made before then are dropped, and the queued work waits for the next request. */
#ifndef ZOV_TIME_MESSAGETHREADWAKER_H
#define ZOV_TIME_MESSAGETHREADWAKER_H

#include <memory>

#include "kernel/appservices.h"

namespace zov::time {

class MessageThreadWaker final : public zov::app::MainThreadWaker {
public:
    MessageThreadWaker();
    ~MessageThreadWaker() override;

    void requestSchedDequeue() override;
    void requestSchedPoll() override;
    void requestSysqelemDequeue() override;

private:
    class Trigger;
    std::unique_ptr<Trigger> dequeue_;
    std::unique_ptr<Trigger> poll_;
    std::unique_ptr<Trigger> sysqelem_;
};

} // namespace zov::time

#endif
