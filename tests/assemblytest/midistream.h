/* Cuts a MIDI byte stream into messages as a port delivers them: running status, system
   exclusive from F0 to F7 (cut short by any other status byte), real-time bytes anywhere as
   messages of their own, and data bytes with no status dropped. */
#ifndef RUVO_TESTS_MIDISTREAM_H
#define RUVO_TESTS_MIDISTREAM_H

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace ruvotest {

inline std::vector<juce::MidiMessage> cutIntoMessages(const uint8_t *bytes, size_t size)
{
    std::vector<juce::MidiMessage> messages;
    std::vector<uint8_t> pending;
    uint8_t running = 0;
    bool inSysex = false;
    auto complete = [&] {
        messages.emplace_back(pending.data(), static_cast<int>(pending.size()));
        pending.clear();
    };
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = bytes[i];
        if (b >= 0xF8) {
            messages.emplace_back(&b, 1);
            continue;
        }
        if (inSysex) {
            if (b < 0x80 || b == 0xF7) {
                pending.push_back(b);
                if (b == 0xF7) {
                    inSysex = false;
                    complete();
                }
                continue;
            }
            inSysex = false;
            pending.clear();
        }
        if (b == 0xF0) {
            pending = {b};
            inSysex = true;
            running = 0;
            continue;
        }
        if (b >= 0x80) {
            pending = {b};
            running = b < 0xF0 ? b : 0;
        } else if (pending.empty()) {
            if (running == 0)
                continue;
            pending = {running, b};
        } else {
            pending.push_back(b);
        }
        if (static_cast<int>(pending.size()) >= juce::MidiMessage::getMessageLengthFromFirstByte(pending[0]))
            complete();
    }
    return messages;
}

/* Whether the window hands the message on to its widgets: a complete note or controller. */
inline bool isHandedOn(const juce::MidiMessage &message)
{
    const int kind = message.getRawData()[0] >> 4;
    return message.getRawDataSize() >= 3 && (kind == 0x8 || kind == 0x9 || kind == 0xB);
}

} // namespace ruvotest

#endif
