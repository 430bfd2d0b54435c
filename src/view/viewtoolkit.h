/* The toolkit's life as the views see it: patcherview_initjuce when the view class registers,
   the quit task that takes down what it made, and the tooltip tracking calls. The toolkit
   itself was started by the application before any of this (JUCE's application base runs
   the message loop), so the quit task never shuts JUCE's GUI down: that would delete the
   message manager under the loop still running. */
#ifndef ZOV_VIEW_VIEWTOOLKIT_H
#define ZOV_VIEW_VIEWTOOLKIT_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/types.h"

namespace zov::toolkit {
class ZovLookAndFeel;
}

extern "C" {
void patcherview_initjuce(void);
void patcherview_quittask(void *argument);
void patcherview_uninitjuce(void);

/* The program's tooltip window (made by patcherview_initjuce): tracking on and off (hiding a
   shown tip), the flag alone, and a component's tip shown at the mouse at once. Before the
   window exists they do nothing and the query answers 0. */
void patcherview_start_tooltip_tracking(void);
void patcherview_stop_tooltip_tracking(void);
void patcherview_set_tooltip_tracking(long flag);
long patcherview_get_tooltip_tracking(void);
void patcherview_track_tooltip_for_component(juce::Component *component);
}

namespace zov::view {

/* What the layers above the view give its start-up and quit task. Any may be null: a step
   whose layer is missing is skipped. */
struct ToolkitLifeSeams {
    /* Installs the quit task (the application's quit-task list). */
    void (*installQuitTask)(method task, void *argument) = nullptr;
    /* Stores the program's look and feel where the application keeps it. */
    void (*setApplicationLookAndFeel)(zov::toolkit::ZovLookAndFeel *lookAndFeel) = nullptr;
    /* The windows and services the quit task takes down before the toolkit (console window,
       clue window, magnifier) and after it (the workspace). */
    void (*shutdownWindows)() = nullptr;
    void (*shutdownMenuBar)() = nullptr;
    void (*shutdownWorkspace)() = nullptr;
};

void setToolkitLifeSeams(const ToolkitLifeSeams &seams);
const ToolkitLifeSeams &toolkitLifeSeams();
/* Whether patcherview_initjuce ran and its quit task has not yet. */
bool toolkitLifeStarted();

} // namespace zov::view

#endif
