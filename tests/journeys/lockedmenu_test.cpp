/* A box's own contextual menu in a locked patcher, as a person meets it: lockedmenu.zovpat
   (locked) holds one box of the test external `externals/contextmenubox`, blue, offering "Red",
   a separator and "Green". A right click on it shows the menu; Down twice passes over the
   separator to "Green", Return chooses it, the menu goes and the box, told of its choice,
   paints itself green. */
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

/* The smallest rectangle holding every pixel of the shot the test says yes to. */
std::optional<Rect> lockedMenuBoxWhere(const Shot &shot, bool (*is)(unsigned))
{
    int left = shot.area.right(), top = shot.area.bottom(), right = shot.area.x - 1, bottom = shot.area.y - 1;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y)
        for (int x = shot.area.x; x < shot.area.right(); ++x)
            if (is(shot.at(x, y))) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < left)
        return std::nullopt;
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

bool lockedMenuBlue(unsigned p) { return (p >> 16 & 0xff) < 40 && (p >> 8 & 0xff) < 40 && (p & 0xff) > 215; }
bool lockedMenuGreen(unsigned p) { return (p >> 16 & 0xff) < 40 && (p >> 8 & 0xff) > 215 && (p & 0xff) < 40; }
bool lockedMenuRed(unsigned p) { return (p >> 16 & 0xff) > 215 && (p >> 8 & 0xff) < 40 && (p & 0xff) < 40; }

using LockedMenuJourney = AlertAnsweringJourney;

TEST_F(LockedMenuJourney, ARightClickOnALockedBoxShowsItsItemsAndTheChoiceReachesIt)
{
    const fs::path documents = zov.home() / "Documents";
    const fs::path bundle = documents / "contextmenubox.zvo" / "Contents" / "Linux";
    fs::create_directories(bundle);
    fs::copy_file(ZOV_JOURNEY_CONTEXTMENUBOX, bundle / "contextmenubox.so");
    const fs::path file = documents / "lockedmenu.zovpat";
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/lockedmenu.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("lockedmenu"));
    ASSERT_TRUE(window.id() && window.settle() && window.focus()) << "the patcher did not open";

    std::optional<Rect> box;
    ASSERT_TRUE(eventually([&] {
        box = lockedMenuBoxWhere(settledShot(window.canvas()), &lockedMenuBlue);
        return box && box->width > 150;
    })) << "the box does not show in its window";

    const std::vector<WindowId> before = shownWindows();
    std::vector<WindowId> menus;
    ASSERT_TRUE(gestureArrives(
        [&] {
            xs::moveTo(box->centreX(), box->centreY());
            xs::click(3);
        },
        [&] { return !(menus = newWindows(before)).empty(); }))
        << "a right click on the locked box showed no menu";
    const std::optional<Rect> menu = settledAreaOf(menus.front());
    ASSERT_TRUE(menu) << "the menu went before it settled";

    press("Down");
    press("Down");
    press("Return");
    EXPECT_TRUE(eventually([&] { return !areaOf(menus.front()); })) << "Return left the menu open";
    std::optional<Rect> green;
    EXPECT_TRUE(eventually([&] {
        const Shot shot = settledShot(*box);
        green = lockedMenuBoxWhere(shot, &lockedMenuGreen);
        return green && green->width > 150 && !lockedMenuBoxWhere(shot, &lockedMenuBlue);
    })) << "the box did not paint the item chosen, \"Green\"";
    EXPECT_FALSE(lockedMenuBoxWhere(settledShot(*box), &lockedMenuRed)) << "the box got the item before the separator";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
