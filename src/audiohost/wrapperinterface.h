/* The listener and play head attached to every hosted plug-in: parameter and processor
   changes go to the engine's object that owns the wrapper, and the plug-in's questions about
   the transport are answered from that object's transport record ("timeupdate"). */
#ifndef ZOV_AUDIOHOST_WRAPPERINTERFACE_H
#define ZOV_AUDIOHOST_WRAPPERINTERFACE_H

#include <juce_audio_processors/juce_audio_processors.h>

#include "kernel/types.h"

namespace zov::audiohost {

/* Byte offsets and flags of the owner's transport record; only these fields are read. */
struct TransportRecord {
    static constexpr size_t ppqPosition = 24;      /* double, quarter notes */
    static constexpr size_t numerator = 32;        /* int32 */
    static constexpr size_t denominator = 40;      /* int32 */
    static constexpr size_t ppqInBar = 72;         /* double, quarter notes since the bar began */
    static constexpr size_t flags = 96;            /* 64-bit word */
    static constexpr size_t tempo = 120;           /* double, beats per minute */
    static constexpr size_t size = 128;
    enum : uint64_t { positionValid = 2, signatureValid = 4, tempoValid = 8, playing = 16 };
};

struct WrapperInterfaceNames {
    t_symbol *parameterchanged;
    t_symbol *processorchanged;
    t_symbol *timeupdate;
};

class WrapperInterface : public juce::AudioProcessorListener, public juce::AudioPlayHead {
public:
    explicit WrapperInterface(t_object *owner) : owner_(owner) {}

    void audioProcessorParameterChanged(juce::AudioProcessor *processor, int index, float value) override;
    void audioProcessorChanged(juce::AudioProcessor *processor, const ChangeDetails &details) override;
    /* Nothing without an owner or when the owner gives no record. Any thread the plug-in asks
       from, normally the audio thread: reads the record and allocates nothing. */
    juce::Optional<PositionInfo> getPosition() const override;

    /* The messages' names, interned by the first call (the class set-up makes it, so that an
       audio thread never interns). */
    static const WrapperInterfaceNames &names();

private:
    t_object *owner_;
};

} // namespace zov::audiohost

#endif
