/* Boxes that change what a person sees around them. A locked patcher's preset box: slot 2
   hovered draws its outline and a label beside it, a Shift-click stores into it, a plain click
   recalls it and the print on its second outlet posts 2. A patcher whose [loadbang] -> [t 1]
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

TEST_F(BoxesAroundJourney, APresetSlotHoveredShowsItsLabelStoresOnShiftClickAndRecallsOnAClick)
{
    /* presetlocked.zovpat (locked): a preset box at (40, 40), 200 by 40, of 10-pixel squares at
       a pitch of 14 from a margin of 4 (slot 2's square at 18..28, 4..14 in the box), its
       second outlet to [print recalled]. */
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/presetlocked.zovpat");
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("presetlocked"));
    ASSERT_TRUE(window.id() && window.settle()) << "the patcher did not open";
    const Rect box{window.canvas().x + 40, window.canvas().y + 40, 200, 40};
    const int squareLeft = box.x + 18, squareRight = box.x + 28, slotX = box.x + 23, slotY = box.y + 9;
    const int awayX = window.canvas().x + 300, awayY = window.canvas().y + 250;
    // The console comes up beside the patcher; then the patcher takes the keyboard.
    ASSERT_NE(waitForWindow("Zov Console"), 0u);
    ASSERT_TRUE(window.focus());
    xs::moveTo(awayX, awayY);
    const Shot plain = settledShot(box);

    // Hovered: the square's outline and, right of it, the label with the slot's number. The
    // pointer rests on the square, moving a pixel at each look: the view may take one motion
    // into the box as its entering alone.
    int wiggle = 0;
    std::optional<Rect> hover;
    ASSERT_TRUE(eventually([&] {
        xs::moveTo(slotX + wiggle++ % 2, slotY);
        return (hover = difference(plain, shoot(box))).has_value() && hover->right() > squareRight + 4;
    })) << "hovering slot 2 drew no outline and label";
    hover = difference(plain, settledShot(box));
    ASSERT_TRUE(hover);
    EXPECT_LE(hover->x, squareLeft) << "the outline starts at the square's left edge";
    EXPECT_GT(hover->right(), squareRight + 4) << "no label beside the square";

    // Shift-click: stored on the release. Away from the box the hover has gone, and slot 2 alone
    // shows otherwise than before: stored.
    const int emptyX = box.x + 4 + 4 * 14 + 5; /* slot 5, never touched */
    ASSERT_TRUE(gestureArrives(
        [&] {
            xs::moveTo(slotX, slotY);
            xs::key("Shift_L", true);
            xs::click();
            xs::key("Shift_L", false);
        },
        [&] {
            xs::moveTo(awayX + wiggle++ % 2, awayY);
            const Shot now = shoot(box);
            /* stored, and no outline left: the square's edge as its middle */
            return now.at(slotX, slotY) != plain.at(slotX, slotY) && now.at(squareLeft, slotY) == now.at(slotX, slotY);
        }))
        << "the Shift-click stored nothing into slot 2";
    const Shot stored = settledShot(box);
    EXPECT_NE(stored.at(slotX, slotY), plain.at(slotX, slotY)) << "slot 2 does not show stored";
    EXPECT_EQ(stored.at(emptyX, slotY), plain.at(emptyX, slotY)) << "an untouched slot changed";

    // A click recalls slot 2: its number out of the second outlet, posted by the print.
    std::string rows;
    ASSERT_TRUE(gestureArrives([&] { clickAt(slotX, slotY); },
                               [&] { return rowsPrinting(rows = copyConsoleRows(), "recalled", "2") >= 1; }))
        << "the click posted no 2; the console read:\n" << rows;
    EXPECT_EQ(rowsPrinting(rows, "recalled", "2"), 1) << rows;
}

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
    ASSERT_EQ(consoleBar.titleCount(), 7u);
    EXPECT_EQ(consoleBar.openAndListItems(third).size(), 0u) << "the third menu is not Arrange again";
    consoleBar.dismiss();
}

} // namespace
} // namespace zovtest::journeys
