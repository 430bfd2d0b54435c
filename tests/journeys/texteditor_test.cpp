/* A text file as a person edits it. File > Open as Text... on a .js file with CR LF line ends
   shows it in a text window; "function f() {" typed at its end and Return start an indented
   line; Ctrl+F shows the find bar, a word typed there and Return select its next match, Escape
   hides the bar, and typing replaces the match; Ctrl+S writes the file with LF line ends only;
   the status line follows the caret; Ctrl+W closes the saved window without asking. */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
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

std::string textOfFile(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using TextEditorJourney = ProgramJourney;

TEST_F(TextEditorJourney, OpenAsTextFindReplaceAndSaveWithLfOnly)
{
    const fs::path file = zov.home() / "Documents" / "script.js";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "var a = 1;\r\nvar findme = 2;\r\n";
    ASSERT_TRUE(zov.start());
    const WindowId console = waitForWindow("Zov Console");
    ASSERT_NE(console, 0u);
    const std::optional<Rect> consoleArea = settledAreaOf(console);
    ASSERT_TRUE(consoleArea && focusWindowAt(console, consoleArea->x + 12, consoleArea->bottom() - 12));
    MenuBar bar;
    ASSERT_TRUE(bar.find(console)) << "the console's menu bar did not open";
    const std::vector<Rect> fileItems = bar.openAndListItems(0);
    bar.dismiss();
    ASSERT_GE(fileItems.size(), 4u);
    const std::vector<WindowId> before = shownWindows();
    ASSERT_EQ(bar.choose(0, fileItems[3]), "") << "File > Open as Text... could not be chosen";
    WindowId dialog = 0;
    ASSERT_TRUE(eventually([&] {
        for (WindowId w : shownWindows())
            if (std::find(before.begin(), before.end(), w) == before.end())
                dialog = w;
        return dialog != 0;
    })) << "Open as Text... showed no dialog";
    settledAreaOf(dialog);
    ASSERT_TRUE(keyboardReaches(dialog));
    /* The full path and Return take the browser to the file's folder with its name in the
       field; Return again opens it. */
    type(file.string());
    press("Return");
    settledWindows();
    press("Return");

    const WindowId window = waitForWindow("script.js");
    ASSERT_NE(window, 0u) << "the file did not open in a text window";
    const std::optional<Rect> area = settledAreaOf(window);
    ASSERT_TRUE(area);
    ASSERT_TRUE(focusWindowAt(window, area->centreX(), area->centreY()));
    const Rect statusLine{area->x, area->bottom() - 20, area->width, 20};

    press("ctrl+End");
    const Shot atEnd = settledShot(statusLine);
    type("function f() {");
    press("Return");
    press("ctrl+Home");
    EXPECT_TRUE(eventually([&] { return !(shoot(statusLine) == atEnd); }))
        << "the status line does not follow the caret";

    press("ctrl+f");
    settledWindows();
    type("FINDME");
    press("Return");
    press("Escape");
    type("found");

    const fs::file_time_type written = fs::last_write_time(file);
    press("ctrl+s");
    ASSERT_TRUE(eventually([&] { return fs::last_write_time(file) != written; })) << "Ctrl+S wrote nothing";
    EXPECT_TRUE(eventually([&] { return textOfFile(file) == "var a = 1;\nvar found = 2;\nfunction f() {\n\t"; }))
        << textOfFile(file);

    press("ctrl+w");
    EXPECT_TRUE(waitForNoWindow("script.js")) << "closing the saved window asked something or did nothing";
}

} // namespace
} // namespace zovtest::journeys
