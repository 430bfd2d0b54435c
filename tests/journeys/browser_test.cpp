/* The documentation window as a person meets it, the program holding a file database of three
   objects handed to it through ZOV_TEST_FILEDATABASE. Help > Documentation opens the
   documentation window; quit while it is open, the program shows it again at the next start,
   where it was; closed by hand, it stays closed at the start after. Return in a patcher
   window's toolbar search field shows the search in the documentation window already open. */
#include <gtest/gtest.h>

#include <sqlite3.h>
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

// The application's bar: File, Edit, Arrange, Options, Window, Help.
constexpr size_t kHelpMenu = 5;

/* The file database: the table the owners read, with three objects of one package. */
bool writeThings(const fs::path &file)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const int rc = sqlite3_exec(
        db,
        "CREATE TABLE _things (_id INTEGER PRIMARY KEY, _filename, _kind, _type, _typedesc, _added, _created, "
        "_modified, _tags, _path, _name, _desc, _package, _icon, _status, _text, _filtertext, _meta, _refs, "
        "_aliasof);"
        "INSERT INTO _things (_filename, _kind, _path, _name, _tags, _package, _status) VALUES "
        "('pack', 'object', '/objects', 'pack', 'lists', 'Zov', ''),"
        "('print', 'object', '/objects', 'print', 'console', 'Zov', ''),"
        "('trigger', 'object', '/objects', 'trigger', 'control', 'Zov', '');",
        nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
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

    Program zov;
};

TEST_F(BrowserJourney, TheDocumentationWindowReopensAfterAQuitButNotAfterAClose)
{
    ASSERT_TRUE(zov.start());
    const WindowId console = waitForWindow("Zov Console");
    ASSERT_NE(console, 0u);
    const std::optional<Rect> consoleArea = settledAreaOf(console);
    ASSERT_TRUE(consoleArea);
    ASSERT_TRUE(focusWindowAt(console, consoleArea->centreX(), consoleArea->centreY()));
    MenuBar bar;
    ASSERT_TRUE(bar.find(console)) << "no menu opens from the console's bar";
    const std::vector<Rect> items = bar.openAndListItems(kHelpMenu);
    bar.dismiss();
    ASSERT_EQ(items.size(), 2u) << "the Help menu does not list About Zov and Documentation";
    ASSERT_TRUE(focusWindowAt(console, consoleArea->centreX(), consoleArea->centreY()));
    ASSERT_EQ(bar.choose(kHelpMenu, items[1]), "");
    const WindowId docs = documentationWindow();
    ASSERT_NE(docs, 0u) << "Help > Documentation opened no window titled Documentation";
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

    // Closed by hand, it stays closed.
    ASSERT_TRUE(focusWindowAt(reopened, back->centreX(), back->y + 10));
    ASSERT_TRUE(gestureArrives([] { press("ctrl+w"); }, [] { return windowsTitled("^Documentation").empty(); }))
        << "Ctrl+W left the documentation window open";
    ASSERT_EQ(quitAnsweringAlerts(zov), 0);
    ASSERT_TRUE(zov.start());
    ASSERT_NE(waitForWindow("Zov Console"), 0u);
    settledWindows();
    EXPECT_TRUE(windowsTitled("^Documentation").empty()) << "closed by hand, the window came back at the start";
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
