/* The interface file "zovinterface.json" of the "interfaces" folder: its loader, the commands
   (named actions with a label, a target and a shortcut) and the command groups. */
#ifndef ZOV_INTERFACE_H
#define ZOV_INTERFACE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _jcommand t_jcommand;

void jmenu_init(void);
t_zov_err jmenu_interface_fromfile(const char *name, short path);
t_jcommand *jcommand_lookup(t_symbol *name);
void jmenu_command_setid(t_symbol *name, t_atom_long id);

#ifdef __cplusplus
}
#endif

#endif
