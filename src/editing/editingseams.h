/* What the editing layer needs of layers that are not built yet, with the answers it gives
   until they are: the "crashrecovery" preference ("Ask"), the parameter object of a name (none:
   parameters are not built), whether the workspace is restoring patchers (no), the labels of
   menu commands and menus (none) and the simple preferences (none), whether Shift is held (the
   toolkit's modifiers), the mouse in a view's canvas (unknown until the view layer tells) and
   registered dictionaries (none until the dictionary objects tell) and dragged snippets (none suits
   until the snippet layer tells). A null member keeps the default. */
#ifndef ZOV_EDITING_EDITINGSEAMS_H
#define ZOV_EDITING_EDITINGSEAMS_H

#include "kernel/types.h"
#include "patcher/patcher.h"

namespace zov::editing {

struct EditingSeams {
    t_symbol *(*crashRecovery)() = nullptr;
    t_object *(*parameterObject)(t_jpatcher *patcher, t_symbol *name) = nullptr;
    long (*insideWorkspaceRestore)() = nullptr;
    /* The label of the menu command whose message is the symbol, or null. */
    const char *(*commandLabel)(t_symbol *command) = nullptr;
    /* The label of a menu, or null. */
    const char *(*menuLabel)(t_symbol *menu) = nullptr;
    /* The simple preferences dictionary the application saves across runs, or null (without
       the application: object collections then last a run). */
    t_dictionary *(*simplePreferences)() = nullptr;
    /* Whether Shift is held now: duplicating one box with Shift connects the copy to it. */
    bool (*shiftHeld)() = nullptr;
    /* The mouse in the view's canvas units; false when it cannot be told. */
    bool (*mouseInCanvas)(t_object *view, t_pt *where) = nullptr;
    /* The dictionary registered under a name, retained for the caller, or null; and its
       release. */
    t_dictionary *(*registeredDictionary)(t_symbol *name) = nullptr;
    void (*releaseDictionary)(t_dictionary *d) = nullptr;
    /* Whether the patcher takes a dragged snippet file or "snippet:" URL (1 or 0), and the drop
       of a dragged snippet file's item. No snippet layer: none suits. */
    long (*snippetFileSuits)(t_object *patcher, t_object *drag) = nullptr;
    long (*snippetUrlSuits)(t_object *patcher, t_object *drag) = nullptr;
    void (*dropSnippetFile)(t_object *patcher, t_object *drag, long index, t_object *view, const char *name) = nullptr;
};
void setEditingSeams(const EditingSeams &seams);
const EditingSeams &editingSeams();

/* An application preference: the attribute of the application object bound to "zov"; the
   fallback (the program's initial value) without that object or attribute. */
bool preferenceOn(const char *name, bool fallback);

} // namespace zov::editing

#endif
