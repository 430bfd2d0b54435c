/* The files behind generated menus: a "jenum" record per item (kept by the caller in a hash
   table keyed by item id), their look-ups by id and by name, and a folder's entries as a
   generated menu lists them. The menu layer's folder walk and this layer's recording stand-in
   (menuservices.h) both list folders through eachMenuFolderEntry. */
#ifndef ZOV_FILES_MENUFILES_H
#define ZOV_FILES_MENUFILES_H

#include <stdint.h>

#include "kernel/hashtab.h"
#include "kernel/types.h"
#include "zov/menufiles.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The file of one item: class "jenum" in "nobox". */
typedef struct _jenum {
    t_object e_ob;
    t_symbol *e_name; /* the file's name as it is in the folder */
    short e_path;     /* the folder */
    uint32_t e_type;
    t_atom_long e_value; /* the caller's; 0 for folder listings */
} t_jenum;

t_jenum *jenum_new(uint32_t type, t_symbol *name, short path, t_atom_long value);
/* The same for the earliest item whose file has this name; -1 when none. */
t_zov_err jmenu_enumerate_getfilebyname(t_hashtab *table, t_symbol *name, uint32_t *type, char *namebuffer,
                                        short *path, t_atom_long *value);

#ifdef __cplusplus
}

#include <functional>
#include <string>

namespace zov::files {

/* The key of an item id in a file table. */
t_symbol *itemKey(t_atom_long id);
/* Stores a record under the item id; the table refers to it (freeFileTable frees it). */
void storeItemFile(t_hashtab *table, t_atom_long id, t_jenum *record);
/* Frees a file table with the records it refers to. */
void freeFileTable(t_hashtab *table);

/* One entry of a folder as a generated menu sees it. */
struct MenuFolderEntry {
    uint32_t type;
    std::string name; // as in the folder
    std::string text; // the item text: suffix taken off with flags 2, "..." added with flags 4
    bool folder;      // type 'fold'
    bool item;        // passes the type list and the filter
};

/* Visits the folder's entries in the order the file layer lists them, names beginning with
   "." left out. A type mask (typelist_make's categories) admits only its types as items; so
   does the filter. False when the folder cannot be opened. */
bool eachMenuFolderEntry(short path, long flags, t_jmenu_filefilter filter, long typemask,
                         const std::function<void(const MenuFolderEntry &)> &visit);

} // namespace zov::files
#endif

#endif
