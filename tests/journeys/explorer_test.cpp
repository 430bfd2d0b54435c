/* The Object Explorer as a person meets it: Window > Object Explorer over an unlocked patcher
   shows the Explorer; "rou" typed into its filter leaves route first in the list, and a
   double-click on that row puts a route box into the patcher and closes the Explorer. A
   section closed by its header opens again with "Show All" from the category menu. An index
   strip raises the tab a drag ends on. */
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

class ExplorerJourney : public ProgramJourney {
protected:
    /* The fixture patcher open, then Window > Object Explorer over it. */
    void openExplorer()
    {
        file_ = zov.home() / "Documents" / "explorer.zovpat";
        fs::create_directories(file_.parent_path());
        fs::copy_file(ZOV_JOURNEY_FIXTURES "/explorer.zovpat", file_, fs::copy_options::overwrite_existing);
        ASSERT_TRUE(zov.start({file_.string()}));
        window_.emplace(waitForWindow("explorer"));
        ASSERT_TRUE(window_->id() && window_->settle() && window_->focus());

        // File, Edit, Arrange, Options, Window; Object Explorer is the last item above the
        // window list: Console, Watchpoints, Show Fonts, Sidebar, Inspector, Magnifier, Show
        // Clue, Object Explorer.
        constexpr size_t windowMenu = 4, explorerItem = 6;
        MenuBar bar;
        ASSERT_TRUE(bar.find(window_->id()) && bar.titleCount() > windowMenu);
        const std::vector<Rect> items = bar.openAndListItems(windowMenu);
        bar.dismiss();
        ASSERT_GT(items.size(), explorerItem);
        ASSERT_EQ(bar.choose(windowMenu, items[explorerItem]), "");
        explorer_ = waitForWindow("Object Explorer");
        ASSERT_NE(explorer_, 0u) << "Window > Object Explorer showed no Explorer";
        EXPECT_TRUE(keyboardReaches(window_->id())) << "the Explorer kept the keyboard from the patcher";
        const std::optional<Rect> area = settledAreaOf(explorer_);
        ASSERT_TRUE(area);
        // A floating window carries no menu bar: its canvas is the whole window.
        canvas_ = *area;
    }

    fs::path file_;
    std::optional<PatcherWindow> window_;
    WindowId explorer_ = 0;
    Rect canvas_;
};

TEST_F(ExplorerJourney, AFilteredRowDoubleClickedMakesItsBoxAndTheExplorerCloses)
{
    ASSERT_NO_FATAL_FAILURE(openExplorer());
    const WindowId explorer = explorer_;
    const Rect canvas = canvas_;
    PatcherWindow &window = *window_;
    const fs::path &file = file_;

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

TEST_F(ExplorerJourney, ShowAllFromTheCategoryMenuOpensTheSectionsAgain)
{
    ASSERT_NO_FATAL_FAILURE(openExplorer());
    const Rect list{canvas_.x, canvas_.y + 48, canvas_.width, 160};
    ASSERT_TRUE(focusWindowAt(explorer_, canvas_.x + 60, canvas_.y + 48 + 11));
    const Shot open = settledShot(list);
    // The first section's header, right below the header rows, closes it.
    clickAt(canvas_.x + 60, canvas_.y + 48 + 11);
    ASSERT_TRUE(eventually([&] { return shoot(list) != open; })) << "a click on the first header closed no section";
    const Shot closed = settledShot(list);

    // The triangle button sits right of the bold "Category" label, 27 to 45 down; the label's
    // width depends on the font, so a few places along it are tried.
    std::optional<Rect> menu;
    for (int x : {75, 82, 68, 90}) {
        const std::vector<WindowId> before = settledWindows();
        std::vector<WindowId> made;
        if (gestureArrives([&] { clickAt(canvas_.x + x, canvas_.y + 36); },
                           [&] { return !(made = newWindows(before)).empty(); })) {
            menu = settledAreaOf(made.front());
            break;
        }
    }
    ASSERT_TRUE(menu) << "the category button showed no menu";
    press("Down");
    press("Return");
    ASSERT_TRUE(eventually([&] { return shoot(list) != closed; })) << "Show All opened no section";
    EXPECT_TRUE(zov.running());
}

/* indexstrip.zovpat (locked): an index strip at (40, 40), 30 by 280, and a details pane
   showing its default texts beside it. */
TEST_F(ExplorerJourney, TheIndexStripRaisesTheTabADragEndsOn)
{
    file_ = zov.home() / "Documents" / "indexstrip.zovpat";
    fs::create_directories(file_.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/indexstrip.zovpat", file_, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file_.string()}));
    window_.emplace(waitForWindow("indexstrip"));
    ASSERT_TRUE(window_->id() && window_->settle() && window_->focus());
    const Rect canvas = window_->canvas();
    const Rect strip{canvas.x + 40, canvas.y + 40, 30, 280};
    const Rect details{canvas.x + 100, canvas.y + 40, 260, 120};
    const Shot pane = settledShot(details);
    const unsigned ground = commonColour(pane);
    EXPECT_GT(std::count_if(pane.pixels.begin(), pane.pixels.end(), [ground](unsigned p) { return p != ground; }), 50)
        << "the details pane draws no default text";
    const Shot first = settledShot(strip);
    // Tab 0 ("*") is raised at first; a drag from it ends on the tab 25 rows of 10 lower.
    drag(strip.x + 15, strip.y + 5, strip.x + 15, strip.y + 250);
    ASSERT_TRUE(eventually([&] { return shoot(strip) != first; })) << "the drag raised no other tab";
    const Shot dragged = settledShot(strip);
    const std::optional<Rect> changed = difference(first, dragged);
    ASSERT_TRUE(changed);
    EXPECT_LT(changed->y, strip.y + 20) << "the first tab is no longer raised";
    EXPECT_GT(changed->bottom(), strip.y + 230) << "a tab near the drag's end is raised";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
