/* A guided tour as a person meets it. The patcher tourstarter.zovpat has the application play
   journeytour.zovtour ("showtour", sent by the journeys' witness as a message box would): the
   tour window "Journey Tour" shows its first stop, a red patcher whose middle is a button
   "next". Clicked, the second stop (blue) slides in: its mask cuts a hole over the window's zoom
   menu, which a press through the overlay opens, and its button "end" closes the tour window. */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/programjourney.h"
#include "journeys/screen.h"
#include "waiting.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

int red(unsigned c) { return int(c >> 16 & 0xff); }
int blue(unsigned c) { return int(c & 0xff); }

/* The stop showing, told by the colour the tour window takes from it (dimmed by the overlay). */
bool showsRed(const Shot &shot) { return red(commonColour(shot)) > blue(commonColour(shot)) + 60; }
bool showsBlue(const Shot &shot) { return blue(commonColour(shot)) > red(commonColour(shot)) + 60; }

class TourJourney : public ProgramJourney {
protected:
    bool start()
    {
        const fs::path documents = zov.home() / "Documents";
        for (const char *name : {"tourstarter.zovpat", "journeytour.zovtour", "tourstop1.zovpat", "tourstop2.zovpat"})
            fs::copy_file(fs::path(ZOV_JOURNEY_FIXTURES) / name, documents / name, fs::copy_options::overwrite_existing);
        return zov.start({(documents / "tourstarter.zovpat").string()});
    }
};

TEST_F(TourJourney, NextMovesOnAToolbarControlTakesAPressThroughItsMaskAndEndClosesTheTour)
{
    ASSERT_TRUE(start());
    const WindowId tour = waitForWindow("Journey Tour");
    ASSERT_NE(tour, 0u) << "showtour opened no tour window";
    // The console comes up over the other windows: it is closed first.
    const WindowId console = waitForWindow("Zov Console");
    if (const std::optional<Rect> at = console ? settledAreaOf(console) : std::nullopt) {
        ASSERT_TRUE(focusWindowAt(console, at->right() - 20, at->bottom() - 20));
        press("ctrl+w");
        ASSERT_TRUE(waitForNoWindow("Zov Console"));
    }
    const std::optional<Rect> settled = settledAreaOf(tour);
    ASSERT_TRUE(settled);
    const Rect area = *settled;
    // The stop's canvas is centred in the window below its menu bar; its button is its middle.
    const int top = area.y + menuBarHeight(area);
    const int middleX = area.centreX(), middleY = (top + area.bottom()) / 2;
    const Rect inside{area.x + 40, top + 40, area.width - 80, area.bottom() - top - 80 - kPatcherToolbarDepth};
    ASSERT_TRUE(eventually([&] { return showsRed(settledShot(inside)); })) << "the first stop does not show";

    ASSERT_TRUE(gestureArrives([&] { clickAt(middleX, middleY); }, [&] { return showsBlue(settledShot(inside)); }))
        << "\"next\" did not bring the second stop";

    // The zoom menu, right of the lock button at the left of the bottom toolbar, shows through
    // the second stop's mask: pressed there, its menu opens above it.
    const Rect zoomItem{area.x + 34, area.bottom() - kPatcherToolbarDepth, 64, kPatcherToolbarDepth};
    const Rect aboveZoom = onScreen({zoomItem.x - 20, zoomItem.y - 320, 220, 320});
    xs::moveTo(middleX, middleY);
    const Shot noMenu = settledShot(aboveZoom);
    ASSERT_TRUE(gestureArrives([&] { clickAt(zoomItem.x + 20, zoomItem.centreY()); },
                               [&] {
                                   const std::optional<Rect> d = difference(noMenu, shoot(aboveZoom));
                                   return d && d->height > 100;
                               }))
        << "a press through the mask did not reach the zoom menu";
    // A click away closes the menu (and is taken by it).
    ASSERT_TRUE(gestureArrives([&] { clickAt(area.right() - 60, middleY); },
                               [&] { return settledShot(aboveZoom) == noMenu; }))
        << "the zoom menu stayed";

    clickAt(middleX, middleY);
    EXPECT_TRUE(waitForNoWindow("Journey Tour")) << "\"end\" left the tour window open";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
