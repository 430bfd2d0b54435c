/*
 * Checks the translation between JUCE's modifier flags, key codes, key characters and cursors and
 * the program's own numbers. The tests run small tables of inputs and expected results through
 * free functions and share no state, so they can run in any order. Modifiers and key codes are
 * tested in each direction with separate expectations, because a round trip doesn't always return
 * the value it began with.
 */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/jmouse.h"
#include "graphics/modifiers.h"

namespace {

using juce::KeyPress;
using juce::ModifierKeys;
using zov::graphics::kXLockMask;
using zov::graphics::kXSuperMask;

// The expected bits are sums of distinct powers of two: a left button gives 16, the super mask
// adds 4 and 128 to it, and the lock mask adds 256. A nonzero extra argument adds 512 whether it
// is 1 or 7, so it acts as a yes or no.
TEST(Modifiers, ToolkitModifiersBecomeTheProgramsBits)
{
    const struct {
        int flags;
        unsigned xMask;
        long extra;
        long bits;
    } cases[] = {
        {ModifierKeys::rightButtonModifier, 0, 0, 32 + 128},
        {ModifierKeys::leftButtonModifier, kXSuperMask, 0, 4 + 16 + 128},
        {ModifierKeys::shiftModifier | ModifierKeys::ctrlModifier, 0, 0, 1 + 2},
        {ModifierKeys::altModifier | ModifierKeys::middleButtonModifier, 0, 0, 8 + 64},
        {ModifierKeys::leftButtonModifier, kXLockMask, 0, 16 + 256},
        {ModifierKeys::shiftModifier, 0, 1, 2 + 512},
        {0, 0, 0, 0},
    };
    for (const auto &k : cases)
        EXPECT_EQ(zov::graphics::modifiersFor(ModifierKeys(k.flags), k.xMask, k.extra), k.bits) << k.flags;
    // Without a button down no X mask is read: the toolkit's keys alone.
    EXPECT_EQ(zov_modifiers_from_juce_modifier_keys(ModifierKeys(ModifierKeys::shiftModifier), 7), 2 + 512);
}

// Bits 256 and 512 have no toolkit counterpart and vanish. Bit 128 alone becomes control plus
// right button, although a right button translates to 32 + 128, so the two directions aren't exact
// inverses. Comparing raw flags also catches stray extra ones.
TEST(Modifiers, TheProgramsBitsBecomeToolkitModifiers)
{
    const struct {
        long bits;
        int flags;
    } cases[] = {
        {3, ModifierKeys::shiftModifier | ModifierKeys::commandModifier},
        {128, ModifierKeys::ctrlModifier | ModifierKeys::rightButtonModifier},
        {256, 0},
        {512, 0},
        {16 | 32 | 64, ModifierKeys::leftButtonModifier | ModifierKeys::rightButtonModifier | ModifierKeys::middleButtonModifier},
        {8, ModifierKeys::altModifier},
    };
    for (const auto &k : cases)
        EXPECT_EQ(juce_modifiers_from_zov_modifiers(k.bits).getRawFlags(), k.flags) << k.bits;
}

TEST(Modifiers, KeyCodesBothWays)
{
    const struct {
        int juce;
        long zov;
        // Kept apart from juce because letters lose their case: 'A' becomes 97 and comes back as
        // 'a'.
        int back;
    } cases[] = {
        {'A', 97, 'a'}, {'a', 97, 'a'}, {'7', '7', '7'},
        {KeyPress::spaceKey, -2, KeyPress::spaceKey}, {KeyPress::escapeKey, -3, KeyPress::escapeKey},
        {KeyPress::F12Key, -28, KeyPress::F12Key}, {KeyPress::F13Key, -29, KeyPress::F13Key},
        {KeyPress::numberPad9, -42, KeyPress::numberPad9}, {KeyPress::rewindKey, -54, KeyPress::rewindKey},
    };
    for (const auto &k : cases) {
        EXPECT_EQ(zov_keycode_from_juce_keycode(k.juce), k.zov) << k.juce;
        EXPECT_EQ(juce_keycode_from_zov_keycode(k.zov), k.back) << k.zov;
    }
    // The named keys tested span -2 to -54. The values just beyond either end come back unchanged.
    EXPECT_EQ(juce_keycode_from_zov_keycode(-1), -1);
    EXPECT_EQ(juce_keycode_from_zov_keycode(-55), -55);
}

TEST(Modifiers, CharactersOfKeyPresses)
{
    const struct {
        KeyPress key;
        // Whether control counts as held, given separately from the key's own modifiers. It turns
        // 'z' (122) into 122 - 96 = 26 and '[' (91) into 91 - 64 = 27, but not while alt is down.
        // Without it, a key whose text is already 26 still yields 'z' from its key code.
        bool control;
        long character;
    } cases[] = {
        {KeyPress(KeyPress::F12Key), false, 16},
        {KeyPress(KeyPress::F13Key, ModifierKeys(), 0), false, 0},
        {KeyPress(KeyPress::leftKey), false, 28},
        {KeyPress(KeyPress::downKey), false, 31},
        {KeyPress(KeyPress::homeKey), false, 1},
        {KeyPress(KeyPress::deleteKey), false, 127},
        {KeyPress('z', ModifierKeys(), 'z'), true, 26},
        {KeyPress('[', ModifierKeys(), '['), true, 27},
        {KeyPress('z', ModifierKeys(ModifierKeys::altModifier), 'z'), true, 'z'},
        {KeyPress('z', ModifierKeys(ModifierKeys::ctrlModifier), 26), false, 'z'},
        {KeyPress('q', ModifierKeys(), 'q'), false, 'q'},
    };
    for (const auto &k : cases)
        EXPECT_EQ(zov::graphics::characterFor(k.key, k.control), k.character) << k.key.getTextDescription();
}

TEST(Modifiers, TextCharactersOfTheProgramsCharacters)
{
    // These are numbers that stand for keys rather than text, such as 28 to 31 for the arrows, so
    // they give no text character.
    for (long none : {28L, 29L, 30L, 31L, 11L, 12L, 1L, 4L, 127L, 16L})
        EXPECT_EQ(juce_textcharacter_from_zov_character(none), 0) << none;
    EXPECT_EQ(juce_textcharacter_from_zov_character(65), 65);
    // A value above 255 must pass whole, not cut down to a byte.
    EXPECT_EQ(juce_textcharacter_from_zov_character(0x20ac), 0x20ac);
}

TEST(Cursors, NumbersFollowTheToolkitsListAfterItsParentCursor)
{
    using C = juce::MouseCursor;
    // The index is the program's cursor number, so the order of this table is the mapping itself.
    const int expected[] = {C::NoCursor, C::NormalCursor, C::WaitCursor, C::IBeamCursor, C::CrosshairCursor,
                            C::CopyingCursor, C::PointingHandCursor, C::DraggingHandCursor, C::LeftRightResizeCursor,
                            C::UpDownResizeCursor, C::UpDownLeftRightResizeCursor, C::TopEdgeResizeCursor,
                            C::BottomEdgeResizeCursor, C::LeftEdgeResizeCursor, C::RightEdgeResizeCursor,
                            C::TopLeftCornerResizeCursor, C::TopRightCornerResizeCursor,
                            C::BottomLeftCornerResizeCursor, C::BottomRightCornerResizeCursor};
    for (int n = 0; n <= 18; ++n)
        EXPECT_EQ(juce_cursor_from_zov_cursor(n), expected[n]) << n;
    // 19 is the first number past the table. A plain offset by one would turn -1 into the
    // toolkit's parent cursor; the normal cursor is expected instead.
    for (int n : {19, 25, -1, 1 << 30})
        EXPECT_EQ(juce_cursor_from_zov_cursor(n), C::NormalCursor) << n;
}

} // namespace
