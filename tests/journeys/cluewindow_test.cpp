/* The clue window: annotated.zovpat (locked) holds one box with an annotation. Window > Clue
   Window shows the small "Clue" window above the patcher's; with the pointer over the box its
   annotation is written there (dark text appears on the window's light background). Open at
   the quit, it opens again at the next start; closed with Ctrl+W, it stays closed at the next. */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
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

/* The middle of the box in the patcher (annotated.zovpat: 20, 340, 150 by 22), left of the
   clue window's first place (200, 200, 140 by 300). The patcher's window stands left of the
   console's place, which would cover a wider window's bar on a server without a window
   manager. */
constexpr int kBoxX = 20 + 75, kBoxY = 340 + 11;

/* Pixels of the window dark enough to be text (it has no menu bar). */
int darkPixelsIn(const Rect &area)
{
    const Shot shot = settledShot(area);
    int count = 0;
    for (int y = area.y; y < area.bottom(); ++y)
        for (int x = area.x; x < area.right(); ++x) {
            const unsigned p = shot.at(x, y);
            if ((p & 0xFF) < 0x70 && ((p >> 8) & 0xFF) < 0x70 && ((p >> 16) & 0xFF) < 0x70)
                ++count;
        }
    return count;
}

/* Whether the area shows the clue window's own light background (full red for system texts,
   full blue for a user's), not a window lying over it. */
bool looksLikeTheClueWindow(const Rect &area)
{
    const unsigned c = commonColour(settledShot(area));
    return ((c >> 16) & 0xFF) >= 0xF8 || (c & 0xFF) >= 0xF8;
}

class ClueWindowJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xs::startFromEnvironment()) << "no X session";
        file = zov.home() / "Documents" / "annotated.zovpat";
        fs::create_directories(file.parent_path());
        fs::copy_file(ZOV_JOURNEY_FIXTURES "/annotated.zovpat", file, fs::copy_options::overwrite_existing);
    }
    void TearDown() override
    {
        if (zov.running()) {
            EXPECT_EQ(quitAnsweringAlerts(zov), 0) << "the quit sequence did not end the program cleanly";
        }
    }

    /* Started with the file: its window settled and in front, the console up. */
    std::optional<PatcherWindow> start()
    {
        if (!zov.start({file.string()}))
            return std::nullopt;
        PatcherWindow window(waitForWindow("annotated"));
        if (!window.id() || !window.settle() || !waitForWindow("Zov Console") || !window.focus())
            return std::nullopt;
        return window;
    }

    /* Window > Clue Window: the item before the list of windows that ends the Window menu. */
    static bool chooseClueWindow(PatcherWindow &window)
    {
        MenuBar bar;
        // File, Edit, Arrange, Options, Window: the Window menu is the fifth.
        constexpr size_t windowMenu = 4;
        if (!bar.find(window.id()) || bar.titleCount() < 5)
            return false;
        const std::vector<Rect> items = bar.openAndListItems(windowMenu);
        bar.dismiss();
        return items.size() >= 3 && window.focus() && bar.choose(windowMenu, items[items.size() - 2]).empty();
    }

    Program zov;
    fs::path file;
};

TEST_F(ClueWindowJourney, AHoveredBoxsAnnotationShowsInTheClueWindowWhichKeepsItsStateAcrossStarts)
{
    std::optional<PatcherWindow> window = start();
    ASSERT_TRUE(window) << "the patcher did not open";
    EXPECT_TRUE(windowsTitled("^Clue$").empty()) << "the clue window shows before it was asked for";

    ASSERT_TRUE(chooseClueWindow(*window));
    const WindowId clue = waitForWindow("Clue");
    ASSERT_NE(clue, 0u) << "Window > Clue Window showed no clue window";
    const std::optional<Rect> clueArea = settledAreaOf(clue);
    ASSERT_TRUE(clueArea);

    /* The pointer over the box: its annotation is written into the window. */
    const int before = darkPixelsIn(*clueArea);
    const Rect canvas = window->canvas();
    const int boxX = canvas.x + kBoxX, boxY = canvas.y + kBoxY;
    ASSERT_FALSE(clueArea->x <= boxX && boxX < clueArea->right() && clueArea->y <= boxY && boxY < clueArea->bottom())
        << "the clue window covers the box";
    int after = before;
    EXPECT_TRUE(gestureArrives(
        [&] {
            xs::moveTo(canvas.x + 20, canvas.bottom() - 20);
            xs::moveTo(boxX, boxY);
        },
        [&] { return (after = darkPixelsIn(*clueArea)) > before + 150; }))
        << "hovering the box wrote nothing into the clue window: " << before << " dark pixels, then " << after;

    /* Open at the quit: it opens again at the next start. */
    ASSERT_EQ(zov.quit(), 0) << "the quit sequence did not end the program cleanly";
    window = start();
    ASSERT_TRUE(window) << "the patcher did not open at the second start";
    const WindowId again = waitForWindow("Clue");
    ASSERT_NE(again, 0u) << "the clue window, open at the quit, did not open at the next start";

    /* Closed: it stays closed at the next start. Without a window manager the patcher's window,
       opened after it, lies over it: the command brings it up again. */
    std::optional<Rect> againArea = settledAreaOf(again);
    ASSERT_TRUE(againArea);
    if (!looksLikeTheClueWindow(*againArea)) {
        ASSERT_TRUE(chooseClueWindow(*window)) << "Window > Clue Window could not be chosen at the second start";
        ASSERT_TRUE(eventually([&] { return looksLikeTheClueWindow(*againArea); }))
            << "Window > Clue Window did not bring the clue window up";
    }
    ASSERT_TRUE(gestureArrives(
        [&] {
            if (focusWindowAt(again, againArea->centreX(), againArea->bottom() - 12))
                press("ctrl+w");
        },
        [] { return windowsTitled("^Clue$").empty(); }))
        << "Ctrl+W did not close the clue window";

    ASSERT_EQ(zov.quit(), 0) << "the quit sequence did not end the program cleanly";
    window = start();
    ASSERT_TRUE(window) << "the patcher did not open at the third start";
    settledWindows();
    EXPECT_TRUE(windowsTitled("^Clue$").empty()) << "the clue window, closed before the quit, opened again";
}

} // namespace
} // namespace zovtest::journeys
