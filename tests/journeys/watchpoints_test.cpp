/* The Watchpoints window as a person edits a watchpoint in it. The patcher opens with one
   watched cord; Window > Watchpoints lists it, its number disc in the watch colour. A click on
   the row's action cell opens the cell's menu; "break" chosen there turns the disc to the
   break colour, and one Ctrl+Z in the patcher's window brings "watch" back. */
#include <gtest/gtest.h>

#include <algorithm>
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

// The number disc's fill: the watch colour while the watchpoint watches, else the break colour.
constexpr unsigned kWatchDisc = 0xEBA158, kBreakDisc = 0xDD4652;

/* The bounds of the pixels of that colour in the shot, when there are enough of them to be a
   disc (the digits inside it and a few stray pixels elsewhere are not). */
std::optional<Rect> discOf(const Shot &shot, unsigned colour)
{
    int left = shot.area.right(), top = shot.area.bottom(), right = -1, bottom = -1;
    long count = 0;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y)
        for (int x = shot.area.x; x < shot.area.right(); ++x)
            if (shot.at(x, y) == colour) {
                ++count;
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x), bottom = std::max(bottom, y);
            }
    if (count < 80)
        return std::nullopt;
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

using WatchpointJourney = AlertAnsweringJourney;

TEST_F(WatchpointJourney, BreakChosenInTheActionCellIsOneUndoStep)
{
    const fs::path file = zov.home() / "Documents" / "watchpoints.zovpat";
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/watchpoints.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow patcher(waitForWindow("watchpoints"));
    ASSERT_TRUE(patcher.id() && patcher.settle() && patcher.focus()) << "the patcher did not open";

    // Window > Watchpoints: the Window menu's second item.
    MenuBar bar;
    ASSERT_TRUE(bar.find(patcher.id())) << "no menu opens from the patcher window's bar";
    constexpr size_t windowMenu = 4;
    ASSERT_GE(bar.titleCount(), 5u);
    const std::vector<Rect> items = bar.openAndListItems(windowMenu);
    bar.dismiss();
    ASSERT_GE(items.size(), 2u);
    ASSERT_TRUE(patcher.focus());
    ASSERT_EQ(bar.choose(windowMenu, items[1]), "");
    const WindowId window = waitForWindow("Watchpoints");
    ASSERT_NE(window, 0u) << "Window > Watchpoints opened no window";
    const std::optional<Rect> area = settledAreaOf(window);
    ASSERT_TRUE(area);
    std::optional<Rect> disc;
    ASSERT_TRUE(eventually([&] { return (disc = discOf(shoot(*area), kWatchDisc)).has_value(); }))
        << "the watched cord's row shows no disc in the watch colour";

    /* The action cell lies right of the number cell (22 pixels wide, the disc at its centre) and
       is 50 wide. Its menu opens as a window of its own: none, watch, break, break/watch. */
    const int cellX = disc->centreX() - 11 + 22 + 25, cellY = disc->centreY();
    const std::vector<WindowId> before = shownWindows();
    clickAt(cellX, cellY);
    WindowId menu = 0;
    ASSERT_TRUE(eventually([&] {
        for (WindowId w : newWindows(before))
            if (std::optional<Rect> a = areaOf(w); a && a->height > 40)
                menu = w;
        return menu != 0;
    })) << "a click on the action cell opened no menu";
    const std::optional<Rect> shownMenu = settledAreaOf(menu);
    ASSERT_TRUE(shownMenu);
    const int rowHeight = shownMenu->height / 4;
    clickAt(shownMenu->x + std::min(40, shownMenu->width / 2), shownMenu->y + rowHeight * 2 + rowHeight / 2);
    EXPECT_TRUE(eventually([&] { return discOf(shoot(*area), kBreakDisc) && !discOf(shoot(*area), kWatchDisc); }))
        << "\"break\" chosen left the disc in the watch colour";

    /* One Ctrl+Z in the patcher's window takes the change back. A window manager raises the
       patcher's window over the Watchpoints window when it is clicked: the person brings the
       Watchpoints window back with its command to read it. */
    ASSERT_TRUE(patcher.focus());
    ASSERT_TRUE(keyboardReaches(patcher.id()));
    press("ctrl+z");
    ASSERT_EQ(bar.choose(windowMenu, items[1]), "");
    const WindowId again = waitForWindow("Watchpoints");
    ASSERT_NE(again, 0u);
    const std::optional<Rect> shownAgain = settledAreaOf(again);
    ASSERT_TRUE(shownAgain);
    EXPECT_TRUE(eventually([&] {
        return discOf(shoot(*shownAgain), kWatchDisc) && !discOf(shoot(*shownAgain), kBreakDisc);
    })) << "Ctrl+Z did not bring \"watch\" back";
}

} // namespace
} // namespace zovtest::journeys
