/* The inspector as a person meets it. In an unlocked patcher both boxes selected with Ctrl+A,
   Ctrl+I shows the inspector window on them; its "Hide on Lock" box ticked hides both (seen in
   the saved file), and one Ctrl+Z in the patcher window gives both back. Closed with Ctrl+W and
   opened again, the window comes back where it was. Ctrl+, pressed twice shows one preferences
   window, and a number typed there reaches the application (its saved preferences). An
   attribute copied in the inspector window with Ctrl+C from one box and pasted with Ctrl+V on
   another (the inspector following the selection) is set on both, and one Ctrl+Z in the patcher
   window takes back the paste alone. */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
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

/* How many boxes the saved file hides, of how many. */
std::pair<int, int> hiddenBoxesIn(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    if (document.is_discarded() || !document.contains("patcher"))
        return {-1, -1};
    int hidden = 0, boxes = 0;
    for (const nlohmann::json &entry : document["patcher"].value("boxes", nlohmann::json::array())) {
        boxes++;
        hidden += entry["box"].value("hidden", 0) ? 1 : 0;
    }
    return {hidden, boxes};
}

/* Which boxes the saved file hides, by their text. */
std::vector<std::string> hiddenTextsIn(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    std::vector<std::string> hidden;
    if (document.is_discarded() || !document.contains("patcher"))
        return {"(no patcher)"};
    for (const nlohmann::json &entry : document["patcher"].value("boxes", nlohmann::json::array()))
        if (entry["box"].value("hidden", 0))
            hidden.push_back(entry["box"].value("text", ""));
    return hidden;
}

/* The one shown inspector window (its title ends in "inspector", the preferences window's is
   "Preferences"), waited for. */
WindowId waitForInspector(const char *title = "inspector$")
{
    WindowId found = 0;
    eventually([&] {
        const std::vector<WindowId> shown = windowsTitled(title);
        found = shown.size() == 1 ? shown[0] : 0;
        return found != 0;
    });
    return found;
}

int brightnessOf(unsigned rgb) { return static_cast<int>(((rgb >> 16) & 0xff) + ((rgb >> 8) & 0xff) + (rgb & 0xff)) / 3; }

/* The middle of the first row of the nth section (from 1), found down the window's left edge:
   the rows are dark bands under light section headers, and what lies above the first header
   (the menu bar, the tab bar with its selected tab) is lighter than any row. */
std::optional<int> firstRowBelowHeader(const Rect &area, int nth = 1)
{
    std::optional<int> found;
    eventually([&] {
        const Shot column = settledShot({area.x + 3, area.y, 1, std::min(area.height, 300)});
        if (column.empty())
            return false;
        const auto dark = [&](int y) { return brightnessOf(column.at(area.x + 3, y)) < 90; };
        int y = area.y;
        for (int section = 0; section < nth; ++section) {
            while (y < column.area.bottom() && dark(y))
                ++y;
            while (y < column.area.bottom() && !dark(y))
                ++y;
            if (y >= column.area.bottom())
                return false;
        }
        found = y + 12;
        return true;
    });
    return found;
}

using InspectorJourney = ProgramJourney;

TEST_F(InspectorJourney, CtrlIShowsBothBoxesWhoseHidingOneCtrlZTakesBack)
{
    /* paneltargets.zovpat (unlocked): "t b b" and "print out", neither hidden. */
    const fs::path file = zov.home() / "Documents" / "paneltargets.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/paneltargets.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_EQ(hiddenBoxesIn(file), std::make_pair(0, 2));
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow targets(waitForWindow("paneltargets"));
    ASSERT_TRUE(targets.id() && targets.settle() && targets.focus());

    press("ctrl+a");
    press("ctrl+i");
    const WindowId inspector = waitForInspector();
    ASSERT_NE(inspector, 0u) << "Ctrl+I showed no inspector window";
    const std::optional<Rect> area = settledAreaOf(inspector);
    ASSERT_TRUE(area);

    /* The Basic view's first section ("Appearance") is the first light band down the window's
       left edge (the menu bar and the tab bar above it are dark); its first row, "Hide on
       Lock", lies below it, its check box after the 100-pixel label. */
    const std::optional<int> row = firstRowBelowHeader(*area);
    ASSERT_TRUE(row) << "the inspector shows no section";
    clickAt(area->x + 118, *row);

    ASSERT_TRUE(targets.focus());
    std::pair<int, int> hidden;
    EXPECT_TRUE(eventually([&] {
        hidden = targets.save(file) ? hiddenBoxesIn(file) : std::make_pair(-1, -1);
        return hidden == std::make_pair(2, 2);
    })) << "the tick did not hide both boxes: " << hidden.first << " of " << hidden.second;

    press("ctrl+z");
    EXPECT_TRUE(eventually([&] {
        hidden = targets.save(file) ? hiddenBoxesIn(file) : std::make_pair(-1, -1);
        return hidden == std::make_pair(0, 2);
    })) << "one Ctrl+Z did not show both boxes again: " << hidden.first << " of " << hidden.second << " hidden";

    const std::string title = titleOf(inspector);
    ASSERT_TRUE(focusWindowAt(inspector, area->centreX(), area->bottom() - 12));
    press("ctrl+w");
    ASSERT_TRUE(waitForNoWindow(title)) << "Ctrl+W did not close the inspector window \"" << title << "\"";
    ASSERT_TRUE(targets.focus());
    press("ctrl+a");
    press("ctrl+i");
    const WindowId again = waitForInspector();
    ASSERT_NE(again, 0u) << "Ctrl+I after the close showed no inspector window";
    const std::optional<Rect> areaAgain = settledAreaOf(again);
    ASSERT_TRUE(areaAgain);
    EXPECT_EQ(areaAgain->x, area->x);
    EXPECT_EQ(areaAgain->y, area->y);
    EXPECT_EQ(areaAgain->width, area->width);
    EXPECT_EQ(areaAgain->height, area->height);
    EXPECT_TRUE(zov.running());
}

TEST_F(InspectorJourney, CtrlCommaTwiceShowsOnePreferencesWindowWhoseTypedValueReachesTheApplication)
{
    const fs::path file = zov.home() / "Documents" / "paneltargets.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/paneltargets.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow targets(waitForWindow("paneltargets"));
    ASSERT_TRUE(targets.id() && targets.settle());
    for (int choice = 0; choice < 2; ++choice) {
        ASSERT_TRUE(targets.focus()) << "press " << choice + 1;
        press("ctrl+comma");
        EXPECT_NE(waitForInspector("^Preferences$"), 0u)
            << "Ctrl+, showed no preferences window, press " << choice + 1;
    }
    settledWindows();
    const std::vector<WindowId> shown = windowsTitled("^Preferences$");
    ASSERT_EQ(shown.size(), 1u) << "Ctrl+, pressed twice shows one window";

    /* The Patching tab (the second quarter of the tab bar) shows the one section "Patching";
       its tenth row is Patch Cord Wiggle Time, 350. Its value cell, double-clicked, takes the
       typed 500. */
    const std::optional<Rect> area = settledAreaOf(shown[0]);
    ASSERT_TRUE(area);
    const std::optional<int> firstRow = firstRowBelowHeader(*area);
    ASSERT_TRUE(firstRow) << "the preferences window shows no section";
    const int tabBarMiddle = *firstRow - 12 - 24 - 15;
    clickAt(area->x + area->width * 3 / 8, tabBarMiddle);
    pause(300);
    const std::optional<int> row = firstRowBelowHeader(*area);
    ASSERT_TRUE(row) << "the Patching tab shows no section";
    doubleClickAt(area->x + 120, *row + 9 * 24);
    pause(300);
    type("500");
    press("Return");
    pause(300);
    EXPECT_EQ(zov.quit(), 0) << "the quit sequence did not end the program cleanly";
    std::optional<long> wiggle;
    for (const auto &entry : fs::recursive_directory_iterator(zov.home(), fs::directory_options::skip_permission_denied))
        if (entry.path().filename() == "zovpreferences.zovpref") {
            std::ifstream in(entry.path(), std::ios::binary);
            const nlohmann::json saved = nlohmann::json::parse(in, nullptr, false);
            if (!saved.is_discarded() && saved.contains("preferences") && saved["preferences"].contains("wiggletime"))
                wiggle = saved["preferences"]["wiggletime"].get<long>();
        }
    ASSERT_TRUE(wiggle) << "no saved preferences hold the wiggle time";
    EXPECT_EQ(*wiggle, 500) << "the value typed in the preferences window did not reach the application";
}

TEST_F(InspectorJourney, AnAttributeCopiedFromOneBoxPastesOnAnotherAsOneUndoStep)
{
    /* paneltargets.zovpat (unlocked) with two boxes of one class, so that the inspector shows
       the same rows for both: "t b b" at 40 40 and "t b" at 40 160, neither hidden. */
    const fs::path file = zov.home() / "Documents" / "paneltargets.zovpat";
    fs::create_directories(file.parent_path());
    {
        std::ifstream in(ZOV_JOURNEY_FIXTURES "/paneltargets.zovpat", std::ios::binary);
        nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
        ASSERT_FALSE(document.is_discarded());
        nlohmann::json &second = document["patcher"]["boxes"][1]["box"];
        second["text"] = "t b";
        second["numoutlets"] = 1;
        document["patcher"]["lines"] = nlohmann::json::array();
        std::ofstream(file, std::ios::binary) << document.dump(1, '\t');
    }
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow targets(waitForWindow("paneltargets"));
    ASSERT_TRUE(targets.id() && targets.settle() && targets.focus());
    const Rect &canvas = targets.canvas();

    clickAt(canvas.x + 55, canvas.y + 51);
    press("ctrl+i");
    const WindowId inspector = waitForInspector("^trigger inspector$");
    ASSERT_NE(inspector, 0u) << "Ctrl+I showed no inspector window on the first box";
    const std::optional<Rect> area = settledAreaOf(inspector);
    ASSERT_TRUE(area);
    const std::optional<int> row = firstRowBelowHeader(*area);
    ASSERT_TRUE(row) << "the inspector shows no section";

    /* "Hide on Lock" ticked on "t b b", its row chosen by its label and copied. */
    clickAt(area->x + 118, *row);
    ASSERT_TRUE(focusWindowAt(inspector, area->x + 40, *row));
    const Shot chosen = settledShot({area->x + 100, *row - 10, 40, 20});
    press("ctrl+c");

    /* The other box chosen in the patcher window: the inspector follows it, showing the row
       unticked and not chosen. */
    ASSERT_TRUE(gestureArrives([&] { clickAt(canvas.x + 55, canvas.y + 171); }, [&] { return changesFrom(chosen); }))
        << "the inspector did not follow the selection to the second box";
    ASSERT_TRUE(focusWindowAt(inspector, area->x + 40, *row));
    press("ctrl+v");

    /* Saved from the patcher window (whose click on its empty corner leaves the boxes). */
    ASSERT_TRUE(targets.focus());
    std::vector<std::string> hidden;
    EXPECT_TRUE(eventually([&] {
        hidden = targets.save(file) ? hiddenTextsIn(file) : std::vector<std::string>{"(not saved)"};
        return hidden == std::vector<std::string>{"t b b", "t b"};
    })) << "the copy and paste did not hide both boxes (" << hidden.size() << " hidden)";

    press("ctrl+z");
    EXPECT_TRUE(eventually([&] {
        hidden = targets.save(file) ? hiddenTextsIn(file) : std::vector<std::string>{"(not saved)"};
        return hidden == std::vector<std::string>{"t b b"};
    })) << "one Ctrl+Z did not take back the paste alone (" << hidden.size() << " hidden)";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
