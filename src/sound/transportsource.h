/* The toolkit's transport, from its audio-device module (built into zov_juce). */
#ifndef ZOV_SOUND_TRANSPORTSOURCE_H
#define ZOV_SOUND_TRANSPORTSOURCE_H

#include <juce_audio_devices/juce_audio_devices.h>

#endif
