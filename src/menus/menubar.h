/* The "menubar" box: a patcher's own menu bar (File and Edit items added to the interface
   file's "customfilemenu" and "customeditmenu", up to 60 menus of its script) that replaces the
   application's bar while it is switched on, each menu's choices sent out of its own outlet.
   "mbitem" records its items; the one "mbreceiver" (bound to "menubar") is the target of their
   commands and tells the installed objects. Main thread only. */
#ifndef ZOV_MENUS_MENUBAR_H
#define ZOV_MENUS_MENUBAR_H

#include <string>

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Makes the classes "menubar" (box), "mbitem" and "mbreceiver" (nobox) and the receiver. */
void menubar_initclass(void);

#ifdef __cplusplus
}

namespace zov::menus {

/* Gives the classic objects' registration the "menubar" step. */
void registerMenubarClass();

/* The object's script as text without its "#N" line (what its editor shows). */
std::string menubarScriptText(t_object *menubar);
/* Replaces the object's menus by those of a script text, as an accepted edit does: an
   installed object is taken down first and put up again after. */
void menubarApplyScript(t_object *menubar, const std::string &text);
/* Whether the object's menus are the application's bar now. */
bool menubarInstalled(t_object *menubar);

} // namespace zov::menus
#endif

#endif
