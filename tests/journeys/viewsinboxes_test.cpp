/* Views shown inside boxes, as a person meets them. A dictionary view following a named
   dictionary: a branch's triangle clicked closes the branch, and a box typed that reads more
   entries into the dictionary shows them. A double click on a "dvwindow" box in a locked
   patcher opens the dictionary window. In a locked patcher, a click on an empty spot of a
   click-through subpatcher box reaches the colour well behind it. A box drawing with an OpenGL
   context of its own shows its red over the box, the red follows the window moved, and a
   contextual press on it reaches the box through the canvas. */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "journeys/patcherwindow.h"
#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/screen.h"
#include "waiting.h"
#include "xsession.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

/* The bands of rows holding pure-ish red ink in the area, top to bottom: one per row of text a
   dictionary view draws in red. */
std::vector<Rect> redRows(const Shot &shot)
{
    std::vector<Rect> rows;
    int runTop = -1, left = 0, right = 0, gap = 0;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y) {
        int rowLeft = shot.area.right(), rowRight = -1;
        for (int x = shot.area.x; x < shot.area.right(); ++x) {
            const unsigned p = shot.at(x, y);
            const unsigned r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
            if (r > 180 && g < 110 && b < 110) {
                rowLeft = std::min(rowLeft, x);
                rowRight = std::max(rowRight, x);
            }
        }
        if (rowRight >= 0) {
            if (runTop < 0)
                runTop = y, left = rowLeft, right = rowRight;
            left = std::min(left, rowLeft), right = std::max(right, rowRight);
            gap = 0;
        } else if (runTop >= 0 && ++gap > 3) {
            rows.push_back({left, runTop, right - left + 1, y - gap - runTop + 1});
            runTop = -1;
        }
    }
    if (runTop >= 0)
        rows.push_back({left, runTop, right - left + 1, shot.area.bottom() - runTop});
    return rows;
}

/* The rectangle around the pixels of exactly that colour, when at least that many show. */
std::optional<Rect> areaInColour(const Shot &shot, unsigned colour, int atLeast = 500)
{
    int left = shot.area.right(), top = shot.area.bottom(), right = -1, bottom = -1, count = 0;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y)
        for (int x = shot.area.x; x < shot.area.right(); ++x)
            if (shot.at(x, y) == colour) {
                ++count;
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x), bottom = std::max(bottom, y);
            }
    if (count < atLeast)
        return std::nullopt;
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

class ViewsInBoxes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xsession::startFromEnvironment()) << "no X session";
        began_ = std::chrono::steady_clock::now();
    }
    void TearDown() override
    {
        std::printf("[ wall time ] %s: %.1f s\n", ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count());
        if (zov.running()) {
            EXPECT_EQ(quitAnsweringAlerts(zov), 0) << "the quit sequence did not end the program cleanly";
        }
    }
    fs::path copyOf(const fs::path &file)
    {
        const fs::path copy = zov.home() / "Documents" / file.filename();
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        return copy;
    }
    PatcherWindow openFile(const fs::path &file, const std::string &title)
    {
        PatcherWindow none(0);
        if (!zov.start({file.string()}))
            return none;
        PatcherWindow window(waitForWindow(title));
        if (!window.id() || !window.settle() || !window.focus())
            return none;
        return window;
    }
    /* The console comes up over the window and nothing raises the window again on a bare
       server: closed as a person clears the view. */
    void closeConsole(PatcherWindow &window)
    {
        const WindowId console = waitForWindow("Zov Console");
        if (const std::optional<Rect> area = console ? settledAreaOf(console) : std::nullopt) {
            ASSERT_TRUE(focusWindowAt(console, area->right() - 20, area->bottom() - 20));
            press("ctrl+w");
            EXPECT_TRUE(waitForNoWindow("Zov Console"));
            ASSERT_TRUE(window.settle());
        }
    }

    Program zov;
    std::chrono::steady_clock::time_point began_;
};

TEST_F(ViewsInBoxes, ADictionaryViewClosesABranchAndShowsTheDictionaryChanged)
{
    /* dictview.zovpat (locked): "dict journeydict" holding {a: 1, branch: {x, y, z}, b: 2}, a
       "dict.view" of 300 by 300 at (20, 20) drawing red text on white, told to follow
       "journeydict" by the witness. */
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/dictview.zovpat");
    copyOf(ZOV_JOURNEY_FIXTURES "/dictview-more.json");
    PatcherWindow window(openFile(file, "dictview"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the file in a window";
    ASSERT_NO_FATAL_FAILURE(closeConsole(window));
    const Rect canvas = window.canvas();
    const Rect view{canvas.x + 20, canvas.y + 20, 300, 300};
    std::vector<Rect> rows;
    ASSERT_TRUE(eventually([&] { return (rows = redRows(settledShot(view))).size() == 6; }))
        << "the view does not show the dictionary's six rows (a, branch, x, y, z, b): " << rows.size();

    /* The branch is the second row; its triangle is the ink at the row's left. */
    const Rect branch = rows[1];
    ASSERT_TRUE(window.focus());
    clickAt(branch.x + 4, branch.centreY());
    EXPECT_TRUE(eventually([&] { return (rows = redRows(settledShot(view))).size() == 3; }))
        << "the triangle did not close the branch: " << rows.size() << " rows";

    /* A box typed into the unlocked patcher reads more entries into the same dictionary. */
    press("ctrl+e");
    ASSERT_TRUE(window.makeBox(400, 250, "dict journeydict dictview-more.json").has_value())
        << "no box was made by a double click and typing";
    EXPECT_TRUE(eventually([&] { return (rows = redRows(settledShot(view))).size() == 8; }))
        << "the view did not show the dictionary changed (a, branch, x, y, z, b, c, d): " << rows.size() << " rows";
    EXPECT_TRUE(zov.running());
}

TEST_F(ViewsInBoxes, ADoubleClickOnADictionaryWindowBoxOpensItsWindow)
{
    /* dvwindow.zovpat (locked): one "dvwindow" object box of 100 by 22 at (60, 60). */
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/dvwindow.zovpat");
    PatcherWindow window(openFile(file, "dvwindow"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the file in a window";
    ASSERT_NO_FATAL_FAILURE(closeConsole(window));
    const Rect canvas = window.canvas();
    ASSERT_TRUE(window.focus());
    doubleClickAt(canvas.x + 100, canvas.y + 71);
    const WindowId shown = waitForWindow("Dictionary");
    ASSERT_NE(shown, 0u) << "the double click did not open the dictionary window";
    const std::optional<Rect> area = settledAreaOf(shown);
    ASSERT_TRUE(area);
    EXPECT_GT(area->width, 100);
    EXPECT_TRUE(zov.running());
}

TEST_F(ViewsInBoxes, AClickThroughAnEmptySpotOfALockedSubpatcherBoxReachesTheBoxBehind)
{
    /* clickthrough.zovpat (locked): a click-through subpatcher box of 240 by 170 at (40, 40),
       whose locked patcher holds only a green well at (30, 30), over a blue "colorwell" of 40 by
       40 at (200, 150) (the contained patcher draws no background: the blue shows). Without
       click-through the holder keeps that click. The well behind opens its palette when
       clicked: the palette's first cell is 179 106 226. */
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/clickthrough.zovpat");
    PatcherWindow window(openFile(file, "clickthrough"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the file in a window";
    ASSERT_NO_FATAL_FAILURE(closeConsole(window));
    /* The holder's green well, at (70, 70) of the patcher, is found on the screen; the middle
       of the well behind lies 150 and 100 from it. */
    std::optional<Rect> well;
    ASSERT_TRUE(eventually([&] { return (well = areaInColour(settledShot(window.canvas()), 0x00FF00)).has_value(); }))
        << "the subpatcher box's green well is not drawn";
    ASSERT_TRUE(window.focus());
    clickAt(well->x + 150, well->y + 100);
    EXPECT_TRUE(eventually([&] { return areaInColour(settledShot(screenArea()), 0xB36AE2, 300).has_value(); }))
        << "the click on the holder's empty spot did not reach the colour well behind it";
    EXPECT_TRUE(zov.running());
}

TEST_F(ViewsInBoxes, AnOpenGLBoxsRedFollowsItsWindowAndTakesAContextualPress)
{
    /* glbox.zovpat (locked): a canvas of 440 by 400 whose one box, of 160 by 120 at (40, 40), is
       the test external `externals/journeyglbox`: an OpenGL context of its own over the box,
       cleared to red, green once a contextual press reaches the box. */
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/glbox.zovpat");
    const fs::path bundle = zov.home() / "Documents" / "journeyglbox.zvo" / "Contents" / "Linux";
    fs::create_directories(bundle);
    fs::copy_file(ZOV_JOURNEY_GLBOX, bundle / "journeyglbox.so");
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0); // the program draws with Mesa's llvmpipe, as CI's servers have no GPU
    PatcherWindow window(openFile(file, "glbox"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the file in a window";
    ASSERT_NO_FATAL_FAILURE(closeConsole(window));
    const Rect canvas = window.canvas();
    const Rect box{canvas.x + 40, canvas.y + 40, 160, 120};
    std::optional<Rect> red;
    ASSERT_TRUE(eventually([&] { return (red = areaInColour(settledShot(canvas), 0xFF0000, 10000)).has_value(); }))
        << "the box's context drew no red";
    EXPECT_NEAR(red->centreX(), box.centreX(), 4) << "the red is not over the box";
    EXPECT_NEAR(red->centreY(), box.centreY(), 4) << "the red is not over the box";
    EXPECT_GE(red->width, 150);

    /* Moved by its title bar under a window manager; on a bare server by the one other client
       that moves windows there. */
    const Rect before = window.area();
    if (xs::hasWindowManager())
        drag(before.x + 200, before.y - 10, before.x + 520, before.y + 240);
    else
        xs::run({"xdotool", "windowmove", std::to_string(window.id()), std::to_string(before.x + 320),
                 std::to_string(before.y + 250)});
    std::optional<Rect> after;
    ASSERT_TRUE(eventually([&] { return (after = settledAreaOf(window.id())) && after->x >= before.x + 250; }))
        << "the window did not move";
    const Rect moved{box.x + after->x - before.x, box.y + after->y - before.y, box.width, box.height};
    EXPECT_TRUE(eventually([&] {
        const std::optional<Rect> now = areaInColour(settledShot(screenArea()), 0xFF0000, 10000);
        return now && std::abs(now->centreX() - moved.centreX()) <= 4 && std::abs(now->centreY() - moved.centreY()) <= 4 &&
               now->width < 200;
    })) << "the red did not follow the window, or stayed where the box was";

    EXPECT_TRUE(gestureArrives(
        [&] {
            xs::moveTo(moved.centreX(), moved.centreY());
            xs::click(3);
        },
        [&] { return areaInColour(shoot(moved), 0x00FF00, 10000).has_value(); }))
        << "the contextual press over the context did not reach the box";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
