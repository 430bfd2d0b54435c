/* Folder watchers of commands: a command's generated items are rebuilt when a folder it
   watches changes. A watcher belongs to its command and is freed with it. Main thread only:
   the file layer's watcher reports on the main thread. */
#ifndef ZOV_MENUS_PATHWATCHER_H
#define ZOV_MENUS_PATHWATCHER_H

#include "app/interface.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Class "jmenu_pathwatcher": "filechanged" runs jmenu_command_invalidate for the command. */
typedef struct _jmenu_pathwatcher {
    t_object w_ob;
    t_jcommand *w_command;
    short w_path;
    t_atom_long w_value;
    t_object *w_filewatcher; /* owned */
} t_jmenu_pathwatcher;

t_jmenu_pathwatcher *jmenu_pathwatcher_new(t_jcommand *command, short path, t_atom_long value);
void jcommand_addpathwatcher(t_jcommand *command, t_jmenu_pathwatcher *watcher);

#ifdef __cplusplus
}

namespace zov::menus {

/* The file layer's jcommand_watchpath and jcommand_iswatchingpath, by command name. */
void watchPath(t_symbol *command, short path, t_atom_long value);
long isWatchingPath(t_symbol *command, short path);

} // namespace zov::menus
#endif

#endif
