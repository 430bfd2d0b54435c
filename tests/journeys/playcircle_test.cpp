/* The play circle as a person meets it in a locked patcher: its play triangle inside a whole
   ring, a click showing the pause bars (the ring unmoved) and a second the triangle again; and
   started by a key (a "key" object feeding it), its ring filling clockwise from the top until
   the triangle comes back. */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "journeys/patcherwindow.h"
#include "journeys/person.h"
#include "journeys/playcircleview.h"
#include "journeys/program.h"
#include "journeys/programjourney.h"
#include "journeys/screen.h"
#include "waiting.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

using PlayCircleJourney = ProgramJourney;

TEST_F(PlayCircleJourney, AClickShowsPauseAndASecondPlayAgain)
{
    /* playcircle.zovpat (locked): a "playcircle" of 60 by 60 at (60, 60). The ring's middle runs
       28.5 from the centre; the triangle covers the centre, the pause bars leave it between
       them, 8 to either side inside them. */
    const fs::path file = zov.home() / "Documents" / "playcircle.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/playcircle.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("playcircle"));
    ASSERT_TRUE(window.id() && window.settle() && window.focus());
    const Rect canvas = window.canvas();
    const int cx = canvas.x + 60 + 30, cy = canvas.y + 60 + 30;
    auto pixel = [](int x, int y) { return shoot(Rect{x, y, 1, 1}).pixels.front(); };
    auto centre = [&] { return pixel(cx, cy); };
    auto bottom = [&] { return pixel(cx, canvas.y + 60 + 58); };

    ASSERT_TRUE(eventually([&] { return nearColour(centre(), kPlayCircleLit); }))
        << std::hex << centre() << ": no play triangle drawn at the circle's centre";
    EXPECT_TRUE(nearColour(bottom(), kPlayCircleLit)) << std::hex << bottom() << ": the idle ring is not whole";

    clickAt(cx, cy);
    ASSERT_TRUE(eventually([&] { return !nearColour(centre(), kPlayCircleLit); })) << "a click did not show the pause bars";
    EXPECT_TRUE(nearColour(pixel(cx - 8, cy), kPlayCircleLit)) << std::hex << pixel(cx - 8, cy) << ": no left bar";
    EXPECT_TRUE(nearColour(pixel(cx + 8, cy), kPlayCircleLit)) << std::hex << pixel(cx + 8, cy) << ": no right bar";
    EXPECT_TRUE(nearColour(bottom(), kPlayCircleLit)) << "a click moved the ring";
    clickAt(cx, cy);
    ASSERT_TRUE(eventually([&] { return nearColour(centre(), kPlayCircleLit); })) << "a second click did not show the triangle again";
    EXPECT_TRUE(zov.running());
}

TEST_F(PlayCircleJourney, AKeyStartsTheCircleAndItsRingFillsClockwiseToTheEnd)
{
    /* playcirclekey.zovpat (locked): the circle as above, fed by a "key" object. The ring's
       middle runs 28.5 from the centre; a started circle draws its progress from the top,
       clockwise, over the grey ring. */
    const fs::path file = zov.home() / "Documents" / "playcirclekey.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/playcirclekey.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("playcirclekey"));
    ASSERT_TRUE(window.id() && window.settle() && window.focus());
    const Rect canvas = window.canvas();
    const ShownPlayCircle circle{canvas.x + 60 + 30, canvas.y + 60 + 30, 28};
    ASSERT_TRUE(eventually([&] { return circle.middle() && circle.bottom(); })) << "no idle circle: triangle and whole ring";

    // The keyboard goes to the canvas clicked away from the circle.
    ASSERT_TRUE(focusWindowAt(window.id(), canvas.x + 400, canvas.y + 300));
    type("a");
    ASSERT_TRUE(eventually([&] { return !circle.middle(); })) << "the key did not start the circle (no pause bars)";
    ASSERT_TRUE(eventually([&] { return !circle.bottom() && !circle.left(); }))
        << "the ring did not empty as it began to move";
    // Each quarter lights before the next: right (a quarter), bottom (a half), left (three).
    EXPECT_EQ(fillsClockwise(circle), "");
    ASSERT_TRUE(eventually([&] { return circle.middle(); })) << "the circle did not stop at the end (no triangle)";
    EXPECT_TRUE(circle.right() && circle.bottom() && circle.left()) << "a finished circle's ring is not whole";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
