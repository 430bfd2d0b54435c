/* The X display as the application's start-up needs it, standing in for the platform's window
   server session and its launch-time keyboard state: whether a display opens at all, and which
   modifier keys are held. Xlib is loaded at run time, so a machine without it, or a process
   without DISPLAY, simply has no display; nothing here draws or keeps a connection. */
#ifndef ZOV_PLATFORM_XDISPLAY_H
#define ZOV_PLATFORM_XDISPLAY_H

namespace zov::platform {

/* X's modifier mask bits that the start-up reads. */
enum XModifier : unsigned {
    XShift = 1u << 0,
    XMod1Alt = 1u << 3,
    XMod4Super = 1u << 6
};

struct XDisplayProbe {
    bool opened = false;   /* a display named by DISPLAY answered */
    unsigned modifiers = 0; /* the X modifier mask at the probe, when opened */
};

/* Opens the display named by DISPLAY, asks once for the pointer's modifier mask, and closes
   it again. Not opened when DISPLAY is unset or empty, Xlib is missing, or the server does not
   answer. */
XDisplayProbe probeXDisplay();

} // namespace zov::platform

#endif
