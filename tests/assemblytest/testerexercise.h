/* The checks the seeded fuzz cases and the libFuzzer targets share, for the two places the
   tester takes bytes from outside: a MIDI byte stream from the controller's port, and a sound
   file. */
#ifndef RUVO_TESTS_TESTEREXERCISE_H
#define RUVO_TESTS_TESTEREXERCISE_H

#include "assemblytesting.h"
#include "audioengine.h"
#include "midistream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace ruvotest {

/* Cuts the bytes into messages as a port would, sends them through the window's callback from
   the fake input's thread and hands them to the 44 widgets: exactly the complete notes and
   controllers must come out, in the order they went in. The window must have its port plugged
   in. */
inline void exerciseMidiBytes(WindowUnderTest &t, const uint8_t *bytes, size_t size)
{
    const auto messages = cutIntoMessages(bytes, size);
    std::vector<std::vector<uint8_t>> expected, got;
    for (const auto &m : messages)
        if (isHandedOn(m))
            expected.emplace_back(m.getRawData(), m.getRawData() + m.getRawDataSize());
    QObject receiver;
    QObject::connect(t.window.get(), &MainWindow::signal_DistributeMIDI, &receiver, [&](MidiMessage message) {
        got.emplace_back(message.getRawData(), message.getRawData() + message.getRawDataSize());
    });
    t.send(messages);
    ASSERT_EQ(got, expected);
}

/* Loads the bytes as a sound file and, when the loader makes a sound of them, plays it for a
   few blocks. Whether it makes one is the loader's call; neither may fault (the sanitizers
   judge that). Returns whether a sound was made. */
inline bool exerciseSoundBytes(const uint8_t *bytes, size_t size)
{
    auto *stream = new juce::MemoryInputStream(bytes, size, true);
    juce::SynthesiserSound::Ptr sound(loadSamplerSound("fuzz", stream, 2, 0.01, 0.01));
    if (sound == nullptr)
        return false;
    juce::Synthesiser synth;
    synth.addVoice(new juce::SamplerVoice);
    synth.setCurrentPlaybackSampleRate(44100);
    synth.addSound(sound);
    juce::AudioBuffer<float> buffer(2, 256);
    const juce::MidiBuffer none;
    synth.noteOn(1, 2, 0.5f);
    for (int b = 0; b < 3; ++b)
        synth.renderNextBlock(buffer, none, 0, 256);
    synth.allNotesOff(0, false);
    return true;
}

} // namespace ruvotest

#endif
