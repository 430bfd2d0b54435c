/* The screen shown as two monitors side by side, as `xrandr --setmonitor` sets them on a
   server with one output (Xlib stays in xmonitors.cpp). */
#ifndef ZOV_TESTS_GRAPHICS_WINDOWS_XMONITORS_H
#define ZOV_TESTS_GRAPHICS_WINDOWS_XMONITORS_H

namespace zovtest::xmonitors {

/* Splits the screen at x = leftWidth: the left monitor is the primary one and holds the
   screen's output (which takes the server's own monitor of that output away), the right one
   the rest. The root gets the work area a window manager would publish. False when the server
   has no RandR 1.5 monitors. */
bool split(int leftWidth);

/* Takes both monitors and the work area away: the server's own monitor is back. */
void unsplit();

} // namespace zovtest::xmonitors

#endif
