/* The File Preferences window as a person meets it: Options > File Preferences… in a new
   patcher's window opens "File Preferences"; its toolbar's Add Path button adds a row a person
   can read and edit, a folder is typed into the row's path cell (a double click, the text,
   Return) with Subfolders unticked, then ticked: an abstraction kept in a subfolder is found by
   name only once Subfolders is on. */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

/* File, Edit, Arrange, Options: File Preferences… is the last item of Options. */
constexpr size_t kFilePrefsOptionsMenu = 3;

/* An abstraction that says it was found: its [loadbang] prints once it is made. */
constexpr const char *kProbeAbstraction = R"({ "patcher" : { "fileversion" : 1, "rect" : [ 40.0, 80.0, 400.0, 300.0 ],
  "boxes" : [
    { "box" : { "id" : "obj-1", "zovclass" : "newobj", "text" : "loadbang", "numinlets" : 1, "numoutlets" : 1,
                "patching_rect" : [ 20.0, 20.0, 60.0, 22.0 ], "outlettype" : [ "bang" ] } },
    { "box" : { "id" : "obj-2", "zovclass" : "newobj", "text" : "print pathfound", "numinlets" : 1, "numoutlets" : 0,
                "patching_rect" : [ 20.0, 80.0, 100.0, 22.0 ] } } ],
  "lines" : [ { "patchline" : { "source" : [ "obj-1", 0 ], "destination" : [ "obj-2", 0 ] } } ] } })";

WindowId openFilePreferences(PatcherWindow &patcher)
{
    MenuBar bar;
    if (!patcher.focus() || !bar.find(patcher.id()))
        return 0;
    /* The listing leaves the menu open, and a click on an open menu's title closes it: the
       menu is closed before its item is chosen. */
    const std::vector<Rect> items = bar.openAndListItems(kFilePrefsOptionsMenu);
    bar.dismiss();
    if (items.size() < 1u || !bar.choose(kFilePrefsOptionsMenu, items.back()).empty())
        return 0;
    WindowId shown = 0;
    eventually([&] {
        const std::vector<WindowId> found = windowsTitled("^File Preferences$");
        shown = found.size() == 1 ? found[0] : 0;
        return shown != 0;
    });
    return shown;
}

using FilePreferencesJourney = AlertAnsweringJourney;

TEST_F(FilePreferencesJourney, AFolderAddedWithItsSubfoldersLetsABoxFindTheAbstractionInside)
{
    const fs::path folder = zov.home() / "Abstractions";
    fs::create_directories(folder / "inner");
    std::ofstream(folder / "inner" / "pathprobe.zovpat") << kProbeAbstraction;

    ASSERT_TRUE(zov.start());
    const WindowId console = waitForWindow("Zov Console");
    ASSERT_NE(console, 0u);
    const std::optional<Rect> consoleArea = settledAreaOf(console);
    ASSERT_TRUE(consoleArea);
    ASSERT_TRUE(focusWindowAt(console, consoleArea->centreX(), consoleArea->centreY()));
    WindowId made = 0;
    ASSERT_TRUE(gestureArrives([] { press("ctrl+n"); }, [&] {
        const std::vector<WindowId> untitled = windowsTitled("^Untitled1$");
        made = untitled.empty() ? 0 : untitled.front();
        return made != 0;
    })) << "Ctrl+N shows no new patcher";
    PatcherWindow patcher(made);
    ASSERT_TRUE(patcher.settle());

    const WindowId window = openFilePreferences(patcher);
    ASSERT_NE(window, 0u) << "Options > File Preferences… showed no File Preferences window";
    const std::optional<Rect> area = settledAreaOf(window);
    ASSERT_TRUE(area);
    const int bar = menuBarHeight(*area);
    /* the table fills the window below its bar down to the toolbar along its bottom, whose
       first button is Add Path; the columns are #, Name, Path and Subfolders */
    const Rect table{area->x, area->y + bar, area->width, area->height - bar - 40};
    const Shot before = settledShot(table);
    clickAt(area->x + 18, area->bottom() - 17);
    std::optional<Rect> added;
    ASSERT_TRUE(eventually([&] { return (added = difference(before, settledShot(table))).has_value(); }))
        << "Add Path added no row";
    /* the last row changed is the new one (rows of 22 pixels from the table's top) */
    const int row = table.y + (added->bottom() - 1 - table.y) / 22 * 22 + 11;
    const int subfolders = area->x + 515, path = area->x + 330;
    /* its number and label are written in a dark colour on the row's light one */
    const Shot label = settledShot({area->x, row - 8, 150, 16});
    EXPECT_TRUE(std::any_of(label.pixels.begin(), label.pixels.end(), [](unsigned p) {
        return ((p >> 16) & 0xff) < 0x80 && ((p >> 8) & 0xff) < 0x80 && (p & 0xff) < 0x80;
    })) << "the new row's number and label cannot be seen";

    /* Subfolders is on for a new row: off first, so that the box below shows what the tick does */
    const Rect tick{subfolders - 8, row - 8, 16, 16};
    Shot ticked = settledShot(tick);
    clickAt(subfolders, row);
    ASSERT_TRUE(eventually([&] { return changesFrom(ticked); })) << "a click on Subfolders changed nothing";

    const Rect cell{path - 100, row - 10, 200, 20};
    const Shot empty = settledShot(cell);
    ASSERT_TRUE(gestureArrives([&] { doubleClickAt(path, row); }, [&] { return changesFrom(empty); }))
        << "a double click on the path cell opened no editor";
    press("ctrl+a");
    type(folder.string());
    press("Return");

    ASSERT_TRUE(patcher.focus());
    ASSERT_TRUE(patcher.makeBox(60, 60, "pathprobe"));

    /* the patcher window is in front now; the Subfolders box lies right of it, still in sight */
    ASSERT_FALSE(patcher.area().contains(subfolders, row)) << "the patcher window covers the Subfolders box";
    ticked = settledShot(tick);
    clickAt(subfolders, row);
    ASSERT_TRUE(eventually([&] { return changesFrom(ticked); })) << "a second click on Subfolders changed nothing";
    ASSERT_TRUE(patcher.focus());
    ASSERT_TRUE(patcher.makeBox(60, 160, "pathprobe"));

    std::string rows;
    EXPECT_TRUE(eventually([&] { return (rows = copyConsoleRows()).find("pathfound: bang") != std::string::npos; }))
        << "the abstraction inside the added folder's subfolder was not found:\n" << rows;
    /* the first box, typed while Subfolders was off, found nothing */
    EXPECT_NE(rows.find("pathprobe: No such object"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("pathfound: bang"), rows.rfind("pathfound: bang")) << rows;
}

} // namespace
} // namespace zovtest::journeys
