/*
 * Gives editing gestures the mouse position and modifier keys through two replaceable function
 * pointers, called afresh at each read.
 */
#include "view/gestureinput.h"

namespace zov::view {

namespace {

juce::Point<int> desktopMouse() { return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt(); }

juce::ModifierKeys toolkitModifiers() { return juce::ModifierKeys::currentModifiers; }

GestureInput s_input{&desktopMouse, &toolkitModifiers};

} // namespace

void setGestureInput(const GestureInput &input)
{
    // Null falls back here, so the readers below call their pointers untested.
    s_input.mousePosition = input.mousePosition ? input.mousePosition : &desktopMouse;
    s_input.modifiers = input.modifiers ? input.modifiers : &toolkitModifiers;
}

juce::Point<int> gestureMousePosition() { return s_input.mousePosition(); }

juce::ModifierKeys gestureModifiers() { return s_input.modifiers(); }

} // namespace zov::view
