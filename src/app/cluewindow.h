/* The clue window: a small floating window that explains what the pointer is over, a headline
   and a text. One "jclue" object ("nobox") owns a locked patcher with two text boxes of its
   own class ("cluetext", never made by typing or from a file); the object is made at the first
   show and freed with its patcher when the window closes. Texts written while there is no
   window are kept and shown at the next show.

   The two preferences: "cluewindow_rect" (the window's place; numbers that are not finite are
   refused, coordinates kept within X11's 16-bit range, sides raised to 50) and
   "cluewindow_startup" (shown at start-up; a show turns it on, closing the window outside
   quitting turns it off). Main thread only; the last texts may be read from any thread. */
#ifndef ZOV_APP_CLUEWINDOW_H
#define ZOV_APP_CLUEWINDOW_H

#include <string>

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The classes, the clue table (read once) and the two preferences; later calls do nothing. */
void jclue_initclass(void);
/* Shows the window (making it when there is none) without taking the focus from the active
   window, with the last texts written. */
void jclue_show(void);
/* kind 1 user text, 0 system text, below 0 the current kind. Null texts are empty. */
void jclue_writetext(long kind, const char *headline, const char *text);
/* An empty headline and text, the kind kept. */
void jclue_clear(void);
/* Frees the clue object and its window (the toolkit's shut-down). */
void jclue_shutdown(void);

#ifdef __cplusplus
}

namespace zov::app {

struct ClueText {
    std::string headline;
    std::string text;
    long kind = 0;
    long writes = 0;
};
/* The last texts written, shown or not, and how many writes there were. */
ClueText lastClue();

/* The clue object and its patcher while the window exists, else null. */
t_object *clueObject();
t_object *cluePatcher();
/* Whether the window opens at start-up ("cluewindow_startup"). */
bool clueWindowAtStartup();

} // namespace zov::app
#endif

#endif
