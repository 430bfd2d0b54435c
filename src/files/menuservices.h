/* What the file layer's menus (recent files, Extras, templates) need of the menu layer: items
   enumerated for a command, menus filled from a folder, folders a command watches, and the
   application object's "refreshmenu". Until the menu layer exists these record what they are
   asked (menuRecord) and show nothing. */
#ifndef ZOV_FILES_MENUSERVICES_H
#define ZOV_FILES_MENUSERVICES_H

#include <stdint.h>

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A filter of jmenu_enumerate_path: 1 skips the file. */
typedef long (*t_menufilter)(uint32_t type, const char *name);

/* Empties the items the command enumerated into the menu. */
void jmenu_clearenums(t_object *menu, t_symbol *command);
/* Adds an item for the command; answers its id (1, 2, ... per command). */
long jmenu_addenum(t_object *menu, t_symbol *command, const char *text);
/* Adds one item per file of the folder the filter keeps (flags 3: replace the earlier items,
   11: append), remembering each item's file; answers the number added. */
long jmenu_enumerate_path(t_object *menu, t_symbol *command, short path, long flags, t_menufilter filter);
/* Makes the command rebuild its menu when the folder changes. */
void jcommand_watchpath(t_symbol *command, short path);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace zov::files {

/* One file an enumerated item stands for. */
struct MenuFile {
    std::string item; // the item text: the file name without its suffix
    std::string name;
    short path = 0;
};

/* What the menus were asked, per command name. */
struct MenuRecord {
    struct Command {
        std::string name;
        std::vector<std::string> items;
        std::vector<MenuFile> files;
        std::vector<short> watched;
    };
    std::vector<Command> commands;
    std::vector<std::string> refreshed; // "refreshmenu" arguments, in order
    const Command *find(const std::string &name) const;
};

/* A copy of the record; forgetMenus empties it (tests). */
MenuRecord menuRecord();
void forgetMenus();
/* The file remembered for an item of the command, by item id (1-based) or by item text. */
bool menuFileAt(t_symbol *command, long id, MenuFile &file);
bool menuFileNamed(t_symbol *command, const char *item, MenuFile &file);
/* The application object's "refreshmenu" (recorded until the menu layer). */
void refreshMenu(t_symbol *which);

} // namespace zov::files
#endif

#endif
