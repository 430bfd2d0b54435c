/* What the application gives the window layer: the save alert (wind_advise), the key
   equivalents that stand in for the menu bar (a window's unused key press matched against the
   interface file's command shortcuts and sent as a menu sends a plain command), and the quit
   when the last program window closes. */
#ifndef ZOV_APP_KEYEQUIVALENTS_H
#define ZOV_APP_KEYEQUIVALENTS_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/interface.h"
#include "kernel/types.h"

namespace zov::app {

/* Whether the key press is the shortcut (Command is Ctrl here, Option is Alt). */
bool shortcutMatches(const t_jshortcut &shortcut, const juce::KeyPress &key);

/* The command whose shortcut the key is, sent to its receiver for window w: "window" the
   window object, "owner" its "getassoc", else the object bound to the target's name. Nothing
   is sent when the receiver's "updatecommand" answers 0. True when a command matched. */
bool runKeyEquivalent(t_object *w, const juce::KeyPress &key);

void installWindowSeams();

} // namespace zov::app

#endif
