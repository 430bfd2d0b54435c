/* The channel path, from a driver's packet to notein's outlets, never touches the heap (raw
   input copies each packet once, and only while a raw-input object exists). */
#include <gtest/gtest.h>

#include "allocationcount.h"
#include "midi/miditest.h"
#include "time/scheduler.h"

namespace {

class MidiAllocation : public zovtest::MidiTest {};

TEST_F(MidiAllocation, ChannelMessagesAllocateNothing)
{
    makePorts({"In"}, {});
    t_midiport *in = sysmidi_indextoport(0, 1);
    t_object *notein = make("notein");
    watchAll(notein);
    deliver(in, {0x90, 1, 2}); /* the first delivery may make what stays */
    heard();
    const unsigned char packets[][3] = {{0x90, 60, 100}, {0x80, 60, 0}, {0xB0, 7, 9}, {0xE0, 0, 64}};
    t_allocations = 0;
    t_counting = true;
    for (int round = 0; round < 50; ++round) {
        for (const auto &p : packets) {
            /* the packet's own path: the ring and the router (a poll's other work aside) */
            sysmidi_enqbigpacket(in, p, 3, 1, 0.0);
            t_midiport *port = nullptr;
            unsigned char *data = nullptr;
            double time = 0.0;
            long count = 0;
            ASSERT_EQ(sysmidi_rcvpacket(&port, &data, &time, &count), 0);
            sched_midipacket_scheduler(port, data, count, nullptr, time);
        }
    }
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
    EXPECT_EQ(heard().size(), 2u * 3 * 50) << "every note reached notein";
}

} // namespace
