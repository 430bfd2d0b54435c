/* The channel path, from a driver's packet through the ring and the router to notein's
   outlets, never touches the heap; raw input copies each packet once (and only while a
   raw-input object exists). The outlets lead to counters rather than the fixture's probes,
   which record text and so allocate themselves. */
#include <gtest/gtest.h>

#include "allocationcount.h"
#include "kernel/classicclass.h"
#include "kernel/smallblocks.h"
#include "midi/miditest.h"
#include "object/classes.h"
#include "object/objects.h"
#include "time/scheduler.h"

namespace {

struct Counter {
    t_object ob;
    long ints;
};

void counterInt(Counter *x, t_atom_long) { ++x->ints; }

t_object *newCounter()
{
    static t_class *const c = [] {
        t_class *k = class_new("zovtest_midicounter", nullptr, nullptr, sizeof(Counter), nullptr, 0);
        class_addmethod(k, zov::asMethod(&counterInt), "int", ATOM_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

class MidiAllocation : public zovtest::MidiTest {
protected:
    void TearDown() override
    {
        MidiTest::TearDown();
        object_free(counter_);
    }

    /* Every outlet of x to the one counter. */
    void count(t_object *x, long outlets)
    {
        if (!counter_)
            counter_ = newCounter();
        for (long k = 0; k < outlets; ++k)
            connect(x, k, counter_, 0);
    }
    long counted() const { return reinterpret_cast<Counter *>(counter_)->ints; }

    /* Sends rounds of the packets through the ring and the router, counting allocations on
       this thread (the driver's and the scheduler's work are one thread here). */
    static long allocationsFor(t_midiport *in, const std::vector<std::vector<unsigned char>> &packets, int rounds)
    {
        t_allocations = 0;
        t_counting = true;
        for (int round = 0; round < rounds; ++round) {
            for (const auto &p : packets) {
                sysmidi_enqbigpacket(in, p.data(), static_cast<long>(p.size()), 1, 0.0);
                t_midiport *port = nullptr;
                unsigned char *data = nullptr;
                double time = 0.0;
                long n = 0;
                if (sysmidi_rcvpacket(&port, &data, &time, &n) != 0)
                    break;
                sched_midipacket_scheduler(port, data, n, nullptr, time);
            }
        }
        t_counting = false;
        return t_allocations;
    }

    t_object *counter_ = nullptr;
};

TEST_F(MidiAllocation, ChannelMessagesAllocateNothing)
{
    makePorts({"In"}, {});
    t_midiport *in = sysmidi_indextoport(0, 1);
    count(make("notein"), 3);
    count(make("ctlin"), 3);
    /* The first delivery may make what stays (interned symbols and the like). */
    allocationsFor(in, {{0x90, 1, 2}, {0xB0, 1, 2}}, 1);
    const long before = counted();
    /* note-on, note-off, a controller and the same controller by running status */
    const std::vector<std::vector<unsigned char>> packets = {{0x90, 60, 100}, {0x80, 60, 0}, {0xB0, 7, 9}, {0x40, 9}};
    EXPECT_EQ(allocationsFor(in, packets, 50), 0);
    EXPECT_EQ(counted() - before, 3 * 4 * 50) << "every message reached its object's three outlets";
}

TEST_F(MidiAllocation, RawInputCopiesEachPacketOnce)
{
    makePorts({"In"}, {});
    t_midiport *in = sysmidi_indextoport(0, 1);
    count(make("midiin"), 1);
    allocationsFor(in, {{0x90, 1, 2}}, 1);
    const long before = counted();
    /* The copy is a memory-layer block: with the small-block heap on (plain builds) this
       thread's free blocks serve it once warm; sanitizer builds turn the heap off and every
       copy is the C library's. */
    const long perPacket = zov::smallblocks::enabled() ? 0 : 1;
    EXPECT_EQ(allocationsFor(in, {{0x90, 60, 100}, {0xB0, 7, 9}}, 100), 200 * perPacket);
    EXPECT_EQ(counted() - before, 600);
}

} // namespace
