/* The patcher's small messages for views, tabs, finding, the editor and the inspector: the
   window title, views by position, the text search over a patcher tree, the help name, the
   toolbar item lists and the inspector's look. */
#ifndef ZOV_PATCHER_PATCHERVIEWROWS_H
#define ZOV_PATCHER_PATCHERVIEWROWS_H

#include "kernel/types.h"
#include "object/classes.h"

struct t_jpatcher;

extern "C" {

/* The "title" when set and not empty (is-title 1), else the "name" or the empty symbol. */
t_symbol *jpatcher_get_windowtitle(t_jpatcher *x, long *istitle);
t_object *jpatcher_getnthview(t_jpatcher *x, long index);
/* Finds text (lower-cased unless flags hold 0x10000) in the boxes of the patcher and its
   subpatchers: the ids of the patcher's own boxes found, and a pair (subpatcher's box id,
   count) per subpatcher with matches, in order of first match; arrays owned by the caller.
   -1 when an output is missing. */
long jpatcher_find(t_jpatcher *x, const char *text, long flags, long *count, t_atom **ids, long *patchercount,
                   t_atom **pairs);
/* The help file's name (a buffer of at least 512 bytes). */
void jpatcher_helpname(t_jpatcher *x, char *name);
void jpatcher_excludetoolbaritem(t_jpatcher *x, t_symbol *item);
void jpatcher_includetoolbaritem(t_jpatcher *x, t_symbol *item);
}

#include <initializer_list>

namespace zov::patcher {

void addViewRowMessages(t_class *c);

/* Messages called from code with plain arguments, added to the class by name. */
struct PlainMessage {
    const char *name;
    method fn;
};
void addPlainMessages(t_class *c, std::initializer_list<PlainMessage> rows);

} // namespace zov::patcher

#endif
