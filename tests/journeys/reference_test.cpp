/* The operator help popover as a person meets it, over the stand-in for the code-generation
   extension (`externals/operatorbox`: an operator box whose click shows the popover of "+"): a
   click on the box shows the popover centred under it, and a click on the operator's name
   there closes it. */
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

bool orange(unsigned c)
{
    const int r = int(c >> 16 & 0xff), g = int(c >> 8 & 0xff), b = int(c & 0xff);
    return r > 240 && g > 110 && g < 145 && b < 20;
}

/* Where the orange operator box shows in the shot. */
std::optional<Rect> operatorBox(const Shot &shot)
{
    int left = shot.area.right(), top = shot.area.bottom(), right = -1, bottom = -1;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y)
        for (int x = shot.area.x; x < shot.area.right(); ++x)
            if (orange(shot.at(x, y))) {
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x), bottom = std::max(bottom, y);
            }
    if (right < 0)
        return std::nullopt;
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

class ReferenceJourney : public AlertAnsweringJourney {
protected:
    /* The stand-in external beside its patcher, which starts with the program. */
    bool start()
    {
        const fs::path documents = zov.home() / "Documents";
        const fs::path bundle = documents / "operatorbox.zvo" / "Contents" / "Linux";
        fs::create_directories(bundle);
        fs::copy_file(ZOV_JOURNEY_OPERATORBOX, bundle / "operatorbox.so", fs::copy_options::overwrite_existing);
        const fs::path file = documents / "operators.zovpat";
        fs::copy_file(ZOV_JOURNEY_FIXTURES "/operators.zovpat", file, fs::copy_options::overwrite_existing);
        return zov.start({file.string()});
    }
};

TEST_F(ReferenceJourney, TheOperatorPopoverClosesWhenItsNameIsClicked)
{
    ASSERT_TRUE(start());
    PatcherWindow window(waitForWindow("operators"));
    ASSERT_TRUE(window.id() && window.settle() && window.focus());
    std::optional<Rect> box;
    ASSERT_TRUE(eventually([&] { return (box = operatorBox(settledShot(window.canvas()))).has_value(); }))
        << "the operator box does not show";

    const std::vector<WindowId> before = settledWindows();
    std::vector<WindowId> popover;
    ASSERT_TRUE(gestureArrives([&] { clickAt(box->centreX(), box->centreY()); },
                               [&] { return !(popover = newWindows(before)).empty(); }))
        << "a click on the operator showed no popover";
    const std::optional<Rect> area = settledAreaOf(popover.front());
    ASSERT_TRUE(area);
    EXPECT_NEAR(area->centreX(), box->centreX(), 3) << "the popover is not centred under its box";
    EXPECT_GT(area->y, box->bottom()) << "the popover is not under its box";

    // The name is the first word of the bubble's text: 16 down for the arrow, 8 in for the border.
    clickAt(area->x + 8 + 4, area->y + 16 + 8 + 6);
    EXPECT_TRUE(eventually([&] { return newWindows(before).empty(); })) << "the popover stayed after its name was clicked";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
