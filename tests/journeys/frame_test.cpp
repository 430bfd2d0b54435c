/* A patcher window's frame as a person meets it. The patcher opens with a subpatcher on a tab
   and a box whose object raises an error with a link and a "Don't show again" key once the
   window shows (the witness external): the yellow bar slides in; a click on it points at the
   box; "Don't show again" ticked and the close button clicked, the bar slides out. A
   right-click on the tab bar and its one item take the root patcher off its tab, and again put
   it back; a click on its tab shows it. Window > Sidebar opens the drawer with the console;
   the divider dragged left widens it, and a new window's drawer opens that wide. Started
   again, the window shows the error's bar no more. */
#include <gtest/gtest.h>

#include <algorithm>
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

unsigned red(unsigned c) { return (c >> 16) & 0xff; }
unsigned green(unsigned c) { return (c >> 8) & 0xff; }
unsigned blue(unsigned c) { return c & 0xff; }

/* The message bar's yellow, between its top and bottom colours. */
bool barYellow(unsigned c) { return red(c) >= 248 && green(c) >= 228 && green(c) <= 244 && blue(c) >= 145 && blue(c) <= 184; }

/* The bounds of the bar's yellow in the shot, if any shows. */
std::optional<Rect> yellowBand(const Shot &shot)
{
    int left = shot.area.right(), top = shot.area.bottom(), right = -1, bottom = -1;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y)
        for (int x = shot.area.x; x < shot.area.right(); ++x)
            if (barYellow(shot.at(x, y))) {
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x), bottom = std::max(bottom, y);
            }
    if (right < 0)
        return std::nullopt;
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

class FrameJourney : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xs::startFromEnvironment()) << "no X session"; }
    void TearDown() override
    {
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
    /* Window > Sidebar in the window; the drawer's width as the screen shows it, right of the
       divider (nullopt when no divider showed). */
    std::optional<int> openSidebar(PatcherWindow &window)
    {
        if (!chooseWindowSidebar(window))
            return std::nullopt;
        std::optional<int> divider;
        eventually([&] {
            const std::optional<Rect> area = settledAreaOf(window.id());
            divider = area ? dividerColumn(*area, area->centreY()) : std::nullopt;
            return divider.has_value();
        });
        const std::optional<Rect> area = settledAreaOf(window.id());
        if (!divider || !area)
            return std::nullopt;
        return area->right() - (*divider + 6);
    }

    Program zov;
};

TEST_F(FrameJourney, TheBarTabsAndSidebarAnswerAndTheErrorStaysAwayOnceDismissed)
{
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/frame.zovpat");
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("frame"));
    ASSERT_TRUE(window.id() && window.settle()) << "the patcher did not open";

    // The error's bar slides in along the top of the window's content.
    std::optional<Rect> band;
    ASSERT_TRUE(eventually([&] {
        band = yellowBand(shoot(window.canvas()));
        return band && band->height >= 24;
    })) << "no message bar showed; the console read:\n" << copyConsoleRows();
    EXPECT_GE(band->width, window.canvas().width - 2);
    EXPECT_LE(band->y - window.canvas().y, 1) << "the bar lies at the top of the content";

    // A click on the bar, away from its link, points at the box in error.
    const Rect below{window.canvas().x, band->bottom(), window.canvas().width, window.canvas().bottom() - band->bottom()};
    const Shot beforeClick = settledShot(below);
    clickAt(band->x + band->width / 2, band->centreY());
    EXPECT_TRUE(eventually([&] { return shoot(below) != beforeClick; })) << "the click on the bar pointed at nothing";

    // "Don't show again": the grey square right of the texts, left of the close button.
    const Shot bar = shoot(*band);
    std::optional<int> square;
    for (int x = band->x + band->width / 2; x < band->right() - 24 && !square; ++x) {
        const unsigned c = bar.at(x, band->centreY());
        if (!barYellow(c) && red(c) < 200 && red(c) == green(c))
            square = x;
    }
    ASSERT_TRUE(square) << "no check box shows in the bar";
    clickAt(*square + 5, band->centreY());
    clickAt(band->right() - 13, band->centreY());
    EXPECT_TRUE(eventually([&] { return !yellowBand(shoot(window.canvas())); })) << "the close button left the bar";

    // The tab bar: the root patcher's tab and the subpatcher's. A right-click and the menu's
    // one item take the root off its tab; Ctrl+Z puts it back; a click on it shows it again.
    const Rect tabBar{window.canvas().x, window.canvas().y, window.canvas().width, 26};
    const Rect content{window.canvas().x, tabBar.bottom(), window.canvas().width,
                       window.canvas().bottom() - tabBar.bottom()};
    const Shot rootTabs = settledShot(tabBar), rootCanvas = settledShot(content);
    // The tab bar's menu: a right-click on its empty part, then its one item, the menu's first row.
    auto toggleRootTab = [&] {
        const int x = tabBar.right() - 60, y = tabBar.centreY();
        const Rect underPointer = onScreen({x, y, 240, 60});
        const Shot before = settledShot(underPointer);
        xs::moveTo(x, y);
        xs::click(3);
        std::optional<Rect> menu;
        if (!eventually([&] { return (menu = difference(before, shoot(underPointer))).has_value(); }))
            return false;
        clickAt(menu->x + std::min(40, menu->width / 2), menu->y + std::min(12, menu->height / 2));
        return true;
    };
    ASSERT_TRUE(toggleRootTab()) << "the right-click on the tab bar showed no menu";
    ASSERT_TRUE(eventually([&] { return shoot(tabBar) != rootTabs && shoot(content) != rootCanvas; }))
        << "\"Show Root Patcher on Tab\" left the tabs as they were";
    const Shot oneTab = settledShot(tabBar);
    press("ctrl+z");
    ASSERT_TRUE(eventually([&] { return settledShot(tabBar) != oneTab; })) << "Ctrl+Z did not bring the root patcher's tab back";
    // Its tab clicked, the root patcher shows.
    clickAt(tabBar.x + 30, tabBar.centreY());
    EXPECT_TRUE(eventually([&] { return settledShot(content) == rootCanvas; })) << "the root patcher's tab did not show it";

    // Window > Sidebar: the drawer with the console; the divider dragged 100 pixels left.
    const std::optional<int> opened = openSidebar(window);
    ASSERT_TRUE(opened) << "Window > Sidebar opened no drawer";
    EXPECT_GT(*opened, 100);
    const std::optional<Rect> area = settledAreaOf(window.id());
    ASSERT_TRUE(area);
    const std::optional<int> divider = dividerColumn(*area, area->centreY());
    ASSERT_TRUE(divider);
    drag(*divider + 3, area->centreY(), *divider - 97, area->centreY());
    EXPECT_TRUE(eventually([&] {
        const std::optional<int> now = dividerColumn(*area, area->centreY());
        return now && *now == *divider - 100;
    })) << "the dragged divider did not move";
    const int width = area->right() - (*divider - 100 + 6);

    // A new window's drawer opens as wide.
    ASSERT_TRUE(window.focus());
    WindowId made = 0;
    ASSERT_TRUE(gestureArrives([] { press("ctrl+n"); }, [&] {
        const std::vector<WindowId> untitled = windowsTitled("^Untitled1$");
        made = untitled.empty() ? 0 : untitled.front();
        return made != 0;
    })) << "Ctrl+N showed no window";
    PatcherWindow next(made);
    ASSERT_TRUE(next.settle());
    const std::optional<int> nextWidth = openSidebar(next);
    ASSERT_TRUE(nextWidth) << "Window > Sidebar opened no drawer in the new window";
    EXPECT_EQ(*nextWidth, width);

    // Started again: the error comes (the witness says so in the console), its bar does not.
    ASSERT_EQ(quitAnsweringAlerts(zov), 0);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow again(waitForWindow("frame"));
    ASSERT_TRUE(again.id() && again.settle());
    ASSERT_TRUE(eventually([] { return copyConsoleRows().find("troubled raised its error") != std::string::npos; }))
        << "the witness raised no error at the second start";
    EXPECT_FALSE(yellowBand(settledShot(again.canvas()))) << "the dismissed error's bar showed again";
}

} // namespace
} // namespace zovtest::journeys
