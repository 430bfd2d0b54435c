/*
 * Checks how a colour well for the Fonts window and the shared colour panel pass colours to each
 * other. A click makes the well the panel's target; from then on showColour moves the panel's
 * selector without calling picked, while a swatch press in the panel comes back through picked.
 * Closing the panel or destroying the well ends that link. The last test goes through the real
 * Fonts window, where the colour arrives with the selection instead of a direct showColour call.
 */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "app/fontpanelwindow.h"
#include "colourtest.h"
#include "kernel/symbols.h"
#include "toolkit/colourboxes/colourpanel.h"
#include "toolkit/colourboxes/colourselectorwithswatches.h"
#include "toolkit/colourboxes/systemcolourpanel.h"

namespace {

class FontColourWell : public zovtest::ColourTest {
protected:
    // The panel is reached through free functions and outlives each well, so it is closed here to
    // keep an open or claimed panel out of the next test.
    void TearDown() override { zov::toolkitboxes::closeSystemColourPanel(); }
};

int green255(double g) { return static_cast<int>(g * 255 + 0.5); }

TEST_F(FontColourWell, AClickTakesThePanelWithTheShownColourAndItsPicksAreTheWellsChoices)
{
    std::unique_ptr<zov::app::FontPanelColourWell> well = zov::toolkitboxes::makeFontColourWell();
    ASSERT_NE(well, nullptr);
    well->setSize(24, 24);
    std::vector<t_jrgba> picked;
    well->picked = [&](const t_jrgba &c) { picked.push_back(c); };

    /* Shown before the panel is its: nothing is picked, the panel is not opened. */
    well->showColour({0.0, 0.2, 0.0, 1.0});
    EXPECT_FALSE(zov::toolkitboxes::colourPanelShown());

    zovtest::clickComponent(*well);
    auto *selector =
        dynamic_cast<zov::toolkitboxes::ColourSelectorWithSwatches *>(zov::toolkitboxes::systemColourPanelSelector());
    ASSERT_NE(selector, nullptr);
    EXPECT_TRUE(zov::toolkitboxes::colourPanelShown());
    EXPECT_NE(zov::toolkitboxes::colourPanelTarget(), nullptr) << "the well's click left the panel unclaimed";
    // The green of 0.2 was set before the click, and 0.2 * 255 = 51, so the well must keep the
    // colour and hand it over on claiming.
    EXPECT_EQ(selector->getCurrentColour().getGreen(), 51) << "the panel opened without the targets' colour";

    /* The targets' colour shown again (another selection) reaches the panel without an echo. */
    well->showColour({0.0, 0.4, 0.0, 1.0});
    // Messages are run before looking at picked, so an echo that is delivered late would still be
    // caught.
    zovtest::pumpMessages();
    EXPECT_EQ(selector->getCurrentColour().getGreen(), 102);
    EXPECT_TRUE(picked.empty());

    selector->swatchPressed(1); // white
    zovtest::pumpMessages();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(green255(picked[0].green), 255);

    /* Closed, the panel is no one's; a colour shown then stays out of it. */
    zov::toolkitboxes::closeSystemColourPanel();
    EXPECT_EQ(zov::toolkitboxes::colourPanelTarget(), nullptr);
    well->showColour({0.0, 0.6, 0.0, 1.0});
    zovtest::pumpMessages();
    // Still the white of the swatch; had the 0.6 got through, this would be 153.
    EXPECT_EQ(selector->getCurrentColour().getGreen(), 255);
    EXPECT_EQ(picked.size(), 1u);
}

TEST_F(FontColourWell, AWellGoneLetsGoOfThePanel)
{
    std::unique_ptr<zov::app::FontPanelColourWell> well = zov::toolkitboxes::makeFontColourWell();
    well->setSize(24, 24);
    int picks = 0;
    well->picked = [&](const t_jrgba &) { ++picks; };
    zovtest::clickComponent(*well);
    // The claim has to exist first, or the null target after the reset would prove nothing.
    ASSERT_NE(zov::toolkitboxes::colourPanelTarget(), nullptr);
    well.reset();
    EXPECT_EQ(zov::toolkitboxes::colourPanelTarget(), nullptr) << "the panel still answers a well that is gone";
    auto *selector =
        dynamic_cast<zov::toolkitboxes::ColourSelectorWithSwatches *>(zov::toolkitboxes::systemColourPanelSelector());
    ASSERT_NE(selector, nullptr);
    // A pick made after the well is gone must not reach its callback, so the counter stays at 0.
    selector->swatchPressed(1);
    zovtest::pumpMessages();
    EXPECT_EQ(picks, 0);
}

TEST_F(FontColourWell, TheFontsWindowShowsTheSelectionsColourInItsWell)
{
    zov::toolkitboxes::installColourClasses();
    cocoa_utils_fontpanel_init();
    cocoa_utils_fontpanel_show(1);
    ASSERT_EQ(cocoa_utils_fontpanel_isvisible(), 1);
    zov::app::FontPanelColourWell *well = zov::app::fontPanelColourWell();
    ASSERT_NE(well, nullptr) << "the Fonts window has no colour well";
    t_jrgba colour{0.0, 0.6, 0.0, 1.0};
    cocoa_utils_fontpanel_setselection(gensym("Arial"), &colour, 0, 0, 12);
    zovtest::clickComponent(*well);
    auto *selector =
        dynamic_cast<zov::toolkitboxes::ColourSelectorWithSwatches *>(zov::toolkitboxes::systemColourPanelSelector());
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->getCurrentColour().getGreen(), 153) << "the well did not take the selection's colour";
    cocoa_utils_fontpanel_show(0);
    EXPECT_EQ(cocoa_utils_fontpanel_isvisible(), 0);
    zov::app::deleteFontPanelWindow();
}

} // namespace
