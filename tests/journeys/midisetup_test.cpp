/* The MIDI Setup window as a person meets it: Options > MIDI Setup… in a patcher window opens
   "MIDI Setup" with its 400 by 400 table at 300, 100 (below the window's menu bar); moved by
   its title bar where a window manager gives it one, closed with Ctrl+W and opened again from
   the menu, it comes back where it was left. */
#include <gtest/gtest.h>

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

/* File, Edit, Arrange, Options: in Options, MIDI Setup… comes just before File Preferences…,
   the last item. */
constexpr size_t kOptionsMenu = 3;

/* Options > MIDI Setup… chosen in the patcher window's bar: the one "MIDI Setup" window. */
WindowId openMidiSetup(PatcherWindow &patcher)
{
    MenuBar bar;
    if (!patcher.focus() || !bar.find(patcher.id()))
        return 0;
    /* The listing leaves the menu open, and a click on an open menu's title closes it: the
       menu is closed before its item is chosen. */
    const std::vector<Rect> items = bar.openAndListItems(kOptionsMenu);
    bar.dismiss();
    if (items.size() < 2u || !bar.choose(kOptionsMenu, items[items.size() - 2]).empty())
        return 0;
    WindowId shown = 0;
    eventually([&] {
        const std::vector<WindowId> found = windowsTitled("^MIDI Setup$");
        shown = found.size() == 1 ? found[0] : 0;
        return shown != 0;
    });
    return shown;
}

using MidiSetupJourney = ProgramJourney;

TEST_F(MidiSetupJourney, OptionsMidiSetupOpensAt300By100AndComesBackWhereItWasLeft)
{
    const fs::path file = zov.home() / "Documents" / "paneltargets.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/paneltargets.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow patcher(waitForWindow("paneltargets"));
    ASSERT_TRUE(patcher.id() && patcher.settle());

    const WindowId window = openMidiSetup(patcher);
    ASSERT_NE(window, 0u) << "Options > MIDI Setup… showed no MIDI Setup window";
    const std::optional<Rect> area = settledAreaOf(window);
    ASSERT_TRUE(area);
    const int bar = menuBarHeight(*area);
    EXPECT_EQ(area->width, 400);
    EXPECT_EQ(area->height - bar, 400);
    if (!xs::hasWindowManager()) {
        EXPECT_EQ(area->x, 300);
        EXPECT_EQ(area->y + bar, 100);
    }

    Rect expected = *area;
    if (xs::hasWindowManager()) {
        drag(area->x + 200, area->y - 10, area->x + 290, area->y + 60);
        std::optional<Rect> moved;
        EXPECT_TRUE(eventually([&] { return (moved = settledAreaOf(window)) && moved->x != area->x; }))
            << "dragging the title bar did not move the window";
        ASSERT_TRUE(moved);
        expected = *moved;
    }
    ASSERT_TRUE(focusWindowAt(window, expected.centreX(), expected.bottom() - 10));
    press("ctrl+w");
    ASSERT_TRUE(waitForNoWindow("MIDI Setup")) << "Ctrl+W did not close the MIDI Setup window";

    const WindowId again = openMidiSetup(patcher);
    ASSERT_NE(again, 0u) << "the second Options > MIDI Setup… showed no window";
    const std::optional<Rect> areaAgain = settledAreaOf(again);
    ASSERT_TRUE(areaAgain);
    EXPECT_EQ(areaAgain->x, expected.x) << "the window did not open where it was left";
    EXPECT_EQ(areaAgain->y, expected.y) << "the window did not open where it was left";
    EXPECT_EQ(areaAgain->width, expected.width);
    EXPECT_EQ(areaAgain->height, expected.height);
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
