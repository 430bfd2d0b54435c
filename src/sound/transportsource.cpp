#include "sound/transportsource.h"

#include <juce_audio_devices/sources/juce_AudioTransportSource.cpp>
