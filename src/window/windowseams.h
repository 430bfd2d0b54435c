/* What the window layer asks of the layers above it: the save alert and the key equivalents.
   The application fills both (its alert and its command table); tests script them. */
#ifndef ZOV_WINDOW_WINDOWSEAMS_H
#define ZOV_WINDOW_WINDOWSEAMS_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/types.h"

namespace zov::window {

struct WindowSeams {
    /* The save alert shown on window w: 1 "Save", 2 "Don't Save", 3 "Cancel". Without one the
       answer is 3, so nothing is lost unasked. */
    short (*saveAlert)(t_object *w, const char *prompt) = nullptr;
    /* A save of window w that could not be written, told on it: 1 "Save As...", 3 "Cancel".
       Without one the answer is 3: the window stays open with its changes. */
    short (*saveFailedAlert)(t_object *w, const char *message, const char *explanation) = nullptr;
    /* A key press no component used: true when it ran a command of window w. */
    bool (*keyEquivalent)(t_object *w, const juce::KeyPress &key) = nullptr;
    /* The last program window has closed (the application quits). */
    void (*lastWindowClosed)() = nullptr;
};
void setWindowSeams(const WindowSeams &seams);
const WindowSeams &windowSeams();

short saveAlert(t_object *w, const char *prompt);
short saveFailedAlert(t_object *w, const char *message, const char *explanation);
bool runKeyEquivalent(t_object *w, const juce::KeyPress &key);

} // namespace zov::window

#endif
