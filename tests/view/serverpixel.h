/* What the X server holds in a window, for tests that check the pixels a real window shows. */
#ifndef ZOV_TESTS_VIEW_SERVERPIXEL_H
#define ZOV_TESTS_VIEW_SERVERPIXEL_H

#include <juce_graphics/juce_graphics.h>

namespace zovtest {

/* The window's pixel at (x, y) on the connection (an Xlib Display *); transparent black when
   the window is not viewable or the point is outside it. */
juce::Colour serverPixel(void *display, unsigned long window, int x, int y);

} // namespace zovtest

#endif
