/* The preset box used from two threads: a scheduler thread recalls while the main thread
   stores, clears and loads. Run under ThreadSanitizer as well as in the plain build. */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "objects/presettest.h"
#include "time/scheduler.h"

namespace {

using zovtest::dialBox;
using zovtest::presetBox;

class PresetThreads : public zovtest::PresetTest {};

TEST_F(PresetThreads, RecallOnASchedulerThreadWhileTheMainThreadStores)
{
    t_jpatcher *p = patcherOf(presetBox() + "," + dialBox("d1", 1) + "," + dialBox("d2", 2));
    t_jpreset *x = presetOf(p);
    send(x, "store 1");
    std::atomic<bool> done{false};
    std::atomic<long> recalls{0};
    std::thread recaller([&] {
        t_scheduler *own = scheduler_new();
        t_scheduler *previous = scheduler_set(own);
        while (!done.load()) {
            send(x, "int 1");
            send(x, "bang");
            recalls.fetch_add(1);
        }
        scheduler_set(previous);
        object_free(own);
    });
    t_dictionary *data = dictionary_fromjson(
        R"({"preset_data": [{"number": 3, "data": [5, "d1", "presettest_dial", "int", 9]}]})");
    long ac = 0;
    t_atom *av = nullptr;
    dictionary_getatoms(data, gensym("preset_data"), &ac, &av);
    for (int round = 0; round < 2000 || recalls.load() < 100; ++round) {
        send(x, round % 2 ? "store 1" : "store 2");
        if (round % 50 == 0) {
            send(x, "clear 2");
            object_attr_setvalueof(x, gensym("preset_data"), ac, av);
        }
        if (round % 200 == 0)
            log();
    }
    done.store(true);
    recaller.join();
    object_free(data);
    log();
    /* Both dials hold what slot 1 stored last. */
    send(x, "int 1");
    EXPECT_EQ(log(), (std::vector<std::string>{"d2 int 2", "d1 int 1"}));
    EXPECT_GT(recalls.load(), 0);
}

/* A recall's targets may take any lock (free a patcher, enter the global region, message the
   box from another thread): the recall sends with the box's lock let go. A store on another
   thread meanwhile goes ahead and collects the targets as the recall has left them so far. */
TEST_F(PresetThreads, ARecallSendsWithTheBoxUnlocked)
{
    t_jpatcher *p = patcherOf(presetBox() + "," + zovtest::objectBox("a1", "presettest_actor") + "," + dialBox("d1", 4));
    t_jpreset *x = presetOf(p);
    t_dictionary *data = dictionary_fromjson(R"({"preset_data": [{"number": 1, "data": [5, "a1", "presettest_actor", "go", 0,)"
                                             R"( 5, "d1", "presettest_dial", "int", 9]}]})");
    long ac = 0;
    t_atom *av = nullptr;
    dictionary_getatoms(data, gensym("preset_data"), &ac, &av);
    object_attr_setvalueof(x, gensym("preset_data"), ac, av);
    object_free(data);
    object_method(x, gensym("loadbang"));
    bool unlocked = false;
    zovtest::actorAction() = [&](t_object *) {
        unlocked = zovtest::lockFreeElsewhere(x);
        if (unlocked)
            std::thread([&] { send(x, "store 2"); }).join();
    };
    send(x, "int 1");
    zovtest::actorAction() = nullptr;
    EXPECT_TRUE(unlocked);
    EXPECT_EQ(log(), (std::vector<std::string>{"a1 go", "d1 int 9"}));
    send(x, "int 2");
    EXPECT_EQ(log(), std::vector<std::string>{"d1 int 4"});
}

} // namespace
