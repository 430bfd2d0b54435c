/*
 * Checks the colour selector with its swatches as a live component: text conversion per display
 * mode, swatch layout, change broadcasts, hue memory, mode and store buttons, and painting. JUCE
 * delivers change messages and triggered clicks later, so the tests dispatch or pump messages
 * before they look at the result. The display mode and the swatch colours are kept outside any one
 * selector, so what one selector does can be seen in the next.
 */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "colourtest.h"
#include "toolkit/colourboxes/colourselectorwithswatches.h"
#include "toolkit/colourboxes/swatches.h"
#include "toolkit/colour/colourparts.h"

namespace {

using zov::toolkit::JColourSelector;
using zov::toolkitboxes::ColourSelectorWithSwatches;

struct ChangeCounter : juce::ChangeListener {
    void changeListenerCallback(juce::ChangeBroadcaster *) override { ++changes; }
    int changes = 0;
};

class ColourSelectorTest : public zovtest::ColourTest {};

// Mode 1 reads whole numbers, mode 2 a fraction scaled by 255 and mode 3 hexadecimal. Results are
// held to 0 to 255, and text that is no number gives 0.
TEST_F(ColourSelectorTest, TypedNumbersAreReadPerModeAndClamped)
{
    struct Case {
        int mode;
        const char *typed;
        double value;
    };
    // Worked values: "0.5" in mode 2 is 0.5 * 255 = 127.5, "1ff" in mode 3 is 511 and is cut to
    // 255, and "a0" is 160. Mode 4 does not exist and gives 0 even for a good number.
    const Case cases[] = {
        {1, "300", 255}, {1, "-1", 0},   {1, "128", 128},  {1, "zz", 0},    {2, "2", 255},  {2, "0.5", 127.5},
        {2, "-1", 0},    {2, "nan", 0},  {2, "zz", 0},     {3, "FF", 255},  {3, "1ff", 255}, {3, "-1", 0},
        {3, "zz", 0},    {3, "a0", 160}, {4, "12", 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(zov::toolkit::colourFieldValue(c.mode, c.typed), c.value) << c.mode << " " << c.typed;

    struct Shown {
        int mode;
        double value;
        const char *text;
    };
    // The way back: 51 / 255 shows as "0.20", 171 as "AB" in capitals, and an unknown mode as
    // empty text.
    const Shown shown[] = {{1, 200, "200"}, {2, 255, "1.00"}, {2, 51, "0.20"}, {3, 171, "AB"}, {0, 10, ""}};
    for (const Shown &s : shown)
        EXPECT_EQ(zov::toolkit::colourFieldText(s.mode, s.value).toStdString(), s.text) << s.mode;

    // The sliders read through the selector's mode.
    ColourSelectorWithSwatches selector;
    selector.setDisplayMode(3);
    EXPECT_DOUBLE_EQ(selector.getSlider(0)->getValueFromText("80"), 128);
    // An unknown mode is ignored and the selector stays in mode 3.
    selector.setDisplayMode(9);
    EXPECT_EQ(selector.getDisplayMode(), 3);
}

TEST_F(ColourSelectorTest, FiftySixSwatchesMakeSevenRowsOfEightCells)
{
    ColourSelectorWithSwatches selector; // 300 by 420
    // Must stop the test on failure, because the loop below asks for all 56 components.
    ASSERT_EQ(selector.getNumSwatchComponents(), 56);
    const juce::Rectangle<int> first = selector.getSwatchComponent(0)->getBounds();
    EXPECT_EQ(first.getX(), 10);
    EXPECT_EQ(first.getWidth(), 31);
    EXPECT_EQ(first.getHeight(), 18);
    for (int i = 0; i < 56; ++i) {
        const juce::Rectangle<int> r = selector.getSwatchComponent(i)->getBounds();
        // Cells are 31 by 18 with a gap of 4 both ways, so they repeat every 35 and 22 pixels.
        // Swatch 55 is in column 7 of row 6: x = 10 + 245 = 255, and y is 132 below the first row.
        EXPECT_EQ(r.getX(), 10 + 35 * (i % 8)) << i;
        EXPECT_EQ(r.getY(), first.getY() + 22 * (i / 8)) << i;
    }
    EXPECT_LE(selector.getSwatchComponent(55)->getBottom(), selector.getHeight());
}

TEST_F(ColourSelectorTest, OnlyAChangedColourIsBroadcastAndQuietChangesAreNot)
{
    ColourSelectorWithSwatches selector;
    ChangeCounter counter;
    selector.addChangeListener(&counter);
    // Flushes anything building the selector may have queued, so that counting starts from zero.
    selector.dispatchPendingMessages();
    counter.changes = 0;

    struct Step {
        juce::Colour colour;
        bool quiet;
        int changes; // after the step
    };
    // Counts are running totals. The quiet change to red is not announced, and setting red again
    // is no change, so only blue raises the count.
    const Step steps[] = {
        {juce::Colours::white, false, 0}, // the colour it has
        {juce::Colours::red, true, 0},
        {juce::Colours::red, false, 0},
        {juce::Colours::blue, false, 1},
    };
    for (const Step &s : steps) {
        selector.setCurrentColour(s.colour, s.quiet);
        selector.dispatchPendingMessages();
        zovtest::pumpMessages(); // the sliders' own changes arrive and must not echo
        selector.dispatchPendingMessages();
        EXPECT_EQ(counter.changes, s.changes) << s.colour.toDisplayString(true);
    }
    // The counter is declared after the selector and so is destroyed before it; it has to be
    // unhooked first.
    selector.removeChangeListener(&counter);
}

TEST_F(ColourSelectorTest, WithoutTheAlphaFlagColoursAreOpaque)
{
    // These flags add up to 30; the 31 used below adds bit 1, which turns alpha on.
    JColourSelector opaque(2 | 4 | 8 | 16);
    // The casts pick the constructor that takes four bytes; plain ints would be ambiguous between
    // the byte and float versions.
    opaque.setCurrentColour(juce::Colour(juce::uint8(10), juce::uint8(20), juce::uint8(30), juce::uint8(128)));
    EXPECT_EQ(opaque.getCurrentColour(), juce::Colour(10, 20, 30));
    JColourSelector withAlpha(31);
    withAlpha.setCurrentColour(juce::Colour(juce::uint8(10), juce::uint8(20), juce::uint8(30), juce::uint8(128)));
    EXPECT_EQ(withAlpha.getCurrentColour().getAlpha(), 128);
}

// White has no hue of its own. If the selector worked the hue out again from the colour, raising
// the saturation would give red instead of the blue it started from.
TEST_F(ColourSelectorTest, TheHueSurvivesADragThroughGrey)
{
    JColourSelector selector(31);
    selector.setCurrentColour(juce::Colour(0, 0, 255));
    const float blue = selector.getHue();
    selector.setSV(0.0f, 1.0f); // white
    EXPECT_EQ(selector.getCurrentColour(), juce::Colours::white);
    selector.setSV(1.0f, 1.0f);
    EXPECT_EQ(selector.getCurrentColour(), juce::Colour(0, 0, 255));
    EXPECT_FLOAT_EQ(selector.getHue(), blue);
    selector.setHue(7.0f); // clamped
    EXPECT_FLOAT_EQ(selector.getHue(), 1.0f);
}

TEST_F(ColourSelectorTest, ClickingTheSelectedModeButtonKeepsIt)
{
    ColourSelectorWithSwatches selector;
    // A new selector takes the mode last chosen, so this also requires that no earlier test's
    // choice is left over.
    ASSERT_EQ(selector.getDisplayMode(), 2);
    selector.getButton(JColourSelector::mode01)->triggerClick();
    zovtest::pumpMessages();
    EXPECT_TRUE(selector.getButton(JColourSelector::mode01)->getToggleState());
    EXPECT_EQ(selector.getDisplayMode(), 2);

    selector.getButton(JColourSelector::modeHex)->triggerClick();
    zovtest::pumpMessages();
    EXPECT_EQ(selector.getDisplayMode(), 3);
    EXPECT_FALSE(selector.getButton(JColourSelector::mode01)->getToggleState());
    EXPECT_TRUE(selector.getButton(JColourSelector::modeHex)->getToggleState());
    // A new selector starts in the mode last chosen.
    ColourSelectorWithSwatches next;
    EXPECT_EQ(next.getDisplayMode(), 3);
    EXPECT_TRUE(next.getButton(JColourSelector::modeHex)->getToggleState());
}

TEST_F(ColourSelectorTest, StoreModeStoresTheColourInTheNextSwatchClicked)
{
    ColourSelectorWithSwatches selector;
    selector.setCurrentColour(juce::Colour(juce::uint8(0), juce::uint8(255), juce::uint8(0)));
    selector.getButton(JColourSelector::storeButton)->triggerClick();
    zovtest::pumpMessages();
    ASSERT_TRUE(selector.isInStoreMode());
    // Store mode lasts for one swatch: the press writes the current green to swatch 4, then clears
    // both the mode and its button.
    selector.swatchPressed(4);
    EXPECT_FALSE(selector.isInStoreMode());
    EXPECT_FALSE(selector.getButton(JColourSelector::storeButton)->getToggleState());
    EXPECT_TRUE(zov::toolkitboxes::swatchesDirty());
    const t_jrgba stored = zov::toolkitboxes::swatchColour(4);
    EXPECT_DOUBLE_EQ(stored.green, 1.0);
    EXPECT_DOUBLE_EQ(stored.red, 0.0);

    // Out of store mode a swatch gives its colour.
    selector.swatchPressed(1);
    // The selector still held green, so white can only have come from the swatch. The check below
    // shows that the same press did not write green into it.
    EXPECT_EQ(selector.getCurrentColour(), juce::Colours::white);
    EXPECT_DOUBLE_EQ(zov::toolkitboxes::swatchColour(1).red, 1.0);
}

TEST_F(ColourSelectorTest, PaintsTheSwatchesAndTheField)
{
    ColourSelectorWithSwatches selector;
    selector.setCurrentColour(juce::Colour(255, 0, 0));
    juce::Image image(juce::Image::RGB, selector.getWidth(), selector.getHeight(), true);
    {
        // The inner block destroys the Graphics object, finishing the drawing before any pixel is
        // read.
        juce::Graphics g(image);
        selector.paintEntireComponent(g, true);
    }
    // Swatch 1 is black: the middle of its cell is dark; the field's top right corner is the
    // fully saturated, fully bright hue.
    const juce::Rectangle<int> s1 = selector.getSwatchComponent(0)->getBounds();
    EXPECT_LT(image.getPixelAt(s1.getCentreX(), s1.getCentreY()).getBrightness(), 0.1f);
    const juce::Rectangle<int> field = selector.getColourSpace()->getBounds();
    // A few pixels inside the corner, to stay off the edge. The gradient is not quite at full red
    // there, hence the loose limits.
    const juce::Colour corner = image.getPixelAt(field.getRight() - 9, field.getY() + 9);
    EXPECT_GT(corner.getRed(), 200);
    EXPECT_LT(corner.getGreen(), 60);
    EXPECT_LT(corner.getBlue(), 60);
}

} // namespace
