/* What the canvas keyboard needs of the application: the patchers' key objects, which get a
   key-down and one matching key-up for each physical key (a held key's repeats send nothing),
   and whether a patcher of a class namespace may run a key command's record
   (interface_keycommand_enabled). The application installs them at start-up; null members
   send nothing and run no key command. */
#ifndef ZOV_VIEW_CANVASKEYS_H
#define ZOV_VIEW_CANVASKEYS_H

#include "kernel/types.h"

namespace zov::view {

struct KeyObjectSeams {
    t_atom_long (*keyDown)(t_atom_long character, t_atom_long platformCode, t_atom_long modifiers,
                           t_atom_long portableCode) = nullptr;
    t_atom_long (*keyUp)(t_atom_long character, t_atom_long platformCode, t_atom_long modifiers,
                         t_atom_long portableCode) = nullptr;
    long (*keyCommandEnabled)(t_atom *record, t_symbol *name_space) = nullptr;
};
void setKeyObjectSeams(const KeyObjectSeams &seams);

/* Keys whose key-down the key objects heard and whose key-up is owed (tests read it). */
int heldKeyCount();

} // namespace zov::view

#endif
