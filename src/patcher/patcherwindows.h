/* The patcher's window-side services that need no window yet: finding the view that shows a
   patcher, the close guard, and the deferred bodies of "dispose", "front", "frontnocheck" and
   "select" (queued with defer_low and looked up by patcher id when they run, so a patcher
   freed meanwhile is never touched). */
#ifndef ZOV_PATCHER_PATCHERWINDOWS_H
#define ZOV_PATCHER_PATCHERWINDOWS_H

#include "kernel/types.h"
#include "object/classes.h"

struct t_jpatcher;

extern "C" {

/* Flags: 1 visible, 2 has a frame component, 4 also search up the patcher tree. */
t_object *jpatcher_getview(t_jpatcher *x, long flags);
long jpatcher_forbidclose(t_jpatcher *x);
/* A box-walk step: non-zero stops at the first box whose object the debugger holds. */
long jpatcher_forbid_cb(t_object *box, void *record);
void jpatcher_dodispose(t_jpatcher *x);
void jpatcher_dofront(t_jpatcher *x);
void jpatcher_dofrontnocheck(t_jpatcher *x);
void jpatcher_doselect(t_jpatcher *x);
void jpatcher_front(t_jpatcher *x);
void jpatcher_frontnocheck(t_jpatcher *x);
void jpatcher_select(t_jpatcher *x);

typedef struct _jpatcher_typedmessage {
    t_symbol *selector;
    long argc;
    t_atom *argv;
} t_jpatcher_typedmessage;
void jpatcher_call_object_method_typed(t_object *view, t_jpatcher_typedmessage *record);
}

namespace zov::patcher {

/* jpatcher_getview, also answering the patcher the view shows (the patcher whose view list
   holds it when the view cannot say). */
t_object *findView(t_jpatcher *x, long flags, t_jpatcher **shows);

void addWindowMessages(t_class *c);

} // namespace zov::patcher

#endif
