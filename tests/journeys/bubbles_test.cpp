/* A print box with "popup" on shows what it prints in a bubble beside itself: printpopup.zovpat
   (locked) holds a "markup" box whose one link, "show", sends "shown" to "print clicked
   @popup 1" below it. A click on the link brings the bubble (a window of its own, titled
   "popup"), which goes by itself; clicked again and hovered, it stays while the pointer is over
   it and goes once the pointer leaves. */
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

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

/* The shown window titled "popup", if any. */
std::optional<Rect> shownPopupArea()
{
    for (WindowId w : windowsTitled("^popup$"))
        if (const std::optional<Rect> area = areaOf(w); area && area->width > 10 && area->height > 10)
            return area;
    return std::nullopt;
}

/* The link's blue (the markup box's default link colour) in the area, once drawn. */
std::optional<Rect> bluePartOf(const Rect &area)
{
    std::optional<Rect> found;
    eventually([&] {
        const Shot shot = settledShot(area);
        int left = area.right(), top = area.bottom(), right = area.x, bottom = area.y, count = 0;
        for (int y = area.y; y < area.bottom(); ++y)
            for (int x = area.x; x < area.right(); ++x) {
                const unsigned p = shot.at(x, y);
                if ((p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x50 && ((p >> 16) & 0xFF) < 0x50) {
                    ++count;
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x + 1);
                    bottom = std::max(bottom, y + 1);
                }
            }
        if (count > 50)
            found = Rect{left, top, right - left, bottom - top};
        return found.has_value();
    });
    return found;
}

using BubbleJourney = AlertAnsweringJourney;

TEST_F(BubbleJourney, APrintsPopupShowsWhatItPrintsFadesAndStaysWhileHovered)
{
    const fs::path file = zov.home() / "Documents" / "printpopup.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/printpopup.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("printpopup"));
    ASSERT_TRUE(window.id() && window.settle() && window.focus()) << "the patcher did not open";
    ASSERT_NE(waitForWindow("Zov Console"), 0u);

    const Rect area = window.area();
    const std::optional<Rect> link = bluePartOf({area.x, area.y, std::min(area.width, 400), std::min(area.height, 200)});
    ASSERT_TRUE(link) << "the link is not drawn in blue";
    ASSERT_TRUE(window.focus());

    /* Clicked: the bubble shows beside the print box, below the link, then goes by itself. */
    ASSERT_TRUE(gestureArrives([&] { clickAt(link->centreX(), link->centreY()); },
                               [] { return shownPopupArea().has_value(); }))
        << "a click on the link showed no popup";
    const std::optional<Rect> bubble = shownPopupArea();
    ASSERT_TRUE(bubble);
    EXPECT_GT(bubble->y, link->bottom()) << "the popup is not beside the print box below the link";
    EXPECT_TRUE(waitForNoWindow("popup")) << "the popup stayed";

    /* Clicked again and hovered: it stays well past its time, and goes once left. */
    ASSERT_TRUE(gestureArrives([&] { clickAt(link->centreX(), link->centreY()); },
                               [] { return shownPopupArea().has_value(); }))
        << "a second click showed no popup";
    const std::optional<Rect> again = shownPopupArea();
    ASSERT_TRUE(again);
    xs::moveTo(again->centreX(), again->centreY());
    pause(3000);
    EXPECT_TRUE(shownPopupArea().has_value()) << "the popup went while the pointer was over it";
    xs::moveTo(area.x + 20, area.bottom() - 20);
    EXPECT_TRUE(waitForNoWindow("popup")) << "the popup stayed after the pointer left it";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
