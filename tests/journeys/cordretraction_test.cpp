/* A cord let go on the empty canvas, as a person sees it: dragged from a new box's outlet
   straight down and released there with Shift held (the slow retraction), it is seen drawn
   from the outlet part of the way down while its loose end draws back, and then it is gone. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "journeys/patcherwindow.h"
#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/screen.h"
#include "waiting.h"
#include "xsession.h"

namespace zovtest::journeys {
namespace {

namespace xs = xsession;

class CordRetraction : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xs::startFromEnvironment()) << "no X session"; }
    void TearDown() override
    {
        xs::run({"xdotool", "keyup", "shift"});
        if (zov.running()) {
            EXPECT_EQ(quitAnsweringAlerts(zov), 0) << "the quit sequence did not end the program cleanly";
        }
    }
    Program zov;
};

TEST_F(CordRetraction, ACordLetGoOnTheEmptyCanvasDrawsBackThenIsGone)
{
    ASSERT_TRUE(zov.start());
    const WindowId console = waitForWindow("Zov Console");
    ASSERT_NE(console, 0u);
    const std::optional<Rect> consoleArea = settledAreaOf(console);
    ASSERT_TRUE(consoleArea);
    ASSERT_TRUE(focusWindowAt(console, consoleArea->centreX(), consoleArea->centreY()));
    WindowId id = 0;
    ASSERT_TRUE(gestureArrives([] { press("ctrl+n"); }, [&] {
        const std::vector<WindowId> untitled = windowsTitled("^Untitled1$");
        id = untitled.empty() ? 0 : untitled.front();
        return id != 0;
    })) << "Ctrl+N shows no new patcher";
    PatcherWindow window(id);
    ASSERT_TRUE(window.settle());
    ASSERT_TRUE(window.focus());
    const std::optional<Rect> box = window.makeBox(60, 40, "+ 5");
    ASSERT_TRUE(box) << "a double-click on the new patcher's canvas makes no box";

    /* The box just made is selected: its handles lie 4 pixels outside it, and its outlet's
       mark begins 6 pixels in from its left edge, 7 wide. The cord goes straight down from the
       middle of the mark to the empty canvas 200 pixels below. */
    const int column = box->x + 4 + 9, top = box->bottom() - 4 - 2, end = box->bottom() + 200;
    ASSERT_LT(end + 20, window.canvas().bottom()) << "the canvas is too short for the cord";
    const Rect strip{column - 40, box->bottom() + 10, 80, end - box->bottom() - 10};
    const Shot empty = settledShot(strip);
    /* Whether the cord is drawn across the row y of the strip (as anything that differs from
       the empty canvas close to the column). */
    const auto drawnAt = [&](const Shot &shot, int y) {
        for (int x = strip.x; x < strip.right(); ++x)
            if (shot.at(x, y) != empty.at(x, y))
                return true;
        return false;
    };
    const int nearRow = strip.y + 5, farRow = strip.bottom() - 15;

    pressAndMove(column, top, column, end);
    ASSERT_TRUE(eventually([&] {
        const Shot s = shoot(strip);
        return drawnAt(s, nearRow) && drawnAt(s, farRow);
    }))
        << "the cord being dragged is not drawn down to the pointer";

    xs::run({"xdotool", "keydown", "shift"});
    releaseButton();
    xs::run({"xdotool", "keyup", "shift"});
    /* Part of it: still drawn next to the outlet, no longer near where it was let go. */
    EXPECT_TRUE(eventually([&] {
        const Shot s = shoot(strip);
        return drawnAt(s, nearRow) && !drawnAt(s, farRow);
    })) << "no frame showed the cord drawing back towards its outlet";
    EXPECT_TRUE(eventually([&] { return shoot(strip) == empty; }))
        << "the cord let go is still drawn: it was kept instead of freed";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
