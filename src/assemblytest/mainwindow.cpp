/*
 * Sets up the window, watches for the controller and takes everything down again. The constructor
 * builds the form, threads, sound engine and widgets in dependency order, then starts the test and
 * the poll timer. Each poll compares the listed MIDI ports with deviceConnected and acts only on a
 * change, opening the input and asking for the controller's identity, or dropping the input. The
 * destructor first silences the MIDI and audio callbacks, then frees what they used, then ends the
 * worker threads.
 */
#include "mainwindow.h"

#include "threadhandover.h"
#include "ui_mainwindow.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace {

const char *const controllerPort = "Ruvo_Control";
constexpr int pollIntervalMs = 1000;

// The result points into the given array, so the caller must keep that array in a variable for as
// long as it uses the pointer; a temporary would leave it dangling.
const juce::MidiDeviceInfo *findPort(const juce::Array<juce::MidiDeviceInfo> &ports)
{
    for (const auto &port : ports)
        if (port.name == controllerPort)
            return &port;
    return nullptr;
}

// Needs the QApplication to exist already, because applicationDirPath depends on it.
MainWindow::Services realServices()
{
    return {std::make_shared<JuceMidiPorts>(), openDefaultAudioDevice, QCoreApplication::applicationDirPath(), {}};
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : MainWindow(realServices(), parent) {}

MainWindow::MainWindow(Services given, QWidget *parent) : QMainWindow(parent), services(std::move(given))
{
    // Must be set before createComponents and slot_Init, which use it to show button 18 and to
    // decide whether it is tested.
    kestraVariant = QCoreApplication::applicationName().contains("KESTRA");
    // Comes before the first MIDI can arrive: a queued signal is dropped if its argument type is
    // not registered.
    registerMidiMessageType();

    ui = std::make_unique<Ui::MainWindow>();
    ui->setupUi(this);
    // setChecked emits no clicked signal, so the engine hears of this box only when the user
    // clicks it.
    ui->audioOnOff->setChecked(true);

    connect(ui->log, &QToolButton::clicked, this, &MainWindow::slot_OutputLog);
    connect(ui->startTest, &QToolButton::clicked, this, &MainWindow::slot_Init);
    connect(ui->skipSensorButton, &QToolButton::clicked, this, &MainWindow::slot_SkipCurrentSensorPressed);

    parserThread = new QThread;
    parserThread->start();

    // Created before createComponents, which connects the widgets' click and beep signals to it.
    audioEngine = std::make_unique<AudioEngine>(services.programFolder, services.clock);
    audioPlayer.setSource(audioEngine.get());
    deviceManager.addAudioCallback(&audioPlayer);

    connect(this, &MainWindow::signal_Beep, audioEngine.get(), &AudioEngine::slot_Beep);
    connect(this, &MainWindow::signal_Click, audioEngine.get(), &AudioEngine::slot_Click);
    connect(this, &MainWindow::signal_Ding, audioEngine.get(), &AudioEngine::slot_Ding);
    connect(ui->audioOnOff, &QCheckBox::clicked, audioEngine.get(), &AudioEngine::slot_SetAudioOnOff);

    parser = new FennicSensors_Ruvo_4417_AssemblyTester_Parser(&monitor);
    moveToWorkerThread(parser, parserThread);
    processorThread = new QThread;
    processorThread->start();
    processor = new FennicSensors_Ruvo_4417_AssemblyTester_Processor(&monitor);
    // The processor's timer belongs to its thread, so it is stopped and deleted there.
    moveToWorkerThread(processor, processorThread);

    createComponents();
    slot_Init();

    // The player is already registered as a callback and has its source, so sound can flow as soon
    // as the device opens.
    services.openAudioDevice(deviceManager);

    pollTimer.setObjectName("pollTimer");
    connect(&pollTimer, &QTimer::timeout, this, &MainWindow::slot_PollDevices);
    // The first poll comes one second after this, so the window always starts as not connected,
    // even with the controller plugged in.
    pollTimer.start(pollIntervalMs);
}

MainWindow::~MainWindow()
{
    // The MIDI thread must stop calling into the window before anything else goes.
    midiInput.reset();
    // Detaches the engine from the player before audioEngine is reset below; otherwise the audio
    // thread could pull samples from a deleted object.
    audioPlayer.setSource(nullptr);
    deviceManager.removeAudioCallback(&audioPlayer);
    ui.reset();
    audioEngine.reset();
    // The processor reads the monitor every 10 ms: both threads end before the monitor does.
    for (QThread *thread : {processorThread, parserThread}) {
        // quit only asks the event loop to end. wait is needed before delete, because destroying a
        // QThread that is still running aborts the program.
        thread->quit();
        thread->wait();
        delete thread;
    }
}

// Ends the processor thread's event loop, and with it its timer, as soon as the window closes. The
// window object lives on until main leaves its block, where the destructor's second quit does no
// harm.
void MainWindow::closeEvent(QCloseEvent *event)
{
    processorThread->quit();
    event->accept();
}

// deviceConnected records the last state seen, so the work below runs once per plugging in or out
// and not on each tick.
void MainWindow::slot_PollDevices()
{
    // Kept in a local because findPort returns a pointer into it.
    const auto inputs = services.ports->inputs();
    const juce::MidiDeviceInfo *input = findPort(inputs);
    if (input != nullptr && !deviceConnected) {
        deviceConnected = true;
        ui->deviceLabel->setText(tr("Device: CONNECTED"));
        midiInput = services.ports->openInput(input->identifier, this);
        if (midiInput != nullptr)
            midiInput->start();
        // The input is started before the request goes out, so that the reply can reach
        // handleIncomingMidiMessage.
        const auto outputs = services.ports->outputs();
        if (const juce::MidiDeviceInfo *output = findPort(outputs)) {
            // createSysExMessage adds the F0 and F7 framing bytes, so these four bytes go out as
            // six.
            const juce::uint8 identityRequest[] = {0x7E, 0x7F, 0x06, 0x01};
            services.ports->sendOnce(output->identifier,
                                     juce::MidiMessage::createSysExMessage(identityRequest, sizeof identityRequest));
        }
    } else if (input == nullptr && deviceConnected) {
        deviceConnected = false;
        ui->deviceLabel->setText(tr("Device: NOT CONNECTED"));
        // Releases the vanished port, so that a fresh one is opened when the controller returns.
        midiInput.reset();
    }
}
