/* The toolkit's transport. It lives in the audio-device module, which this program does not
   build (it opens no audio device): its one source file is compiled here instead. */
#ifndef ZOV_SOUND_TRANSPORTSOURCE_H
#define ZOV_SOUND_TRANSPORTSOURCE_H

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <juce_audio_devices/sources/juce_AudioTransportSource.h>

#endif
