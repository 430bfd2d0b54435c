/*
 * Translates modifier bits, key codes and characters between the program's numbers and the
 * toolkit's. One static table is searched linearly in both directions for special keys. Modifier
 * bits are built in modifiersFor from two sources, the toolkit's flags and an X mask that the
 * caller supplies, and the character path likewise gets Control from outside as a flag. The
 * wrappers at global scope fetch that X state and then hand over to the helpers in the namespace,
 * which hold the rules.
 */
#include "graphics/modifiers.h"

#include "platform/x11window.h"

namespace {

using juce::KeyPress;

// A pair that links a toolkit key code to a program number. In kSpecial the second field is a key
// code, while in kNoText it is a character.
struct Special {
    int juce;
    long zov;
};

// The program codes run without a gap from -2 to -54, and juce_keycode_from_zov_keycode tests for
// that range before it searches. A new row needs a number of its own and a wider range there.
const Special kSpecial[] = {
    {KeyPress::spaceKey, -2},         {KeyPress::escapeKey, -3},          {KeyPress::returnKey, -4},
    {KeyPress::tabKey, -5},           {KeyPress::deleteKey, -6},          {KeyPress::backspaceKey, -7},
    {KeyPress::insertKey, -8},        {KeyPress::upKey, -9},              {KeyPress::downKey, -10},
    {KeyPress::leftKey, -11},         {KeyPress::rightKey, -12},          {KeyPress::pageUpKey, -13},
    {KeyPress::pageDownKey, -14},     {KeyPress::homeKey, -15},           {KeyPress::endKey, -16},
    {KeyPress::F1Key, -17},           {KeyPress::F2Key, -18},             {KeyPress::F3Key, -19},
    {KeyPress::F4Key, -20},           {KeyPress::F5Key, -21},             {KeyPress::F6Key, -22},
    {KeyPress::F7Key, -23},           {KeyPress::F8Key, -24},             {KeyPress::F9Key, -25},
    {KeyPress::F10Key, -26},          {KeyPress::F11Key, -27},            {KeyPress::F12Key, -28},
    {KeyPress::F13Key, -29},          {KeyPress::F14Key, -30},            {KeyPress::F15Key, -31},
    {KeyPress::F16Key, -32},          {KeyPress::numberPad0, -33},        {KeyPress::numberPad1, -34},
    {KeyPress::numberPad2, -35},      {KeyPress::numberPad3, -36},        {KeyPress::numberPad4, -37},
    {KeyPress::numberPad5, -38},      {KeyPress::numberPad6, -39},        {KeyPress::numberPad7, -40},
    {KeyPress::numberPad8, -41},      {KeyPress::numberPad9, -42},        {KeyPress::numberPadAdd, -43},
    {KeyPress::numberPadSubtract, -44}, {KeyPress::numberPadMultiply, -45}, {KeyPress::numberPadDivide, -46},
    {KeyPress::numberPadSeparator, -47}, {KeyPress::numberPadDecimalPoint, -48}, {KeyPress::numberPadEquals, -49},
    {KeyPress::numberPadDelete, -50}, {KeyPress::playKey, -51},           {KeyPress::stopKey, -52},
    {KeyPress::fastForwardKey, -53},  {KeyPress::rewindKey, -54},
};

} // namespace

namespace zov::graphics {

unsigned heldXMask(const juce::ModifierKeys &m)
{
    // Without a button down the mask is 0, so modifiersFor then leaves out bits 4 and 256, and a
    // Super key held by itself goes unseen.
    return m.isAnyMouseButtonDown() ? platform::x11::heldModifiers() : 0u;
}

bool controlHeld(const juce::ModifierKeys &m) { return (heldXMask(m) & kXSuperMask) != 0; }

// For example, a left press with Super held gives 4 + 16 + 128 = 148, and a plain right press
// gives 32 + 128 = 160.
long modifiersFor(const juce::ModifierKeys &m, unsigned xMask, long extra)
{
    const bool control = (xMask & kXSuperMask) != 0;
    long bits = 0;
    if (m.isCtrlDown())
        bits |= 1;
    if (m.isShiftDown())
        bits |= 2;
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
    // Control alone is enough here, with no button needed, so a mask with Super set during a key
    // press also yields 128.
    if (m.isRightButtonDown() || control)
        bits |= 128;
    if (xMask & kXLockMask)
        bits |= 256;
    if (extra != 0)
        bits |= 512;
    return bits;
}

long characterFor(const juce::KeyPress &key, bool control)
{
    // Looked up before the key's text, so these keys give their fixed number whatever text came
    // with the press.
    static const Special kNoText[] = {
        {KeyPress::leftKey, 28},   {KeyPress::rightKey, 29},   {KeyPress::upKey, 30},  {KeyPress::downKey, 31},
        {KeyPress::pageUpKey, 11}, {KeyPress::pageDownKey, 12}, {KeyPress::homeKey, 1}, {KeyPress::endKey, 4},
        {KeyPress::deleteKey, 127},
    };
    const int code = key.getKeyCode();
    for (const Special &s : kNoText)
        if (s.juce == code)
            return s.zov;
    // F13 and above are outside this range and fall through to the key's own text.
    if (code >= KeyPress::F1Key && code <= KeyPress::F12Key)
        return 16;
    if (control && !key.getModifiers().isAltDown()) {
        // Letters are folded to upper case so that both cases give the same control code: 'c'
        // becomes 'C', 67, and 67 - 64 = 3. The range 64 to 95 also takes in '[', which gives 27.
        // With Alt held this step is skipped and the text decides.
        const int upper = code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
        if (upper >= 64 && upper <= 95)
            return upper - 64;
    }
    // Ctrl is Command on this keyboard, not the program's Control: a Ctrl-letter is its
    // letter, whatever control code the server typed.
    const long c = static_cast<long>(key.getTextCharacter());
    // With Ctrl-S the text may arrive as 19. The key code 'S' or 's' then gives 's', 115, since
    // zov_keycode_from_juce_keycode lowers the case. A press with no text, where c is 0, takes
    // this path too.
    if (c < ' ' && key.getModifiers().isCtrlDown() && ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')))
        return zov_keycode_from_juce_keycode(code);
    return c;
}

} // namespace zov::graphics

long zov_modifiers_from_juce_modifier_keys(const juce::ModifierKeys &m, long extra)
{
    return zov::graphics::modifiersFor(m, zov::graphics::heldXMask(m), extra);
}

// Not an inverse of modifiersFor: 128 alone becomes Ctrl plus the right button, which reads back
// as 1 + 32 + 128 = 161. Bits 256 and 512 have no toolkit flag here and are dropped.
juce::ModifierKeys juce_modifiers_from_zov_modifiers(long bits)
{
    int flags = 0;
    if (bits & 1)
        flags |= juce::ModifierKeys::commandModifier;
    if (bits & 2)
        flags |= juce::ModifierKeys::shiftModifier;
    if (bits & 4)
        flags |= juce::ModifierKeys::ctrlModifier;
    if (bits & 8)
        flags |= juce::ModifierKeys::altModifier;
    if (bits & 16)
        flags |= juce::ModifierKeys::leftButtonModifier;
    if (bits & 32)
        flags |= juce::ModifierKeys::rightButtonModifier;
    if (bits & 64)
        flags |= juce::ModifierKeys::middleButtonModifier;
    if (bits & 128)
        flags |= juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::rightButtonModifier;
    return juce::ModifierKeys(flags);
}

long zov_keycode_from_juce_keycode(int code)
{
    for (const Special &s : kSpecial)
        if (s.juce == code)
            return s.zov;
    if (code >= 'A' && code <= 'Z')
        return code - 'A' + 'a';
    return code;
}

int juce_keycode_from_zov_keycode(long code)
{
    if (code <= -2 && code >= -54)
        for (const Special &s : kSpecial)
            if (s.zov == code)
                return s.juce;
    return static_cast<int>(code);
}

long zov_character_from_juce_keypress(const juce::KeyPress &key)
{
    // Taken from the key event, because heldXMask would answer 0 unless a mouse button were down.
    const bool control = (zov::platform::x11::keyPressModifiers() & zov::graphics::kXSuperMask) != 0;
    return zov::graphics::characterFor(key, control);
}

// The listed numbers stand for keys that type nothing, so they become 0, meaning no text.
// Control-A also has the character 1, shared with home, and so comes back as 0 too.
juce::juce_wchar juce_textcharacter_from_zov_character(long character)
{
    switch (character) {
    case 28: case 29: case 30: case 31: case 11: case 12: case 1: case 4: case 127: case 16:
        return 0;
    default:
        return static_cast<juce::juce_wchar>(character);
    }
}
