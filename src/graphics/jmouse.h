/* The mouse, the keyboard's modifiers and the displays: reading and moving the pointer,
   cursors on views and boxes, the display rectangles. Main thread only. */
#ifndef ZOV_GRAPHICS_JMOUSE_H
#define ZOV_GRAPHICS_JMOUSE_H

#include "graphics/jgraphics.h"
#include "zov/jmouse.h"

#ifdef __cplusplus
namespace juce {
class MouseCursor;
}
extern "C" {
#endif

long jkeyboard_getcurrentmodifiers_realtime(void);

/* Cursor numbers 0 none, 1 arrow, 2 wait, 3 I-beam, 4 crosshair, 5 copying, 6 pointing hand,
   7 dragging hand, 8 left-right, 9 up-down, 10 move, 11 to 14 top, bottom, left and right
   edges, 15 to 18 top-left, top-right, bottom-left and bottom-right corners; others the arrow. */

#ifdef __cplusplus
}

void jmouse_dosetcursor(t_object *patcherview, t_object *box, const juce::MouseCursor &cursor);
/* The toolkit's standard cursor for a cursor number. */
int juce_cursor_from_zov_cursor(int cursor);
#endif

#endif
