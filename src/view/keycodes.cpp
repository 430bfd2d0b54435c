#include "view/keycodes.h"

#include "view/mousemodifiers.h"

long zov_modifiers_from_juce_keypress(const juce::KeyPress &key, bool repeat)
{
    // No pointer round trip for keys: the context modifier is a mouse matter.
    const juce::ModifierKeys m = key.getModifiers().withoutMouseButtons();
    long bits = 0;
    if (zov::view::commandHeld(m))
        bits |= 1;
    if (m.isShiftDown())
        bits |= 2;
    if (m.isAltDown())
        bits |= 8;
    return repeat ? bits | 512 : bits;
}
