/* The tester's one window. It owns everything: the form, the 44 component widgets and the queue
   that walks through them (componentqueue.cpp), the once-a-second poll for the controller's
   MIDI port and the controller's input (the window is its callback, midiinput.cpp), the sound
   engine on its audio device, the sensor pipeline on two worker threads, and the test log
   (testlog.cpp).

   Threads: everything here runs on the GUI thread except handleIncomingMidiMessage, which runs
   on the MIDI thread and reaches the widgets only through the queued signal_DistributeMIDI. */
#ifndef RUVO_MAINWINDOW_H
#define RUVO_MAINWINDOW_H

#include "audioengine.h"
#include "midimessage.h"
#include "midiports.h"
#include "ruvo_4417_button.h"
#include "ruvo_4417_fader.h"
#include "ruvo_4417_rotary.h"
#include "sensorlib/fennicsensors_ruvo_4417_assemblytester_monitor.h"
#include "sensorlib/fennicsensors_ruvo_4417_assemblytester_parser.h"
#include "sensorlib/fennicsensors_ruvo_4417_assemblytester_processor.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <QMainWindow>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <array>
#include <memory>

namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow, public juce::MidiInputCallback {
    Q_OBJECT

public:
    /* What the window uses of the machine; tests give stand-ins. */
    struct Services {
        std::shared_ptr<MidiPorts> ports;
        AudioDeviceOpener openAudioDevice;
        QString programFolder; // holds the sounds and the Logs folder
        AudioEngine::Clock clock;
    };

    /* The toolkit's MIDI ports and audio device, the executable's folder, a monotonic clock. */
    explicit MainWindow(QWidget *parent = nullptr);
    MainWindow(Services services, QWidget *parent = nullptr);
    ~MainWindow() override;

    void handleIncomingMidiMessage(juce::MidiInput *source, const juce::MidiMessage &message) override;

signals:
    void signal_QueueComponent(int componentNum);
    void signal_Init();
    void signal_DistributeMIDI(MidiMessage midiMessage);
    void signal_SkipComponent(int componentNum);
    void signal_Beep();
    void signal_Click();
    void signal_Ding();

public slots:
    void slot_Init();
    void slot_ProcessComponentResult(int componentNum, int result);
    void slot_PollDevices();
    void slot_OutputLog();
    void slot_RestartTest();
    void slot_TestComplete();
    void slot_SkipCurrentSensorPressed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createComponents();
    void advanceFrom(int componentNum);

    // The toolkit's message manager and its Linux services, for as long as the window lives;
    // its loop never runs under Qt, so nothing here relies on its asynchronous callbacks.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    Services services;

    FennicSensors_Ruvo_4417_AssemblyTester_Monitor monitor;
    QThread *parserThread = nullptr;
    FennicSensors_Ruvo_4417_AssemblyTester_Parser *parser = nullptr;
    QThread *processorThread = nullptr;
    FennicSensors_Ruvo_4417_AssemblyTester_Processor *processor = nullptr;
    std::array<Ruvo_4417_Button *, 31> buttons{};
    std::array<Ruvo_4417_Rotary *, 4> rotaries{};
    std::array<Ruvo_4417_Fader *, 9> faders{};
    QTimer pollTimer{this}; // a named child of the window ("pollTimer")
    std::unique_ptr<MidiInputPort> midiInput;
    juce::AudioDeviceManager deviceManager;
    juce::AudioSourcePlayer audioPlayer;
    std::unique_ptr<AudioEngine> audioEngine;
    QStringList logLines;
    int currentComponent = -1;
    bool kestraVariant = false;
    std::unique_ptr<Ui::MainWindow> ui;
    // Whether the controller's port is connected; a window of its own per window, so that a
    // second window (as tests make) starts disconnected.
    bool deviceConnected = false;
};

#endif
