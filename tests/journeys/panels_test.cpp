/* The shared panels as a person meets them. Help > About Zov, chosen twice, shows one window
   of a fixed size (it offers its window manager no resizing, minimising or zooming); closed
   with Ctrl+W it goes, and chosen again it comes back. In an unlocked patcher both boxes
   selected with Ctrl+A, Ctrl+T opens "Fonts", showing their size; a family and a size clicked there change both
   boxes (seen in the saved file), and Ctrl+Z in the patcher, once for each choice, gives both
   their font back. */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <optional>
#include <regex>
#include <utility>
#include <string>
#include <vector>

#include "journeys/patcherwindow.h"
#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/screen.h"
#include "waiting.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

struct BoxFont {
    std::string name;
    double size = 0;
    bool operator==(const BoxFont &) const = default;
};

/* Each box's font by its text, the patcher's defaults where a box keeps none. */
std::map<std::string, BoxFont> fontsIn(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::map<std::string, BoxFont> fonts;
    const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    if (document.is_discarded() || !document.contains("patcher"))
        return fonts;
    const nlohmann::json &patcher = document["patcher"];
    for (const nlohmann::json &entry : patcher.value("boxes", nlohmann::json::array())) {
        const nlohmann::json &box = entry["box"];
        fonts[box.value("text", "")] = {box.value("fontname", patcher.value("default_fontname", "")),
                                        box.value("fontsize", patcher.value("default_fontsize", 0.0))};
    }
    return fonts;
}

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

class PanelJourney : public ::testing::Test {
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
        if (items.size() != 2) {
            bar_.dismiss();
            return "the Help menu lists " + std::to_string(items.size()) + " items, not About Zov and Documentation";
        }
        bar_.dismiss();
        return bar_.choose(help, items[0]);
    }

    Program zov;
    MenuBar bar_;
    bool barFound_ = false;
};

TEST_F(PanelJourney, HelpAboutTwiceShowsOneFixedWindowThatClosesAndComesBack)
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

TEST_F(PanelJourney, CtrlTChangesBothSelectedBoxesAndCtrlZGivesTheirFontBack)
{
    /* paneltargets.zovpat (unlocked, canvas at 20, 420): "t b b" at (40, 40) and "print out"
       at (40, 160), both in the patcher's Arial 12. */
    const fs::path file = zov.home() / "Documents" / "paneltargets.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/paneltargets.zovpat", file, fs::copy_options::overwrite_existing);
    const std::map<std::string, BoxFont> before = fontsIn(file);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow targets(waitForWindow("paneltargets"));
    ASSERT_TRUE(targets.id() && targets.settle() && targets.focus());

    press("ctrl+a");
    press("ctrl+t");
    const WindowId panel = waitForWindow("Fonts");
    ASSERT_NE(panel, 0u) << "Ctrl+T showed no font panel";
    const std::optional<Rect> area = settledAreaOf(panel);
    ASSERT_TRUE(area);

    /* Both boxes are in size 12: the panel opens with it lit, the fourth of the sizes. */
    const int litX = area->x + 300, litY = area->y + 40 + 3 * 22 + 11;
    EXPECT_TRUE(eventually([&] { return shoot({litX, litY, 1, 1}).at(litX, litY) == 0xb5cdefu; }))
        << "the panel does not show the boxes' size";

    /* The families at (8, 8) and the sizes at (236, 40), rows of 22: the first family, and
       the ninth size, 24. */
    clickAt(area->x + 60, area->y + 8 + 11);
    clickAt(area->x + 260, area->y + 40 + 8 * 22 + 11);

    ASSERT_TRUE(targets.focus());
    std::map<std::string, BoxFont> changed;
    ASSERT_TRUE(eventually([&] {
        if (!targets.save(file))
            return false;
        changed = fontsIn(file);
        return changed.size() == 2 && changed.begin()->second.size == 24 && changed.rbegin()->second.size == 24;
    })) << "the size did not reach both boxes";
    const BoxFont first = changed.begin()->second;
    EXPECT_NE(first.name, before.begin()->second.name) << "the family did not change";
    for (const auto &[text, font] : changed)
        EXPECT_EQ(font, first) << text << " did not take the same font";

    press("ctrl+z");
    press("ctrl+z");
    std::map<std::string, BoxFont> restored;
    EXPECT_TRUE(eventually([&] {
        if (!targets.save(file))
            return false;
        restored = fontsIn(file);
        return restored == before;
    })) << "two Ctrl+Z did not give both boxes their font back";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
