/* The hint of a command shown in the clue window while its menu item is highlighted. */
#ifndef ZOV_MENUS_COMMANDCLUE_H
#define ZOV_MENUS_COMMANDCLUE_H

#include "app/interface.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The clue of the command of a menu item id; nothing for an id without a command. */
void jmenu_showcmdclue(t_atom_long id);
/* The clue table's entry for the class "commands" and the command's clue name (its name when
   the clue name is empty): its text under its headline, the given text or the command's label;
   an entry without a text clears the clue window. */
void jcommand_showclue(t_jcommand *command, const char *text);

#ifdef __cplusplus
}
#endif

#endif
