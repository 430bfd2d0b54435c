/* The X11 CLIPBOARD selection as the system clipboard layer needs it beside the toolkit: who
   owns it (asked on the toolkit's own connection, after the toolkit's own requests), and how
   often other programs have taken it (XFixes selection events), so that text copied elsewhere
   is noticed without reading it. The events come on a connection of this layer's own, opened
   on first use (again when DISPLAY changes); Xlib and libXfixes are loaded at run time, so a
   machine without a display or without the library runs headless. Main thread only. */
#ifndef ZOV_PLATFORM_X11CLIPBOARD_H
#define ZOV_PLATFORM_X11CLIPBOARD_H

namespace zov::platform::x11clipboard {

/* Whether the toolkit has a display: without one its clipboard cannot be used. */
bool available();

/* Whether any client owns CLIPBOARD; false without a display. */
bool owned();

/* Called right after the toolkit took CLIPBOARD for a copy of this process's own: the owner
   changes it causes are not counted (the copy counted itself). */
void noteOwnCopy();

/* How many owner changes of CLIPBOARD by others (a new owner, or the owner's window or client
   gone) have arrived since the last call; 0 without a display or without XFixes. Never
   waits. */
long takeOwnerChanges();

} // namespace zov::platform::x11clipboard

#endif
