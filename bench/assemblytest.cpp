/* The assembly tester's two waits: a MIDI message from the input thread until the 44th widget
   has evaluated it, beside the same fan-out in plain Qt (a queued int signal to 44 receivers)
   and a single queued call as the floor; and one audio block of the feedback sampler with all
   three sounds sounding, against the 11.6 ms a 512-sample block lasts at 44.1 kHz. */
#include <benchmark/benchmark.h>

#include "mainwindow.h"

#include <QApplication>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int widgetCount = 44;
constexpr int batch = 3000;

/* No ports at all: the benchmark calls the window's callback itself. */
class NoPorts : public MidiPorts {
public:
    juce::Array<juce::MidiDeviceInfo> inputs() override { return {}; }
    juce::Array<juce::MidiDeviceInfo> outputs() override { return {}; }
    std::unique_ptr<MidiInputPort> openInput(const juce::String &, juce::MidiInputCallback *) override { return nullptr; }
    void sendOnce(const juce::String &, const juce::MidiMessage &) override {}
};

/* Runs the GUI thread's queue until the count reaches the target. */
void deliverUntil(const std::atomic<long> &count, long target)
{
    while (count.load() < target)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

/* Sends the batch from a thread of its own, as the MIDI thread would, and waits on the GUI
   thread until the last receiver of the last message has run. */
template <typename Send>
void runBatch(benchmark::State &state, Send send, std::atomic<long> &delivered)
{
    long expected = 0;
    for (auto _ : state) {
        expected += batch;
        std::thread input([&] {
            for (int i = 0; i < batch; ++i)
                send(i);
        });
        deliverUntil(delivered, expected);
        input.join();
    }
    state.SetItemsProcessed(state.iterations() * batch);
    if (delivered.load() != expected)
        state.SkipWithError("messages lost");
}

class Sender : public QObject {
    Q_OBJECT
signals:
    void value(int v);
};

void PlainQtFanOut(benchmark::State &state)
{
    Sender sender;
    std::vector<std::unique_ptr<QObject>> receivers;
    std::atomic<long> delivered{0};
    for (int r = 0; r < widgetCount; ++r) {
        receivers.push_back(std::make_unique<QObject>());
        const bool last = r == widgetCount - 1;
        QObject::connect(&sender, &Sender::value, receivers.back().get(), [&delivered, last](int v) {
            benchmark::DoNotOptimize(v);
            if (last)
                delivered.fetch_add(1);
        });
    }
    runBatch(state, [&](int i) { emit sender.value(i); }, delivered);
}
BENCHMARK(PlainQtFanOut)->Unit(benchmark::kMicrosecond)->UseRealTime();

void SingleQueuedCallFloor(benchmark::State &state)
{
    QObject receiver;
    std::atomic<long> delivered{0};
    runBatch(state, [&](int) { QMetaObject::invokeMethod(&receiver, [&] { delivered.fetch_add(1); }, Qt::QueuedConnection); },
             delivered);
}
BENCHMARK(SingleQueuedCallFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();

/* The window with its 44 widgets; one more receiver, connected after them, counts the messages
   whose 44th evaluation has run. */
struct Tester {
    Tester()
        : window(MainWindow::Services{std::make_shared<NoPorts>(), [](juce::AudioDeviceManager &) {}, folder.path(), {}})
    {
        QObject::connect(&window, &MainWindow::signal_DistributeMIDI, &counter, [this](MidiMessage) { delivered.fetch_add(1); });
    }
    QTemporaryDir folder;
    MainWindow window;
    QObject counter;
    std::atomic<long> delivered{0};
};

void TesterFanOutNoRangeHit(benchmark::State &state)
{
    Tester t;
    // Controller 99 is no component's: every widget looks at it and lets it go.
    const juce::MidiMessage message = juce::MidiMessage::controllerEvent(1, 99, 64);
    runBatch(state, [&](int) { t.window.handleIncomingMidiMessage(nullptr, message); }, t.delivered);
}
BENCHMARK(TesterFanOutNoRangeHit)->Unit(benchmark::kMicrosecond)->UseRealTime();

void TesterFanOutRangeHit(benchmark::State &state)
{
    Tester t;
    long expected = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t.window.slot_Init(); // fader 0 queued, its ranges open again
        state.ResumeTiming();
        // 12 of fader 0's 13 ranges: each message lights one label, and the fader does not pass.
        expected += 12;
        std::thread input([&] {
            for (int r = 0; r < 12; ++r)
                t.window.handleIncomingMidiMessage(nullptr, juce::MidiMessage::controllerEvent(1, 1, r * 10 + 5));
        });
        deliverUntil(t.delivered, expected);
        input.join();
    }
    state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(TesterFanOutRangeHit)->Unit(benchmark::kMicrosecond)->UseRealTime();

void FeedbackBlockThreeSounds(benchmark::State &state)
{
    AudioEngine engine(RUVO_SOUNDS, {});
    engine.prepareToPlay(512, 44100.0);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::AudioSourceChannelInfo info(&buffer, 0, 512);
    int block = 0;
    for (auto _ : state) {
        // Restart the three sounds every 10 blocks, so that all three are always sounding.
        if (block++ % 10 == 0) {
            engine.slot_Click();
            engine.slot_Ding();
            engine.slot_Beep();
        }
        engine.getNextAudioBlock(info);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
    }
}
BENCHMARK(FeedbackBlockThreeSounds)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

#include "assemblytest.moc"
