/* The plug-in formats the wrapper can host: one format manager for the process (the toolkit
   has no process-wide one), holding VST3 and LV2, made when a plug-in or a format is first
   asked for (never at start-up: the LV2 format writes files when made) and released at
   shut-down after the audio engine. Tests may add formats of their own beside them, and take
   them away again. */
#ifndef ZOV_AUDIOHOST_PLUGINFORMATS_H
#define ZOV_AUDIOHOST_PLUGINFORMATS_H

#include <juce_audio_processors/juce_audio_processors.h>

#include "kernel/types.h"

namespace zov::audiohost {

/* The manager, made with its formats on first use (the preset-format table with it). Main
   thread. */
juce::AudioPluginFormatManager &formatManager();
/* Deletes the manager (and the toolkit's formats): shut-down, once no wrapper is left. */
void releaseFormatManager();

/* Every format the wrapper looks at: the manager's, then the tests' in the order added. */
juce::Array<juce::AudioPluginFormat *> pluginFormats();
/* The format whose name equals `name` ignoring case, or null. */
juce::AudioPluginFormat *findPluginFormat(const char *name);

/* Tests: formats that the wrapper finds beside the manager's (not owned; null clears the list).
   The preset-format table is brought up to date. */
void setTestPluginFormats(const juce::Array<juce::AudioPluginFormat *> &formats);

/* The toolkit's file for a name in a folder of the path table: the folder and name as one
   absolute path in slash form (an empty file when the folder cannot be resolved). */
juce::File makeJuceFileFromFilenameAndPath(const char *filename, short path);

} // namespace zov::audiohost

#endif
