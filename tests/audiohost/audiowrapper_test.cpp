/* "jaw_typelist" and "jaudiowrapper" on a fake device type (rates, failures, list changes,
   restarts), then on the null ALSA device and a JACK server with the dummy driver. */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "audiohost/audiowrapper.h"
#include "audiohosttest.h"
#include "kernel/memory.h"
#include "waiting.h"

namespace zovtest {
namespace {

using Device = t_jaudiowrapper;

/* What the fake devices did, in order. */
std::vector<std::string> g_events;
// The fake device reads this list at each query, so a test can change the rates under a device
// that already exists. SetUp puts these two back.
std::vector<double> g_rates = {48000, 96000};

class FakeDevice : public juce::AudioIODevice {
public:
    // The name joins both device names, so a test can read back the chosen pair, such as "Out A|In
    // B".
    FakeDevice(const juce::String &out, const juce::String &in) : juce::AudioIODevice(out + "|" + in, "Fake") {}
    ~FakeDevice() override { g_events.push_back("deleted"); }
    juce::StringArray getOutputChannelNames() override { return {"L", "R", "C"}; }
    juce::StringArray getInputChannelNames() override { return {"Mic"}; }
    juce::Array<double> getAvailableSampleRates() override { return juce::Array<double>(g_rates.data(), int(g_rates.size())); }
    juce::Array<int> getAvailableBufferSizes() override { return {64, 256, 1024}; }
    int getDefaultBufferSize() override { return 256; }
    juce::String open(const juce::BigInteger &in, const juce::BigInteger &out, double rate, int size) override
    {
        // The channel masks are written in base 2: one input and three outputs at 96000 with 64
        // samples give "open 1 111 96000 64".
        g_events.push_back("open " + in.toString(2).toStdString() + " " + out.toString(2).toStdString() + " " +
                           std::to_string(int(rate)) + " " + std::to_string(size));
        opened = true;
        // An empty string is the toolkit's sign that the device opened.
        return {};
    }
    void close() override
    {
        g_events.push_back("close");
        opened = false;
    }
    bool isOpen() override { return opened; }
    /* One buffer is delivered at once, on the calling thread. */
    void start(juce::AudioIODeviceCallback *callback) override
    {
        g_events.push_back("start");
        playing = true;
        // The last input sample is 4, which ioCallback stores as firstInput. Because the callback
        // runs inside start, a test can check the buffer count as soon as start returns.
        float in[4] = {1, 2, 3, 4}, l[4] = {}, r[4] = {}, c[4] = {};
        const float *inputs[1] = {in};
        float *outputs[3] = {l, r, c};
        callback->audioDeviceIOCallbackWithContext(inputs, 1, outputs, 3, 4, {});
    }
    void stop() override
    {
        g_events.push_back("stop");
        playing = false;
    }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    // The current size and rate are fixed, whatever open was given; tests read the requested
    // values from g_events instead.
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return {}; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    bool opened = false, playing = false;
};

class FakeDeviceType : public juce::AudioIODeviceType {
public:
    FakeDeviceType() : juce::AudioIODeviceType("Fake") {}
    void scanForDevices() override { ++scans; }
    juce::StringArray getDeviceNames(bool inputs) const override
    {
        return inputs ? juce::StringArray{"In A", "In B"} : juce::StringArray{"Out A", "Out B"};
    }
    // The defaults differ, the second input and the first output, so that mixing up the two
    // directions shows in a test.
    int getDefaultDeviceIndex(bool forInput) const override { return forInput ? 1 : 0; }
    int getIndexOfDevice(juce::AudioIODevice *, bool) const override { return -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice *createDevice(const juce::String &out, const juce::String &in) override
    {
        // Creation fails only when both names are unknown; one known name is enough. "No such in"
        // with "No such out" gives null, which is how a test gets a wrapper without a device.
        if (!getDeviceNames(false).contains(out) && !getDeviceNames(true).contains(in))
            return nullptr;
        return new FakeDevice(out, in);
    }
    // Lets a test play the part of the system reporting a changed device list.
    void changed() { callDeviceChangeListeners(); }
    std::atomic<int> scans{0};
};

// Borrowed: the audio host owns the type once SetUp has handed it over, and this pointer is kept
// to trigger list changes and to tell that the type has been added.
FakeDeviceType *g_fakeDeviceType = nullptr;

/* The engine's functions: what they heard. */
struct Heard {
    // Atomic because real devices call from a thread of their own while the test polls from the
    // main thread.
    std::atomic<long> buffers{0};
    std::atomic<long> changes{0};
    std::atomic<int> inputs{0}, outputs{0}, samples{0};
    std::atomic<float> firstInput{0};
};
Heard g_heard;

void ioCallback(t_object *owner, float **in, int32_t numIn, float **out, int32_t numOut, int32_t samples)
{
    EXPECT_NE(owner, nullptr);
    g_heard.inputs = numIn;
    g_heard.outputs = numOut;
    g_heard.samples = samples;
    // The last sample of the first input channel is kept, or 0 when there is no input, so {1, 2,
    // 3, 4} leaves 4.
    g_heard.firstInput = numIn > 0 && in[0] && samples > 0 ? in[0][samples - 1] : 0.0f;
    // Output buffers are not assumed to be cleared, so silence is written to each channel that has
    // one.
    for (int c = 0; c < numOut; ++c)
        if (out[c])
            std::fill(out[c], out[c] + samples, 0.0f);
    // Counted last: a test that sees the new count also finds the channel and sample numbers of
    // that buffer, or of a later one, already stored.
    ++g_heard.buffers;
}

void hardwareCallback(t_object *) { ++g_heard.changes; }

// Copies the texts, so the caller can free the symbol array and go on using the result.
std::vector<std::string> names(t_symbol **symbols, long count)
{
    std::vector<std::string> out;
    for (long i = 0; i < count; ++i)
        out.push_back(symbols[i]->s_name);
    return out;
}

// Adds the fake device type to the audio host fixture and clears what the fakes and the engine
// functions recorded. The wrappers made here are not put in the kept list, which holds another
// type, so the test that makes one frees it.
class AudioDevices : public AudioHostTest {
protected:
    void SetUp() override
    {
        AudioHostTest::SetUp();
        // The type is added once per process. A second one would show up as another "Fake" in the
        // list that the type list test compares.
        if (!g_fakeDeviceType) {
            auto type = std::make_unique<FakeDeviceType>();
            g_fakeDeviceType = type.get();
            zov::audiohost::addDeviceTypeForTests(std::move(type));
        }
        g_events.clear();
        g_rates = {48000, 96000};
        // The two counters are reset because they add up; the other values are overwritten by each
        // buffer.
        g_heard.buffers = 0;
        g_heard.changes = 0;
    }
    Device *make(const char *type)
    {
        return static_cast<Device *>(object_new(gensym("nobox"), gensym("jaudiowrapper"), &owner->ob, gensym(type)));
    }
};

TEST_F(AudioDevices, TheTypeListNamesTheToolkitsTypesInOrder)
{
    void *list = object_new(gensym("nobox"), gensym("jaw_typelist"));
    ASSERT_NE(list, nullptr);
    t_symbol **types = nullptr;
    long count = 0;
    // The method reports the count twice, as its result and through the pointer, and the two must
    // agree.
    EXPECT_EQ(t_atom_long(object_method(list, gensym("gettypes"), &types, &count)), count);
    EXPECT_EQ(names(types, count), (std::vector<std::string>{"ALSA", "JACK", "Fake"}));
    object_free(list);
}

// A refusal gives null and exactly one console line. The empty name is no error and selects the
// first entry of deviceTypes, compared here by address.
TEST_F(AudioDevices, AnUnknownTypeIsRefusedAndTheEmptyNameTakesTheFirst)
{
    EXPECT_EQ(make("CoreAudio"), nullptr);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"unknown audio device type CoreAudio"});
    Device *first = make("");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, zov::audiohost::deviceTypes()[0]);
    object_free(first);
}

TEST_F(AudioDevices, ANewWrapperHoldsTheDefaultDevicesAndNoStoredNames)
{
    Device *x = make("Fake");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->device, nullptr);
    // Output index 0 and input index 1 are the fake type's defaults, which name this pair.
    EXPECT_EQ(x->device->getName(), "Out A|In B");
    long index = -1;
    // The current index follows the stored name and not the device held: In B is in use, yet the
    // answer is 0 until createdevice stores a name.
    call(x, "getcurrentinputdeviceindex", &index);
    EXPECT_EQ(index, 0) << "no name stored yet";
    // The flag 0 asks for inputs and 1 for outputs, so the answers are 1 and 0. getdevicenames
    // below reads its flag the same way.
    EXPECT_EQ(call<long>(x, "getdefaultdeviceindex", long(0), &index), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(call<long>(x, "getdefaultdeviceindex", long(1), &index), 0);
    for (long output : {0L, 1L}) {
        t_symbol **list = nullptr;
        long count = 0;
        call(x, "getdevicenames", output, &list, &count);
        EXPECT_EQ(names(list, count), output ? (std::vector<std::string>{"Out A", "Out B"})
                                             : (std::vector<std::string>{"In A", "In B"}));
        // The array was allocated for the caller, who must free it with sysmem_freeptr; the
        // symbols in it are not freed.
        sysmem_freeptr(list);
    }
    // The message takes the input name first, the reverse of createDevice on the device type.
    call(x, "createdevice", gensym("In B"), gensym("Out B"));
    call(x, "getcurrentinputdeviceindex", &index);
    EXPECT_EQ(index, 1);
    call(x, "getcurrentoutputdeviceindex", &index);
    EXPECT_EQ(index, 1);
    object_free(x);
}

TEST_F(AudioDevices, TheDeviceDescribesItself)
{
    Device *x = make("Fake");
    ASSERT_NE(x, nullptr);
    long count = 0;
    // Counts come back through the pointer. The fake has three outputs and one input, so swapped
    // directions would be noticed.
    call(x, "getnumoutputchannels", &count);
    EXPECT_EQ(count, 3);
    call(x, "getnuminputchannels", &count);
    EXPECT_EQ(count, 1);
    t_symbol **channels = nullptr;
    call(x, "getoutputchannelnames", &channels, &count);
    EXPECT_EQ(names(channels, count), (std::vector<std::string>{"L", "R", "C"}));
    sysmem_freeptr(channels);
    double *rates = nullptr;
    call(x, "getsamplerates", &rates, &count);
    EXPECT_EQ(std::vector<double>(rates, rates + count), (std::vector<double>{48000, 96000}));
    sysmem_freeptr(rates);
    int64_t *sizes = nullptr;
    call(x, "getvectorsizes", &sizes, &count);
    EXPECT_EQ(std::vector<int64_t>(sizes, sizes + count), (std::vector<int64_t>{64, 256, 1024}));
    sysmem_freeptr(sizes);
    long size = 0;
    // Only the returned value is checked here; the pointer is passed because the method takes one.
    EXPECT_EQ(call<long>(x, "getdefaultvectorsize", &size), 256);
    // The cases agree with taking the lowest offered rate that is not below 44100: 22050 is passed
    // over for 44100, and 48000 is taken when it comes first. 44100.5 must come back unrounded.
    const struct {
        std::vector<double> offered;
        double chosen;
    } rateCases[] = {{{48000, 96000}, 48000}, {{22050, 44100, 48000}, 44100}, {{44100.5, 96000}, 44100.5}};
    for (const auto &c : rateCases) {
        // The device stays the same while its offered rates change, so the wrapper has to ask
        // again on each call.
        g_rates = c.offered;
        double rate = 0;
        call(x, "getdefaultsamplerate", &rate);
        EXPECT_EQ(rate, c.chosen);
    }
    object_free(x);
}

TEST_F(AudioDevices, WithoutADeviceEveryDeviceMethodLeavesItsOutputsAlone)
{
    Device *x = make("Fake");
    ASSERT_NE(x, nullptr);
    // Neither name exists, so the fake type returns null and the wrapper is left with no device.
    call(x, "createdevice", gensym("No such in"), gensym("No such out"));
    ASSERT_EQ(x->device, nullptr);
    // Replacing the default device recorded a "deleted", which would spoil the check for no events
    // at the end.
    g_events.clear();
    // 99, the null pointers and the rate 7 are marks: a method that writes an output without a
    // device changes one of them.
    long count = 99, index = 99;
    call(x, "getnumoutputchannels", &count);
    call(x, "getnuminputchannels", &count);
    t_symbol **list = nullptr;
    call(x, "getoutputchannelnames", &list, &count);
    call(x, "getinputchannelnames", &list, &count);
    double *rates = nullptr;
    call(x, "getsamplerates", &rates, &count);
    int64_t *sizes = nullptr;
    call(x, "getvectorsizes", &sizes, &count);
    EXPECT_EQ(count, 99);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(rates, nullptr);
    EXPECT_EQ(sizes, nullptr);
    double rate = 7;
    call(x, "getdefaultsamplerate", &rate);
    EXPECT_EQ(rate, 7);
    // The index method does write: 99 becomes 0 although there is no device.
    call(x, "getcurrentinputdeviceindex", &index);
    EXPECT_EQ(index, 0);
    // These three must not reach a device; any call to a fake one would have been recorded.
    call(x, "setsamplerate", long(48000));
    call(x, "start");
    call(x, "stop");
    EXPECT_TRUE(g_events.empty());
    object_free(x);
}

TEST_F(AudioDevices, StartOpensEveryChannelWithTheStoredValuesAndCallsTheEngine)
{
    Device *x = make("Fake");
    ASSERT_NE(x, nullptr);
    // On a closed device the rate and the size are only stored; start passes them to open.
    call(x, "setsamplerate", long(96000));
    call(x, "setvectorsize", long(64));
    // The fake delivers a buffer here too. With no I/O function set, the wrapper has to drop it.
    call(x, "start");
    EXPECT_EQ(g_heard.buffers.load(), 0) << "no I/O function: the device runs and nothing is called";
    call(x, "stop");
    call(x, "setiocallback", &ioCallback);
    call(x, "start");
    // There is one open for two starts: stop leaves the device open, so the second start only sets
    // it playing again.
    EXPECT_EQ(g_events, (std::vector<std::string>{"open 1 111 96000 64", "start", "stop", "start"}));
    EXPECT_EQ(g_heard.buffers.load(), 1);
    EXPECT_EQ(g_heard.inputs.load(), 1);
    EXPECT_EQ(g_heard.outputs.load(), 3);
    EXPECT_EQ(g_heard.samples.load(), 4);
    EXPECT_EQ(g_heard.firstInput.load(), 4);
    object_free(x);
}

// Follows the device through three states. Closed, a new value is only stored; playing, it is
// stopped, closed, opened and started again; open but stopped, it is closed and opened without a
// start.
TEST_F(AudioDevices, ChangingRateOrSizeRestartsOnlyWhenItChanges)
{
    Device *x = make("Fake");
    ASSERT_NE(x, nullptr);
    call(x, "setsamplerate", long(48000));
    call(x, "setvectorsize", long(256));
    call(x, "setsamplerate", long(48000));
    EXPECT_TRUE(g_events.empty()) << "a closed device waits for start";
    call(x, "start");
    // The open and start just recorded are dropped, so that the next checks see only what a rate
    // change causes.
    g_events.clear();
    call(x, "setsamplerate", long(48000));
    EXPECT_TRUE(g_events.empty()) << "the same rate does nothing, even while running";
    call(x, "setsamplerate", long(96000));
    // The device must be closed to take a new rate. The stored size 256 goes into the new open
    // unchanged.
    EXPECT_EQ(g_events, (std::vector<std::string>{"stop", "close", "open 1 111 96000 256", "start"}));
    call(x, "stop");
    g_events.clear();
    // The rate 96000 from the previous step is kept, and no start follows because the device was
    // stopped before.
    call(x, "setvectorsize", long(1024));
    EXPECT_EQ(g_events, (std::vector<std::string>{"close", "open 1 111 96000 1024"})) << "open, not playing";
    object_free(x);
}

TEST_F(AudioDevices, ListChangesReachTheHardwareFunctionAndFreeingLeaves)
{
    Device *x = make("Fake");
    ASSERT_NE(x, nullptr);
    // A list change before a hardware function is set has to pass without a call.
    g_fakeDeviceType->changed();
    EXPECT_EQ(g_heard.changes.load(), 0);
    call(x, "sethardwarecallback", &hardwareCallback);
    g_fakeDeviceType->changed();
    EXPECT_EQ(g_heard.changes.load(), 1);
    // The first device was never opened, so its deletion is the only event.
    call(x, "createdevice", gensym("In A"), gensym("Out A"));
    EXPECT_EQ(g_events, std::vector<std::string>{"deleted"}) << "the old device goes first";
    object_free(x);
    EXPECT_EQ(g_events.back(), "deleted");
    // The device type outlives the wrapper. Had freeing left the wrapper among the listeners, this
    // call would reach freed memory.
    g_fakeDeviceType->changed();
    EXPECT_EQ(g_heard.changes.load(), 1) << "a freed wrapper no longer listens";
}

/* The toolkit's own types, on devices that need no hardware. */

TEST_F(AudioDevices, AlsaNullDeviceRunsTheEngine)
{
    Device *x = make("ALSA");
    ASSERT_NE(x, nullptr);
    t_symbol **list = nullptr;
    long count = 0;
    call(x, "getdevicenames", long(1), &list, &count);
    const auto outputs = names(list, count);
    sysmem_freeptr(list);
    // Whether the device from the test world's .asoundrc is listed depends on the machine, so its
    // absence skips the test. The wrapper is freed first because GTEST_SKIP returns from the test.
    if (std::find(outputs.begin(), outputs.end(), "zovnull") == outputs.end()) {
        object_free(x);
        GTEST_SKIP() << "ALSA does not list the null device here";
    }
    call(x, "createdevice", gensym("zovnull"), gensym("zovnull"));
    ASSERT_NE(x->device, nullptr);
    double *rates = nullptr;
    call(x, "getsamplerates", &rates, &count);
    std::vector<double> offered(rates, rates + count);
    sysmem_freeptr(rates);
    EXPECT_NE(std::find(offered.begin(), offered.end(), 48000.0), offered.end());
    call(x, "setsamplerate", long(48000));
    call(x, "setvectorsize", long(256));
    call(x, "setiocallback", &ioCallback);
    call(x, "start");
    // ALSA calls back from its own thread, so the test waits for ten buffers instead of expecting
    // them when start returns.
    EXPECT_TRUE(eventually([] { return g_heard.buffers.load() >= 10; }));
    // The buffers must have the size asked for, not one picked by the device.
    EXPECT_EQ(g_heard.samples.load(), 256);
    call(x, "stop");
    object_free(x);
}

/* A JACK server of its own, with the dummy driver, for the test program. */
class JackServer {
public:
    JackServer()
    {
        // Without the program nothing is forked; pid_ stays -1 and started answers false.
        if (!std::filesystem::exists("/usr/bin/jackd"))
            return;
        // The process id in the name keeps test programs that run side by side on separate
        // servers.
        name_ = "zovtest" + std::to_string(getpid());
        pid_ = fork();
        if (pid_ == 0) {
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            /* A client slowed by a loaded machine (or the sanitizers) is given ten seconds a
               cycle before the server drops it: dropped, the device would go silent. */
            execl("/usr/bin/jackd", "jackd", "--no-realtime", "-t", "10000", "-n", name_.c_str(), "-d", "dummy", "-r",
                  "48000", "-p", "256", static_cast<char *>(nullptr));
            // Reached only if execl fails. _exit leaves without running the static destructors and
            // exit handlers copied from the parent.
            _exit(127);
        }
        // JACK clients in this process pick their server by this variable, so the object must
        // exist before a JACK wrapper is made.
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    }
    ~JackServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Waiting reaps the child, so no zombie is left and the server has ended before the
            // test goes on.
            waitpid(pid_, nullptr, 0);
        }
        unsetenv("JACK_DEFAULT_SERVER");
    }
    // True once the fork succeeded. The server may not answer yet, and the test polls for that
    // separately.
    bool started() const { return pid_ > 0; }

private:
    std::string name_;
    pid_t pid_ = -1;
};

TEST_F(AudioDevices, JackDummyServerRunsTheEngineAndTakesARateChangeWhileRunning)
{
    // Declared before the wrapper and destroyed at the end of the scope, so the server is still
    // running when the wrapper is freed.
    JackServer server;
    if (!server.started())
        GTEST_SKIP() << "jackd is not installed";
    Device *x = make("JACK");
    ASSERT_NE(x, nullptr);
    std::vector<std::string> outputs;
    // The server needs time to come up. Each round asks for the names again and frees that round's
    // array, until the list is not empty.
    ASSERT_TRUE(eventually([&] {
        t_symbol **list = nullptr;
        long count = 0;
        call(x, "getdevicenames", long(1), &list, &count);
        outputs = names(list, count);
        sysmem_freeptr(list);
        return !outputs.empty();
    })) << "the server never answered";
    EXPECT_EQ(outputs, std::vector<std::string>{"system"});
    call(x, "createdevice", gensym("system"), gensym("system"));
    ASSERT_NE(x->device, nullptr);
    long count = 0;
    call(x, "getnumoutputchannels", &count);
    EXPECT_EQ(count, 2);
    double *rates = nullptr;
    call(x, "getsamplerates", &rates, &count);
    // A running server has one rate, the 48000 given on its command line.
    EXPECT_EQ(std::vector<double>(rates, rates + count), std::vector<double>{48000});
    sysmem_freeptr(rates);
    call(x, "setiocallback", &ioCallback);
    call(x, "start");
    EXPECT_TRUE(eventually([] { return g_heard.buffers.load() >= 5; }));
    EXPECT_EQ(g_heard.samples.load(), 256);
    call(x, "setsamplerate", long(44100)); /* restarts the running device */
    // The count is read after the rate change returned, so buffers from before the restart cannot
    // satisfy the wait; five more show that the device runs again.
    const long before = g_heard.buffers.load();
    EXPECT_TRUE(eventually([&] { return g_heard.buffers.load() >= before + 5; })) << "running again";
    call(x, "stop");
    object_free(x);
}

} // namespace
} // namespace zovtest
