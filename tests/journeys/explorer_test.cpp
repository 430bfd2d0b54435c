/* The Object Explorer as a person meets it: Window > Object Explorer over an unlocked patcher
   shows the Explorer; "rou" typed into its filter leaves route first in the list, and a
   double-click on that row puts a route box into the patcher and closes the Explorer. The
   arrow keys move between icons and headers. A section closed by its header stays closed in the next
   Explorer and opens again with "Show All" from the category menu. An index strip raises the
   tab a drag ends on. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
    /* The fixture patcher (unlocked, empty) started from the user's Documents, its window
       settled; with closingTheConsole the console goes first. */
    void openPatcher(bool closingTheConsole = false)
    {
        file_ = zov.home() / "Documents" / "explorer.zovpat";
        fs::create_directories(file_.parent_path());
        fs::copy_file(ZOV_JOURNEY_FIXTURES "/explorer.zovpat", file_, fs::copy_options::overwrite_existing);
        ASSERT_TRUE(zov.start({file_.string()}));
        window_.emplace(waitForWindow("explorer"));
        if (closingTheConsole) {
            ASSERT_TRUE(closeConsole()) << "the console window would not close";
        }
        ASSERT_TRUE(window_->id() && window_->settle() && window_->focus());
    }

    /* The fixture patcher open, then Window > Object Explorer over it. */
    void openExplorer()
    {
        ASSERT_NO_FATAL_FAILURE(openPatcher());
        ASSERT_NO_FATAL_FAILURE(chooseExplorer());
    }

    /* Window > Object Explorer in the patcher's window. */
    void chooseExplorer()
    {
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

    /* The text typed into the Explorer's filter, the list settled after it. */
    void filterBy(const std::string &text)
    {
        // The filter field runs along the header's right part, 26 to 46 down.
        const int fieldX = canvas_.right() - 40, fieldY = canvas_.y + 36;
        ASSERT_TRUE(focusWindowAt(explorer_, fieldX, fieldY));
        const Rect list{canvas_.x, canvas_.y + 48, canvas_.width, 120};
        const Shot unfiltered = settledShot(list);
        // The first click gives the window the keyboard, the second the field.
        clickAt(fieldX, fieldY);
        ASSERT_TRUE(keyboardReaches(explorer_));
        type(text);
        ASSERT_TRUE(eventually([&] { return shoot(list) != unfiltered; })) << "typing in the filter changed no row";
        settledShot(list);
    }

    fs::path file_;
    std::optional<PatcherWindow> window_;
    WindowId explorer_ = 0;
    Rect canvas_;
};

TEST_F(ExplorerJourney, AFilteredRowDoubleClickedMakesItsBoxAndTheExplorerCloses)
{
    ASSERT_NO_FATAL_FAILURE(openExplorer());
    const Rect canvas = canvas_;
    PatcherWindow &window = *window_;
    const fs::path &file = file_;

    ASSERT_NO_FATAL_FAILURE(filterBy("rou"));

    // "Basic" comes first and holds route alone: its row is right below that header.
    doubleClickAt(canvas.x + 60, canvas.y + 48 + 22 + 11);
    EXPECT_TRUE(waitForNoWindow("Object Explorer")) << "the Explorer stayed after making the box";
    ASSERT_TRUE(window.focus());
    ASSERT_TRUE(window.save(file));
    EXPECT_EQ(savedBoxTexts(file), std::vector<std::string>{"route"});
}

/* "print" typed into the filter leaves it first under "Basic"; dragged out of the Explorer
   and let go over the patcher's canvas, it makes a print box at the drop point, and the
   Explorer closes as after a double-click. */
TEST_F(ExplorerJourney, AnObjectDraggedOntoTheCanvasMakesItsBoxAtTheDropAndTheExplorerCloses)
{
    ASSERT_NO_FATAL_FAILURE(openExplorer());
    PatcherWindow &window = *window_;
    ASSERT_NO_FATAL_FAILURE(filterBy("print"));

    // The Explorer stands over the canvas from its own left edge (and frame) onwards; the drop
    // goes to the canvas's uncovered strip on the left, where the box's left part shows.
    const Rect canvas = window.canvas();
    const Rect strip{canvas.x, canvas.y, std::min(canvas.width, canvas_.x - 8 - canvas.x), canvas.height};
    const Shot empty = settledShot(strip);
    const int dropX = 10, dropY = 150; // canvas pixels, at zoom 1 the canvas units
    // "Basic" comes first and holds print alone, right below that header.
    pressAndMove(canvas_.x + 60, canvas_.y + 48 + 22 + 11, canvas.x + dropX, canvas.y + dropY);
    restAt(canvas.x + dropX, canvas.y + dropY);
    releaseButton();
    EXPECT_TRUE(waitForNoWindow("Object Explorer")) << "the Explorer stayed after the drop made a box";

    // The picture dragged along fades out over the canvas (on a bare server, with no change
    // of its pixels until it goes), then the box shows alone, its top left at the drop.
    const auto atTheDrop = [&](const std::optional<Rect> &r) {
        return r && std::abs(r->x - (canvas.x + dropX)) <= 4 && std::abs(r->y - (canvas.y + dropY)) <= 4;
    };
    std::optional<Rect> made;
    EXPECT_TRUE(eventually([&] { return atTheDrop(made = difference(empty, shoot(strip))); }))
        << "the object let go over the canvas showed no box at the drop point: "
        << (made ? std::to_string(made->x - canvas.x) + ", " + std::to_string(made->y - canvas.y) : "nothing");
    ASSERT_TRUE(window.focus());
    ASSERT_TRUE(window.save(file_));
    const std::vector<SavedBox> boxes = boxesIn(file_);
    ASSERT_EQ(boxes.size(), 1u) << "the drop made no box in the file";
    EXPECT_EQ(boxes[0].text, "print");
    EXPECT_LE(std::fabs(boxes[0].x - dropX), 3) << "saved away from the drop point";
    EXPECT_LE(std::fabs(boxes[0].y - dropY), 3) << "saved away from the drop point";
}

/* In the icon view the arrow keys move the selection between icons and headers: an icon
   clicked is lit, Right lights the one beside it, Left the first again, Up the header above
   and Down the first icon again. A category closed by its header stays closed in the next
   Explorer. */
TEST_F(ExplorerJourney, ArrowsMoveBetweenIconsAndAClosedCategoryStaysClosedInTheNextExplorer)
{
    ASSERT_NO_FATAL_FAILURE(openExplorer());
    // The list under the header rows, left of its scroll bar, which shows while it is used
    // and fades: the first header, 22 high, and the first category's icons below it, each
    // centred in its cell right of the tree's indent.
    const Rect list{canvas_.x, canvas_.y + 48, canvas_.width - 20, 160};
    const Shot unselected = settledShot(list);
    // The window takes the keyboard with a click on the list's empty part (the first
    // category's second row ends well short of the list's right end), then the icon is clicked.
    ASSERT_TRUE(focusWindowAt(explorer_, list.right() - 30, canvas_.y + 48 + 22 + 54 + 27));
    settledShot(list);
    clickAt(canvas_.x + 52, canvas_.y + 48 + 38);
    std::optional<Rect> first;
    ASSERT_TRUE(eventually([&] { return (first = difference(unselected, shoot(list))).has_value(); }))
        << "a click on the first icon lit nothing";
    const Shot firstLit = settledShot(list);
    press("Right");
    std::optional<Rect> moved;
    ASSERT_TRUE(eventually([&] { return (moved = difference(firstLit, shoot(list))).has_value(); }))
        << "Right moved no selection";
    settledShot(list);
    EXPECT_GT(moved->right(), first->right() + 10) << "Right lit nothing to the right of the first icon";
    // Only the first icon and its neighbour change: the next header would be lit below them.
    EXPECT_LE(moved->bottom(), first->bottom() + 2) << "Right left the first row of icons";
    press("Left");
    EXPECT_TRUE(eventually([&] { return shoot(list) == firstLit; })) << "Left did not light the first icon again";
    // No row of icons lies above the first: Up goes on to its category's header, and Down
    // from the header comes back to the first icon.
    press("Up");
    std::optional<Rect> header;
    ASSERT_TRUE(eventually([&] { return (header = difference(firstLit, shoot(list))).has_value(); }))
        << "Up from the first row lit nothing";
    settledShot(list);
    EXPECT_LT(header->y, list.y + 22) << "Up did not light the category's header";
    press("Down");
    EXPECT_TRUE(eventually([&] { return shoot(list) == firstLit; })) << "Down from the header did not light the first icon";

    // The first header clicked closes its category; what follows it moves up.
    const Rect below{canvas_.x, canvas_.y + 48 + 22, canvas_.width - 20, 138};
    const Shot openBelow = settledShot(below);
    clickAt(canvas_.x + 60, canvas_.y + 48 + 11);
    ASSERT_TRUE(eventually([&] { return shoot(below) != openBelow; })) << "a click on the first header closed nothing";
    const Shot closedBelow = settledShot(below);
    ASSERT_TRUE(keyboardReaches(explorer_));
    ASSERT_TRUE(gestureArrives([] { press("ctrl+w"); }, [&] { return !areaOf(explorer_); }))
        << "Ctrl+W left the Explorer open";

    ASSERT_TRUE(window_->focus());
    ASSERT_NO_FATAL_FAILURE(chooseExplorer());
    const Shot again = settledShot({canvas_.x, canvas_.y + 48 + 22, canvas_.width - 20, 138});
    EXPECT_EQ(again.pixels, closedBelow.pixels) << "the next Explorer shows the closed category open";
    EXPECT_NE(again.pixels, openBelow.pixels);
}

TEST_F(ExplorerJourney, ShowAllFromTheCategoryMenuOpensTheSectionsAgain)
{
    ASSERT_NO_FATAL_FAILURE(openExplorer());
    const Rect list{canvas_.x, canvas_.y + 48, canvas_.width, 160};
    // The keyboard comes through the filter field: a click on the header that only gave the
    // window the keyboard would toggle the section too, late on a loaded machine, after the
    // shot of the open list.
    ASSERT_TRUE(focusWindowAt(explorer_, canvas_.right() - 40, canvas_.y + 36));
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

/* Window > Sidebar opens the drawer; its "Explorer" tab, the first along the drawer's row of
   tabs, embeds an Explorer there, whose row double-clicked puts its box into the window's
   patcher, and the sidebar stays. */
TEST_F(ExplorerJourney, TheSidebarsExplorerTabEmbedsAnExplorerThatFillsThisPatcher)
{
    // The drawer widens the window to the right, where the console stands.
    ASSERT_NO_FATAL_FAILURE(openPatcher(true));
    PatcherWindow &window = *window_;
    const std::optional<Rect> opened = openSidebar(window);
    ASSERT_TRUE(opened) << "Window > Sidebar opened no drawer";
    const Rect drawer = *opened;
    const Rect area = *settledAreaOf(window.id());

    // The tabs run along the drawer's top, 22 high; below them the tab's content.
    const Rect content{drawer.x, drawer.y + 22, drawer.width, drawer.height - 22};
    const Shot before = settledShot(content);
    clickAt(drawer.x + 25, drawer.y + 11);
    ASSERT_TRUE(eventually([&] { return shoot(content) != before; })) << "the Explorer tab changed nothing in the drawer";
    settledShot(content);

    // The embedded Explorer: its list starts 48 down, "Basic" first, its first row below that.
    // The box goes to the middle of the canvas.
    const Shot empty = settledShot(window.canvas());
    ASSERT_TRUE(gestureArrives([&] { doubleClickAt(content.x + 60, content.y + 48 + 22 + 11); },
                               [&] { return shoot(window.canvas()) != empty; }))
        << "the row double-clicked in the sidebar showed no box on the canvas";
    ASSERT_TRUE(window.focus());
    ASSERT_TRUE(window.save(file_));
    EXPECT_EQ(savedBoxTexts(file_).size(), 1u) << "the row double-clicked in the sidebar made no box in its patcher";
    EXPECT_TRUE(dividerColumn(*settledAreaOf(window.id()), area.centreY()).has_value()) << "the sidebar closed";
}

/* The bottom toolbar's object palette button (after the lock, the zoom menu and Save Snippet)
   drops the palette over the patcher: an icon hovered lights and shows its name line, a click
   on it puts its box into the patcher, and a click outside dismisses the palette. */
TEST_F(ExplorerJourney, ThePaletteButtonsIconMakesItsBoxAndAClickOutsideDismissesIt)
{
    ASSERT_NO_FATAL_FAILURE(openPatcher());
    PatcherWindow &window = *window_;
    const Rect area = window.area();
    const Rect toolbar{area.x, area.bottom() - kPatcherToolbarDepth, area.width, kPatcherToolbarDepth};
    const Rect button{toolbar.x + 34 + 64 + 29, toolbar.y, 29, kPatcherToolbarDepth};

    const std::vector<WindowId> before = settledWindows();
    std::vector<WindowId> made;
    ASSERT_TRUE(gestureArrives([&] { clickAt(button.centreX(), button.centreY()); },
                               [&] { return !(made = newWindows(before)).empty(); }))
        << "the palette button dropped no palette";
    const WindowId palette = made.front();
    const std::optional<Rect> shown = settledAreaOf(palette);
    ASSERT_TRUE(shown);

    // With two or more categories the first icon sits 12 in and 45 down, 24 square, below the
    // titles; the popover's frame pushes it further down by a few rows.
    const Shot unhovered = settledShot(*shown);
    std::optional<Rect> lit;
    int iconY = 0;
    for (int down = 57; down <= 97 && !lit; down += 8) {
        xs::moveTo(shown->x + 25, shown->y + down);
        if (eventually([&] { return difference(unhovered, shoot(*shown)).has_value(); })) {
            lit = difference(unhovered, settledShot(*shown));
            iconY = shown->y + down;
        }
    }
    ASSERT_TRUE(lit) << "hovering the first icon changed nothing";
    EXPECT_GT(lit->bottom(), iconY + 20) << "hovering lit the icon but showed no name line below the icons";
    clickAt(shown->x + 25, iconY);

    // A click on an empty spot of the canvas, away from the palette, dismisses it.
    const Rect canvas = window.canvas();
    clickAt(canvas.x + 12, canvas.y + 12);
    EXPECT_TRUE(eventually([&] { return !areaOf(palette); })) << "a click outside left the palette up";
    ASSERT_TRUE(window.focus());
    ASSERT_TRUE(window.save(file_));
    EXPECT_EQ(savedBoxTexts(file_).size(), 1u) << "the icon's click made no box";
}

/* Help > Examples lists the shared "Zov 7" folder's Examples: its patcher chosen opens, and
   chosen again (from the example's own window, which may cover the first) brings the same
   window back instead of a second copy. */
TEST_F(ExplorerJourney, AnExampleChosenFromTheHelpMenuOpensOnce)
{
    const fs::path examples = zov.home() / ".local/share/Zov 7/Examples";
    fs::create_directories(examples);
    fs::copy_file(ZOV_EXAMPLES "/hello.zovpat", examples / "hello.zovpat", fs::copy_options::overwrite_existing);
    ASSERT_NO_FATAL_FAILURE(openPatcher());

    // Help is the bar's last menu, Examples its last item.
    MenuBar bar;
    ASSERT_TRUE(bar.find(window_->id()) && bar.titleCount() > 0);
    const size_t help = bar.titleCount() - 1;
    const std::vector<Rect> items = bar.openAndListItems(help);
    bar.dismiss();
    ASSERT_GE(items.size(), 3u);
    ASSERT_EQ(bar.chooseFirstInSubmenu(help, items.back(), items.front()), "");
    const WindowId example = waitForWindow("hello");
    ASSERT_NE(example, 0u) << "Help > Examples > hello opened no window";
    // The example's window, in front with the keyboard (it may cover the first one whole),
    // asks again from its own Help menu.
    ASSERT_TRUE(keyboardReaches(example));
    MenuBar exampleBar;
    ASSERT_TRUE(exampleBar.find(example) && exampleBar.titleCount() > 0);
    const size_t exampleHelp = exampleBar.titleCount() - 1;
    const std::vector<Rect> exampleItems = exampleBar.openAndListItems(exampleHelp);
    exampleBar.dismiss();
    ASSERT_EQ(exampleItems.size(), items.size());
    ASSERT_EQ(exampleBar.chooseFirstInSubmenu(exampleHelp, exampleItems.back(), exampleItems.front()), "");
    pause(500);
    const std::vector<WindowId> windows = settledWindows();
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(), [](WindowId w) { return titleOf(w) == "hello"; }), 1)
        << "the example chosen again opened a second copy";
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
