/* The Preferences window as a person meets it: Ctrl+, in a patcher window opens "Preferences",
   640 by 360 below its menu bar. On its Patching tab "Segmented Patch Cords" ticked stays
   ticked across a quit and a restart, and the saved preferences hold it. */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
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

/* The Patching tab's rows, as the window lays them out: the tab bar (30 high) below the menu
   bar, the section's header row, then rows of 24 sorted as the inspector sorts them. */
constexpr int kTabBarHeight = 30, kRowHeight = 24;
/* Segmented Patch Cords, and Curved Patch Cords, not ticked in a fresh program and on the same
   stripe: rows a stripe apart shade their boxes a level apart. */
constexpr int kAssistanceRow = 0, kCurvedRow = 5, kSegmentedRow = 7;

/* The window's menu bar is as high as the patcher window's, where the light canvas below
   shows where it ends (here the tab bar below is as dark as the bar). */
struct PreferencesWindow {
    WindowId id = 0;
    Rect area;
    int barHeight = 0;
    int rowsTop = 0;

    int tabBarMiddle() const { return area.y + barHeight + kTabBarHeight / 2; }
    Rect checkBoxOf(int row) const { return {area.x + 107, rowsTop + row * kRowHeight + 5, 14, 14}; }
};

/* Ctrl+, typed in the window, and the one preferences window it shows on its Patching tab. */
std::optional<PreferencesWindow> openPreferencesOnPatching(PatcherWindow &from)
{
    const std::optional<Rect> patcherArea = settledAreaOf(from.id());
    if (!patcherArea || !from.focus())
        return std::nullopt;
    PreferencesWindow shown;
    shown.barHeight = menuBarHeight(*patcherArea); // before the preferences window covers it
    if (!gestureArrives([] { press("ctrl+comma"); }, [&] {
            const std::vector<WindowId> found = windowsTitled("^Preferences$");
            shown.id = found.size() == 1 ? found[0] : 0;
            return shown.id != 0;
        }))
        return std::nullopt;
    const std::optional<Rect> area = settledAreaOf(shown.id);
    if (!area)
        return std::nullopt;
    shown.area = *area;
    shown.rowsTop = area->y + shown.barHeight + kTabBarHeight + kRowHeight;
    const Shot before = settledShot(shown.checkBoxOf(kAssistanceRow));
    clickAt(area->x + area->width * 3 / 8, shown.tabBarMiddle());
    eventually([&] { return settledShot(shown.checkBoxOf(kAssistanceRow)) != before; });
    return shown;
}

/* Two check boxes drawn alike, within a level of shade. */
bool drawnAlike(const Shot &a, const Shot &b)
{
    if (a.empty() || a.pixels.size() != b.pixels.size())
        return false;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xff) - static_cast<int>((b.pixels[i] >> shift) & 0xff)) > 8)
                return false;
    return true;
}

bool unticked(const PreferencesWindow &w, int row)
{
    return drawnAlike(settledShot(w.checkBoxOf(row)), settledShot(w.checkBoxOf(kCurvedRow)));
}

bool ticked(const PreferencesWindow &w, int row)
{
    const Shot box = settledShot(w.checkBoxOf(row));
    return !box.empty() && !drawnAlike(box, settledShot(w.checkBoxOf(kCurvedRow)));
}

std::optional<long> savedPreference(const fs::path &home, const char *name)
{
    for (const auto &entry : fs::recursive_directory_iterator(home, fs::directory_options::skip_permission_denied))
        if (entry.path().filename() == "zovpreferences.zovpref") {
            std::ifstream in(entry.path(), std::ios::binary);
            const nlohmann::json saved = nlohmann::json::parse(in, nullptr, false);
            if (!saved.is_discarded() && saved.contains("preferences") && saved["preferences"].contains(name))
                return saved["preferences"][name].get<long>();
        }
    return std::nullopt;
}

using PreferencesJourney = ProgramJourney;

TEST_F(PreferencesJourney, CtrlCommaOpensPreferencesWhereATickedOptionOutlivesARestart)
{
    const fs::path file = zov.home() / "Documents" / "paneltargets.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/paneltargets.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow patcher(waitForWindow("paneltargets"));
    ASSERT_TRUE(patcher.id() && patcher.settle());

    std::optional<PreferencesWindow> prefs = openPreferencesOnPatching(patcher);
    ASSERT_TRUE(prefs) << "Ctrl+, showed no preferences window";
    EXPECT_EQ(prefs->area.width, 640);
    EXPECT_EQ(prefs->area.height - prefs->barHeight, 360);
    ASSERT_TRUE(unticked(*prefs, kSegmentedRow)) << "Segmented Patch Cords is on in a fresh program";

    const Rect box = prefs->checkBoxOf(kSegmentedRow);
    clickAt(box.x + box.width / 2, box.y + box.height / 2);
    EXPECT_TRUE(eventually([&] { return ticked(*prefs, kSegmentedRow); })) << "the click did not tick the box";
    ASSERT_EQ(zov.quit(), 0) << "the quit sequence did not end the program cleanly";
    EXPECT_EQ(savedPreference(zov.home(), "segpatchcords"), 1L) << "the saved preferences do not hold the tick";

    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow again(waitForWindow("paneltargets"));
    ASSERT_TRUE(again.id() && again.settle());
    prefs = openPreferencesOnPatching(again);
    ASSERT_TRUE(prefs) << "Ctrl+, after the restart showed no preferences window";
    EXPECT_TRUE(ticked(*prefs, kSegmentedRow)) << "Segmented Patch Cords is off again after the restart";
}

} // namespace
} // namespace zovtest::journeys
