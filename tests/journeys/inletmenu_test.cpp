/* A box's inlet menu as a person meets it: in an unlocked patcher a "print" box is typed,
   a right-click on its inlet shows the menu of the messages the print takes there, and "bang",
   its first entry, chosen from the keyboard, reaches the print, whose line the console shows. */
#include <gtest/gtest.h>

#include <filesystem>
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
#include "xsession.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

/* Whether a console row holds both words (its columns are the object's name and the text). */
bool hasRowWith(const std::string &rows, const std::string &first, const std::string &second)
{
    std::istringstream lines(rows);
    for (std::string line; std::getline(lines, line);)
        if (line.find(first) != std::string::npos && line.find(second) != std::string::npos)
            return true;
    return false;
}

using InletMenuJourney = AlertAnsweringJourney;

TEST_F(InletMenuJourney, ARightClickOnAnInletSendsTheMessageChosenThere)
{
    const fs::path file = zov.home() / "Documents" / "inletmenu.zovpat";
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/unlocked.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("inletmenu"));
    ASSERT_TRUE(window.id() && window.settle()) << "the unlocked patcher did not open";
    ASSERT_TRUE(window.focus());
    const std::optional<Rect> box = window.makeBox(60, 60, "print inletmenu");
    ASSERT_TRUE(box) << "a double-click on the canvas makes no box";

    /* The box just made is selected: its handles lie 4 pixels outside it; the first inlet's
       mark begins 6 pixels in from the box's left edge, 7 wide, along its top edge. */
    const int x = box->x + 4 + 9, y = box->y + 4 + 2;
    const std::vector<WindowId> before = shownWindows();
    std::vector<WindowId> menus;
    ASSERT_TRUE(gestureArrives(
        [&] {
            xs::moveTo(x, y);
            xs::click(3);
        },
        [&] { return !(menus = newWindows(before)).empty(); }))
        << "a right-click on the print's inlet showed no menu";
    const std::optional<Rect> menu = settledAreaOf(menus.front());
    ASSERT_TRUE(menu) << "the inlet menu went before it settled";

    /* Under its header the menu lists the print's messages, "bang" first: Down lights it and
       Return chooses it; the menu goes. */
    press("Down");
    press("Return");
    EXPECT_TRUE(eventually([&] { return !areaOf(menus.front()); })) << "Return left the inlet menu open";
    std::string rows;
    EXPECT_TRUE(eventually([&] { return hasRowWith(rows = copyConsoleRows(), "inletmenu", "bang"); }))
        << "the console shows no \"bang\" from the print:\n"
        << rows;
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
