/* What the patcher class needs of the window, preferences and application layers above it.
   Each member starts with what the patcher answers while that layer does not exist; the layer
   installs its own by changing a copy and setting it back. A null member keeps the default. */
#ifndef ZOV_PATCHER_PATCHERSEAMS_H
#define ZOV_PATCHER_PATCHERSEAMS_H

#include "data/dictionary.h"
#include "kernel/types.h"

namespace zov::patcher {

struct PatcherSeams {
    /* jtoolbar_lookup: the flags of the toolbar definition of that name, or -1 when there is
       none. No window layer: no toolbar exists. */
    long (*toolbarFlags)(t_symbol *name) = nullptr;
    /* preferences_attr_gettemplate_enum: the patcher template names, as new atoms the caller
       frees. No preferences layer: none. */
    t_zov_err (*templateNames)(long *ac, t_atom **av) = nullptr;
    /* preferences_getsystemfontname: the system font of the preferences. */
    t_symbol *(*systemFontName)() = nullptr;
    /* jpatcher_is_in_uvra: whether the patcher runs inside the host sequencer. Never here. */
    long (*inHostSequencer)(t_object *patcher) = nullptr;
    /* Whether patchers show in windows (jpatcher_vis_imp). No window layer: no, so nothing is
       shown and the messages that wait for the first showing go on waiting. */
    bool (*windowsShow)() = nullptr;
    /* jclue_getmessage: the hint text of a group and key, or null. No hints yet: null. */
    t_symbol *(*hint)(t_symbol *group, t_symbol *key) = nullptr;
    /* interface_gettopwindow: the application's top window. No window layer: none. */
    t_object *(*topWindow)() = nullptr;
    /* patcherview_get_patcher: the patcher a view shows, or null when the view cannot say
       (then the patcher whose view list holds it stands in). No view layer: null. */
    t_object *(*viewPatcher)(t_object *view) = nullptr;
    /* parameter_get_hub_for_patcher: the patcher's parameter hub, made when create is non-zero
       and there is none. No parameter layer: the stand-in hub of standins.h. */
    t_object *(*parameterHub)(t_object *patcher, long create) = nullptr;
    /* The class set-up of the audio host layer (the plug-in and audio device wrappers), run by
       jpatcher_api_init. No audio host layer: nothing. */
    void (*audioHostClasses)() = nullptr;
    /* project_newfrompatcherdictionary and project_newfromdevicepatcher: the device project a
       patcher made in the host sequencer or from a device file embeds (the project sets itself
       as the patcher's "project"), or null. No projects layer: none. */
    t_object *(*projectFromDictionary)(t_object *patcher, t_dictionary *d) = nullptr;
    t_object *(*projectFromDevice)(t_symbol *name, t_object *patcher) = nullptr;
    /* A patcher carrying snippet information being written to a file: the information is
       renewed from its boxes first, and the file browser hears of it once the file is written.
       No snippet layer: the information is written as it stands and no one hears. */
    void (*renewSnippetInfo)(t_object *patcher, t_dictionary *info) = nullptr;
    void (*snippetWritten)(t_dictionary *info, const char *filename, short path) = nullptr;
};
void setPatcherSeams(const PatcherSeams &seams);
const PatcherSeams &patcherSeams();

/* Box classes of the layers above (the preset box) join the patcher's class set-up: a set-up
   added before jpatcher_api_init runs there, one added later runs at once. */
void addBoxClassSetup(void (*setup)());
/* Runs the set-ups added so far; jpatcher_api_init calls it once. */
void runBoxClassSetups();

} // namespace zov::patcher

#endif
