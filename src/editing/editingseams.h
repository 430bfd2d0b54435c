/* What the editing layer needs of layers that are not built yet, with the answers it gives
   until they are: the "crashrecovery" preference ("Ask"), the parameter object of a name (none:
   parameters are not built), whether the workspace is restoring patchers (no), localised texts
   (the key's own text), the labels of menu commands and menus (none) and the simple
   preferences (none). A null member keeps
   the default. */
#ifndef ZOV_EDITING_EDITINGSEAMS_H
#define ZOV_EDITING_EDITINGSEAMS_H

#include "kernel/types.h"
#include "patcher/patcher.h"

namespace zov::editing {

struct EditingSeams {
    t_symbol *(*crashRecovery)() = nullptr;
    t_object *(*parameterObject)(t_jpatcher *patcher, t_symbol *name) = nullptr;
    long (*insideWorkspaceRestore)() = nullptr;
    /* The text of a key in a table of the localised interface texts, or null. */
    const char *(*localizedText)(t_symbol *table, t_symbol *key) = nullptr;
    /* The label of the menu command whose message is the symbol, or null. */
    const char *(*commandLabel)(t_symbol *command) = nullptr;
    /* The label of a menu, or null. */
    const char *(*menuLabel)(t_symbol *menu) = nullptr;
    /* The simple preferences dictionary the application saves across runs, or null (without
       the application: object collections then last a run). */
    t_dictionary *(*simplePreferences)() = nullptr;
};
void setEditingSeams(const EditingSeams &seams);
const EditingSeams &editingSeams();

} // namespace zov::editing

#endif
