/* The interface file "zovinterface.json" of the "interfaces" folder: its loader, the commands
   (named actions with a label, a target and a shortcut) and the command groups. */
#ifndef ZOV_INTERFACE_H
#define ZOV_INTERFACE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _jcommand t_jcommand;

/* Shortcut kinds and modifier bits. */
enum { JSHORTCUT_NONE = 0, JSHORTCUT_CHARACTER = 1, JSHORTCUT_FUNCTIONKEY = 2 };

enum { JSHORTCUT_SHIFT = 1, JSHORTCUT_OPTION = 2, JSHORTCUT_CONTROL = 4 };

/* Command flag bits this layer acts on; the others are stored for the layers that draw. */
enum {
    JCOMMAND_FLAG_TOGGLE = 1,
    JCOMMAND_FLAG_NOOPTIONSDIRTY = 2,
    JCOMMAND_FLAG_ENUMSUBMENU = 8,
    JCOMMAND_FLAG_CHECKED = 16,
    JCOMMAND_FLAG_SECTIONHEADERS = 512
};

void jmenu_init(void);
t_zov_err jmenu_interface_fromfile(const char *name, short path);
t_jcommand *jcommand_lookup(t_symbol *name);
void jmenu_command_setid(t_symbol *name, t_atom_long id);

#ifdef __cplusplus
}
#endif

#endif
