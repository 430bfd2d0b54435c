/* The Object Explorer as a person meets it: Window > Object Explorer over an unlocked patcher
   shows the Explorer; "rou" typed into its filter leaves route first in the list, and a
   double-click on that row puts a route box into the patcher and closes the Explorer. */
#include <gtest/gtest.h>

#include <filesystem>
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

class ExplorerJourney : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xs::startFromEnvironment()) << "no X session"; }
    void TearDown() override
    {
        if (zov.running()) {
            EXPECT_EQ(zov.quit(), 0) << "the quit sequence did not end the program cleanly";
        }
    }
    Program zov;
};

TEST_F(ExplorerJourney, AFilteredRowDoubleClickedMakesItsBoxAndTheExplorerCloses)
{
    const fs::path file = zov.home() / "Documents" / "explorer.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/explorer.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("explorer"));
    ASSERT_TRUE(window.id() && window.settle() && window.focus());

    // File, Edit, Arrange, Options, Window; Object Explorer is the last item above the
    // window list: Console, Watchpoints, Show Fonts, Sidebar, Inspector, Magnifier, Show Clue,
    // Object Explorer.
    constexpr size_t windowMenu = 4, explorerItem = 6;
    MenuBar bar;
    ASSERT_TRUE(bar.find(window.id()) && bar.titleCount() > windowMenu);
    const std::vector<Rect> items = bar.openAndListItems(windowMenu);
    bar.dismiss();
    ASSERT_GT(items.size(), explorerItem);
    ASSERT_EQ(bar.choose(windowMenu, items[explorerItem]), "");
    const WindowId explorer = waitForWindow("Object Explorer");
    ASSERT_NE(explorer, 0u) << "Window > Object Explorer showed no Explorer";
    const std::optional<Rect> area = settledAreaOf(explorer);
    ASSERT_TRUE(area);
    const Rect canvas = canvasArea(*area);

    // The filter field runs along the header's right part, 26 to 46 down.
    const int fieldX = canvas.right() - 40, fieldY = canvas.y + 36;
    ASSERT_TRUE(focusWindowAt(explorer, fieldX, fieldY));
    const Rect list{canvas.x, canvas.y + 48, canvas.width, 120};
    const Shot unfiltered = settledShot(list);
    // The first click gives the window the keyboard, the second the field.
    clickAt(fieldX, fieldY);
    ASSERT_TRUE(keyboardReaches(explorer));
    type("rou");
    ASSERT_TRUE(eventually([&] { return shoot(list) != unfiltered; })) << "typing in the filter changed no row";
    settledShot(list);

    // "Basic" comes first and holds route alone: its row is right below that header.
    doubleClickAt(canvas.x + 60, canvas.y + 48 + 22 + 11);
    EXPECT_TRUE(waitForNoWindow("Object Explorer")) << "the Explorer stayed after making the box";
    ASSERT_TRUE(window.focus());
    ASSERT_TRUE(window.save(file));
    EXPECT_EQ(savedBoxTexts(file), std::vector<std::string>{"route"});
}

} // namespace
} // namespace zovtest::journeys
