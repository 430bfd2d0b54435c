/* The magnifier as a person meets it: Window > Magnifier shows the round lens; with the pointer
   over a magenta box of the patcher, the lens shows that box twice as wide and twice as high,
   and a click on the box inside the lens selects it in the patcher window itself. */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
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

bool isMagenta(unsigned rgb)
{
    const unsigned r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    return r > 200 && b > 200 && g < 60;
}

/* The smallest rectangle holding every magenta pixel of the shot; none when there is none. */
std::optional<Rect> magentaExtent(const Shot &shot)
{
    int left = shot.area.right(), top = shot.area.bottom(), right = shot.area.x - 1, bottom = shot.area.y - 1;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y)
        for (int x = shot.area.x; x < shot.area.right(); ++x)
            if (isMagenta(shot.at(x, y))) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < left)
        return std::nullopt;
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

using MagnifierJourney = ProgramJourney;

TEST_F(MagnifierJourney, TheLensShowsThePatcherUnderThePointerTwiceAsLargeAndTakesItsClicks)
{
    /* magnifier.zovpat (unlocked, a narrow window at the left): one "t b b" box, magenta. */
    const fs::path file = zov.home() / "Documents" / "magnifier.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/magnifier.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("magnifier"));
    ASSERT_TRUE(window.id() && window.settle() && window.focus());
    const std::optional<Rect> box = magentaExtent(settledShot(window.canvas()));
    ASSERT_TRUE(box) << "the magenta box does not show in its window";

    // File, Edit, Arrange, Options, Window; in Window: Console, Watchpoints, Show Fonts,
    // Sidebar, Inspector, Magnifier.
    constexpr size_t windowMenu = 4, magnifierItem = 5;
    MenuBar bar;
    ASSERT_TRUE(bar.find(window.id()) && bar.titleCount() > windowMenu);
    const std::vector<Rect> items = bar.openAndListItems(windowMenu);
    bar.dismiss();
    ASSERT_GT(items.size(), magnifierItem);
    const std::vector<WindowId> before = settledWindows();
    ASSERT_EQ(bar.choose(windowMenu, items[magnifierItem]), "");
    std::optional<Rect> lens;
    ASSERT_TRUE(eventually([&] {
        for (WindowId w : newWindows(before))
            if (std::optional<Rect> a = areaOf(w); a && a->width == 200 && a->height == 200)
                lens = a;
        return lens.has_value();
    })) << "Window > Magnifier showed no lens";
    ASSERT_FALSE(lens->contains(box->centreX(), box->centreY())) << "the lens came over the box";

    // The pointer over the box: the lens shows it, twice as large both ways.
    std::optional<Rect> magnified;
    ASSERT_TRUE(gestureArrives([&] { xs::moveTo(box->centreX(), box->centreY()); },
                               [&] {
                                   magnified = magentaExtent(shoot(*lens));
                                   return magnified && magnified->width >= 2 * box->width - 4;
                               }))
        << "the lens does not show the box under the pointer";
    const std::optional<Rect> settled = magentaExtent(settledShot(*lens));
    ASSERT_TRUE(settled);
    EXPECT_NEAR(settled->width, 2 * box->width, 3);
    EXPECT_NEAR(settled->height, 2 * box->height, 3);
    EXPECT_NEAR(settled->centreX(), lens->centreX(), 3);
    EXPECT_NEAR(settled->centreY(), lens->centreY(), 3);

    // Moving onto the lens changes nothing in the window; a click on the box in the lens
    // selects the box there.
    xs::moveTo(settled->centreX(), settled->y + 4);
    const Rect framed{box->x - 4, box->y - 4, box->width + 8, box->height + 8};
    const Shot unselected = settledShot(framed);
    ASSERT_FALSE(unselected.empty());
    ASSERT_TRUE(gestureArrives([&] { clickAt(settled->centreX(), settled->y + 4); },
                               [&] { return shoot(framed) != unselected; }))
        << "a click on the box in the lens did not select it in its window";
    EXPECT_TRUE(magentaExtent(settledShot(window.canvas())).has_value()) << "the box went from its window";
}

} // namespace
} // namespace zovtest::journeys
