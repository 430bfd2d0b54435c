/*
 * Follows one client of the shared colour panel from claim to release. The client's callback,
 * record, turns each call into a short line in a log, and the test compares the whole log, so both
 * the order and the number of calls are checked. Colours set by the program must leave the log
 * empty, while changes made in the selector must appear in it.
 */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "colourtest.h"
#include "kernel/symbols.h"
#include "time/inputstate.h"
#include "object/objects.h"
#include "toolkit/colourboxes/colourpanel.h"
#include "toolkit/colourboxes/colourselectorwithswatches.h"
#include "toolkit/colourboxes/systemcolourpanel.h"

namespace {

// record is a plain function with no state of its own, so the log lives here for the whole process
// and has to be cleared when a test starts.
std::vector<std::string> &heard()
{
    static std::vector<std::string> log;
    return log;
}

void record(void *, long phase, t_jrgba *colour)
{
    // A line is the phase, followed by green as a byte when a colour is passed: phase 2 with green
    // 0.5 gives "2 128", and phase 3 with a null colour gives "3".
    std::string line = std::to_string(phase);
    if (colour)
        line += " " + std::to_string(static_cast<int>(colour->green * 255 + 0.5));
    heard().push_back(line);
}

class SystemColourPanel : public zovtest::ColourTest {};

TEST_F(SystemColourPanel, TheUsersChangesGoToTheClientAndTheProgramsDoNotComeBack)
{
    heard().clear();
    t_colorproxy *client = colorproxy_new(&record, nullptr);
    t_jrgba start{0.0, 0.2, 0.0, 1.0};
    colorproxy_enable(client, &start, 1);
    auto *selector = dynamic_cast<zov::toolkitboxes::ColourSelectorWithSwatches *>(
        zov::toolkitboxes::systemColourPanelSelector());
    ASSERT_NE(selector, nullptr);
    EXPECT_TRUE(selector->isShowing());
    EXPECT_TRUE(selector->getFlags() & zov::toolkit::JColourSelector::showAlphaChannel);
    EXPECT_EQ(selector->getCurrentColour().getGreen(), 51);
    EXPECT_TRUE(zov::toolkitboxes::colourPanelShown());

    // The program's own colour shows without an echo.
    t_jrgba programs{0.0, 0.4, 0.0, 1.0};
    colorproxy_setcolor(client, &programs);
    zovtest::pumpMessages();
    EXPECT_EQ(selector->getCurrentColour().getGreen(), 102);
    EXPECT_TRUE(heard().empty());

    // The user's drag, the button held: each step reaches the client.
    zov::time::InputSource held{};
    held.leftMouseDown = [] { return true; };
    // The real input source is kept and put back after the drag, so later code does not see the
    // button as held.
    const zov::time::InputSource previous = zov::time::setInputSource(held);
    selector->swatchPressed(1); // white
    zovtest::pumpMessages();
    // Saturation 0 and brightness 0.5 make a mid grey, whose green of 0.5 is logged as 128.
    selector->setSV(0.0f, 0.5f);
    zovtest::pumpMessages();
    zov::time::setInputSource(previous);
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 255", "2 128"}));

    // Closing the window releases the client: its series ends, then it loses the panel.
    zov::toolkitboxes::closeSystemColourPanel();
    EXPECT_FALSE(selector->isShowing());
    EXPECT_FALSE(zov::toolkitboxes::colourPanelShown());
    EXPECT_EQ(zov::toolkitboxes::colourPanelTarget(), nullptr);
    // The last two calls carry no colour, so their lines hold the phase alone.
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 255", "2 128", "3", "4"}));
    object_free(client);
}

} // namespace
