/* The paste-from clippings lists, one per family ("box", "dsp.ulk", "vor.ulk"): a submenu per
   clippings or snippets folder, filled by the file database with the family's condition, the
   items' files kept in a table per family. A list is rebuilt at most once between two changes
   of the database ("dbupdated" clears the marks). Main thread only. */
#ifndef ZOV_MENUS_CLIPPINGS_H
#define ZOV_MENUS_CLIPPINGS_H

#include "browser/filedatabase.h"
#include "menus/jmenu.h"

#ifdef __cplusplus
extern "C" {
#endif

void interface_listclippings_withhashtab_andfilter(t_jmenu *menu, t_jcommand *command, t_hashtab **table,
                                                   t_zovdb_condition filter, t_symbol *classnamespace);
/* Rebuilds the paste-from list of a patcher context menu about to be shown, once a change. */
void interface_update_enuerated_menus(t_jmenu *menu);

#ifdef __cplusplus
}

namespace zov::menus {

enum class ClippingFamily { Box, Dsp, Vor };

/* The family's list into the menu ("listclippings_box" ...). */
void listClippings(t_jmenu *menu, t_jcommand *command, ClippingFamily family);
/* The table of the family's items' files, as the last listing left it (or null). */
t_hashtab *clippingsTable(ClippingFamily family);
/* Whether the family's list was rebuilt since the last "dbupdated"; clearing all marks. */
bool clippingsBuilt(ClippingFamily family);
void clearClippingsMarks();

} // namespace zov::menus
#endif

#endif
