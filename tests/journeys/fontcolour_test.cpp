/* The Fonts window's colour well as a person meets it: both boxes of an unlocked patcher
   selected with Ctrl+A, Ctrl+T opens "Fonts"; a click on its text colour well opens "Colors",
   and a swatch clicked there gives both boxes that text colour (drawn, and in the saved file).
   Ctrl+Z in the patcher gives them their colour back. */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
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

/* Each box's "textcolor" as 0-255 channels, in the file's order; empty for a box that keeps
   none. */
std::vector<std::vector<int>> textColoursIn(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::vector<int>> colours;
    const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    if (document.is_discarded() || !document.contains("patcher"))
        return colours;
    for (const nlohmann::json &entry : document["patcher"].value("boxes", nlohmann::json::array())) {
        std::vector<int> channels;
        for (const nlohmann::json &c : entry["box"].value("textcolor", nlohmann::json::array()))
            if (c.is_number())
                channels.push_back(static_cast<int>(std::lround(c.get<double>() * 255)));
        colours.push_back(channels);
    }
    return colours;
}

std::vector<std::pair<int, int>> fontColourPlacesOf(const Shot &shot, unsigned colour)
{
    std::vector<std::pair<int, int>> places;
    for (int y = 0; y < shot.area.height; ++y)
        for (int x = 0; x < shot.area.width; ++x)
            if ((shot.pixels[static_cast<size_t>(y * shot.area.width + x)] & 0xffffffu) == colour)
                places.emplace_back(shot.area.x + x, shot.area.y + y);
    return places;
}

/* Pixels of the area clearly red: the swatch's text, antialiased. */
long reddish(const Rect &area)
{
    const Shot shot = shoot(area);
    return std::count_if(shot.pixels.begin(), shot.pixels.end(), [](unsigned p) {
        const int r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
        return r > g + 60 && std::abs(g - b) < 16;
    });
}

using FontColourJourney = ProgramJourney;

TEST_F(FontColourJourney, ASwatchPickedThroughTheFontsWellColoursBothSelectedBoxesTextAndCtrlZTakesItBack)
{
    /* paneltargets.zovpat (unlocked, canvas at 20, 420): "t b b" at (40, 40) and "print out"
       at (40, 160), both keeping no text colour of their own. The panel's ninth swatch is
       207 95 95. */
    const fs::path file = zov.home() / "Documents" / "paneltargets.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/paneltargets.zovpat", file, fs::copy_options::overwrite_existing);
    const std::vector<std::vector<int>> before = textColoursIn(file);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow targets(waitForWindow("paneltargets"));
    ASSERT_TRUE(targets.id() && targets.settle() && targets.focus());
    const Rect c = targets.canvas();
    const Rect first{c.x + 40, c.y + 40, 60, 22}, second{c.x + 40, c.y + 160, 80, 22};
    ASSERT_EQ(reddish(first) + reddish(second), 0) << "the boxes are red before any colour is picked";

    press("ctrl+a");
    press("ctrl+t");
    const WindowId fonts = waitForWindow("Fonts");
    ASSERT_NE(fonts, 0u) << "Ctrl+T showed no font panel";
    const std::optional<Rect> area = settledAreaOf(fonts);
    ASSERT_TRUE(area);

    /* The well: 24 by 24 at the bottom right, 8 from the right edge and 32 from the bottom. */
    clickAt(area->right() - 20, area->bottom() - 20);
    const WindowId colours = waitForWindow("Colors");
    ASSERT_NE(colours, 0u) << "a click on the Fonts window's well opened no colour panel";
    const std::optional<Rect> panelArea = settledAreaOf(colours);
    ASSERT_TRUE(panelArea);
    constexpr unsigned swatch9 = 0xCF5F5F;
    std::vector<std::pair<int, int>> swatch;
    ASSERT_TRUE(eventually([&] { return (swatch = fontColourPlacesOf(settledShot(*panelArea), swatch9)).size() > 100; }))
        << "the colour panel shows no swatch of 207 95 95";
    clickAt(swatch[swatch.size() / 2].first, swatch[swatch.size() / 2].second);

    const std::vector<int> red{207, 95, 95, 255};
    ASSERT_TRUE(targets.focus());
    std::vector<std::vector<int>> changed;
    EXPECT_TRUE(eventually([&] {
        if (!targets.save(file))
            return false;
        changed = textColoursIn(file);
        return changed.size() == 2 && changed[0] == red && changed[1] == red;
    })) << "the picked colour did not reach both boxes' text";

    /* Deselected by a click on the empty canvas, both texts show the swatch. */
    clickAt(c.x + 12, c.bottom() - 12);
    ASSERT_TRUE(keyboardReaches(targets.id()));
    EXPECT_TRUE(eventually([&] { return reddish(first) > 10 && reddish(second) > 10; }))
        << "the boxes' text is not drawn in the picked colour: " << reddish(first) << ", " << reddish(second);

    press("ctrl+z");
    std::vector<std::vector<int>> restored;
    EXPECT_TRUE(eventually([&] {
        if (!targets.save(file))
            return false;
        restored = textColoursIn(file);
        return restored == before;
    })) << "Ctrl+Z did not give both boxes their text colour back";
    EXPECT_TRUE(eventually([&] { return reddish(first) + reddish(second) == 0; }))
        << "the boxes are still drawn red after Ctrl+Z";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
