/* A box's own tip delay, as a person meets it: hintdelay.zovpat (locked) holds two boxes of the
   test external `externals/hintdelaybox`, each asking the tooltip window for the delay its hint
   starts with: an hour for the cyan one, 100 ms for the magenta one. Resting on the cyan box
   shows nothing, although the window's own delay is 700 ms; moving onto the magenta box shows
   its tip, centred under the box. */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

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

std::optional<Rect> hintDelayTipArea()
{
    for (WindowId w : windowsTitled("^tooltip$"))
        if (const std::optional<Rect> area = areaOf(w); area && area->width > 10 && area->height > 5)
            return area;
    return std::nullopt;
}

/* The smallest rectangle holding every pixel of the shot the test says yes to. */
std::optional<Rect> hintDelayBoxWhere(const Shot &shot, bool (*is)(unsigned))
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

bool hintDelayMagenta(unsigned p) { return (p >> 16 & 0xff) > 200 && (p & 0xff) > 200 && (p >> 8 & 0xff) < 60; }
bool hintDelayCyan(unsigned p) { return (p >> 16 & 0xff) < 60 && (p & 0xff) > 200 && (p >> 8 & 0xff) > 200; }

using HintDelayJourney = AlertAnsweringJourney;

TEST_F(HintDelayJourney, ABoxAskingForAHundredMillisecondsShowsItsTipUnderItWhileAnHourShowsNone)
{
    const fs::path documents = zov.home() / "Documents";
    const fs::path bundle = documents / "hintdelaybox.zvo" / "Contents" / "Linux";
    fs::create_directories(bundle);
    fs::copy_file(ZOV_JOURNEY_HINTDELAYBOX, bundle / "hintdelaybox.so");
    const fs::path file = documents / "hintdelay.zovpat";
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/hintdelay.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("hintdelay"));
    ASSERT_TRUE(window.id() && window.settle() && window.focus()) << "the patcher did not open";
    ASSERT_NE(waitForWindow("Zov Console"), 0u);

    std::optional<Rect> slow, quick;
    ASSERT_TRUE(eventually([&] {
        const Shot shot = settledShot(window.canvas());
        slow = hintDelayBoxWhere(shot, &hintDelayCyan);
        quick = hintDelayBoxWhere(shot, &hintDelayMagenta);
        return slow && quick && slow->width > 200 && quick->width > 200;
    })) << "the two boxes do not show in their window";
    ASSERT_TRUE(window.focus());

    /* Resting on the box that asks for an hour: well past the window's own 700 ms, no tip. The
       rest can only be too short on a machine too slow to show any tip in time; it never makes
       a sound program fail. */
    xs::moveTo(slow->centreX(), slow->centreY());
    for (int look = 0; look < 20; ++look) {
        pause(100);
        ASSERT_FALSE(hintDelayTipArea()) << "the box asking for an hour showed its tip";
    }

    /* Onto the box asking for 100 ms: its tip comes, centred under it. */
    std::optional<Rect> tip;
    ASSERT_TRUE(gestureArrives([&] { xs::moveTo(quick->centreX(), quick->centreY()); },
                               [&] { return (tip = hintDelayTipArea()).has_value(); }))
        << "the box asking for 100 ms showed no tip";
    ASSERT_TRUE(eventually([&] { return (tip = hintDelayTipArea()).has_value(); }));
    EXPECT_NEAR(tip->centreX(), quick->centreX(), 2) << "the tip is not centred under the box";
    EXPECT_GT(tip->y, quick->bottom()) << "the tip is not under the box";
    EXPECT_LT(tip->y, quick->bottom() + tip->height + 10) << "the tip is not just under the box";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
