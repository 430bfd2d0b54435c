/* The About window as a person meets it: Help > About Zov, chosen twice, shows one window of a
   fixed size (it offers its window manager no resizing, minimising or zooming); closed
   with Ctrl+W it goes, and chosen again it comes back. */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <regex>
#include <utility>
#include <string>
#include <vector>

#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/screen.h"
#include "waiting.h"

namespace zovtest::journeys {
namespace {

namespace xs = xsession;

/* The window functions the window offers its window manager (the second word of
   _MOTIF_WM_HINTS: 2 resize, 8 minimise, 16 maximise), or -1 when it sets none. */
long motifFunctions(WindowId window)
{
    const std::string hints = xs::xprop(window, "_MOTIF_WM_HINTS");
    std::smatch m;
    if (!std::regex_search(hints, m, std::regex("(0x[0-9a-fA-F]+|[0-9]+), *(0x[0-9a-fA-F]+|[0-9]+)")))
        return -1;
    return static_cast<long>(std::stoul(m[2].str(), nullptr, 0));
}

/* A point of the window that no About window covers, where a click gives it the keyboard. */
std::optional<std::pair<int, int>> uncoveredPoint(const Rect &area)
{
    std::vector<Rect> covers;
    for (WindowId w : windowsTitled("^About Zov 7$"))
        if (const std::optional<Rect> r = areaOf(w))
            covers.push_back(*r);
    const int inset = 12;
    for (const auto &[x, y] : std::vector<std::pair<int, int>>{{area.x + inset, area.bottom() - inset},
                                                               {area.right() - inset, area.bottom() - inset},
                                                               {area.x + inset, area.centreY()},
                                                               {area.right() - inset, area.centreY()}}) {
        bool covered = false;
        for (const Rect &c : covers)
            covered = covered || c.contains(x, y);
        if (!covered)
            return std::make_pair(x, y);
    }
    return std::nullopt;
}

class AboutJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xs::startFromEnvironment()) << "no X session";
        // On the bare server the toolkit writes the window functions only once the atom exists.
        ASSERT_TRUE(xs::internWindowManagerAtoms());
    }
    void TearDown() override
    {
        if (zov.running()) {
            EXPECT_EQ(zov.quit(), 0) << "the quit sequence did not end the program cleanly";
        }
    }

    /* Help > About Zov from the console's menu bar: empty once chosen, else what went wrong. */
    std::string chooseAbout()
    {
        const WindowId console = waitForWindow("Zov Console");
        const std::optional<Rect> area = console ? settledAreaOf(console) : std::nullopt;
        const auto point = area ? uncoveredPoint(*area) : std::nullopt;
        if (!point || !focusWindowAt(console, point->first, point->second))
            return "no console to choose from";
        if (!barFound_ && !(barFound_ = bar_.find(console)))
            return "the console's menu bar did not open";
        const size_t help = bar_.titleCount() - 1;
        const std::vector<Rect> items = bar_.openAndListItems(help);
        if (items.size() != 1) {
            bar_.dismiss();
            return "the Help menu lists " + std::to_string(items.size()) + " items, not About Zov alone";
        }
        bar_.dismiss();
        return bar_.choose(help, items[0]);
    }

    Program zov;
    MenuBar bar_;
    bool barFound_ = false;
};

TEST_F(AboutJourney, HelpAboutTwiceShowsOneFixedWindowThatClosesAndComesBack)
{
    ASSERT_TRUE(zov.start());
    ASSERT_EQ(chooseAbout(), "");
    const WindowId about = waitForWindow("About Zov 7");
    ASSERT_NE(about, 0u) << "no About window";
    const std::optional<Rect> area = settledAreaOf(about);
    ASSERT_TRUE(area);

    const long functions = motifFunctions(about);
    ASSERT_GE(functions, 0) << "the window offers its window manager no functions: "
                            << xs::xprop(about, "_MOTIF_WM_HINTS");
    EXPECT_EQ(functions & (2 | 8 | 16), 0) << "it can be resized, minimised or zoomed: " << functions;
    EXPECT_EQ(area->width, 492);

    ASSERT_EQ(chooseAbout(), "");
    settledWindows();
    const std::vector<WindowId> shown = windowsTitled("^About Zov 7$");
    ASSERT_EQ(shown.size(), 1u) << "About chosen twice shows one window";
    EXPECT_EQ(shown[0], about);

    ASSERT_TRUE(focusWindowAt(about, area->centreX(), area->centreY()));
    press("ctrl+w");
    ASSERT_TRUE(waitForNoWindow("About Zov 7")) << "Ctrl+W did not close the About window";

    ASSERT_EQ(chooseAbout(), "");
    const WindowId again = waitForWindow("About Zov 7");
    ASSERT_NE(again, 0u) << "About chosen after the close showed no window";
    settledWindows();
    EXPECT_EQ(windowsTitled("^About Zov 7$").size(), 1u);
    const std::optional<Rect> areaAgain = settledAreaOf(again);
    ASSERT_TRUE(areaAgain);
    EXPECT_EQ(areaAgain->width, area->width);
    EXPECT_EQ(areaAgain->height, area->height);
}

} // namespace
} // namespace zovtest::journeys
