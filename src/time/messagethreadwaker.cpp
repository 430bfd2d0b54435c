#include "time/messagethreadwaker.h"

#include <juce_events/juce_events.h>

#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"

namespace zov::time {

/* The toolkit's asynchronous updater posts one message however often it is triggered before
   the message is handled: that is the coalescing. */
class MessageThreadWaker::Trigger final : public juce::AsyncUpdater {
public:
    explicit Trigger(void (*service)()) : service_(service) {}
    ~Trigger() override { cancelPendingUpdate(); }
    void handleAsyncUpdate() override { service_(); }

private:
    void (*service_)();
};

MessageThreadWaker::MessageThreadWaker()
    : dequeue_(std::make_unique<Trigger>([] { sched_dequeue(); })),
      poll_(std::make_unique<Trigger>([] { sched_poll(1); })),
      sysqelem_(std::make_unique<Trigger>([] { sysqelem_dequeue(); }))
{
}

MessageThreadWaker::~MessageThreadWaker() = default;

void MessageThreadWaker::requestSchedDequeue() { dequeue_->triggerAsyncUpdate(); }

void MessageThreadWaker::requestSchedPoll() { poll_->triggerAsyncUpdate(); }

void MessageThreadWaker::requestSysqelemDequeue() { sysqelem_->triggerAsyncUpdate(); }

} // namespace zov::time
