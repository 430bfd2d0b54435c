/* Magnetic moves and the scaling frame as a person meets them, in a patcher of two
   boxes ("loadbang" at (40, 40) and "print snapped" at (240, 160), each 100 by 22, object
   snapping on, no grid), opened locked and unlocked with Ctrl+E: the print dragged to within 2 units of the loadbang's left edge lands
   on it, with a guide drawn down that edge while the mouse is held; Ctrl+Z puts it back. A
   Ctrl-drag band around both turns the scaling frame on, and its bottom-right corner dragged
   out scales both boxes and their fonts; each step is checked in the saved file. */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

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

/* A saved box: its patching rectangle and font size (0 when the file names none). */
struct SnapSavedBox {
    double x = 0, y = 0, w = 0, h = 0, fontsize = 0;
};

std::map<std::string, SnapSavedBox> savedBoxes(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::map<std::string, SnapSavedBox> out;
    const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    if (document.is_discarded() || !document.contains("patcher"))
        return out;
    for (const nlohmann::json &entry : document["patcher"].value("boxes", nlohmann::json::array())) {
        const nlohmann::json &box = entry["box"];
        const nlohmann::json rect = box.value("patching_rect", nlohmann::json::array());
        if (rect.size() != 4)
            continue;
        out[box.value("text", "")] = {rect[0].get<double>(), rect[1].get<double>(), rect[2].get<double>(),
                                      rect[3].get<double>(), box.value("fontsize", 0.0)};
    }
    return out;
}

/* The top left of what is drawn on an otherwise plain canvas shot. */
std::optional<std::pair<int, int>> firstDrawn(const Shot &shot)
{
    const unsigned background = commonColour(shot);
    int left = shot.area.right(), top = shot.area.bottom();
    for (int y = shot.area.y; y < shot.area.bottom(); ++y)
        for (int x = shot.area.x; x < shot.area.right(); ++x)
            if (shot.at(x, y) != background) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
    if (top == shot.area.bottom())
        return std::nullopt;
    return std::make_pair(left, top);
}

class SnappingJourney : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xs::startFromEnvironment()) << "no X session"; }
    void TearDown() override
    {
        if (zov.running()) {
            EXPECT_EQ(quitAnsweringAlerts(zov), 0) << "the quit sequence did not end the program cleanly";
        }
    }

    /* The console comes up over the file's window: closed, as a person clears the view. */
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
};

TEST_F(SnappingJourney, ABoxSnapsToAnEdgeWithAGuideAndTheScalingFrameScalesBoxesAndFonts)
{
    const fs::path file = zov.home() / "Documents" / "snapping.zovpat";
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/snapping.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("snapping"));
    ASSERT_TRUE(window.id() && window.settle()) << "the patcher did not open";
    ASSERT_NO_FATAL_FAILURE(closeConsole(window));
    ASSERT_TRUE(window.focus());

    /* The loadbang's frame is the first thing drawn: canvas units are pixels from there. */
    std::optional<std::pair<int, int>> drawn;
    ASSERT_TRUE(eventually([&] {
        drawn = firstDrawn(settledShot(window.canvas()));
        return drawn && drawn->first > window.canvas().x + 5 && drawn->second > window.canvas().y + 5;
    })) << "the boxes are not drawn";
    const int ox = drawn->first - 40, oy = drawn->second - 40;
    /* The file opens locked, where only the boxes are drawn; the edits need it unlocked. */
    const Shot locked = settledShot(window.canvas());
    press("ctrl+e");
    EXPECT_TRUE(eventually([&] { return !(shoot(window.canvas()) == locked); })) << "Ctrl+E did not unlock the patcher";

    /* The print's body, 50 in from its left, taken 198 left and 40 up: its left edge would be
       at 42, within reach of the loadbang's at 40. */
    const Shot before = settledShot(window.canvas());
    const int guideX = ox + 40, guideY = oy + 100;  // between the two boxes, down the edge
    /* The guide is a unit wide: a pixel either side allows for where the frame's first
       drawn pixel fell. */
    auto guideShown = [&](const Shot &shot) {
        for (int x = guideX - 1; x <= guideX + 1; ++x)
            if (shot.at(x, guideY) != before.at(x, guideY))
                return true;
        return false;
    };
    pressAndMove(ox + 290, oy + 171, ox + 92, oy + 131);
    EXPECT_TRUE(eventually([&] { return guideShown(shoot(window.canvas())); }))
        << "no guide is drawn down the loadbang's left edge while the print is held there";
    releaseButton();
    EXPECT_TRUE(eventually([&] { return !guideShown(shoot(window.canvas())); })) << "the guide stays after the release";
    ASSERT_TRUE(window.save(file));
    std::map<std::string, SnapSavedBox> saved = savedBoxes(file);
    ASSERT_EQ(saved.count("print snapped"), 1u) << "the saved file lost the print";
    EXPECT_EQ(saved["print snapped"].x, 40) << "the print did not snap onto the loadbang's left edge";
    EXPECT_EQ(saved["print snapped"].y, 120);

    press("ctrl+z");
    ASSERT_TRUE(window.save(file));
    saved = savedBoxes(file);
    EXPECT_EQ(saved["print snapped"].x, 240) << "Ctrl+Z did not take the snapped move back";
    EXPECT_EQ(saved["print snapped"].y, 160);

    /* A band from the empty top left over both boxes with Ctrl held: the scaling frame, 6 units
       around the boxes' span (40, 40) to (340, 182); its corner handle at the span's corner. */
    xs::key("Control_L", true);
    pressAndMove(ox + 20, oy + 20, ox + 360, oy + 200);
    releaseButton();
    xs::key("Control_L", false);
    /* The corner handle dragged 150 right and 71 down: the span 1.5 times as wide, 1.5 as high. */
    pressAndMove(ox + 340, oy + 182, ox + 490, oy + 253);
    releaseButton();
    ASSERT_TRUE(window.save(file));
    saved = savedBoxes(file);
    const SnapSavedBox loadbang = saved["loadbang"], print = saved["print snapped"];
    EXPECT_NEAR(loadbang.x, 40, 1) << "the corner's opposite side stays";
    EXPECT_NEAR(print.x, 40 + 200 * 1.5, 2) << "the print's place is not scaled with the frame";
    EXPECT_GT(loadbang.w, 130) << "the loadbang's width is not scaled";
    EXPECT_GT(print.w, 130) << "the print's width is not scaled";
    EXPECT_GT(loadbang.fontsize, 12) << "the loadbang's font is not scaled";
    EXPECT_GT(print.fontsize, 12) << "the print's font is not scaled";
}

} // namespace
} // namespace zovtest::journeys
