/*
 * Records short scores into follow objects and checks how they track incoming pitches, step with
 * "next", play back and report bad arguments. Recording goes through the scheduler, because the
 * gaps between notes become part of the score and decide what following accepts. Each case records
 * first, then attaches the probes, clears what was heard and posted, and compares the lines that
 * its messages cause. A heard line reads as outlet, type and value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "midi/midiseq.h"
#include "midi/miditest.h"
#include "testconsole.h"
#include "time/clocks.h"
#include "time/deferred.h"

namespace {

class Follow : public zovtest::MidiTest {
protected:
    // Passes a scheduled call on as a message, so one function serves both "record" and the
    // pitches that follow it.
    static void forward(t_object *x, t_symbol *s, short argc, t_atom *argv) { typedmess(x, s, argc, argv); }

    /* Records the pitches as a score through "record", gap ms apart, in the scheduler. */
    void recordScore(t_object *x, const std::vector<long> &pitches, double gap)
    {
        double base = systimer_gettime() + 1;
        // "record" and the first pitch fall at the same time, so "record" is scheduled first; a
        // pitch arriving before it would not be recorded.
        schedulef(x, zov::asMethod(&forward), base, gensym("record"), 0, nullptr);
        for (size_t i = 0; i < pitches.size(); ++i) {
            t_atom a;
            atom_setlong(&a, pitches[i]);
            schedulef(x, zov::asMethod(&forward), base + gap * static_cast<double>(i), gensym("int"), 1, &a);
        }
        // Moves the clock to each note's time in turn, so the notes are recorded gap ms apart;
        // "stop" then closes the score.
        for (size_t i = 0; i < pitches.size(); ++i)
            pollAt(base + gap * static_cast<double>(i));
        send(x, 0, "stop");
    }
};

TEST_F(Follow, FollowsTheRecordedScore)
{
    struct Case {
        const char *box;
        std::vector<long> score;
        double gap;
        std::vector<const char *> messages;
        std::vector<std::string> expected;
        std::vector<std::string> posts;
    };
    // Index 0 is the start and index n the nth note. A match ahead also reports the notes it
    // skips: at 10 ms gaps, 64 is the fifth note, 40 ms from the first, and gives 1 to 5. At 100
    // ms gaps it lies 400 ms on, is ignored, and the next 60 gives 1. With -o, 72 matches 60 and
    // 50 matches 62, an octave off. A "follow" index beyond the score is held to its length, here
    // 2, and a negative one to 0.
    const std::vector<Case> cases = {
        {"follow", {60, 62, 64, 65}, 100, {"follow 0", "60", "64", "62", "65"},
         {"0 int 0", "0 int 1", "0 int 2", "0 int 3", "0 int 4"}, {}},
        {"follow", {60, 61, 62, 63, 64, 65}, 10, {"follow 0", "64"},
         {"0 int 0", "0 int 1", "0 int 2", "0 int 3", "0 int 4", "0 int 5"}, {}},
        {"follow", {60, 61, 62, 63, 64, 65}, 100, {"follow 0", "64", "60"}, {"0 int 0", "0 int 1"}, {}},
        {"follow -o", {60, 62}, 100, {"follow 0", "72", "50"}, {"0 int 0", "0 int 1", "0 int 2"}, {}},
        {"follow", {60, 62}, 100, {"follow 0", "72"}, {"0 int 0"}, {}},
        {"follow", {60, 62, 64, 65}, 100, {"follow 2"}, {"0 int 2"}, {}},
        {"follow", {60, 62}, 100, {"next", "follow 0", "next", "next", "next"},
         {"0 int 0", "1 int 60", "0 int 1", "1 int 62", "0 int 2", "0 int 2"}, {"next: need to turn on follow", "end of score"}},
        {"follow", {60, 62}, 100, {"follow 4611686018427387904"}, {"0 int 2"}, {"still end of score"}},
        {"follow", {60, 62}, 100, {"follow -5"}, {"0 int 0"}, {}},
        {"follow", {60, 62, 64}, 100, {"follow 0", "start"}, {"0 int 0"}, {}},
    };
    for (const Case &c : cases) {
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr) << c.box;
        recordScore(x, c.score, c.gap);
        watchAll(x);
        heard();
        zovtest::consoleTexts();
        for (const char *m : c.messages)
            send(x, 0, m);
        EXPECT_EQ(heard(), c.expected) << c.box << " " << c.messages.back();
        EXPECT_EQ(zovtest::consoleTexts(), c.posts) << c.box;
        release(x);
    }
}

TEST_F(Follow, PlaybackSendsPitchesAndRecordingMasksThem)
{
    t_object *x = make("follow");
    recordScore(x, {60, -1, 200}, 10);
    auto *seq = reinterpret_cast<t_midiseq *>(x);
    std::vector<std::string> events;
    zov::midi::seqEach(seq, [&](const zov::midi::SeqEvent &e) {
        events.push_back(std::to_string(e.bytes[0]) + " " + std::to_string(e.bytes[1]) + " " + std::to_string(e.bytes[2]));
    });
    // Pitches are masked to seven bits: -1 becomes 127 and 200 becomes 200 - 128 = 72. Each is
    // stored as a note-on for channel 1 with velocity 60.
    EXPECT_EQ(events, (std::vector<std::string>{"144 60 60", "144 127 60", "144 72 60"}));
    watchAll(x);
    double start = systimer_gettime();
    send(x, 0, "start");
    // The score spans 20 ms, so 40 steps of 1 ms take playback past its last note.
    for (int t = 1; t <= 40; ++t)
        pollAt(start + t);
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 int 60", "1 int 127", "1 int 72"}));
}

TEST_F(Follow, CreationArguments)
{
    struct Case {
        const char *box;
        std::vector<std::string> posts;
    };
    // Bad arguments are posted but the object is still made. The -o counts as the first argument,
    // which makes the file name the second, 1.5 the third and x the fourth.
    const std::vector<Case> cases = {
        {"follow 5", {"bad filename"}},
        {"follow -o nosuchscore.mid 1.5 x", {"couldn't read nosuchscore.mid", "third arg needs an integer", "fourth arg needs an integer"}},
    };
    for (const Case &c : cases) {
        zovtest::consoleTexts();
        t_object *x = make(c.box);
        ASSERT_NE(x, nullptr) << c.box;
        EXPECT_EQ(zovtest::consoleTexts(), c.posts) << c.box;
    }
}

} // namespace
