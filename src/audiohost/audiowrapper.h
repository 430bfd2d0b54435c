/* "jaw_typelist" and "jaudiowrapper": the audio engine's way to the audio hardware. The type
   list names the toolkit's device types for this platform ("ALSA", "JACK"); each wrapper holds
   one type and at most one device of it, opens and starts it, and calls the engine's I/O
   function on the device's audio thread with the buffers as given. */
#ifndef ZOV_AUDIOHOST_AUDIOWRAPPER_H
#define ZOV_AUDIOHOST_AUDIOWRAPPER_H

#include <atomic>
#include <cstdint>
#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>

#include "kernel/types.h"

/* The engine's functions: audio (owner, inputs, input count, outputs, output count, samples)
   and device-list changes (owner). */
typedef void (*t_jaw_iocallback)(t_object *owner, float **inputs, int32_t numinputs, float **outputs,
                                 int32_t numoutputs, int32_t samples);
typedef void (*t_jaw_hardwarecallback)(t_object *owner);

namespace zov::audiohost {
class WrapperCallback;
} // namespace zov::audiohost

typedef struct _jaw_typelist {
    t_object ob;
} t_jaw_typelist;

typedef struct _jaudiowrapper {
    t_object ob;
    t_object *owner;
    juce::AudioIODeviceType *type;              /* one of the process-wide list, not owned */
    juce::AudioIODevice *device;                /* owned, or null */
    /* Set by the engine while the device may be running: read on the audio thread and on the
       thread that reports hardware changes. */
    std::atomic<t_jaw_iocallback> iocallback;
    std::atomic<t_jaw_hardwarecallback> hardwarecallback;
    zov::audiohost::WrapperCallback *callback;  /* owned */
    double samplerate;                          /* 0 until set */
    int64_t vectorsize;                         /* 0 until set */
    t_symbol *inputname;                        /* as given to "createdevice", or null */
    t_symbol *outputname;
} t_jaudiowrapper;

extern "C" {

/* Registers both classes in "nobox", then makes the type list (jaudiowrapper_setup). */
void jaudiowrapper_initclass(void);
void jaudiowrapper_setup(void);
t_jaw_typelist *jaw_typelist_new(void);
long jaw_typelist_gettypes(t_jaw_typelist *x, t_symbol ***types, long *count);
t_jaudiowrapper *jaudiowrapper_new(t_object *owner, t_symbol *type);
void jaudiowrapper_free(t_jaudiowrapper *x);
/* Opens the device with every channel, the stored rate and size, unless it is open. */
void jaudiowrapper_open(t_jaudiowrapper *x);
/* Applies a changed rate or size: a running device is stopped, closed, opened and started
   again; an open one is closed and opened; a closed one waits for "start". */
void jaudiowrapper_reopen(t_jaudiowrapper *x);

} // extern "C"

namespace zov::audiohost {

/* The wrapper's listener on its device and its type. */
class WrapperCallback : public juce::AudioIODeviceCallback, public juce::AudioIODeviceType::Listener {
public:
    explicit WrapperCallback(t_jaudiowrapper *wrapper) : wrapper_(wrapper) {}

    void audioDeviceIOCallbackWithContext(const float *const *inputs, int numInputs, float *const *outputs,
                                          int numOutputs, int samples,
                                          const juce::AudioIODeviceCallbackContext &context) override;
    void audioDeviceAboutToStart(juce::AudioIODevice *) override {}
    void audioDeviceStopped() override {}
    void audioDeviceListChanged() override;

private:
    t_jaudiowrapper *wrapper_;
};

/* The process-wide device types, in list order. */
const juce::OwnedArray<juce::AudioIODeviceType> &deviceTypes();
/* Tests: adds a device type at the end of the list (and its name to the type names). */
void addDeviceTypeForTests(std::unique_ptr<juce::AudioIODeviceType> type);

} // namespace zov::audiohost

#endif
