/*
 * Copies MIDI messages between a lock-free ring and a JUCE MIDI buffer, one function per
 * direction, answering 0 for a null ring.
 */
#include "audiohost/midievents.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

int midieventbuf_tojucemidibuffer(t_lockfreequeue *queue, juce::MidiBuffer &buffer, int limit)
{
    if (!queue)
        return 0;
    int added = 0;
    uint8_t element[4];
    // The limit is tested before the pop, or one element too many would be taken and lost. Dropped
    // elements do not count towards it.
    while (added < limit && lockfreequeue_pop(queue, element) == LOCKFREEQUEUE_DONE) {
        if (element[0] < 0x80)
            continue;
        // 0xC5 masks to 0xC0 and gives 2 bytes; 0x95 masks to 0x80 and gives 3.
        const int size = (element[0] & 0xE0) == 0xC0 ? 2 : 3;
        buffer.addEvent(element, size, 0);
        ++added;
    }
    return added;
}

int midieventbuf_fromjucemidibuffer(const juce::MidiBuffer &buffer, t_lockfreequeue *queue)
{
    if (!queue)
        return 0;
    int pushed = 0;
    for (const auto event : buffer) {
        uint8_t element[4] = {0, 0, 0, 0};
        std::memcpy(element, event.data, size_t(std::clamp(event.numBytes, 0, 3)));
        if (lockfreequeue_push(queue, element) == LOCKFREEQUEUE_DONE)
            ++pushed;
    }
    return pushed;
}
