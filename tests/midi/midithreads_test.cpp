/* Where threads meet: three driver threads fill the ring while a scheduler thread routes their
   packets to notein, whose notes drive a noteout on that thread, and the main thread creates
   and deletes the ports both use. */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kernel/symbols.h"
#include "midi/miditest.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "kernel/threads.h"
#include "time/scheduler.h"

namespace {

class MidiThreads : public zovtest::MidiTest {};

void registry(const char *message, const char *name)
{
    t_atom a;
    atom_setsym(&a, gensym(name));
    object_method_typed(gensym("#SM")->s_thing, gensym(message), 1, &a, nullptr);
}

TEST_F(MidiThreads, DriversSchedulerAndDeletionsAtOnce)
{
    makePorts({"One", "Two", "Three"}, {"Out"});
    t_object *notein = make("notein");
    t_object *noteout = make("noteout");
    connect(notein, 0, noteout, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> drivers{3};
    std::vector<std::thread> threads;
    for (long t = 0; t < 3; ++t) {
        threads.emplace_back([t, &drivers] {
            t_midiport *p = sysmidi_indextoport(t, 1);
            for (int i = 0; i < 3000; ++i) {
                const unsigned char note[] = {0x90, static_cast<unsigned char>(i & 0x7F), 1};
                sysmidi_enqbigpacket(p, note, 3, 1, 0.0);
            }
            drivers.fetch_sub(1);
        });
    }
    threads.emplace_back([&] {
        while (!stop.load()) {
            if (sysmidi_haspacket())
                sched_poll(0);
            else
                std::this_thread::yield();
        }
    });
    for (int round = 0; round < 200; ++round) {
        registry("createoutport", "Made Out");
        registry("createinport", "Made In");
        if (t_midiport *made = sysmidi_nametoport(gensym("Made In"), 1)) {
            const unsigned char note[] = {0x90, 1, 1};
            sysmidi_enqbigpacket(made, note, 3, 1, 0.0);
        }
        /* the object's port changes on this thread while the scheduler thread sends through
           it: inside the timer region, as the layer's own changes are made */
        t_atom out;
        atom_setsym(&out, gensym("Made Out"));
        t_critical timer = scheduler_get_timer_critical(scheduler_getglobal());
        critical_enter(timer);
        sendAtoms(noteout, 0, gensym("port"), 1, &out);
        critical_exit(timer);
        registry("deleteoutport", "Made Out");
        registry("deleteinport", "Made In");
    }
    while (drivers.load() > 0)
        std::this_thread::yield();
    stop.store(true);
    for (std::thread &t : threads)
        t.join();
    while (sysmidi_haspacket())
        sched_poll(1);
    pumpToIdle();
    EXPECT_EQ(sysmidi_nametoport(gensym("Made Out"), 0), nullptr);
    const zovtest::FakeDriverLog log = takeLog();
    for (const zovtest::SentBytes &b : log.sent)
        ASSERT_EQ(b.b0, 0x90) << "every byte sent is a note-on of the noteout";
}

} // namespace
