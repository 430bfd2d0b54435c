/* The window on the machine's real MIDI ports: a virtual ALSA port named "Ruvo_Control" stands
   in for the controller. Skipped where the ALSA sequencer cannot be opened. */
#include "assemblytesting.h"

#include <fcntl.h>
#include <unistd.h>

namespace ruvotest {
namespace {

bool sequencerOpens()
{
    const int fd = ::open("/dev/snd/seq", O_RDWR);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

TEST(AlsaPort, AVirtualControllerConnectsAndMovesAFader)
{
    if (!sequencerOpens())
        GTEST_SKIP() << "/dev/snd/seq does not open on this machine";
    juce::ScopedJuceInitialiser_GUI juce;
    auto controllerPort = juce::MidiOutput::createNewDevice("Ruvo_Control");
    ASSERT_NE(controllerPort, nullptr);
    QTemporaryDir folder;
    MainWindow window(MainWindow::Services{std::make_shared<JuceMidiPorts>(), [](juce::AudioDeviceManager &) {},
                                           folder.path(), {}});
    auto *label = window.findChild<QLabel *>("deviceLabel");
    ASSERT_TRUE(eventuallyWithEvents([&] { return label->text() == "Device: CONNECTED"; }));
    Ruvo_4417_Component *fader = nullptr;
    for (auto *widget : window.findChildren<Ruvo_4417_Component *>())
        if (widget->getComponentNum() == 0)
            fader = widget;
    for (int value = 5; value < 128; value += 10)
        controllerPort->sendMessageNow(controller(1, value));
    EXPECT_TRUE(eventuallyWithEvents([&] { return litLabels(fader) == "1111111111111"; }));
}

} // namespace
} // namespace ruvotest
