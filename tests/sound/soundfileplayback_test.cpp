/* Playback as the audio engine drives it: "preparetoplay", then one "playsamples" per block,
   from a thread standing in for the engine where threads meet. */
#include <gtest/gtest.h>

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "object/objects.h"
#include "soundtest.h"
#include "sound/soundfilestate.h"
#include "waiting.h"

namespace {

using zovtest::callLong;
using zovtest::ramp;
using zovtest::writeWithSndfile;

// Atomic because the callback runs on whichever thread pulls the blocks, which is a separate one
// in the engine test.
std::atomic<int> g_ends{0};
void countEnd(t_object *) { ++g_ends; }

// Every test starts from the same stereo float file of 5000 frames and a callback that counts
// ends. A test opens and prepares, sends "start", then pulls blocks itself, so playback advances
// only as far as it asks.
class SoundFilePlayback : public zovtest::SoundFileTest {
protected:
    void SetUp() override
    {
        SoundFileTest::SetUp();
        g_ends = 0;
        // Interleaved: frame i has its left sample at 2i and its right one at 2i + 1. Float
        // samples in the file let the tests compare for equality.
        samples = ramp(kFrames, 2);
        ASSERT_TRUE(writeWithSndfile(at("p.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, samples));
        jsoundfile_setcallback(x, nullptr, &countEnd);
    }
    // The order matters: the file is opened first, then prepared with the block size and rate.
    // Until the second step, blocks stay silent.
    void openForPlayback(long buffer, long block = 512)
    {
        ASSERT_EQ(jsoundfile_open(x, pathId, "p.wav", -1, buffer), 0);
        const double rate = 44100;
        jsoundfile_preparetoplay(x, block, &rate);
    }

    /* One block into `left` and `right` (appended). */
    void pull(long frames, std::vector<double> &left, std::vector<double> &right)
    {
        // The 9s stand out from silence and from the samples, so an output that was not written
        // shows up in the result. Callers that want only the newest block must clear their vectors
        // first.
        std::vector<double> l(size_t(frames), 9.0), r(size_t(frames), 9.0);
        double *outputs[2] = {l.data(), r.data()};
        jsoundfile_playsamples(x, 2, frames, outputs, nullptr);
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
    }

    /* Blocks pulled until the end callback fired (at most `most`). */
    int blocksUntilEnd(long frames, int most = 1000)
    {
        // The count must be reset to 0 before a second run, or the first block already looks like
        // the end. The answer is the number of the block in which the end fired, or -1 if it did
        // not.
        std::vector<double> l, r;
        for (int n = 1; n <= most; ++n) {
            pull(frames, l, r);
            if (g_ends > 0)
                return n;
        }
        return -1;
    }

    static constexpr int64_t kFrames = 5000;
    std::vector<float> samples;
};

TEST_F(SoundFilePlayback, AtRatioOneRendersTheFilesSamplesThenFiresTheEndOnce)
{
    // Both passes use the same object, so the second also shows that a finished file can be opened
    // and played anew.
    for (long block : {512L, 700L}) { // 700: blocks larger than what is left of the staging buffer
        SCOPED_TRACE(block);
        g_ends = 0;
        openForPlayback(1024, block);
        callLong(x, "start");
        EXPECT_EQ(x->playing, 1);
        std::vector<double> left, right;
        int blocks = 0;
        // The limit of 100 turns a missing end into a failed check instead of an endless loop.
        // About 10 blocks of 512, or 8 of 700, hold the 5000 frames.
        while (g_ends == 0 && blocks < 100) {
            pull(block, left, right);
            ++blocks;
        }
        ASSERT_EQ(g_ends, 1);
        // At least, not exactly, 5000: whole blocks are pulled, so the last one runs past the
        // file's end.
        ASSERT_GE(left.size(), size_t(kFrames));
        for (int64_t i = 0; i < kFrames; ++i) {
            // At ratio one the samples must pass through unchanged; widening a float to a double
            // loses nothing, so equality holds from the very first frame.
            ASSERT_EQ(left[size_t(i)], samples[size_t(2 * i)]) << i;
            ASSERT_EQ(right[size_t(i)], samples[size_t(2 * i + 1)]) << i;
        }
        // The object stops by itself at the end; no "stop" was sent.
        EXPECT_EQ(x->playing, 0);
        // After the end: silence and no second callback.
        std::vector<double> l, r;
        pull(block, l, r);
        pull(block, l, r);
        EXPECT_EQ(g_ends, 1);
        EXPECT_EQ(*std::max_element(l.begin(), l.end()), 0.0);
    }
}

TEST_F(SoundFilePlayback, RatioTwoTakesAboutHalfTheBlocks)
{
    openForPlayback(1024);
    callLong(x, "start");
    const int atOne = blocksUntilEnd(512);
    // The first run left the count at 1, which would end the second after one block.
    g_ends = 0;
    // The message takes the address of a double, since its arguments are passed as pointers.
    double two = 2.0;
    callLong(x, "speed", &two);
    // A start after the end plays from the beginning again; otherwise there would be nothing left
    // to time.
    callLong(x, "start");
    const int atTwo = blocksUntilEnd(512);
    // Makes the comparison meaningful: with 9 blocks or more, the half lies at least 4.5 blocks
    // from the whole, well outside the slack of 1.5.
    ASSERT_GT(atOne, 8);
    EXPECT_NEAR(atTwo, atOne / 2.0, 1.5) << atOne;
}

TEST_F(SoundFilePlayback, SpeedIgnoresRatiosThatAreNotPositiveAndFiniteAndCapsAt64)
{
    openForPlayback(1024);
    auto ratio = [&] { return zov::sound::resamplerOf(x)->getResamplingRatio(); };
    // Pairs of the ratio sent and the ratio then in force, to be run in this order. The 0.5 set
    // first must survive -1, 0 and NaN; 1e300 and infinity are both capped at 64 and not ignored;
    // the 3 shows that a normal value still gets through.
    const double cases[][2] = {{0.5, 0.5},  {-1, 0.5},        {0, 0.5}, {std::nan(""), 0.5},
                               {1e300, 64}, {HUGE_VAL, 64}, {3, 3}};
    for (const auto &c : cases) {
        callLong(x, "speed", const_cast<double *>(&c[0]));
        EXPECT_EQ(ratio(), c[1]) << c[0];
    }
}

TEST_F(SoundFilePlayback, StagingPositionsWrapAtTheBufferLength)
{
    openForPlayback(1024);
    callLong(x, "start");
    std::vector<long> positions;
    std::vector<double> l, r;
    for (int i = 0; i < 4; ++i) {
        // Taken before each block: 0, then 512, then 1024, which equals the buffer length and so
        // is back at 0.
        positions.push_back(x->stagingposition);
        pull(512, l, r);
    }
    EXPECT_EQ(positions, (std::vector<long>{0, 512, 0, 512}));
}

TEST_F(SoundFilePlayback, OutputsThatDoNotMatchTheStagingChannelsAreSilent)
{
    openForPlayback(1024);
    callLong(x, "start");
    // One output for two staging channels: refused, silence, nothing rendered.
    std::vector<double> one(256, 9.0);
    double *single[1] = {one.data()};
    jsoundfile_playsamples(x, 1, 256, single, nullptr);
    EXPECT_EQ(one, std::vector<double>(256, 0.0));
    // The refused block must not use up any of the file, which the next call relies on.
    EXPECT_EQ(x->stagingposition, 0);
    // Three outputs: the third gets silence, the first two the file.
    std::vector<double> a(256, 9.0), b(256, 9.0), c(256, 9.0);
    double *three[3] = {a.data(), b.data(), c.data()};
    jsoundfile_playsamples(x, 3, 256, three, nullptr);
    // Frame 10 has its left sample at index 20, so this block starts at frame 0 although one was
    // refused before it.
    EXPECT_EQ(a[10], samples[20]);
    EXPECT_EQ(c, std::vector<double>(256, 0.0));
}

TEST_F(SoundFilePlayback, NothingRendersBeforeTheResamplerIsPrepared)
{
    ASSERT_EQ(jsoundfile_open(x, pathId, "p.wav", -1, 1024), 0);
    // The start is accepted and remembered; it needs no repeating once the rate is known further
    // down.
    callLong(x, "start");
    std::vector<double> l, r;
    pull(512, l, r);
    EXPECT_EQ(*std::max_element(l.begin(), l.end()), 0.0);
    // Not-a-number and infinite rates are ignored.
    const double bad[] = {std::nan(""), HUGE_VAL};
    for (const double &rate : bad)
        jsoundfile_preparetoplay(x, 512, &rate);
    // A NaN leaves the sample rate at the file's 44100, which the call answers.
    EXPECT_EQ(jsoundfile_sr(x, std::nan("")), 44100);
    pull(512, l, r);
    EXPECT_EQ(*std::max_element(l.begin(), l.end()), 0.0);
    const double rate = 44100;
    jsoundfile_preparetoplay(x, 512, &rate);
    // Drops the silent blocks, since `pull` appends and the check below needs index 5 of the new
    // block.
    l.clear();
    pull(512, l, r);
    // Frame 5 of the file: the two silent blocks did not move the position.
    EXPECT_EQ(l[5], samples[10]);
}

TEST_F(SoundFilePlayback, PositionGoesFromZeroToOneAndResumeGoesOnWhereStopLeft)
{
    openForPlayback(1024);
    double position = -1;
    callLong(x, "getposition", &position);
    EXPECT_EQ(position, 0.0);
    callLong(x, "start");
    std::vector<double> l, r;
    pull(512, l, r);
    pull(512, l, r);
    callLong(x, "getposition", &position);
    // Two blocks are 1024 of 5000 frames, about 0.205; the bounds leave room for frames read
    // ahead.
    EXPECT_GT(position, 0.15);
    EXPECT_LT(position, 0.25);
    callLong(x, "pause");
    const double paused = position;
    pull(512, l, r); // the transport's fade-out block
    EXPECT_EQ(g_ends, 1) << "a stopped transport ends the start";
    l.clear();
    pull(512, l, r);
    EXPECT_EQ(*std::max_element(l.begin(), l.end()), 0.0);
    callLong(x, "getposition", &position);
    // Not equality, because the fade-out block still took frames from the file after the value was
    // noted.
    EXPECT_GE(position, paused);
    callLong(x, "resume");
    l.clear();
    pull(512, l, r);
    EXPECT_NE(*std::max_element(l.begin(), l.end()), 0.0);
    // Twenty blocks are 10240 frames, more than the whole file, so the end is certainly reached.
    for (int i = 0; i < 20; ++i)
        pull(512, l, r);
    callLong(x, "getposition", &position);
    EXPECT_EQ(position, 1.0);
    EXPECT_EQ(g_ends, 1) << "resume does not start a new end";
}

TEST_F(SoundFilePlayback, LoopingNeverEndsAndAFileOfNoFramesCannotLoop)
{
    openForPlayback(1024);
    callLong(x, "loop", reinterpret_cast<void *>(1));
    callLong(x, "start");
    // Forty blocks are 20480 frames, four times through the file, with no end reported.
    EXPECT_EQ(blocksUntilEnd(512, 40), -1);
    std::vector<double> l, r;
    pull(512, l, r);
    EXPECT_NE(*std::max_element(l.begin(), l.end()), 0.0);

    zovtest::writeFile(at("empty.raw"), "");
    // An empty raw file opens without error, with one channel and a length of 0, so looping has no
    // frames to return to.
    ASSERT_EQ(jsoundfile_open(x, pathId, "empty.raw", 1, 1024), 0);
    const double rate = 44100;
    jsoundfile_preparetoplay(x, 512, &rate);
    callLong(x, "loop", reinterpret_cast<void *>(1));
    callLong(x, "start");
    // `l` holds the 512 samples of the block pulled above, enough for this one. A single output
    // matches the one channel opened.
    double *one[1] = {l.data()};
    jsoundfile_playsamples(x, 1, 512, one, nullptr);
    double position = -1;
    callLong(x, "getposition", &position);
    // With no frames there is no fraction to form; the answer must be 0, not NaN, and the -1 must
    // be overwritten.
    EXPECT_EQ(position, 0.0);
}

// The callback's only argument is the null passed on registration, so the object to close reaches
// it through this global.
t_jsoundfile *g_closing = nullptr;
void closeOnEnd(t_object *) { jsoundfile_close(g_closing); }

TEST_F(SoundFilePlayback, TheEndCallbackMayCloseTheObject)
{
    g_closing = x;
    // Takes the place of the counting callback, so `g_ends` stays 0 and the loop below watches
    // `opened` instead.
    jsoundfile_setcallback(x, nullptr, &closeOnEnd);
    openForPlayback(1024);
    callLong(x, "start");
    std::vector<double> l, r;
    // The close happens inside the block that reaches the end, so `pull` must return normally
    // although the reader has gone. Thirty blocks are far more than the file needs.
    for (int i = 0; i < 30 && x->opened; ++i)
        pull(512, l, r);
    EXPECT_EQ(x->opened, 0);
    EXPECT_EQ(x->reader, nullptr);
}

TEST_F(SoundFilePlayback, AnEngineThreadPullsWhileTheMainThreadOpensClosesStartsAndStops)
{
    openForPlayback(1024);
    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};
    // Keeps pulling with no lock of its own and no regard to the object's state, so the object
    // itself must cope with an open or close between or during blocks.
    std::thread engine([&] {
        std::vector<double> l(256), r(256);
        double *outputs[2] = {l.data(), r.data()};
        while (!done) {
            jsoundfile_playsamples(x, 2, 256, outputs, nullptr);
            ++blocks;
        }
    });
    const double rate = 48000;
    for (int i = 0; i < 60; ++i) {
        // Each step waits for the engine to have pulled a few blocks.
        const long before = blocks;
        // Three more blocks before every step ensure that the engine is running in each state the
        // main thread leaves behind.
        zovtest::eventually([&] { return blocks >= before + 3; });
        // Sixty steps are ten rounds of the six messages. The resume after a stop and the open
        // after a close are part of the cycle, as are blocks pulled between an open and its
        // prepare.
        switch (i % 6) {
        case 0: ASSERT_EQ(jsoundfile_open(x, pathId, "p.wav", 2, 1024), 0); break;
        case 1: jsoundfile_preparetoplay(x, 256, &rate); break;
        case 2: callLong(x, "start"); break;
        case 3: callLong(x, "stop"); break;
        case 4: callLong(x, "resume"); break;
        default: callLong(x, "close"); break;
        }
    }
    // Must come before the join, which would otherwise wait for a loop that does not end.
    done = true;
    engine.join();
    // Sixty waits of three blocks give at least 180.
    EXPECT_GE(blocks.load(), 180);
}

} // namespace
