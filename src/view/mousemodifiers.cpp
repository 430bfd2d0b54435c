/*
 * Packs the held modifier keys and mouse buttons into one word of bits for mouse messages.
 */
#include "view/mousemodifiers.h"

#include "platform/x11window.h"
#include "platform/xdisplay.h"

namespace zov::view {

bool controlHeld(const juce::ModifierKeys &m)
{
    return m.isAnyMouseButtonDown() && (platform::x11::heldModifiers() & platform::XMod4Super) != 0;
}

} // namespace zov::view

long zov_modifiers_from_juce_modifier_keys(const juce::ModifierKeys &m)
{
    long bits = 0;
    if (zov::view::commandHeld(m))
        bits |= 1;
    if (m.isShiftDown())
        bits |= 2;
    // Read once, so bits 4 and 128 agree and the X server is asked at most once per call.
    const bool control = zov::view::controlHeld(m);
    if (control)
        bits |= 4;
    if (m.isAltDown())
        bits |= 8;
    if (m.isLeftButtonDown())
        bits |= 16;
    if (m.isRightButtonDown())
        bits |= 32;
    if (m.isMiddleButtonDown())
        bits |= 64;
    // A left press with Super held gives 4 + 16 + 128 = 148.
    if (m.isRightButtonDown() || control)
        bits |= 128;
    return bits;
}
