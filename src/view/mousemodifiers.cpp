#include "view/mousemodifiers.h"

long zov_modifiers_from_juce_modifier_keys(const juce::ModifierKeys &m)
{
    long bits = 0;
    if (zov::view::commandHeld(m))
        bits |= 1;
    if (m.isShiftDown())
        bits |= 2;
    if (m.isAltDown())
        bits |= 8;
    if (m.isLeftButtonDown())
        bits |= 16;
    if (m.isRightButtonDown())
        bits |= 32;
    if (m.isMiddleButtonDown())
        bits |= 64;
    if (zov::view::contextClick(m))
        bits |= 128;
    return bits;
}
