/* Where the editing gestures read the mouse and the keyboard outside their own events: the
   desktop mouse position (a connection starts where the mouse is now, not where the press
   was) and the modifier keys held at this moment (Shift locks an axis or scales a font in the
   middle of a drag). One seam for both, so that suites drive gestures with explicit events
   through the window's peer instead of real X state. Message thread only. */
#ifndef ZOV_VIEW_GESTUREINPUT_H
#define ZOV_VIEW_GESTUREINPUT_H

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::view {

struct GestureInput {
    /* Screen pixels. Default: the toolkit desktop's main mouse position. */
    juce::Point<int> (*mousePosition)() = nullptr;
    /* Default: the toolkit's modifiers as its last event left them. */
    juce::ModifierKeys (*modifiers)() = nullptr;
};

/* A null member restores its default. */
void setGestureInput(const GestureInput &input);
juce::Point<int> gestureMousePosition();
juce::ModifierKeys gestureModifiers();

} // namespace zov::view

#endif
