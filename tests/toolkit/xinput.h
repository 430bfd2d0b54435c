/* Real input through the XTest extension, on a display connection of the test's own. Xlib
   stays inside xinput.cpp: its KeyPress macro clashes with the toolkit's class. */
#ifndef ZOV_TESTS_TOOLKIT_XINPUT_H
#define ZOV_TESTS_TOOLKIT_XINPUT_H

#include <cstdint>

namespace zovtest::xinput {

bool open();
void close();
/* Waits until the server has handled everything sent so far. */
void sync();
void moveTo(int x, int y);
/* Restacks a top-level window above its siblings, or moves it, as a window manager would. */
void raise(unsigned long window);
void moveWindow(unsigned long window, int x, int y);
void button(int number, bool down);
/* A key by its keysym name ("a", "Shift_L"). */
void key(const char *keysym, bool down);
/* The X keycode of a keysym name. */
int keycodeOf(const char *keysym);
/* Server-side auto-repeat of held keys, through XKB. */
bool setAutoRepeat(unsigned delayMs, unsigned intervalMs);
/* The screen's pixel at (x, y) as 0xRRGGBB, read back with XGetImage. */
uint32_t pixelAt(int x, int y);

} // namespace zovtest::xinput

#endif
