#include <atomic>
#include <string>
#include <thread>

#include "boxtest.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "messaging/inlets.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "time/scheduler.h"

namespace {

using zovtest::BoxTest;

/* An object that changes its inlets on another thread brackets the change; the main thread
   reads them inside the same region and never sees a half-made chain. */
TEST_F(BoxTest, InletsChangedOnAnotherThreadAreBracketed)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 0, 0, 200, 20);
    constexpr int added = 50;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < added; ++i) {
            object_method(b, gensym("dynlet_begin"));
            inlet_append(&b->b_ob, &b->b_ob, nullptr, nullptr);
            object_method(b, gensym("dynlet_end"));
        }
        done = true;
    });
    long seen = 0;
    while (!done) {
        critical_enter(nullptr);
        const long n = jbox_numinlets(b);
        critical_exit(nullptr);
        EXPECT_GE(n, seen);
        seen = n;
        zovtest::runQueues();
    }
    worker.join();
    zovtest::runQueues();
    EXPECT_EQ(jbox_numinlets(b), 1 + added);
    // Fifty-one inlets crowd a box 200 wide: the last one's centre is its right edge.
    EXPECT_EQ(jbox_ioxpos(b, jbox_getinlet(b, added)), 198) << "positions follow the new count";
}

/* Freeing a box holds its scheduler's timer region and then takes the global one, and a cord
   of a deleted inlet goes inside that timer region: so an object's inlet change holds its
   timer region before the global one, and a clock of that scheduler (or a free) cannot start
   in the middle of it. */
TEST_F(BoxTest, AnInletChangeHoldsTheObjectsTimerRegionBeforeTheGlobalOne)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 0, 0, 200, 20);
    t_object *o = jbox_get_object(&b->b_ob);
    ASSERT_NE(o, nullptr);
    t_scheduler *s = scheduler_new();
    object_obex_store(o, gensym("#S"), reinterpret_cast<t_object *>(s));
    t_critical timer = scheduler_get_timer_critical(s);
    ASSERT_NE(timer, nullptr);
    auto othersCanEnter = [](t_critical region) {
        short answer = -1;
        std::thread other([&] {
            answer = critical_tryenter(region);
            if (answer == 0)
                critical_exit(region);
        });
        other.join();
        return answer == 0;
    };
    EXPECT_TRUE(othersCanEnter(timer));
    object_method(b, gensym("dynlet_begin"));
    EXPECT_FALSE(othersCanEnter(timer)) << "the object's timer region is held";
    EXPECT_FALSE(othersCanEnter(nullptr)) << "the global region is held";
    inlet_append(o, o, nullptr, nullptr);
    object_method(b, gensym("dynlet_end"));
    EXPECT_TRUE(othersCanEnter(timer));
    EXPECT_TRUE(othersCanEnter(nullptr));
    object_obex_chuck(o, gensym("#S"));
    object_free(reinterpret_cast<t_object *>(s));
}

/* Text atoms changed on another thread under its mutex: converted under the mutex there, set
   into the field (which has no lock) on the main thread. */
/* The text-info attribute is made on the first ask: threads asking at once all find the one
   attribute made. */
TEST_F(BoxTest, TheTextInfoAskedFromThreadsAtOnceIsMadeOnce)
{
    for (int round = 0; round < 20; ++round) {
        t_jbox *b = make(R"({"zovclass": "testbox", "linecount": 2})");
        ASSERT_NE(b, nullptr);
        constexpr int kThreads = 4;
        t_object *found[kThreads] = {};
        std::atomic<int> ready{0};
        std::thread askers[kThreads];
        for (int i = 0; i < kThreads; ++i)
            askers[i] = std::thread([&, i] {
                ++ready;
                while (ready < kThreads) {
                }
                found[i] = object_attr_get(&b->b_ob, gensym("boxtextinfo"));
            });
        for (std::thread &t : askers)
            t.join();
        for (t_object *attr : found) {
            EXPECT_NE(attr, nullptr);
            EXPECT_EQ(attr, found[0]);
        }
        object_free(b);
    }
}

TEST_F(BoxTest, ALockedTextUpdateReachesTheFieldOnTheMainThread)
{
    t_jbox *b = make(R"({"zovclass": "testtextbox", "text": "0", "patching_rect": [0, 0, 50, 20]})");
    ASSERT_NE(b->b_textfield, nullptr);
    t_systhread_mutex lock = nullptr;
    systhread_mutex_new(&lock, 0);
    constexpr int updates = 200;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 1; i <= updates; ++i) {
            t_atom a = zov::longAtom(i);
            systhread_mutex_lock(lock);
            atombuf_replace(&b->b_binbuf, nullptr, 1, &a);
            systhread_mutex_unlock(lock);
            jbox_updatetextfield_lockmutex(b, lock);
        }
        done = true;
    });
    while (!done)
        zovtest::runQueues();
    worker.join();
    zovtest::runQueues();
    char *text = nullptr;
    object_method(b->b_textfield, gensym("gettextptr"), &text, nullptr);
    EXPECT_STREQ(text, std::to_string(updates).c_str());
    systhread_mutex_free(lock);
}

/* Threads that replace one box's atoms under their mutex and update its text at once all park
   their text in the one waiting record the first of them makes; after them, one last update
   from a thread sets the text the field ends with. A record made twice and kept twice, or one
   lost, or the atoms read outside the caller's mutex, shows as a leak or a race in the
   sanitizer runs, or as the field keeping older text. */
TEST_F(BoxTest, TextUpdatedFromThreadsAtOnceEndsWithTheLastUpdate)
{
    for (int round = 0; round < 10; ++round) {
        t_jbox *b = make(R"({"zovclass": "testtextbox", "text": "0", "patching_rect": [0, 0, 50, 20]})");
        ASSERT_NE(b->b_textfield, nullptr);
        t_systhread_mutex lock = nullptr;
        systhread_mutex_new(&lock, 0);
        auto update = [&](long value) {
            t_atom a = zov::longAtom(value);
            systhread_mutex_lock(lock);
            atombuf_replace(&b->b_binbuf, nullptr, 1, &a);
            systhread_mutex_unlock(lock);
            jbox_updatetextfield_lockmutex(b, lock);
        };
        update(7);
        constexpr int kThreads = 4;
        std::atomic<int> ready{0};
        std::thread workers[kThreads];
        for (int t = 0; t < kThreads; ++t)
            workers[t] = std::thread([&, t] {
                ++ready;
                while (ready < kThreads) {
                }
                for (int i = 1; i <= 20; ++i)
                    update(t * 100 + i);
            });
        for (std::thread &w : workers)
            w.join();
        std::thread([&] { update(4242); }).join();
        zovtest::runQueues();
        char *text = nullptr;
        object_method(b->b_textfield, gensym("gettextptr"), &text, nullptr);
        EXPECT_STREQ(text, "4242") << "round " << round;
        systhread_mutex_free(lock);
        object_free(b);
    }
}

} // namespace
