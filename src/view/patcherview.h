/* The patcher view: the object ("patcherview" in "nobox") that shows one patcher, owns its
   canvas and turns the patcher's notifications into canvas changes. Its lock, presentation,
   grid and scroll-bar states are copied from the patcher when it is made and are its own
   afterwards. Main thread only. The exported accessors below are what loadable objects use. */
#ifndef ZOV_VIEW_PATCHERVIEW_H
#define ZOV_VIEW_PATCHERVIEW_H

#include "graphics/jgraphics.h"
#include "data/dictionary.h"
#include "kernel/types.h"
#include "zov/patcherview.h"

extern "C" {
t_zov_err patcherview_set_presentation(t_object *view, char flag);
void patcherview_screen_to_canvas(t_object *view, long sx, long sy, double *x, double *y);
long patcherview_isvisible(t_object *view);
/* A new empty object box at canvas point (x, y) (both 0: the visible area's centre), edited
   at once; the box, or null. One undoable step ("insertobject"). */
t_object *patcherview_newobjectbox(t_object *view, double x, double y);
/* Makes the box of a box dictionary through the patcher's controller, the next new text box
   edited at once. */
void patcherview_doinsert(t_object *view, t_dictionary *box);
}

namespace zov::view {

class PatcherComponent;

/* The canvas of a view; null for anything that is not a patcher view. */
PatcherComponent *canvasOf(t_object *view);
/* Registers "patcherview" (replacing the patcher model's stand-in); headless, making one
   answers null. */
void registerPatcherViewClass(bool headless);
/* Views alive now. */
long viewCount();
/* The view class's edit commands, their dispatch and "updatecommand" (viewcommands.cpp). */
void addCommandRows(t_class *c);

/* The find protocol (viewfind.cpp): its state lives in the view, made on first use. */
struct ViewFindState;
ViewFindState **findStateSlot(t_object *view); /* null for anything that is not a view */
void freeFindState(t_object *view);
void addFindRows(t_class *c);
/* An activated view takes over the window's find bar when it shows. */
void findOnActivation(t_object *view);
/* The menu commands "find", "findnext" and "findprev": find needs the window's find bar (and,
   locked, a find master), the other two a match. */
void runFindCommand(t_object *view, t_symbol *command);
bool findCommandEnabled(t_object *view, t_symbol *command);

} // namespace zov::view

#endif
