/* The file browser's panels and the documentation window as a person meets them, over a file
   database of three objects handed to the program through ZOV_TEST_FILEDATABASE. Browse >
   Objects in an unlocked patcher opens the objects panel beside the canvas and ticks the item;
   "pac" typed into its search field leaves pack alone in the list, a click on it shows its
   details, a double-click on it makes the box (seen in the saved file), and a click on the
   canvas closes the panel and unticks the item; chosen again it opens and ticks, and once more closes. Help > Documentation opens the
   documentation window; quit while it is open, the program shows it again at the next start,
   where it was; closed by hand, it stays closed at the start after. A link within its page
   enables Browse > Back; Ctrl+[ goes back, which enables Forward, and Browse > Forward goes
   there again. Return in a patcher window's toolbar search field shows the search in the
   documentation window already open. */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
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

// The application's bar: File, Edit, Arrange, Options, Window, Browse, Help.
constexpr size_t kBrowseMenu = 5, kHelpMenu = 6;
// The Browse menu's six categories; Back and Forward after them count only while enabled.
constexpr size_t kCategories = 6;

/* The file database: three objects of one package. */
bool writeThings(const fs::path &file)
{
    return writeFileDatabase(file, "(_filename, _kind, _path, _name, _tags, _package, _status) VALUES "
                                   "('pack', 'object', '/objects', 'pack', 'lists', 'Zov', ''),"
                                   "('print', 'object', '/objects', 'print', 'console', 'Zov', ''),"
                                   "('trigger', 'object', '/objects', 'trigger', 'control', 'Zov', '')");
}

std::string fileText(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/* The documentation window, titled for its page once the page has loaded; 0 on the hang guard. */
WindowId documentationWindow()
{
    WindowId found = 0;
    eventually([&] {
        const std::vector<WindowId> shown = windowsTitled("^Documentation");
        found = shown.empty() ? 0 : shown.front();
        return found != 0;
    });
    return found;
}

/* The Browse menu opened from the bar and its first item (Objects) as it shows, the menu left
   closed; empty when it did not open with its six items. */
Shot objectsItem(MenuBar &bar)
{
    const std::vector<WindowId> before = shownWindows();
    const std::vector<Rect> items = bar.openAndListItems(kBrowseMenu);
    std::optional<Rect> menu;
    for (WindowId w : newWindows(before))
        if (std::optional<Rect> a = areaOf(w); a && items.size() == kCategories && a->height >= items[5].bottom())
            menu = a;
    Shot shot;
    if (menu)
        shot = settledShot({menu->x + items[0].x, menu->y + items[0].y, items[0].width, items[0].height});
    bar.dismiss();
    return shot;
}

/* The middle of the patcher window's toolbar search field: the widest light run across the top
   toolbar's middle row. */
std::optional<std::pair<int, int>> searchField(const PatcherWindow &patcher)
{
    const int row = patcher.canvas().y - kPatcherToolbarDepth / 2;
    const Shot shot = settledShot({patcher.area().x, row, patcher.area().width, 1});
    int best = 0, bestStart = 0, start = -1;
    for (int x = shot.area.x; x <= shot.area.right(); ++x) {
        const bool light = x < shot.area.right() && ((shot.at(x, row) >> 8) & 0xff) > 0xb0;
        if (light && start < 0)
            start = x;
        if (!light && start >= 0) {
            if (x - start > best)
                best = x - start, bestStart = start;
            start = -1;
        }
    }
    if (best < 40)
        return std::nullopt;
    return std::make_pair(bestStart + best / 2, row);
}

class BrowserJourney : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xs::startFromEnvironment()) << "no X session";
        const fs::path things = zov.folder() / "things.db";
        ASSERT_TRUE(writeThings(things));
        setenv("ZOV_TEST_FILEDATABASE", things.c_str(), 1);
        // The documentation's pages where the program looks for them, in its support folder.
        fs::copy(fs::path(ZOV_JOURNEY_FIXTURES).parent_path() / "docs", zov.folder() / "program" / "docs",
                 fs::copy_options::recursive);
    }
    void TearDown() override
    {
        if (zov.running()) {
            EXPECT_EQ(quitAnsweringAlerts(zov), 0) << "the quit sequence did not end the program cleanly";
        }
        unsetenv("ZOV_TEST_FILEDATABASE");
    }
    /* An empty unlocked patcher of that name in the user's documents, its canvas at rect. */
    fs::path emptyPatcher(const std::string &name, const std::string &rect)
    {
        const fs::path file = zov.home() / "Documents" / (name + ".zovpat");
        std::ofstream(file) << R"({"patcher": {"fileversion": 1, "rect": [)" << rect
                            << R"(], "locked": 0, "boxes": [], "lines": []}})";
        return file;
    }

    /* Help > Documentation chosen from the console's bar: the window once its page has loaded;
       0, the failure said, when a step did not arrive. */
    WindowId documentationFromTheConsole()
    {
        const WindowId console = waitForWindow("Zov Console");
        const std::optional<Rect> area = console ? settledAreaOf(console) : std::nullopt;
        MenuBar bar;
        if (!area || !focusWindowAt(console, area->centreX(), area->centreY()) || !bar.find(console)) {
            ADD_FAILURE() << "no menu opens from the console's bar";
            return 0;
        }
        const std::vector<Rect> items = bar.openAndListItems(kHelpMenu);
        bar.dismiss();
        if (items.size() != 2u) {
            ADD_FAILURE() << "the Help menu does not list About Zov and Documentation";
            return 0;
        }
        if (!focusWindowAt(console, area->centreX(), area->centreY()) || bar.choose(kHelpMenu, items[1]) != "") {
            ADD_FAILURE() << "Help > Documentation could not be chosen";
            return 0;
        }
        const WindowId docs = documentationWindow();
        if (!docs)
            ADD_FAILURE() << "Help > Documentation opened no window titled Documentation";
        return docs;
    }

    Program zov;
};

TEST_F(BrowserJourney, BrowseObjectsFindsPackMakesItsBoxAndClosesOnAClickOutside)
{
    const fs::path file = emptyPatcher("browse", "60.0, 80.0, 640.0, 520.0");
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow patcher(waitForWindow("browse"));
    ASSERT_TRUE(patcher.id() && patcher.settle() && patcher.focus()) << "the patcher did not open";

    MenuBar bar;
    ASSERT_TRUE(bar.find(patcher.id())) << "no menu opens from the patcher window's bar";
    ASSERT_EQ(bar.titleCount(), 7u);
    const std::vector<Rect> items = bar.openAndListItems(kBrowseMenu);
    ASSERT_EQ(items.size(), kCategories) << "the Browse menu does not list its six categories alone";
    bar.dismiss();
    ASSERT_TRUE(patcher.focus());
    const Shot unticked = objectsItem(bar);
    ASSERT_FALSE(unticked.empty()) << "the Browse menu did not show where its items are";

    ASSERT_TRUE(patcher.focus());
    std::vector<WindowId> before = shownWindows();
    ASSERT_EQ(bar.choose(kBrowseMenu, items[0]), "");
    WindowId panel = 0;
    ASSERT_TRUE(eventually([&] { return (panel = panelAmong(before)) != 0; })) << "Browse > Objects showed no panel";
    const std::optional<Rect> area = settledAreaOf(panel);
    ASSERT_TRUE(area);

    /* The panel is 240 wide in the middle of its popover (which leaves room for the arrow on
       either side). The search field spans its top right, the results list its right half
       below the "Show Math Operators" row, in rows 22 high. */
    const int left = area->x + (area->width - 240) / 2, top = area->y + 1;
    const Rect list{left + 125, top + 62, 110, 66};
    const Shot allRows = settledShot(list);
    clickAt(left + 160, top + 14);
    ASSERT_TRUE(keyboardReaches(panel)) << "the panel's search field does not get the keyboard";
    type("pac");
    ASSERT_TRUE(changesFrom(allRows)) << "typing \"pac\" left the list as it was";
    const Shot packOnly = settledShot(list);
    EXPECT_NE(packOnly, allRows);

    /* Clicked, pack shows its details along the panel's bottom, below the divider. */
    const Rect detailsBand{left + 5, area->bottom() - 56, 230, 54};
    const Shot noDetails = settledShot(detailsBand);
    clickAt(left + 180, top + 70);
    EXPECT_TRUE(changesFrom(noDetails)) << "pack clicked showed no details";

    const Shot emptyCanvas = settledShot(patcher.canvas());
    doubleClickAt(left + 180, top + 70);
    EXPECT_TRUE(changesFrom(emptyCanvas)) << "the double-click made no box on the canvas";

    // A click on the canvas, outside the panel, closes it.
    clickAt(patcher.canvas().right() - 20, patcher.canvas().bottom() - 20);
    EXPECT_TRUE(eventually([&] { return !areaOf(panel); })) << "a click outside left the panel open";

    ASSERT_TRUE(patcher.focus());
    ASSERT_TRUE(patcher.save(file));
    EXPECT_NE(fileText(file).find(R"("text" : "pack")"), std::string::npos) << fileText(file);

    // Closed, the item is unticked; chosen again it opens the panel and is ticked.
    EXPECT_EQ(objectsItem(bar), unticked) << "the closed panel's item keeps its check mark";
    ASSERT_TRUE(patcher.focus());
    before = shownWindows();
    ASSERT_EQ(bar.choose(kBrowseMenu, items[0]), "");
    ASSERT_TRUE(eventually([&] { return (panel = panelAmong(before)) != 0; })) << "chosen again, no panel showed";
    /* The search field clicked, as before typing, gives the panel the keyboard: the panel's own
       ask for it as it shows is not always granted under a window manager. */
    const std::optional<Rect> again = settledAreaOf(panel);
    ASSERT_TRUE(again);
    clickAt(again->x + (again->width - 240) / 2 + 160, again->y + 1 + 14);
    ASSERT_TRUE(keyboardReaches(panel)) << "the panel's search field does not get the keyboard";
    const Shot ticked = objectsItem(bar);
    EXPECT_FALSE(ticked.empty());
    EXPECT_NE(ticked, unticked) << "the open panel's item shows no check mark";
    ASSERT_EQ(bar.choose(kBrowseMenu, items[0]), "");
    EXPECT_TRUE(eventually([&] { return !areaOf(panel); })) << "chosen while open, the panel stayed";
}

TEST_F(BrowserJourney, TheDocumentationWindowReopensAfterAQuitButNotAfterAClose)
{
    ASSERT_TRUE(zov.start());
    const WindowId docs = documentationFromTheConsole();
    ASSERT_NE(docs, 0u);
    const std::optional<Rect> shown = settledAreaOf(docs);
    ASSERT_TRUE(shown);

    // Quit while it is open: the next start shows it again, in its place.
    ASSERT_EQ(quitAnsweringAlerts(zov), 0);
    ASSERT_TRUE(zov.start());
    const WindowId reopened = documentationWindow();
    ASSERT_NE(reopened, 0u) << "open at the quit, the documentation window did not come back";
    const std::optional<Rect> back = settledAreaOf(reopened);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *shown) << "the window came back elsewhere";

    // Closed by hand, it stays closed. The click that gives it the keyboard goes to the page,
    // clear of the menu bar and of the fixture's link.
    ASSERT_TRUE(focusWindowAt(reopened, back->x + 400, back->y + menuBarHeight(*back) + 300));
    ASSERT_TRUE(gestureArrives([] { press("ctrl+w"); }, [] { return windowsTitled("^Documentation").empty(); }))
        << "Ctrl+W left the documentation window open";
    ASSERT_EQ(quitAnsweringAlerts(zov), 0);
    ASSERT_TRUE(zov.start());
    ASSERT_NE(waitForWindow("Zov Console"), 0u);
    settledWindows();
    EXPECT_TRUE(windowsTitled("^Documentation").empty()) << "closed by hand, the window came back at the start";
}

TEST_F(BrowserJourney, TheDocumentationWindowGoesBackAndForwardOverALinkWithinItsPage)
{
    ASSERT_TRUE(zov.start());
    const WindowId docs = documentationFromTheConsole();
    ASSERT_NE(docs, 0u);
    const std::optional<Rect> area = settledAreaOf(docs);
    ASSERT_TRUE(area);

    /* The fixture page: a link to "#next" across its top left, 240 x 80, and below it, from
       120 down, the fragment the page is at. */
    const int top = area->y + menuBarHeight(*area);
    const Rect where{area->x, top + 110, 400, 60};
    ASSERT_TRUE(focusWindowAt(docs, area->x + 400, top + 300));
    MenuBar bar;
    ASSERT_TRUE(bar.find(docs)) << "no menu opens from the documentation window's bar";
    std::vector<Rect> items = bar.openAndListItems(kBrowseMenu);
    bar.dismiss();
    EXPECT_EQ(items.size(), kCategories) << "Back or Forward is enabled on a page just opened";
    const Shot home = settledShot(where);

    clickAt(area->x + 120, top + 40);
    ASSERT_TRUE(changesFrom(home)) << "the link did not show \"#next\"";
    const Shot next = settledShot(where);
    items = bar.openAndListItems(kBrowseMenu);
    bar.dismiss();
    EXPECT_EQ(items.size(), kCategories + 1) << "after the link, Browse > Back is not the one more item enabled";

    ASSERT_TRUE(focusWindowAt(docs, area->x + 400, top + 300));
    ASSERT_TRUE(gestureArrives([] { press("ctrl+bracketleft"); }, [&] { return shoot(where) == home; }))
        << "Ctrl+[ did not go back to the page as it opened";
    items = bar.openAndListItems(kBrowseMenu);
    bar.dismiss();
    ASSERT_EQ(items.size(), kCategories + 1) << "gone back, Browse > Forward is not the one more item enabled";
    ASSERT_TRUE(focusWindowAt(docs, area->x + 400, top + 300));
    ASSERT_EQ(bar.choose(kBrowseMenu, items.back()), "");
    EXPECT_TRUE(eventually([&] { return shoot(where) == next; })) << "Browse > Forward did not show \"#next\" again";
}

TEST_F(BrowserJourney, ReturnInTheToolbarSearchFieldShowsTheSearchInTheOpenDocumentationWindow)
{
    // Below where the documentation window opens (100, 100, 800 x 600), so that neither covers the other.
    const fs::path file = emptyPatcher("search", "60.0, 780.0, 640.0, 120.0");
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow patcher(waitForWindow("search"));
    ASSERT_TRUE(patcher.id() && patcher.settle() && patcher.focus()) << "the patcher did not open";
    MenuBar bar;
    ASSERT_TRUE(bar.find(patcher.id()));
    const std::vector<Rect> items = bar.openAndListItems(kHelpMenu);
    bar.dismiss();
    ASSERT_EQ(items.size(), 2u);
    ASSERT_TRUE(patcher.focus());
    ASSERT_EQ(bar.choose(kHelpMenu, items[1]), "");
    const WindowId docs = documentationWindow();
    ASSERT_NE(docs, 0u) << "Help > Documentation opened no documentation window";
    const std::optional<Rect> page = settledAreaOf(docs);
    ASSERT_TRUE(page);
    ASSERT_FALSE(page->contains(patcher.area().x, patcher.area().y)) << "the windows overlap";
    const Shot home = settledShot(*page);

    ASSERT_TRUE(patcher.focus());
    const auto field = searchField(patcher);
    ASSERT_TRUE(field) << "no search field in the patcher window's top toolbar";
    clickAt(field->first, field->second);
    ASSERT_TRUE(keyboardReaches(patcher.id()));
    type("metro");
    press("Return");
    // The page shows where it is: the window already open now shows the search.
    EXPECT_TRUE(eventually([&] { return settledShot(*page) != home; }))
        << "Return in the search field left the documentation window's page as it was";
    EXPECT_EQ(windowsTitled("^Documentation").size(), 1u) << "the search opened another documentation window";
}

} // namespace
} // namespace zovtest::journeys
