/* Boxes that change what a person sees around them. A patcher whose [loadbang] -> [t 1]
   switches on a [menubar 6]: its bar shows the script's "Tools" menu in place of Arrange, an
   item chosen there posts its number, and once the patcher is closed the console's bar is the
   application's again. */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "journeys/patcherwindow.h"
#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/screen.h"
#include "waiting.h"
#include "xsession.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

/* Console rows naming the printer whose last word is the value. */
long rowsPrinting(const std::string &rows, const std::string &printer, const std::string &value)
{
    long count = 0;
    std::istringstream lines(rows);
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.pop_back();
        const size_t last = line.find_last_of(" \t");
        const std::string word = last == std::string::npos ? line : line.substr(last + 1);
        count += line.find(printer) != std::string::npos && word == value;
    }
    return count;
}

class BoxesAroundJourney : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xs::startFromEnvironment()) << "no X session"; }
    void TearDown() override
    {
        if (zov.running()) {
            EXPECT_EQ(quitAnsweringAlerts(zov), 0) << "the quit sequence did not end the program cleanly";
        }
    }
    fs::path copyOf(const fs::path &file)
    {
        const fs::path copy = zov.home() / "Documents" / file.filename();
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    Program zov;
};

TEST_F(BoxesAroundJourney, APatchersMenubarShowsItsToolsMenuUntilThePatcherCloses)
{
    /* menubar.zovpat: [loadbang] -> [t 1] -> [menubar 6], whose script titles menu 5 "Tools"
       with the items "Seven" (7) and "Eight" (8); its fifth outlet to [print chosen]. The bar
       reads File, Edit, Tools, Window, Help while it is on, in every window; the application's
       has Arrange in the third place, its one item disabled in the console, and Options after it. */
    constexpr size_t third = 2;
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/menubar.zovpat");
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("menubar"));
    ASSERT_TRUE(window.id() && window.settle()) << "the patcher did not open";

    MenuBar bar;
    ASSERT_TRUE(window.focus() && bar.find(window.id())) << "no menu opened in the patcher's bar";
    ASSERT_EQ(bar.titleCount(), 5u);
    std::vector<Rect> items = bar.openAndListItems(third);
    bar.dismiss();
    ASSERT_EQ(items.size(), 2u) << "the third menu is not the script's Tools with its two items";
    const WindowId console = waitForWindow("Zov Console");
    ASSERT_TRUE(console);
    const std::optional<Rect> consoleArea = settledAreaOf(console);
    ASSERT_TRUE(consoleArea);
    const Rect consoleBarStrip{consoleArea->x, consoleArea->y, consoleArea->width, menuBarHeight(*consoleArea)};
    const Shot barWhileOn = settledShot(consoleBarStrip);

    std::string rows;
    EXPECT_EQ(bar.choose(third, items[1]), "");
    EXPECT_TRUE(eventually([&] { return rowsPrinting(rows = copyConsoleRows(), "chosen", "8") >= 1; }))
        << "choosing Eight posted no 8; the console read:\n" << rows;

    // Closed, the patcher takes its menus with it: the console's bar is the application's.
    ASSERT_TRUE(window.focus());
    ASSERT_TRUE(gestureArrives([] { press("ctrl+w"); }, [] { return windowsTitled("^menubar$").empty(); }))
        << "Ctrl+W left the patcher open";
    EXPECT_TRUE(eventually([&] { return shoot(consoleBarStrip) != barWhileOn; }))
        << "the console's bar still shows the menubar's titles";
    MenuBar consoleBar;
    ASSERT_TRUE(consoleBar.find(console)) << "no menu opened in the console's bar";
    ASSERT_EQ(consoleBar.titleCount(), 6u);
    EXPECT_EQ(consoleBar.openAndListItems(third).size(), 0u) << "the third menu is not Arrange again";
    consoleBar.dismiss();
}

} // namespace
} // namespace zovtest::journeys
