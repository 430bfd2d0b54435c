/* thispatcher and pcontrol handed messages from another thread while the main thread frees
   their patcher: what waits is dropped, nothing is read after it went. */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcherobjectstest.h"

namespace {

class PatcherObjectThreads : public zovtest::PatcherObjectsTest {};

TEST_F(PatcherObjectThreads, DeferringWhileThePatcherIsFreed)
{
    for (int round = 0; round < 20; ++round) {
        t_jpatcher *p = patcher({{"+ 1"}});
        ASSERT_NE(p, nullptr);
        t_symbol *poundP = gensym("#P");
        poundP->s_thing = p;
        t_object *tp = make("thispatcher");
        t_object *pc = make("pcontrol");
        poundP->s_thing = nullptr;
        ASSERT_TRUE(tp && pc);
        std::atomic<bool> go{true};
        std::atomic<long> sent{0};
        std::thread sender([&] {
            while (go.load() || sent.load() < 50) {
                send(tp, 0, "bgcolor 0.5 0.5 0.5");
                send(tp, 0, "wclose");
                send(pc, 0, "open");
                sent.fetch_add(1);
            }
        });
        while (sent.load() < 10)
            pumpToIdle();
        pumpToIdle(); // at least ten are queued by now
        t_jrgba c{};
        object_attr_getcolor(ob(p), gensym("locked_bgcolor"), &c);
        EXPECT_EQ(c.red, 0.5); // the messages from the other thread arrived
        freePatcher(p);
        go = false;
        sender.join();
        pumpToIdle();
        release(tp);
        release(pc);
    }
}

} // namespace
