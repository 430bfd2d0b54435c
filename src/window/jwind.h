/* The window object "jwind": stands between a document-like owner (usually a patcher view) and
   one top-level window. It forwards the window's state to attributes, runs the close, save and
   save-as protocols with its owner, keeps the older "window" message protocol, and answers the
   program's window-list questions. Main thread only. */
#ifndef ZOV_WINDOW_JWIND_H
#define ZOV_WINDOW_JWIND_H

#include "files/uistandins.h"
#include "kernel/types.h"
#include "object/classes.h"
#include "zov/jwind.h"

#ifdef __cplusplus
extern "C" {
#endif

t_object *jwind_fromsyswind(void *native);
t_object *jwind_getnext(t_object *w);
t_object *jwind_getprev(t_object *w);
t_object *jwind_gettopwindow(void);
void jwind_checkactive(t_object *w);
void jwind_close_temporaries(void);
void jwind_setrenderingengine(long index);
void jwind_notifyprocessactive(long active);
void jwind_setlockactivewindow(long lock);
void jwind_atbclick(t_object *w, long x, long y);

/* The protocols, also reached by message ("close", "closeall", "save", "saveas"). */
long jwind_close(t_object *w);
long jwind_closeall(void);
long jwind_save(t_object *w);
long jwind_saveas(t_object *w);

#ifdef __cplusplus
}

namespace juce {
class TopLevelWindow;
class Component;
}

/* These two take toolkit windows: whether the window is the application's active document
   window ("activenonfloatingwindow"), and whether it floats; false for other toolkit windows. */
bool jwind_isactivenonfloatingwindow(juce::TopLevelWindow *window);
bool jwind_isfloating(juce::TopLevelWindow *window);

namespace zov::window {

class ZovTopLevelWindow;

/* Registers "jwind" in "nobox" (once). */
void registerWindowClass();

/* The window object's top-level window, or null (not a window object, or none). */
ZovTopLevelWindow *topLevelOf(t_object *w);

/* Whether w is a live window object (freed ones are not). */
bool isWindowObject(t_object *w);

/* The pending flag count kept by the older protocol (at most 20). */
constexpr int kMaxPendingFlags = 20;

} // namespace zov::window
#endif

#endif
