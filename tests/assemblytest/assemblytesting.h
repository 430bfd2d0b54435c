/* What the assembly tester's tests share: a stand-in for the MIDI ports whose input delivers
   messages from a thread of its own (as the toolkit's MIDI thread does), a window built on it
   in a folder of its own, and ways to find and drive the component widgets. */
#ifndef RUVO_TESTS_ASSEMBLYTESTING_H
#define RUVO_TESTS_ASSEMBLYTESTING_H

#include "mainwindow.h"
#include "waiting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ruvotest {

class FakeMidiPorts;

/* An open input of the stand-in. Its messages come from its own thread; closing it stops that
   thread first, so that, as with the toolkit's inputs, no call comes after the close. */
class FakeInput : public MidiInputPort {
public:
    FakeInput(FakeMidiPorts &ports, juce::MidiInputCallback *callback) : ports(ports), callback(callback) {}
    ~FakeInput() override;
    void start() override { started = true; }

    /* Delivers the messages in order from the input's thread, once or over and over until the
       input closes. */
    void play(std::vector<juce::MidiMessage> messages, bool repeat = false)
    {
        finish();
        thread = std::thread([this, messages = std::move(messages), repeat] {
            do {
                for (const auto &message : messages) {
                    if (stopping.load())
                        return;
                    callback->handleIncomingMidiMessage(nullptr, message);
                    delivered.fetch_add(1);
                }
            } while (repeat && !stopping.load());
        });
    }
    /* Waits until the thread has delivered what it was given. */
    void finish()
    {
        if (thread.joinable())
            thread.join();
    }

    bool started = false;
    std::atomic<long> delivered{0};

private:
    FakeMidiPorts &ports;
    juce::MidiInputCallback *callback;
    std::thread thread;
    std::atomic<bool> stopping{false};
};

class FakeMidiPorts : public MidiPorts {
public:
    juce::Array<juce::MidiDeviceInfo> inputs() override
    {
        ++inputListings;
        return listing(inputNames, "in:");
    }
    juce::Array<juce::MidiDeviceInfo> outputs() override { return listing(outputNames, "out:"); }
    std::unique_ptr<MidiInputPort> openInput(const juce::String &identifier, juce::MidiInputCallback *callback) override
    {
        openedIdentifiers.push_back(identifier.toStdString());
        if (!inputOpens)
            return nullptr;
        auto made = std::make_unique<FakeInput>(*this, callback);
        input = made.get();
        return made;
    }
    void sendOnce(const juce::String &identifier, const juce::MidiMessage &message) override
    {
        const auto *bytes = message.getRawData();
        sent.emplace_back(identifier.toStdString(), std::vector<int>(bytes, bytes + message.getRawDataSize()));
    }

    std::vector<std::string> inputNames;
    std::vector<std::string> outputNames;
    bool inputOpens = true;
    int inputListings = 0;
    std::vector<std::string> openedIdentifiers;
    int closed = 0;
    std::vector<std::pair<std::string, std::vector<int>>> sent;
    FakeInput *input = nullptr;        // the input open now
    std::function<void()> onClose;     // called as an input closes

private:
    static juce::Array<juce::MidiDeviceInfo> listing(const std::vector<std::string> &names, const char *prefix)
    {
        juce::Array<juce::MidiDeviceInfo> made;
        for (const auto &name : names)
            made.add({juce::String(name), juce::String(prefix) + juce::String(name)});
        return made;
    }
};

inline FakeInput::~FakeInput()
{
    stopping.store(true);
    finish();
    ++ports.closed;
    ports.input = nullptr;
    if (ports.onClose)
        ports.onClose();
}

/* Collects the diagnostic lines written while it lives, from any thread. */
class DebugLines {
public:
    DebugLines()
    {
        QMutexLocker locker(&lock());
        kept().clear();
        previous = qInstallMessageHandler(keep);
    }
    ~DebugLines() { qInstallMessageHandler(previous); }
    QStringList lines() const
    {
        QMutexLocker locker(&lock());
        return kept();
    }

private:
    static QMutex &lock()
    {
        static QMutex made;
        return made;
    }
    static QStringList &kept() // guarded by lock()
    {
        static QStringList made;
        return made;
    }
    static void keep(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        QMutexLocker locker(&lock());
        kept() << text;
    }
    QtMessageHandler previous;
};

/* Runs every queued call now waiting for the GUI thread. */
inline void deliverQueued()
{
    QCoreApplication::sendPostedEvents();
}

/* Processes events until the condition holds; false after the hang guard. */
inline bool eventuallyWithEvents(const std::function<bool()> &holds)
{
    return zovtest::eventually([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return holds();
    });
}

/* A window on the stand-in ports, with no audio device, in a temporary program folder that holds
   the project's sounds and an empty Logs folder. */
class WindowUnderTest {
public:
    explicit WindowUnderTest(bool withLogsFolder = true, const QString &applicationName = "ruvo-assembly-test")
    {
        QCoreApplication::setApplicationName(applicationName);
        for (const char *sound : {"Beep", "Click", "Bell"}) {
            const QString name = QString("/Ruvo_AssemblyTest_%1.wav").arg(sound);
            QFile::copy(QString(RUVO_SOUNDS) + name, folder.path() + name);
        }
        if (withLogsFolder)
            QDir(folder.path()).mkdir("Logs");
        MainWindow::Services services{ports, [](juce::AudioDeviceManager &) {}, folder.path(),
                                      [this] { return now; }};
        window = std::make_unique<MainWindow>(services);
    }

    Ruvo_4417_Component *component(int n) const
    {
        for (auto *widget : window->findChildren<Ruvo_4417_Component *>())
            if (widget->getComponentNum() == n)
                return widget;
        return nullptr;
    }
    template <typename T> T *form(const char *name) const { return window->findChild<T *>(name); }
    QString deviceLabel() const { return form<QLabel>("deviceLabel")->text(); }

    /* Connects the controller's port at a poll. */
    void plugIn(bool withOutput = true)
    {
        ports->inputNames = {"Ruvo_Control"};
        if (withOutput)
            ports->outputNames = {"Ruvo_Control"};
        window->slot_PollDevices();
    }
    /* Sends the messages through the controller's input and hands them to the widgets. */
    void send(std::vector<juce::MidiMessage> messages)
    {
        ports->input->play(std::move(messages));
        ports->input->finish();
        deliverQueued();
    }
    void setSerial(const QString &serial) { form<QLineEdit>("serialNumber")->setText(serial); }
    QString logPath(const QString &serial) const { return folder.path() + "/Logs/RUVO_" + serial + ".txt"; }

    std::shared_ptr<FakeMidiPorts> ports = std::make_shared<FakeMidiPorts>();
    QTemporaryDir folder;
    qint64 now = 0;
    std::unique_ptr<MainWindow> window;
};

/* The look a widget's overlay shows. */
enum class Look { idle, queued, done };

inline Look lookOf(const Ruvo_4417_Component *widget)
{
    const QString sheet = widget->findChild<QFrame *>("frame")->styleSheet();
    if (sheet.contains("blue"))
        return Look::queued;
    if (sheet.contains("0,255,0"))
        return Look::done;
    EXPECT_TRUE(sheet.contains("20,20,20")) << sheet.toStdString();
    return Look::idle;
}

/* Which range labels are lit, as a string of 0s and 1s from range 0 up. */
inline std::string litLabels(const Ruvo_4417_Component *widget)
{
    std::string lit;
    for (int i = 0;; ++i) {
        auto *label = widget->findChild<QLabel *>(QString("label_%1").arg(i));
        if (label == nullptr)
            return lit;
        lit += label->styleSheet() == "background: white;" ? '1' : '0';
    }
}

inline juce::MidiMessage controller(int number, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent(channel, number, value);
}

inline juce::MidiMessage noteOn(int note, int velocity, int channel = 1)
{
    return juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(velocity));
}

inline juce::MidiMessage noteOff(int note, int velocity, int channel = 1)
{
    return juce::MidiMessage::noteOff(channel, note, static_cast<juce::uint8>(velocity));
}

/* The messages that take component n through every range. */
inline std::vector<juce::MidiMessage> passingMessages(int n)
{
    std::vector<juce::MidiMessage> messages;
    if (n <= 8 || n >= 40) {
        for (int value = 5; value < 128; value += 10)
            messages.push_back(controller(n <= 8 ? n + 1 : n - 30, value));
    } else if (n == 18) {
        messages = {noteOn(60, 127, 2), noteOn(60, 0, 2)};
    } else {
        const int note = n < 18 ? n - 8 : n - 9;
        messages = {noteOn(note, 127), noteOff(note, 0)};
    }
    return messages;
}

/* Clicks the button of every message box that comes up, counting them. */
class BoxCloser {
public:
    BoxCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts.push_back(box->text());
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            }
        });
        timer.start(20);
    }
    QTimer timer;
    std::vector<QString> texts;
};

} // namespace ruvotest

#endif
