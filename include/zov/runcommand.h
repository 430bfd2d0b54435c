/* Running commands (every way of choosing one ends in jmenuitem_process) and changing how a
   command's items look, by command name. */
#ifndef ZOV_RUNCOMMAND_H
#define ZOV_RUNCOMMAND_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

t_atom_long jmenu_process(t_atom_long id, t_object *window);
t_zov_err jmenu_command_enableall_fortarget(t_symbol *target, long enable);
t_zov_err jmenu_command_settext(t_symbol *name, const char *text);
t_zov_err jmenu_command_getstate(t_symbol *name, long *state);
t_zov_err jmenu_command_invert(t_symbol *name, long inverted);

#ifdef __cplusplus
}
#endif

#endif
