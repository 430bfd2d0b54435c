/* What the file layer's menus (recent files, Extras, templates) and the layers above it up to
   the menus need of the menu layer: generated items of a command, menus filled from a folder,
   folders a command watches, and the application object's "refreshmenu". The menu layer sits
   above and installs the real calls (setMenuServices); until it does (headless, this layer's
   tests) they record what they are asked, list folders flat and keep the files of the items. */
#ifndef ZOV_FILES_MENUSERVICES_H
#define ZOV_FILES_MENUSERVICES_H

#include <stdint.h>

#include "files/menufiles.h"
#include "kernel/types.h"
#include "zov/menuservices.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A command is named by its symbol; a menu is the menu layer's "menu" object. */
/* Adds a generated item of the command; answers its id. */
t_atom_long jmenu_addenum(t_object *menu, t_symbol *command, const char *text);
/* Fills the menu from the folder (flags: 1 subfolders as submenus, 2 suffix off, 4 "..." added,
   8 earlier items kept); typemask as typelist_make, 0 for every file; with a table, one
   "jenum" per item under its id; tag names the folder submenus (or null). */
/* Makes the command's generated items be rebuilt when the folder changes. */
void jcommand_watchpath(t_symbol *command, short path, t_atom_long value);
long jcommand_iswatchingpath(t_symbol *command, short path);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace zov::files {

/* The menu layer's calls behind the functions above. */
struct MenuServices {
    long (*clearEnums)(t_object *menu, t_symbol *command);
    t_atom_long (*addEnum)(t_object *menu, t_symbol *command, const char *text);
    void (*enumeratePath)(t_object *menu, t_symbol *command, short path, long flags, t_jmenu_filefilter filter,
                          long typemask, t_hashtab *table, const char *tag);
    void (*watchPath)(t_symbol *command, short path, t_atom_long value);
    long (*isWatchingPath)(t_symbol *command, short path);
    void (*refresh)(t_symbol *command); /* rebuilds the command's generated items */
};
void setMenuServices(const MenuServices &services);

/* The application object's "refreshmenu". */
void refreshMenu(t_symbol *which);

/* Until the menu layer: what was asked, per command name. Item ids count from 1 over all
   commands; a folder listing stores each item's file in the table it is given. */
struct MenuRecord {
    struct Command {
        std::string name;
        std::vector<std::string> items;
        std::vector<t_atom_long> ids; // of the items, in the same order
        std::vector<short> watched;
    };
    std::vector<Command> commands;
    std::vector<std::string> refreshed; // "refreshmenu" arguments, in order
    const Command *find(const std::string &name) const;
};

/* A copy of the record; forgetMenus empties it (tests). */
MenuRecord menuRecord();
void forgetMenus();

} // namespace zov::files
#endif

#endif
