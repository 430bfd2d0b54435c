/*
 * Passes a hosted plug-in's callbacks on to the owner object as messages, and turns the owner's
 * raw transport record into the toolkit's position. Both directions use the symbols from names()
 * and do nothing without an owner.
 */
#include "audiohost/wrapperinterface.h"

#include <cstdint>
#include <cstring>

#include "kernel/symbols.h"
#include "object/objects.h"

namespace zov::audiohost {

namespace {

// Copies the bytes out, since the record is addressed by byte offset and a cast pointer would
// depend on alignment and aliasing.
template <typename T>
T field(const char *record, size_t offset)
{
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

} // namespace

const WrapperInterfaceNames &WrapperInterface::names()
{
    static const WrapperInterfaceNames n{gensym("parameterchanged"), gensym("processorchanged"), gensym("timeupdate")};
    return n;
}

void WrapperInterface::audioProcessorParameterChanged(juce::AudioProcessor *, int index, float value)
{
    if (!owner_)
        return;
    method fn = object_method_direct_getmethod(owner_, names().parameterchanged);
    // The object that answers the message is asked for separately and receives the call in place
    // of the owner.
    void *answering = object_method_direct_getobject(owner_, names().parameterchanged);
    if (!fn || !answering)
        return;
    // The call is made through this exact signature, so a handler must take a pointer, an int32_t
    // and a float.
    reinterpret_cast<void (*)(void *, int32_t, float)>(reinterpret_cast<void (*)()>(fn))(answering, int32_t(index),
                                                                                           value);
}

void WrapperInterface::audioProcessorChanged(juce::AudioProcessor *, const ChangeDetails &)
{
    if (owner_)
        object_method(owner_, names().processorchanged);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> WrapperInterface::getPosition() const
{
    if (!owner_ || !object_getmethod(owner_, names().timeupdate))
        return {};
    // Stays null if the owner's method fills in nothing, which the test below turns into an empty
    // answer.
    const char *record = nullptr;
    object_method(owner_, names().timeupdate, &record);
    if (!record)
        return {};
    // Each valid bit guards its own fields: flags of 26 (2 + 8 + 16) give position, tempo and
    // playing, but leave the time signature unset.
    const auto flags = field<uint64_t>(record, TransportRecord::flags);
    PositionInfo info;
    if (flags & TransportRecord::tempoValid)
        info.setBpm(field<double>(record, TransportRecord::tempo));
    if (flags & TransportRecord::signatureValid)
        info.setTimeSignature(TimeSignature{field<int32_t>(record, TransportRecord::numerator),
                                            field<int32_t>(record, TransportRecord::denominator)});
    info.setTimeInSeconds(0.0);
    info.setEditOriginTime(0.0);
    if (flags & TransportRecord::positionValid) {
        const double position = field<double>(record, TransportRecord::ppqPosition);
        info.setPpqPosition(position);
        // With a position of 9.5 and 1.5 quarter notes into the bar, the bar began at 8.0.
        info.setPpqPositionOfLastBarStart(position - field<double>(record, TransportRecord::ppqInBar));
    }
    info.setFrameRate(FrameRate(fpsUnknown));
    info.setIsPlaying((flags & TransportRecord::playing) != 0);
    info.setIsRecording(false);
    return info;
}

} // namespace zov::audiohost
