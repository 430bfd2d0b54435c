/* "perform": in-place processing, the MIDI rings, vectors longer than prepared, missing
   channels, the play head, freeing while the audio thread processes, and no allocation. */
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "audiohost/audiowrapper.h"
#include "audiohost/wrapperinterface.h"
#include "audiohosttest.h"
#include "kernel/memory.h"
#include "waiting.h"

namespace zovtest {
namespace {

using Wrapper = t_jpluginwrapper;
using Element = std::array<uint8_t, 4>;

// Owns a queue of four-byte elements. lockfreequeue_free comes first, as it needs the structure
// that sysmem_freeptr then releases. Do not copy a Queue: both copies would free the same pointer.
struct Queue {
    explicit Queue(long capacity) : q(lockfreequeue_new(capacity, 4)) {}
    ~Queue()
    {
        lockfreequeue_free(q);
        sysmem_freeptr(q);
    }
    // A failed push marks the test as failed but returns only from this method, so the test body
    // carries on.
    void push(Element e) { ASSERT_EQ(lockfreequeue_push(q, e.data()), LOCKFREEQUEUE_DONE); }
    // Takes elements out until a pop does not succeed, so the queue is left empty and a second
    // call returns nothing.
    std::vector<Element> drain()
    {
        std::vector<Element> out;
        Element e;
        while (lockfreequeue_pop(q, e.data()) == LOCKFREEQUEUE_DONE)
            out.push_back(e);
        return out;
    }
    t_lockfreequeue *q;
};

// Gives each test a wrapper around the "Synth" fake, which doubles its audio and records each
// call. `p` is not owned: it points at the processor made for the wrapper and is valid only as
// long as the wrapper's plug-in lives.
class Perform : public AudioHostTest {
protected:
    void SetUp() override
    {
        AudioHostTest::SetUp();
        x = newWrapper("VST", "synth.vst", pathId, &owner->ob);
        ASSERT_NE(x, nullptr);
        // Has to follow newWrapper directly: another wrapper made in between would replace the
        // last processor.
        p = lastFakeProcessor();
    }
    void TearDown() override
    {
        // A test that frees the wrapper itself sets x to null to skip this. The wrapper goes
        // before the base tear-down because it was made with the base fixture's owner.
        if (x)
            object_free(x);
        AudioHostTest::TearDown();
    }
    void prepare(long rate, long size) { call(x, "setsamplerateandvectorsize", rate, size); }
    void perform(float **channels, long count, long samples, t_lockfreequeue *in = nullptr,
                 t_lockfreequeue *out = nullptr)
    {
        call(x, "perform", channels, count, samples, in, out);
    }

    Wrapper *x = nullptr;
    FakeProcessor *p = nullptr;
};

// The fake's gain of 2 makes 1.0 into 2.0 and -0.5 into -1.0 in the caller's own arrays. The
// single recorded block of 8 shows that a vector of the prepared length is not split.
TEST_F(Perform, ProcessesTheEnginesBuffersInPlace)
{
    prepare(48000, 8);
    EXPECT_EQ(p->preparedRate, 48000.0);
    EXPECT_EQ(p->preparedSize, 8);
    std::vector<float> left(8, 1.0f), right(8, -0.5f);
    float *channels[2] = {left.data(), right.data()};
    perform(channels, 2, 8);
    EXPECT_EQ(left, std::vector<float>(8, 2.0f));
    EXPECT_EQ(right, std::vector<float>(8, -1.0f));
    EXPECT_EQ(p->blockSizes, std::vector<int>{8});
}

// Three calls must do nothing: one before any prepare, then one with 0 and one with -5 samples
// after it. The one event pushed must survive them all, so the queue may not be read before those
// checks.
TEST_F(Perform, NothingHappensBeforeAPrepareOrForNoSamples)
{
    std::vector<float> left(8, 1.0f);
    float *channels[1] = {left.data()};
    Queue in(16);
    in.push({0x90, 60, 100, 0});
    perform(channels, 1, 8, in.q);
    prepare(48000, 8);
    perform(channels, 1, 0, in.q);
    perform(channels, 1, -5, in.q);
    EXPECT_TRUE(p->blockSizes.empty());
    EXPECT_EQ(left[0], 1.0f);
    EXPECT_EQ(in.drain().size(), 1u) << "the MIDI waits for a vector that runs";
}

// Follows `left` through the calls: the first doubles 1 to 2, the next two offer no usable channel
// and leave it at 2, and the last doubles it to 4. Each of these four calls must still show the
// plug-in two channels.
TEST_F(Perform, MissingChannelsComeFromClearedScratch)
{
    prepare(48000, 4);
    std::vector<float> left(4, 1.0f);
    float *one[1] = {left.data()};
    perform(one, 1, 4);
    EXPECT_EQ(left, std::vector<float>(4, 2.0f));
    perform(nullptr, 2, 4);
    perform(one, 0, 4);
    float *withNull[2] = {left.data(), nullptr};
    perform(withNull, 2, 4);
    EXPECT_EQ(p->blockChannels, (std::vector<int>{2, 2, 2, 2})) << "the plug-in always sees its own count";
    EXPECT_EQ(left, std::vector<float>(4, 4.0f));
    // The fifth call offers more channels than the plug-in has, so the third array must come back
    // unchanged.
    std::vector<float> a(4, 1.0f), b(4, 1.0f), c(4, 1.0f);
    float *three[3] = {a.data(), b.data(), c.data()};
    perform(three, 3, 4);
    EXPECT_EQ(c, std::vector<float>(4, 1.0f)) << "channels beyond the plug-in's are left alone";
}

// Ten samples at a prepared size of 4 run as 4 + 4 + 2. The value 2.0 throughout shows that each
// sample was processed exactly once, with no chunk overlapping another or skipped, and the single
// MIDI record shows that the event is not repeated in later chunks.
TEST_F(Perform, LongerVectorsRunInChunksWithTheMidiInTheFirst)
{
    prepare(48000, 4);
    std::vector<float> left(10, 1.0f);
    float *channels[1] = {left.data()};
    Queue in(16);
    in.push({0x90, 60, 100, 0});
    perform(channels, 1, 10, in.q);
    EXPECT_EQ(p->blockSizes, (std::vector<int>{4, 4, 2}));
    EXPECT_EQ(left, std::vector<float>(10, 2.0f));
    EXPECT_EQ(p->midiIn.size(), 1u);
}

TEST_F(Perform, MidiElementsReachThePlugInAtSampleZeroByStatus)
{
    prepare(48000, 16);
    Queue in(16);
    in.push({0x90, 60, 100, 0});  /* note-on: three bytes */
    // The 55 is filler after the one data byte of a program change; the expected {0xC3, 7} leaves
    // it out. The 1 in the channel pressure element below is filler as well.
    in.push({0xC3, 7, 55, 0});    /* program change: two */
    in.push({0x40, 1, 2, 0});     /* no status: dropped */
    in.push({0xD0, 90, 1, 0});    /* channel pressure: two */
    in.push({0xB1, 7, 127, 0});   /* controller: three */
    std::vector<float> left(16, 0.0f);
    float *channels[1] = {left.data()};
    perform(channels, 1, 16, in.q);
    EXPECT_EQ(p->midiIn, (std::vector<std::vector<uint8_t>>{{0x90, 60, 100}, {0xC3, 7}, {0xD0, 90}, {0xB1, 7, 127}}));
    // One position for each event that got through: four of the five pushed.
    EXPECT_EQ(p->midiAt, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_TRUE(in.drain().empty());
}

// The fake adds these events of one, two and three bytes to its MIDI buffer, and each must arrive
// padded with zeros to four bytes.
TEST_F(Perform, OutputEventsBecomeFourByteElementsAndAFullQueueDropsThem)
{
    prepare(48000, 16);
    p->send.events = {{0xF8}, {0xC1, 4}, {0x80, 60, 0}};
    std::vector<float> left(16, 0.0f);
    float *channels[1] = {left.data()};
    Queue out(8);
    perform(channels, 1, 16, nullptr, out.q);
    EXPECT_EQ(out.drain(), (std::vector<Element>{{0xF8, 0, 0, 0}, {0xC1, 4, 0, 0}, {0x80, 60, 0, 0}}));
    // With room for two elements, the first two stay and the newest is lost, rather than the
    // oldest being overwritten.
    Queue small(2);
    perform(channels, 1, 16, nullptr, small.q);
    EXPECT_EQ(small.drain(), (std::vector<Element>{{0xF8, 0, 0, 0}, {0xC1, 4, 0, 0}})) << "the third is dropped";
    // The two earlier calls had no input queue, so this event is the first one recorded. It shows
    // that input still arrives when there is no output queue.
    Queue in(4);
    in.push({0x90, 61, 1, 0});
    perform(channels, 1, 16, in.q, nullptr);
    EXPECT_EQ(p->midiIn.size(), 1u) << "without an output queue the events go nowhere";
}

// Writes every value whatever the flags say, so a play head that ignored a flag would report a
// field the test expects to be empty. The values go in with memcpy at byte offsets, which asks no
// alignment of the record.
void setRecord(TestOwner *o, uint64_t flags)
{
    using R = zov::audiohost::TransportRecord;
    const double ppq = 10.5, inBar = 2.5, tempo = 133.0;
    const int32_t num = 7, den = 8;
    std::memcpy(o->record + R::ppqPosition, &ppq, 8);
    std::memcpy(o->record + R::ppqInBar, &inBar, 8);
    std::memcpy(o->record + R::tempo, &tempo, 8);
    std::memcpy(o->record + R::numerator, &num, 4);
    std::memcpy(o->record + R::denominator, &den, 4);
    std::memcpy(o->record + R::flags, &flags, 8);
}

TEST_F(Perform, ThePlayHeadReadsTheFlaggedFieldsOfTheOwnersRecord)
{
    prepare(48000, 4);
    std::vector<float> left(4, 0.0f);
    float *channels[1] = {left.data()};
    using R = zov::audiohost::TransportRecord;
    // Each row pairs a set of flags with the fields that must then be present. The last row has no
    // flags, yet a position is still expected, with its optional fields empty and its times at 0.
    const struct {
        uint64_t flags;
        bool position, signature, tempo, playing;
    } cases[] = {
        {R::positionValid, true, false, false, false},
        {R::signatureValid | R::tempoValid, false, true, true, false},
        {R::positionValid | R::signatureValid | R::tempoValid | R::playing, true, true, true, true},
        {0, false, false, false, false},
    };
    for (const auto &c : cases) {
        setRecord(owner, c.flags);
        perform(channels, 1, 4);
        ASSERT_TRUE(p->position.hasValue()) << c.flags;
        const auto &info = *p->position;
        EXPECT_EQ(info.getPpqPosition().hasValue(), c.position) << c.flags;
        EXPECT_EQ(info.getPpqPositionOfLastBarStart().hasValue(), c.position) << c.flags;
        if (c.position) {
            EXPECT_EQ(*info.getPpqPosition(), 10.5);
            // The bar start is derived: 10.5 quarter notes less 2.5 within the bar gives 8.0.
            EXPECT_EQ(*info.getPpqPositionOfLastBarStart(), 8.0);
        }
        EXPECT_EQ(info.getTimeSignature().hasValue(), c.signature) << c.flags;
        if (c.signature) {
            EXPECT_EQ(info.getTimeSignature()->numerator, 7);
            EXPECT_EQ(info.getTimeSignature()->denominator, 8);
        }
        EXPECT_EQ(info.getBpm().hasValue(), c.tempo) << c.flags;
        if (c.tempo) {
            EXPECT_EQ(*info.getBpm(), 133.0);
        }
        EXPECT_EQ(info.getIsPlaying(), c.playing);
        EXPECT_EQ(info.getTimeInSeconds(), juce::makeOptional(0.0));
        EXPECT_EQ(info.getEditOriginTime(), juce::makeOptional(0.0));
        ASSERT_TRUE(info.getFrameRate().hasValue());
        EXPECT_EQ(info.getFrameRate()->getType(), juce::AudioPlayHead::fpsUnknown);
        EXPECT_FALSE(info.getIsRecording());
    }
    // The fake still holds the position from the last round, so it becomes empty only if a play
    // head is there to ask and answers with nothing.
    owner->noRecord = true;
    perform(channels, 1, 4);
    EXPECT_FALSE(p->position.hasValue()) << "no record: no position";
}

// Holds one thread inside processBlock while another frees the wrapper, then checks the order of
// the log. "processed" is noted before the block returns and "deleted" in the processor's
// destructor, so the reverse order would mean the plug-in was destroyed under a running call.
TEST_F(Perform, FreeingWhileTheAudioThreadProcessesWaitsForTheCallToReturn)
{
    prepare(48000, 4);
    std::mutex logLock;
    std::vector<std::string> log;
    auto note = [&](const char *what) {
        std::lock_guard<std::mutex> hold(logLock);
        log.emplace_back(what);
    };
    // `inside` tells the test that processing has begun; `release` lets it end. Both are atomic
    // because different threads write and read them.
    std::atomic<bool> inside{false}, release{false};
    p->duringProcess = [&] {
        inside = true;
        while (!release)
            std::this_thread::yield();
        note("processed");
    };
    // Set before either thread starts, as the hooks themselves are not guarded by a lock.
    p->onDestroy = [&] { note("deleted"); };
    std::vector<float> left(4, 1.0f);
    float *channels[1] = {left.data()};
    std::thread audio([&] { perform(channels, 1, 4); });
    ASSERT_TRUE(eventually([&] { return inside.load(); }));
    std::thread freer([&] { object_free(x); });
    /* The free takes the plug-in away just before it waits for the call to return: from then
       on it is waiting, and the wrapper itself stays until the call ends. */
    ASSERT_TRUE(eventually([&] { return x->plugin.load() == nullptr; }));
    // Must come before the joins: the audio thread spins until it sees this, and the free waits
    // for the audio thread.
    release = true;
    audio.join();
    freer.join();
    // Keeps TearDown from freeing the wrapper a second time. From here `p` must not be used
    // either.
    x = nullptr;
    EXPECT_EQ(log, (std::vector<std::string>{"processed", "deleted"}));
}

/* A count of the calling thread's allocations while `counting` is on. The sanitizers keep
   their own allocator, so there the count is not taken. */
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
thread_local bool t_counting = false;
// One counter per thread, like the switch, so work on other threads does not disturb the figure.
thread_local long t_allocations = 0;
#define ZOV_COUNTS_ALLOCATIONS 1
#endif

} // namespace
} // namespace zovtest

#ifdef ZOV_COUNTS_ALLOCATIONS
extern "C" {
// The C library's own entry points. The replacements below forward to these, since calling malloc
// from within malloc would recurse without end.
extern void *__libc_malloc(size_t);
extern void *__libc_calloc(size_t, size_t);
extern void *__libc_realloc(void *, size_t);
// Defined in the test program, this takes the place of the library's malloc, and the usual
// operator new reaches it too. `free` needs no replacement, because the memory still comes from
// the library's own allocator.
void *malloc(size_t n)
{
    if (zovtest::t_counting)
        ++zovtest::t_allocations;
    return __libc_malloc(n);
}
void *calloc(size_t n, size_t size)
{
    if (zovtest::t_counting)
        ++zovtest::t_allocations;
    return __libc_calloc(n, size);
}
void *realloc(void *p, size_t n)
{
    // Counts the call even when the block could grow where it is.
    if (zovtest::t_counting)
        ++zovtest::t_allocations;
    return __libc_realloc(p, n);
}
}
#endif

namespace zovtest {
namespace {

// Uses the "Null" type because the other fakes copy each incoming MIDI event into a new vector,
// and that allocation would be counted against the wrapper.
TEST_F(Perform, PerformAllocatesNothing)
{
#ifndef ZOV_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "the sanitizers' allocator is not counted";
#else
    Wrapper *null = newWrapper("VST", "null.vst", pathId, &owner->ob);
    ASSERT_NE(null, nullptr);
    call(null, "setsamplerateandvectorsize", long(48000), long(64));
    Queue in(64), out(64);
    std::vector<float> left(256, 0.5f), right(256, 0.5f);
    float *channels[2] = {left.data(), right.data()};
    float *one[1] = {left.data()};
    /* Checks itself: an allocation made inside the counted region is counted. */
    t_counting = true;
    void *probe = malloc(16);
    t_counting = false;
    free(probe);
    // Zero here would mean the replacements are not in use, and the zero expected at the end would
    // then prove nothing.
    ASSERT_EQ(t_allocations, 1);
    t_allocations = 0;
    for (int round = 0; round < 4; ++round) {
        // Filled while counting is off. Four rounds of four make 16 events, which fit the 64
        // places even if none were taken out.
        for (int e = 0; e < 4; ++e)
            in.push({0x90, uint8_t(60 + e), 100, 0});
        t_counting = true;
        call(null, "perform", channels, long(2), long(64), in.q, out.q);
        call(null, "perform", one, long(1), long(256), in.q, out.q); /* scratch and chunks */
        // Off again before the assertion, so whatever the test framework allocates is not counted.
        t_counting = false;
    }
    EXPECT_EQ(t_allocations, 0);
    object_free(null);
#endif
}

#ifdef ZOV_COUNTS_ALLOCATIONS
// Writes zeros to each output and allocates nothing itself, so a count above zero would come from
// the code that calls it.
void silence(t_object *, float **, int32_t, float **outputs, int32_t numOutputs, int32_t samples)
{
    for (int c = 0; c < numOutputs; ++c)
        std::fill(outputs[c], outputs[c] + samples, 0.0f);
}
#endif

TEST_F(Perform, TheDeviceCallbackAllocatesNothing)
{
#ifndef ZOV_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "the sanitizers' allocator is not counted";
#else
    // A zeroed wrapper on the stack with just its owner and callback set is enough: no device is
    // opened, and the test calls the device callback directly.
    t_jaudiowrapper wrapper{};
    wrapper.owner = &owner->ob;
    wrapper.iocallback.store(&silence);
    zov::audiohost::WrapperCallback callback(&wrapper);
    // The buffers are made before counting starts, as building the vectors allocates.
    std::vector<float> in(256, 0.5f), left(256), right(256);
    const float *inputs[1] = {in.data()};
    float *outputs[2] = {left.data(), right.data()};
    t_allocations = 0;
    t_counting = true;
    // Counting covers the first round too, so buffers set up on first use would show. One input
    // against two outputs also exercises unequal channel counts.
    for (int round = 0; round < 4; ++round)
        callback.audioDeviceIOCallbackWithContext(inputs, 1, outputs, 2, 256, {});
    t_counting = false;
    EXPECT_EQ(t_allocations, 0);
#endif
}

} // namespace
} // namespace zovtest
