/* The window object's record, shared by the class (jwind.cpp) and its protocols
   (jwindclose.cpp, jwindprotocol.cpp). */
#ifndef ZOV_WINDOW_JWINDRECORD_H
#define ZOV_WINDOW_JWINDRECORD_H

#include <cstdint>
#include <vector>

#include "kernel/types.h"
#include "time/mainqueue.h"
#include "window/jwind.h"

namespace zov::window {

struct t_jwind {
    t_object ob;
    t_object *obex;
    ZovTopLevelWindow *window;
    t_object *owner;
    t_object *commandtarget;
    t_atom_long refcount;
    t_symbol *pendingflags[kMaxPendingFlags];
    t_atom_long pendingcount;
    t_atom pendingrect[4];
    char pendingkind; /* 0 none, 1 from "size" (owner's "rect"), 2 from "windowrect" */
    char hasmenu;
    char active;
    char closing; /* inside jwind_close: its alert and save run a modal loop */
    int32_t contentlimits[4]; /* minimum width, minimum height, maximum width, maximum height */
    t_qelem *repaintq;
};

t_jwind *asWindow(t_object *o);
using zov::sym;

/* The older protocol's messages and "savewindow" (jwindprotocol.cpp). */
void addOlderProtocol(t_class *c);

/* Snapshot of the live window objects, last made first, for walks that may free windows. */
std::vector<t_object *> liveWindowsFromTop();

/* With no menu bar a program without windows is unreachable: when no program window shows any
   more, the application is told (the seam's lastWindowClosed). */
void checkLastWindow();

} // namespace zov::window

#endif
