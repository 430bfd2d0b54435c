/* A project as a person opens and works it: a .zovproj opened from the command line shows the
   project's window, a tree of its categories (a header row each) with their items below. A
   double click on an item opens it, a right click shows the item's menu, Delete removes a
   selected explicit item (its category, now empty, goes with it), and a file dragged in from
   another program (tests/journeys/dragsource, dragging as a file manager does) is added. The
   rows are read from the window's pixels: a header row is a vertical gradient, an item row one
   colour, and below the last row the window's background shows. */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/programjourney.h"
#include "journeys/screen.h"
#include "waiting.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

constexpr int kRowHeight = 24; /* headers and items alike at the default item height */

bool projectRowDark(unsigned rgb) { return ((rgb >> 16) & 0xff) < 0x80 && ((rgb >> 8) & 0xff) < 0x80 && (rgb & 0xff) < 0x80; }

/* The rows the window shows, top down: 'H' a header, 'I' an item; reading stops at the first
   band of the background. The tree starts where the first dark row does below the menu bar;
   the column read is right of the names, which are short. */
/* The first header's top: the first place below the menu bar where six dark pixels in a row
   all differ (its gradient). */
int projectTreeTop(const Shot &shot, const Rect &tree)
{
    const int x = tree.x + tree.width - 20;
    for (int top = tree.y; top < tree.y + 40; ++top) {
        bool gradient = true;
        for (int y = top; y < top + 6 && gradient; ++y)
            gradient = projectRowDark(shot.at(x, y)) && (y == top || shot.at(x, y) != shot.at(x, y - 1));
        if (gradient)
            return top;
    }
    return tree.y;
}

std::string projectRowsIn(const Rect &tree)
{
    const Shot shot = shoot(tree);
    if (shot.empty())
        return "?";
    const int x = tree.x + tree.width - 20;
    int top = projectTreeTop(shot, tree);
    const unsigned background = shot.at(x, tree.bottom() - 2);
    std::string rows;
    for (; top + kRowHeight <= tree.bottom(); top += kRowHeight) {
        const unsigned high = shot.at(x, top + 2), low = shot.at(x, top + kRowHeight - 3);
        if (high == background && low == background)
            break;
        rows += high == low ? 'I' : 'H';
    }
    return rows;
}

void writeProjectPatcher(const fs::path &file)
{
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/route.zovpat", file, fs::copy_options::overwrite_existing);
}

/* The other program, started with the file it drags out; ended by its id with the journey. */
struct DraggingProgram {
    explicit DraggingProgram(const fs::path &file) : pid(fork())
    {
        if (pid == 0) {
            execl(ZOV_JOURNEY_DRAGSOURCE, ZOV_JOURNEY_DRAGSOURCE, file.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~DraggingProgram()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    DraggingProgram(const DraggingProgram &) = delete;
    DraggingProgram &operator=(const DraggingProgram &) = delete;
    const pid_t pid;
};

using ProjectJourney = ProgramJourney;

TEST_F(ProjectJourney, TheProjectWindowListsItsItemsWhichOpenShowMenusAreDeletedAndAreAddedByDrops)
{
    const fs::path folder = zov.home() / "Documents" / "Song";
    fs::create_directories(folder / "patchers");
    fs::create_directories(folder / "data");
    writeProjectPatcher(folder / "patchers" / "main.zovpat");
    writeProjectPatcher(folder / "patchers" / "second.zovpat");
    std::ofstream(folder / "data" / "notes.txt") << "notes\n";
    const fs::path dropped = zov.home() / "Documents" / "extra.txt";
    std::ofstream(dropped) << "more notes\n";
    std::ofstream(folder / "Song.zovproj")
        << R"({"name": "Song", "version": 1, "contents": {"patchers": {"main.zovpat": {"kind": "patcher", "local": 1},
              "second.zovpat": {"kind": "patcher", "local": 1}}, "data": {"notes.txt": {"kind": "textfile", "local": 1}}}})";
    ASSERT_TRUE(zov.start({(folder / "Song.zovproj").string()}));

    const WindowId window = waitForWindow("Song");
    ASSERT_NE(window, 0u) << "opening the project showed no project window";
    /* The console comes up beside the project's window, on a loaded machine some seconds
       later: a window shown then would pass for the item's menu further on. */
    ASSERT_NE(waitForWindow("Zov Console"), 0u) << "the program showed no console";
    const std::optional<Rect> area = settledAreaOf(window);
    ASSERT_TRUE(area);
    const int bar = menuBarHeight(*area) - 8; /* the tree's top is found from here */
    const Rect tree{area->x, area->y + bar, area->width, area->height - bar};
    std::string rows;
    EXPECT_TRUE(eventually([&] { return (rows = projectRowsIn(tree)) == "HIIHI"; }))
        << "the window shows rows " << rows << ", not the two categories with their three items";
    const int top = projectTreeTop(shoot(tree), tree);
    auto rowY = [&](int row) { return top + row * kRowHeight + kRowHeight / 2; };
    const int nameX = tree.x + 60;

    /* A double click on "second.zovpat" opens it. */
    gestureArrives([&] { doubleClickAt(nameX, rowY(2)); }, [&] { return !windowsTitled("^second$").empty(); });
    const WindowId opened = waitForWindow("second");
    ASSERT_NE(opened, 0u) << "a double click on an item did not open it";
    /* It may have opened over the project's window: closed again. */
    if (const std::optional<Rect> at = settledAreaOf(opened))
        xs::moveTo(at->right() - 12, at->bottom() - 12);
    gestureArrives([&] { pressIn(opened, "ctrl+w"); }, [&] { return !areaOf(opened); });
    ASSERT_TRUE(waitForNoWindow("second"));

    /* A right click on "notes.txt" shows its menu; Escape puts it away. */
    const std::vector<WindowId> before = settledWindows();
    std::vector<WindowId> menus;
    /* Once only, waiting as long as the menu takes: a second click made while a slow menu
       comes up would reach the menu itself, where a press released over an item chooses it. */
    ASSERT_TRUE(focusWindowAt(window, nameX, rowY(4)));
    xs::moveTo(nameX, rowY(4));
    xs::click(3);
    eventually([&] { return !(menus = newWindows(before)).empty(); });
    ASSERT_FALSE(menus.empty()) << "a right click on an item showed no menu";
    const std::optional<Rect> menu = settledAreaOf(menus.front());
    ASSERT_TRUE(menu);
    EXPECT_LE(std::abs(menu->x - nameX), 40) << "the menu is away from the click";
    xs::moveTo(menu->centreX(), menu->centreY());
    gestureArrives([&] { press("Escape"); }, [&] { return !areaOf(menus.front()); });
    settledWindows();

    /* Delete on the selected "notes.txt" removes it, and its category with it. */
    ASSERT_TRUE(focusWindowAt(window, nameX, rowY(4)));
    gestureArrives(
        [&] {
            clickAt(nameX, rowY(4));
            press("Delete");
        },
        [&] { return projectRowsIn(tree) == "HII"; });
    EXPECT_TRUE(eventually([&] { return (rows = projectRowsIn(tree)) == "HII"; }))
        << "Delete left rows " << rows;

    /* A text file dragged in from another program below the rows joins the data again. */
    DraggingProgram source(dropped);
    WindowId sourceWindow = 0;
    eventually([&] {
        const std::vector<WindowId> ids = searchWindows({"--onlyvisible", "--name", "^Drag Source$"});
        sourceWindow = ids.empty() ? 0 : ids.front();
        return sourceWindow != 0;
    });
    ASSERT_NE(sourceWindow, 0u) << "the drag source did not show";
    const std::optional<Rect> from = settledAreaOf(sourceWindow);
    ASSERT_TRUE(from);
    const int dropX = tree.centreX(), dropY = top + 5 * kRowHeight + 40;
    pressAndMove(from->centreX(), from->centreY(), dropX, dropY);
    restAt(dropX, dropY);
    releaseButton();
    EXPECT_TRUE(eventually([&] { return (rows = projectRowsIn(tree)) == "HIIHI"; }))
        << "the dropped file was not added: rows " << rows;
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
