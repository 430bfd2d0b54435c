/* The help at a box's inlet, as a person meets it: in an unlocked patcher a "print" box is
   typed; the pointer resting on its inlet shows the inlet's help in a bubble beside it (a window
   of its own), and the pointer moved away onto the empty canvas takes the bubble away. */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "journeys/patcherwindow.h"
#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/programjourney.h"
#include "journeys/screen.h"
#include "waiting.h"
#include "xsession.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

using HelpBubbleJourney = AlertAnsweringJourney;

TEST_F(HelpBubbleJourney, RestingOnAnInletShowsItsHelpAndMovingAwayTakesItAway)
{
    const fs::path file = zov.home() / "Documents" / "helpbubble.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/unlocked.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("helpbubble"));
    ASSERT_TRUE(window.id() && window.settle() && window.focus()) << "the unlocked patcher did not open";
    const std::optional<Rect> box = window.makeBox(60, 60, "print helpbubble");
    ASSERT_TRUE(box) << "a double-click on the canvas makes no box";
    /* A click on the empty canvas ends the selection, whose handles would lie over the inlet. */
    clickAt(window.canvas().x + 300, window.canvas().y + 200);
    settledShot(window.canvas());

    /* The first inlet's mark begins 6 pixels in from the box's left edge (4 more for the
       handles the found place still holds), 7 wide, along its top edge. */
    const int x = box->x + 4 + 9, y = box->y + 4 + 2;
    const std::vector<WindowId> before = shownWindows();
    std::vector<WindowId> bubbles;
    ASSERT_TRUE(gestureArrives(
        [&] {
            xs::moveTo(x + 1, y + 1);
            xs::moveTo(x, y);
        },
        [&] { return !(bubbles = newWindows(before)).empty(); }))
        << "resting on the print's inlet showed no help bubble";
    const std::optional<Rect> bubble = settledAreaOf(bubbles.front());
    ASSERT_TRUE(bubble) << "the bubble went before it settled";
    EXPECT_GT(bubble->width, 20) << "the bubble shows no text";
    EXPECT_LT(std::abs(bubble->y - y), 60) << "the bubble is not beside the inlet";

    xs::moveTo(window.canvas().x + 300, window.canvas().y + 200);
    EXPECT_TRUE(eventually([&] { return !areaOf(bubbles.front()); })) << "the bubble stayed once the pointer left";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
