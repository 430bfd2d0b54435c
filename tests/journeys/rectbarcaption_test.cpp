/* A rectangle bar's hover caption as a person meets it: a rectangle clicked (set), the pointer
   moved away and back over it shows a caption window just above the rectangle; moved away
   again, the caption goes. (That an unset one shows none is the bar suite's.) */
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

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

using RectbarCaptionJourney = AlertAnsweringJourney;

/* The shown windows lying over the rectangle's top edge, within a caption's height above it. */
std::vector<WindowId> captionsAbove(const Rect &rectangle, const std::vector<WindowId> &before)
{
    std::vector<WindowId> found;
    for (WindowId w : newWindows(before))
        if (const std::optional<Rect> a = areaOf(w))
            if (a->bottom() >= rectangle.y - 4 && a->bottom() <= rectangle.y + 4 && a->right() > rectangle.x &&
                a->x < rectangle.right())
                found.push_back(w);
    return found;
}

TEST_F(RectbarCaptionJourney, ASetRectangleHoveredShowsItsCaptionAboveItUntilThePointerLeaves)
{
    /* widgets.zovpat (locked, window at 20, 60): a "rectbar" of 200 by 20 at (40, 200) holding
       one unset rectangle from x 10 to 90. */
    const fs::path file = zov.home() / "Documents" / "widgets.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/widgets.zovpat", file, fs::copy_options::overwrite_existing);
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/journeysquare.svg", file.parent_path() / "journeysquare.svg",
                  fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("widgets"));
    ASSERT_TRUE(window.id() && window.settle());
    /* The console comes up over the window: closed, as a person clears the view. */
    const WindowId console = waitForWindow("Zov Console");
    if (const std::optional<Rect> consoleArea = console ? settledAreaOf(console) : std::nullopt) {
        ASSERT_TRUE(focusWindowAt(console, consoleArea->right() - 20, consoleArea->bottom() - 20));
        press("ctrl+w");
        ASSERT_TRUE(waitForNoWindow("Zov Console"));
    }
    ASSERT_TRUE(window.settle() && window.focus());

    const Rect c = window.canvas();
    const Rect rectangle{c.x + 40 + 10, c.y + 200, 80, 20};
    const std::vector<WindowId> before = settledWindows();
    clickAt(rectangle.centreX(), rectangle.y + 2);
    xs::moveTo(rectangle.centreX(), rectangle.y + 150);
    xs::moveTo(rectangle.centreX(), rectangle.y + 2);
    std::vector<WindowId> shown;
    ASSERT_TRUE(eventually([&] { return !(shown = captionsAbove(rectangle, before)).empty(); }))
        << "the set rectangle hovered shows no caption above it";
    ASSERT_TRUE(zov.running());

    xs::moveTo(rectangle.centreX(), rectangle.y + 150);
    EXPECT_TRUE(eventually([&] { return captionsAbove(rectangle, before).empty(); }))
        << "the caption stays after the pointer left";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
