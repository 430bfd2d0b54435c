/* Subpatchers listed as tabs of the patcher that holds their boxes. A host's tab list runs in
   tab order: its own entry ("%s (root)", when it shows itself on a tab) first, then the entries
   by their boxes' patching rectangles (smaller x first, then smaller y; equal positions in
   the order they were added). Each change of the list, a reordering or a title change of a
   listed patcher makes the host notify "tabschanged". */
#ifndef ZOV_PATCHER_PATCHERTABS_H
#define ZOV_PATCHER_PATCHERTABS_H

#include <vector>

#include "kernel/types.h"
#include "object/classes.h"

struct t_jpatcher;

extern "C" {

/* A tab entry ("patchertabimpl" in "nobox"): attributes "tabpatcher" (the patcher it shows)
   and "tabname" (read-only: the tab patcher's window title, "unnamed" when empty). */
typedef struct _patchertabimpl {
    t_object ob;
    long showontab;
    t_jpatcher *host;       // whose tab list holds the entry, or null
    t_object *tabpatcher;
    t_object *box;          // the tab patcher's box the entry listens to, or null
} t_patchertabimpl;

t_patchertabimpl *patchertabimpl_new(t_object *tabpatcher);
void patchertabimpl_addtab(t_patchertabimpl *x, t_jpatcher *host);
void patchertabimpl_setshowontab(t_patchertabimpl *x, long show);
void patchertabimpl_updatename(t_patchertabimpl *x);
void jpatcher_addtab(t_jpatcher *host, t_patchertabimpl *entry);
void jpatcher_removetab(t_jpatcher *host, t_patchertabimpl *entry);
void jpatcher_resorttabs(t_jpatcher *host);
/* Non-zero when a sorts before b. */
long jpatcher_addtab_cmpfun(t_patchertabimpl *a, t_patchertabimpl *b);
void jpatcher_set_showrootpatcherontab(t_jpatcher *x, long show);
}

namespace zov::patcher {

/* The host's tab entries in tab order (empty without a tab list): what a window frame lists. */
std::vector<t_patchertabimpl *> patcherTabs(t_jpatcher *host);
/* "showontab" set on a patcher: its entry is made or updated and added to its box's patcher. */
void showOnTabChanged(t_jpatcher *x);
/* A patcher's "title" changed: the host of its entry hears "tabschanged". */
void tabTitleChanged(t_jpatcher *x);
/* Teardown: the patcher's own entry leaves its host, and its tab list goes. */
void releaseTabs(t_jpatcher *x);

} // namespace zov::patcher

#endif
