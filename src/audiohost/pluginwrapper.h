/* "jpluginwrapper": one hosted audio plug-in for the audio engine, which makes it by name in
   "nobox" (format name, file name, path id, owner, identifier text, unique id), prepares it,
   calls "perform" from its audio thread once per signal vector and reaches everything else
   through direct-call messages (object_method with machine words). The formats are the
   toolkit's (pluginformats.h); texts handed back are the names of interned symbols. */
#ifndef ZOV_AUDIOHOST_PLUGINWRAPPER_H
#define ZOV_AUDIOHOST_PLUGINWRAPPER_H

#include <atomic>
#include <cstdint>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "audiohost/presetformats.h"
#include "kernel/hashtab.h"
#include "kernel/lockfreequeue.h"
#include "kernel/types.h"

namespace zov::audiohost {
class WrapperInterface;
class UserPresetProcessor;
struct PerformState;
} // namespace zov::audiohost

typedef struct _jpluginwrapper {
    t_object ob;
    t_symbol *formatname;
    juce::AudioPluginFormat *format;
    t_object *owner;                  /* the engine's object; hears the plug-in's changes */
    /* The hosted plug-in, owned. Taken out (exchanged for null) before it is deleted; "perform"
       raises `inperform` before it loads the pointer, and freeing waits for `inperform` to fall
       after taking it out. Both sequentially consistent: with weaker orders each side's store
       could pass its load, and free would delete a plug-in that is processing. */
    std::atomic<juce::AudioPluginInstance *> plugin;
    zov::audiohost::WrapperInterface *wrapperinterface;
    t_symbol *title;
    void *editorwindow;               /* the PluginWindow, null without one */
    void *editorcomponent;            /* the editor it shows */
    char dirty;
    char acceptsmidi;
    char producesmidi;
    char listwindow;
    char haseditor;
    char issynth;
    int32_t parametercount;
    int32_t programcount;
    t_atom_long uniqueid;             /* never filled: reads 0 */
    int32_t initialdelay;
    t_hashtab *idtab;                 /* type name -> unique id, for files of two or more types */
    t_presetformatinfo *presetformat;
    std::atomic<bool> inperform;
    char savesuserpresets;
    /* The user presets of a plug-in that keeps none itself but whose format has a place for
       them (VST3's preset files), owned and freed before the plug-in; null for others. */
    zov::audiohost::UserPresetProcessor *presetfiles;
    zov::audiohost::PerformState *performstate; /* buffers reserved by the last prepare */
    std::vector<struct _jpluginwrapper_editorview *> *editorviews; /* live views of "geteditor" */
} t_jpluginwrapper;

extern "C" {

void jpluginwrapper_initclass(void);
t_jpluginwrapper *jpluginwrapper_new(t_symbol *formatname, const char *filename, short path, t_object *owner,
                                     const char *identifier, t_atom_long uniqueid);
void jpluginwrapper_free(t_jpluginwrapper *x);
/* The engine's audio thread: `buffers` holds `channels` arrays of `samples` floats, processed
   in place. Allocates nothing and takes no lock. */
void jpluginwrapper_perform(t_jpluginwrapper *x, float **buffers, long channels, long samples,
                            t_lockfreequeue *midiin, t_lockfreequeue *midiout);
/* x, y, width and height of the editor window: 0, 0, 500, 200 while there is none. Main
   thread. */
void jpluginwrapper_getwindowrect(t_jpluginwrapper *x, double *rect);

} // extern "C"

/* The listed type whose unique id is `id`, or null. */
juce::PluginDescription *jpluginwrapper_idtodescription(const juce::OwnedArray<juce::PluginDescription> &types,
                                                        t_atom_long id);
/* A table from each type's name to its unique id (values never freed), in list order. */
t_hashtab *jpluginwrapper_makeidtab(const juce::OwnedArray<juce::PluginDescription> &types);

namespace zov::audiohost {

/* The class set-up of this folder: the plug-in wrapper, then the audio device classes. The
   patcher layer's class set-up calls it through its seam. */
void registerClasses();
/* Shut-down, after the audio engine is gone: the format manager goes. */
void shutdown();

/* The most MIDI input events one "perform" takes (the rest wait for the next), and the
   largest vector size a prepare accepts. */
inline constexpr int performMidiLimit = 1024;
inline constexpr long largestVectorSize = 1L << 20;

} // namespace zov::audiohost

#endif
