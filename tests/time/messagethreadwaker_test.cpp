#include <thread>

#include <juce_events/juce_events.h>

#include "time/messagethreadwaker.h"
#include "timetest.h"

namespace {

int g_wakerRuns = 0;
void countWakerRun(void *) { ++g_wakerRuns; }

/* The toolkit's message loop runs the services; requests made before the loop handles them
   coalesce into one service each. */
TEST(MessageThreadWaker, EachServiceRunsOnceOnTheMessageThreadHoweverOftenAsked)
{
    zov::time::startScheduling();
    juce::MessageManager *manager = juce::MessageManager::getInstance();
    {
        zov::time::MessageThreadWaker waker;
        zov::app::setMainThreadWaker(&waker);
        g_wakerRuns = 0;
        t_qelem *a = qelem_new(nullptr, zov::asMethod(&countWakerRun));
        t_qelem *b = qelem_new(nullptr, zov::asMethod(&countWakerRun));
        t_atom_long serialBefore = serialno();
        std::thread other([&] {
            qelem_set(a);
            qelem_set(b);
            waker.requestSchedDequeue();
        });
        other.join();
        juce::MessageManager::callAsync([manager] { manager->stopDispatchLoop(); });
        manager->runDispatchLoop();
        EXPECT_EQ(g_wakerRuns, 2);
        EXPECT_EQ(serialno(), serialBefore + 1); /* one service of the main queue */
        zov::app::setMainThreadWaker(nullptr);
        qelem_free(a);
        qelem_free(b);
    }
    juce::MessageManager::deleteInstance();
}

} // namespace
