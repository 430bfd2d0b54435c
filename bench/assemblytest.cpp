/* The assembly tester's two waits: a MIDI message from the input thread until the 44th widget
   has evaluated it, beside the same fan-out in plain Qt (a queued int signal to the member
   slots of 44 plain receivers) and a single queued call as the floor; and one audio block of
   the feedback sampler with all three sounds sounding, against the 11.6 ms a 512-sample block
   lasts at 44.1 kHz. */
#include <benchmark/benchmark.h>

#include "fennic_sensorcooker_dataglove.h"
#include "fennic_sensorcooker_sides.h"
#include "fennic_sensorstreamplayer.h"
#include "mainwindow.h"
#include "midifilemanager.h"
#include "modline.h"
#include "slewer.h"

#include <QApplication>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <charconv>
#include <string>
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

/* A plain receiver with a member slot, as the widgets have. The last one checks that the values
   come in the order they were sent, which the tester's widgets rely on: each batch sends
   0 .. batch - 1. */
class Receiver : public QObject {
    Q_OBJECT
public:
    Receiver(std::atomic<long> *counted) : counted(counted) {}
    long outOfOrder = -1;
    int badValue = 0;
public slots:
    void take(int v)
    {
        benchmark::DoNotOptimize(v);
        if (counted == nullptr)
            return;
        const long received = counted->load();
        if (v != received % batch && outOfOrder < 0) {
            outOfOrder = received;
            badValue = v;
        }
        counted->fetch_add(1);
    }

private:
    std::atomic<long> *counted;
};

void PlainQtFanOut(benchmark::State &state)
{
    Sender sender;
    std::vector<std::unique_ptr<Receiver>> receivers;
    std::atomic<long> delivered{0};
    for (int r = 0; r < widgetCount; ++r) {
        receivers.push_back(std::make_unique<Receiver>(r == widgetCount - 1 ? &delivered : nullptr));
        QObject::connect(&sender, &Sender::value, receivers.back().get(), &Receiver::take);
    }
    runBatch(state, [&](int i) { emit sender.value(i); }, delivered);
    if (receivers.back()->outOfOrder >= 0)
        state.SkipWithError(("value out of order at message " + std::to_string(receivers.back()->outOfOrder) + ": " +
                             std::to_string(receivers.back()->badValue))
                                .c_str());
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

/* The sensor library, per value, each beside a plain loop doing the same arithmetic on arrays:
   Modline's processing step, the Slewer's two ticks, the cookers on a recorded stream and the
   comma-separated line; and the CSV import and a MIDI file's save and load, reported whole. */

std::vector<double> readings(size_t count)
{
    std::vector<double> values(count);
    unsigned x = 12345;
    for (auto &v : values) {
        x = x * 1103515245u + 12345u;
        v = static_cast<double>((x >> 8) % 262144);
    }
    return values;
}

void ModlineProcess(benchmark::State &state)
{
    Modline modline;
    modline.slot_SetSmoothing(static_cast<int>(state.range(0)));
    modline.slot_SetWindowSize(3);
    const auto values = readings(4096);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(modline.process(values[i++ & 4095]));
}
BENCHMARK(ModlineProcess)->Arg(4)->Arg(64);

/* The same steps on a fixed ring of doubles. */
void ModlinePlainLoop(benchmark::State &state)
{
    const int smoothing = static_cast<int>(state.range(0));
    std::vector<double> ring(static_cast<size_t>(smoothing));
    int filled = 0, head = 0;
    double last = 0.0;
    const double gain = 1.0, offset = 0.0, minimum = 0.0, maximum = 262143.0, window = 3.0;
    const auto values = readings(4096);
    size_t i = 0;
    for (auto _ : state) {
        double v = values[i++ & 4095] * gain + offset;
        v = v < minimum ? minimum : v;
        v = v > maximum ? maximum : v;
        const double kept = (v <= last - window || v >= last + window) ? v : last;
        if (filled == smoothing) {
            ring[static_cast<size_t>(head)] = kept;
            head = (head + 1) % smoothing;
        } else {
            ring[static_cast<size_t>((head + filled++) % smoothing)] = kept;
        }
        double sum = 0.0;
        for (int k = 0; k < filled; ++k)
            sum += ring[static_cast<size_t>((head + k) % smoothing)];
        last = sum / smoothing;
        benchmark::DoNotOptimize(last);
    }
}
BENCHMARK(ModlinePlainLoop)->Arg(4)->Arg(64);

void SlewerTicks(benchmark::State &state)
{
    Slewer slewer;
    slewer.slotSlew(1e15, 1e15);
    slewer.slot_Slew(1e15, 4000000000u);
    for (auto _ : state) {
        slewer.slotUpdate();
        slewer.slot_ClockTick();
    }
    benchmark::DoNotOptimize(slewer.getCurrent());
}
BENCHMARK(SlewerTicks);

void SlewerPlainLoop(benchmark::State &state)
{
    double current = 0, target = 1e15, step = 1, current2 = 0, target2 = 1e15, step2 = 1e15 / 4e9;
    int lastEmitted = 0, reports = 0;
    for (auto _ : state) {
        if (static_cast<long long>(current) != static_cast<long long>(target)) {
            current += step;
            current = current > target ? target : current;
        }
        const int whole = static_cast<int>(std::min(current, 2e9));
        if (whole != lastEmitted) {
            lastEmitted = whole;
            ++reports;
        }
        current2 += step2;
        if (current2 >= target2)
            current2 = target2;
        benchmark::DoNotOptimize(current2);
        benchmark::DoNotOptimize(reports);
    }
}
BENCHMARK(SlewerPlainLoop);

/* A recorded two-sided stream: for each value an address message and a value message. */
std::vector<juce::MidiMessage> sensorStream(size_t values)
{
    std::vector<juce::MidiMessage> stream;
    const auto raw = readings(values);
    for (size_t i = 0; i < values; ++i) {
        stream.push_back(juce::MidiMessage::controllerEvent(16, static_cast<int>(i % 20), 0));
        const int v = static_cast<int>(raw[i]) & 0x1FFFF;
        const juce::uint8 bytes[3] = {static_cast<juce::uint8>(0xB0 | (v >> 14)), static_cast<juce::uint8>((v >> 7) & 127),
                                      static_cast<juce::uint8>(v & 127)};
        stream.emplace_back(bytes, 3);
    }
    return stream;
}

template <typename Cooker> void CookSensor(benchmark::State &state)
{
    Cooker cooker;
    const auto stream = sensorStream(2048);
    const QString left = "Track 0";
    size_t i = 0;
    for (auto _ : state) {
        cooker.slot_CookSensor(left, stream[i & 4095]);
        cooker.slot_CookSensor(left, stream[(i + 1) & 4095]);
        i += 2;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(CookSensor, Fennic_SensorCooker_Insole);
BENCHMARK_TEMPLATE(CookSensor, Fennic_SensorCooker_Upper);

void CookGlove(benchmark::State &state)
{
    Fennic_SensorCooker_DataGlove glove;
    const auto stream = sensorStream(2048);
    // The name made once, as a signal carries an existing string: not the cooker's cost.
    const QString name = "glove";
    size_t i = 0;
    for (auto _ : state) {
        glove.slot_CookSensor(name, stream[i & 4095]);
        glove.slot_CookSensor(name, stream[(i + 1) & 4095]);
        i += 2;
    }
}
BENCHMARK(CookGlove);

/* The insole's steps on arrays: the side by name, decode, and a window of one. */
void CookPlainLoop(benchmark::State &state)
{
    const auto stream = sensorStream(2048);
    std::vector<std::array<uint8_t, 3>> bytes;
    for (const auto &m : stream)
        bytes.push_back({m.getRawData()[0], m.getRawData()[1], m.getRawData()[2]});
    const std::string left = "Track 0";
    std::string name = "Track 0";
    int address = 0;
    std::array<int, 20> values{};
    std::array<double, 20> last{};
    size_t i = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const auto &b = bytes[(i + static_cast<size_t>(k)) & 4095];
            if (name != left || (b[0] & 0xF0) != 0xB0)
                continue;
            const int channel = (b[0] & 15) + 1;
            if (channel == 16) {
                address = b[1];
                continue;
            }
            int v = ((channel - 1) * 128 + b[1]) * 128 + b[2];
            v = v >= 32768 ? v - 65535 : v;
            v = v < 0 ? 0 : v;
            double out = v > 262143.0 ? 262143.0 : v;
            out = (out <= last[static_cast<size_t>(address)] || out >= last[static_cast<size_t>(address)]) ? out : 0;
            last[static_cast<size_t>(address)] = out;
            values[static_cast<size_t>(address)] = static_cast<int>(out);
        }
        i += 2;
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(CookPlainLoop);

void CSVLine(benchmark::State &state)
{
    Fennic_SensorCooker_Insole cooker;
    const auto stream = sensorStream(2048);
    for (const auto &m : stream)
        cooker.slot_CookSensorCSV("Track 0", m, 0);
    size_t i = 0;
    double time = 1500;
    const QString elsewhere = "Elsewhere";
    for (auto _ : state) {
        cooker.slot_CookSensorCSV(elsewhere, stream[i++ & 4095], time);
        time += 1;
    }
}
// The lines are kept, as the cooker keeps them: a fixed count bounds the memory.
BENCHMARK(CSVLine)->Iterations(200000);

/* Two lines of 20 values each, written with std::to_chars into std::strings kept in lists. */
void CSVLinePlainToChars(benchmark::State &state)
{
    std::array<int, 20> values{};
    const auto raw = readings(20);
    for (size_t k = 0; k < 20; ++k)
        values[k] = static_cast<int>(raw[k]);
    std::vector<std::string> lines[2];
    double time = 1500;
    for (auto _ : state) {
        for (auto &list : lines) {
            std::string line;
            line.reserve(200);
            char digits[32];
            line.append(digits, std::to_chars(digits, digits + sizeof digits, time, std::chars_format::general, 6).ptr);
            for (int v : values) {
                line += ',';
                line.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
            }
            line += '\n';
            list.push_back(std::move(line));
        }
        time += 1;
    }
}
BENCHMARK(CSVLinePlainToChars)->Iterations(200000);

class CSVAnswer : public Fennic_SensorStreamPlayer {
public:
    QString path;
    QString askForPath(FileDialog, const QString &, const QString &) override { return path; }
};

void CSVImport100kLines(benchmark::State &state)
{
    QTemporaryDir folder;
    CSVAnswer player;
    player.path = folder.filePath("lines.csv");
    {
        QFile file(player.path);
        file.open(QIODevice::WriteOnly);
        const auto raw = readings(20 * 100000);
        QByteArray text;
        for (int line = 0; line < 100000; ++line) {
            text += QByteArray::number(line * 10);
            for (int k = 0; k < 20; ++k)
                text += ',' + QByteArray::number(static_cast<int>(raw[static_cast<size_t>(line * 20 + k)]) % 1024);
            text += '\n';
        }
        file.write(text);
    }
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    for (auto _ : state)
        player.slot_ImportCSVLeft();
    qInstallMessageHandler(previous);
    state.counters["events"] = player.getFileManager().track(0).getNumEvents();
}
BENCHMARK(CSVImport100kLines)->Unit(benchmark::kMillisecond)->Iterations(3);

void MidiFileSaveAndLoad200kEvents(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("stream.mid");
    MidiFileManager manager;
    for (int i = 0; i < 200000; ++i) {
        const juce::uint8 bytes[3] = {static_cast<juce::uint8>(i % 2 ? 16 : 0xB1), static_cast<juce::uint8>(i % 20),
                                      static_cast<juce::uint8>(i % 128)};
        manager.slot_AppendMidiMessage(i % 4 < 2 ? "Track 0" : "Track 1", juce::MidiMessage(bytes, 3, i / 2));
    }
    MidiFileManager reader;
    for (auto _ : state) {
        manager.slot_SaveMidiFile(path);
        reader.slot_OpenMidiFile(path);
    }
    state.counters["events"] = reader.track(0).getNumEvents() + reader.track(1).getNumEvents();
}
BENCHMARK(MidiFileSaveAndLoad200kEvents)->Unit(benchmark::kMillisecond)->Iterations(3);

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
