/* A box whose hint tracks the pointer, as a person plays it: hinttrack.zovpat (locked) holds one
   wide magenta "t b b" box with a hint and "hinttrack" on. Hovered, its tip shows at once beside
   the pointer (the program's tooltip window, titled "tooltip"); pressed and dragged along the
   box, the tip stays up through the press and moves with the pointer, keeping its place beside
   it. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "journeys/patcherwindow.h"
#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/screen.h"
#include "waiting.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

/* The shown tooltip window, if any. */
std::optional<Rect> shownTipArea()
{
    for (WindowId w : windowsTitled("^tooltip$"))
        if (const std::optional<Rect> area = areaOf(w); area && area->width > 10 && area->height > 5)
            return area;
    return std::nullopt;
}

/* The smallest rectangle holding every magenta pixel of the shot; none when there is none. */
std::optional<Rect> hintTrackMagentaBox(const Shot &shot)
{
    int left = shot.area.right(), top = shot.area.bottom(), right = shot.area.x - 1, bottom = shot.area.y - 1;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y)
        for (int x = shot.area.x; x < shot.area.right(); ++x) {
            const unsigned p = shot.at(x, y);
            if (((p >> 16) & 0xff) > 200 && (p & 0xff) > 200 && ((p >> 8) & 0xff) < 60) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    if (right < left)
        return std::nullopt;
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

class HintTrackJourney : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xs::startFromEnvironment()) << "no X session"; }
    void TearDown() override
    {
        xs::button(1, false);
        if (zov.running()) {
            EXPECT_EQ(quitAnsweringAlerts(zov), 0) << "the quit sequence did not end the program cleanly";
        }
    }
    Program zov;
};

TEST_F(HintTrackJourney, ATrackingHintShowsOnHoverAndFollowsALockedDrag)
{
    const fs::path file = zov.home() / "Documents" / "hinttrack.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/hinttrack.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("hinttrack"));
    ASSERT_TRUE(window.id() && window.settle() && window.focus()) << "the patcher did not open";
    ASSERT_NE(waitForWindow("Zov Console"), 0u);

    std::optional<Rect> box;
    ASSERT_TRUE(eventually([&] { return (box = hintTrackMagentaBox(settledShot(window.canvas()))).has_value(); }))
        << "the magenta box does not show in its window";
    ASSERT_GT(box->width, 200) << "the box is not drawn at its width";
    ASSERT_TRUE(window.focus());

    /* Hovered from outside the box: the tip shows, beside the pointer. */
    const int y = box->centreY(), startX = box->x + 30, endX = box->right() - 40;
    std::optional<Rect> hovered;
    ASSERT_TRUE(gestureArrives(
        [&] {
            xs::moveTo(startX, box->bottom() + 40);
            xs::moveTo(startX, y);
        },
        [&] { return (hovered = shownTipArea()).has_value(); }))
        << "hovering the box showed no tip";
    ASSERT_TRUE(eventually([&] { return (hovered = shownTipArea()).has_value(); }));
    const int offsetX = hovered->x - startX, offsetY = hovered->y - y;
    EXPECT_LT(std::abs(offsetX), 60) << "the tip is not beside the pointer";
    EXPECT_LT(std::abs(offsetY), 60) << "the tip is not beside the pointer";

    /* Pressed and dragged along the box: the tip survives the press and keeps its place beside
       the moving pointer. */
    pressAndMove(startX, y, endX, y);
    std::optional<Rect> dragged;
    EXPECT_TRUE(eventually([&] {
        dragged = shownTipArea();
        return dragged && std::abs((dragged->x - endX) - offsetX) <= 3 && std::abs((dragged->y - y) - offsetY) <= 3;
    })) << "during the drag the tip did not follow the pointer: it is at "
        << (dragged ? std::to_string(dragged->x) + "," + std::to_string(dragged->y) : std::string("none"))
        << ", the pointer at " << endX << "," << y << ", the hovered tip was at " << hovered->x << ","
        << hovered->y;
    releaseButton();
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
