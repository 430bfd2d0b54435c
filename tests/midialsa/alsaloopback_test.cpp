/*
 * Checks the ALSA sequencer wrapper against the running system, with two clients in one process:
 * one sends a note to the other, and one watches the other's port come and go. Where no client can
 * be opened the tests are skipped, not failed.
 */
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>

#include "midi/sequencer.h"
#include "waiting.h"

namespace {

using zov::midi::Sequencer;

/* A sequencer client of the kernel, or the reason there is none. */
std::unique_ptr<Sequencer> openClient(const char *name, std::string *why)
{
    // On failure the client is destroyed here and the reason stays in *why for the skip message.
    std::unique_ptr<Sequencer> seq = zov::midi::makeAlsaSequencer();
    return seq->open(name, why) ? std::move(seq) : nullptr;
}

TEST(AlsaSequencer, LoopbackThroughTwoOwnPorts)
{
    std::string why;
    std::unique_ptr<Sequencer> sender = openClient("Zov sender", &why);
    if (!sender)
        GTEST_SKIP() << "no ALSA sequencer: " << why;
    std::unique_ptr<Sequencer> receiver = openClient("Zov receiver", &why);
    ASSERT_NE(receiver, nullptr) << why;
    const int out = sender->createPort("out", false);
    const int in = receiver->createPort("in", true);
    ASSERT_GE(out, 0);
    ASSERT_GE(in, 0);
    // The subscription must exist before sending, since the event is addressed to subscribers and
    // not to a named port.
    ASSERT_TRUE(receiver->connectFrom(in, sender->clientId(), out));
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    snd_seq_ev_set_noteon(&ev, 2, 60, 100);
    snd_seq_ev_set_source(&ev, out);
    snd_seq_ev_set_subs(&ev);
    // Direct delivery bypasses the queues, so none has to be started.
    snd_seq_ev_set_direct(&ev);
    ASSERT_GE(sender->send(&ev), 0);
    snd_seq_event_t got{};
    // Arrival is asynchronous, so reading is retried.
    ASSERT_TRUE(zovtest::eventually([&] { return receiver->read(&got); }));
    EXPECT_EQ(got.type, SND_SEQ_EVENT_NOTEON);
    EXPECT_EQ(got.data.note.channel, 2);
    EXPECT_EQ(got.data.note.note, 60);
    EXPECT_EQ(got.data.note.velocity, 100);
}

TEST(AlsaSequencer, ASecondClientPlugsAndUnplugsAPort)
{
    std::string why;
    std::unique_ptr<Sequencer> zov = openClient("Zov", &why);
    if (!zov)
        GTEST_SKIP() << "no ALSA sequencer: " << why;
    std::unique_ptr<Sequencer> other = openClient("Zov other", &why);
    ASSERT_NE(other, nullptr) << why;
    // Asks for the port list afresh at each call.
    auto listed = [&] {
        for (const zov::midi::SequencerPort &p : zov->ports())
            if (p.client == other->clientId() && p.name == "plugged")
                return true;
        return false;
    };
    const int port = other->createPort("plugged", false);
    ASSERT_GE(port, 0);
    EXPECT_TRUE(listed());
    other->deletePort(port);
    EXPECT_FALSE(listed());
}

} // namespace
