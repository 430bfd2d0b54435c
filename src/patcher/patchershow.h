/* Showing a patcher: a window view made when it has none, the messages that waited for the
   first showing, the workspace entry; the messages that show it or open a view of it, select
   a box's text in it, and the small services devices, parameters and box transforms ask of
   it. */
#ifndef ZOV_PATCHER_PATCHERSHOW_H
#define ZOV_PATCHER_PATCHERSHOW_H

#include "kernel/types.h"
#include "object/classes.h"

struct t_jpatcher;

extern "C" {

/* Adds one to the count for a view with a window of its own ("viewownswindow"). */
long jpatcher_checkviewclass_cb(t_object *view, long *count);
/* Shows the patcher (with move, windows off the displays come back onto one): a view is made
   when none has a window, the waiting messages run, the views hear "vis" and show, and a
   top-level patcher joins the workspace. The first view, or null. Without a window layer
   nothing is shown and the messages wait. */
t_object *jpatcher_vis_imp(t_jpatcher *x, long move);
/* "selectbox" (box): the first view edits the box with its whole text selected; a patcher
   without a view does so when it is first shown. */
void jpatcher_selectbox(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
/* "enable" with the flag to the object, when it has that method. */
void jpatcher_setenable_iterfun(t_object *o, t_atom_long enable);
long jpatcher_is_in_uvra(t_jpatcher *x);
long jpatcher_is_in_zovtilde(t_jpatcher *x);
long jpatcher_holdsazvd(t_jpatcher *x);
/* The main-thread step of "makemixerpatcherowner". */
void jpatcher_domakemixerpatcherowner(t_jpatcher *x);
}

namespace zov::patcher {

void addShowMessages(t_class *c);
/* Teardown: the waiting messages and the monikers they hold. */
void freePendingVis(t_jpatcher *x);

} // namespace zov::patcher

#endif
