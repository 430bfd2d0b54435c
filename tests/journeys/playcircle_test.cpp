/* The play circle as a person meets it in a locked patcher: its play triangle inside a whole
   ring, a click showing the pause bars (the ring unmoved) and a second the triangle again; and
   started by a key (a "key" object feeding it), its ring filling clockwise from the top until
   the triangle comes back. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "journeys/patcherwindow.h"
#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/programjourney.h"
#include "journeys/screen.h"
#include "waiting.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

/* The interface colour of the symbol and the progress ("toolbar_enabled_off"). */
constexpr unsigned kSymbol = 0xD1D1D6;

bool near(unsigned p, unsigned colour)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>(p >> shift & 0xff) - static_cast<int>(colour >> shift & 0xff)) > 8)
            return false;
    return true;
}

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

    ASSERT_TRUE(eventually([&] { return near(centre(), kSymbol); }))
        << std::hex << centre() << ": no play triangle drawn at the circle's centre";
    EXPECT_TRUE(near(bottom(), kSymbol)) << std::hex << bottom() << ": the idle ring is not whole";

    clickAt(cx, cy);
    ASSERT_TRUE(eventually([&] { return !near(centre(), kSymbol); })) << "a click did not show the pause bars";
    EXPECT_TRUE(near(pixel(cx - 8, cy), kSymbol)) << std::hex << pixel(cx - 8, cy) << ": no left bar";
    EXPECT_TRUE(near(pixel(cx + 8, cy), kSymbol)) << std::hex << pixel(cx + 8, cy) << ": no right bar";
    EXPECT_TRUE(near(bottom(), kSymbol)) << "a click moved the ring";
    clickAt(cx, cy);
    ASSERT_TRUE(eventually([&] { return near(centre(), kSymbol); })) << "a second click did not show the triangle again";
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
    const int cx = canvas.x + 60 + 30, cy = canvas.y + 60 + 30;
    auto lit = [](int x, int y) { return near(shoot(Rect{x, y, 1, 1}).pixels.front(), kSymbol); };
    auto right = [&] { return lit(canvas.x + 60 + 58, cy); };
    auto bottom = [&] { return lit(cx, canvas.y + 60 + 58); };
    auto left = [&] { return lit(canvas.x + 60 + 1, cy); };
    ASSERT_TRUE(eventually([&] { return lit(cx, cy) && bottom(); })) << "no idle circle: triangle and whole ring";

    // The keyboard goes to the canvas clicked away from the circle.
    ASSERT_TRUE(focusWindowAt(window.id(), canvas.x + 400, canvas.y + 300));
    type("a");
    ASSERT_TRUE(eventually([&] { return !lit(cx, cy); })) << "the key did not start the circle (no pause bars)";
    ASSERT_TRUE(eventually([&] { return !bottom() && !left(); })) << "the ring did not empty as it began to move";
    // Each quarter lights before the next: right (a quarter), bottom (a half), left (three).
    bool rightFirst = false, bottomSecond = false;
    ASSERT_TRUE(eventually([&] {
        rightFirst = !left() && !bottom();
        return right();
    })) << "the ring never reached its right side";
    EXPECT_TRUE(rightFirst) << "the right lit only with the bottom or the left";
    ASSERT_TRUE(eventually([&] {
        bottomSecond = !left();
        return bottom();
    })) << "the ring never reached its bottom";
    EXPECT_TRUE(bottomSecond) << "the bottom lit only with the left";
    EXPECT_TRUE(right()) << "the right went dark again";
    ASSERT_TRUE(eventually([&] { return left(); })) << "the ring never reached its left side";
    ASSERT_TRUE(eventually([&] { return lit(cx, cy); })) << "the circle did not stop at the end (no triangle)";
    EXPECT_TRUE(right() && bottom() && left()) << "a finished circle's ring is not whole";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
