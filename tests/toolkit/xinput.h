/* Real input through the XTest extension, on a display connection of the test's own. Xlib
   stays inside xinput.cpp: its KeyPress macro clashes with the toolkit's class. */
#ifndef ZOV_TESTS_TOOLKIT_XINPUT_H
#define ZOV_TESTS_TOOLKIT_XINPUT_H

#include <cstdint>
#include <string>
#include <vector>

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
/* The names of the atoms a window's property (of type ATOM) holds. */
std::vector<std::string> atomsOf(unsigned long window, const char *property);
/* The functions field of a window's _MOTIF_WM_HINTS, -1 without the property. */
long motifFunctions(unsigned long window);
/* Whether a window is mapped and all its ancestors are. */
bool isViewable(unsigned long window);
/* Gives the keyboard focus to a window of this connection's own (made once, outside the
   toolkit), so that the toolkit's windows lose it as when another program is activated. */
void focusOwnWindow();
/* The root's children from the bottom of the stack to its top. */
std::vector<unsigned long> stackingOrder();
/* The screen's pixel at (x, y) as 0xRRGGBB, read back with XGetImage. */
uint32_t pixelAt(int x, int y);

} // namespace zovtest::xinput

#endif
