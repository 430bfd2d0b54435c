/* A code box, as a person makes and fills it: "codebox" typed into a new object box of an
   unlocked patcher becomes a code editor in the box (its grey frame); a click inside the frame
   gives the editor the keys, the code typed there is saved with the patcher by Ctrl+S, and at
   the next start the box has it again: unlocked, typed on at its end and saved, the file holds
   both. */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "journeys/patcherwindow.h"
#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/screen.h"
#include "waiting.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

/* The code box's frame colour (its default "bgcolor"), give or take a step of rounding. */
bool codeboxFrameGrey(unsigned p)
{
    const auto near = [](unsigned v, unsigned want) { return v + 2 >= want && v <= want + 2; };
    return near(p >> 16 & 0xff, 125) && near(p >> 8 & 0xff, 127) && near(p & 0xff, 132);
}

/* The smallest rectangle holding the shot's frame-grey pixels; none when there are few. */
std::optional<Rect> codeboxFrame(const Shot &shot)
{
    int left = shot.area.right(), top = shot.area.bottom(), right = shot.area.x - 1, bottom = shot.area.y - 1;
    long count = 0;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y)
        for (int x = shot.area.x; x < shot.area.right(); ++x)
            if (codeboxFrameGrey(shot.at(x, y))) {
                ++count;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (count < 400)
        return std::nullopt;
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

std::string codeboxFileText(const fs::path &file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/* The "code" saved for the patcher's code box, or "(none)". */
std::string savedCodeboxCode(const fs::path &file)
{
    const std::string text = codeboxFileText(file);
    const std::string key = "\"code\" : \"";
    std::size_t at = text.find(key);
    std::size_t skip = key.size();
    if (at == std::string::npos) {
        at = text.find("\"code\": \"");
        skip = std::string("\"code\": \"").size();
    }
    if (at == std::string::npos)
        return "(none)";
    const std::size_t end = text.find('"', at + skip);
    return end == std::string::npos ? "(none)" : text.substr(at + skip, end - at - skip);
}

class CodeboxJourney : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xs::startFromEnvironment()) << "no X session"; }
    void TearDown() override
    {
        if (zov.running()) {
            EXPECT_EQ(quitAnsweringAlerts(zov), 0) << "the quit sequence did not end the program cleanly";
        }
    }

    /* Clicked inside the frame, clear of its bands, then typed: true once the text shows. */
    static bool typeIntoFrame(const Rect &frame, const std::string &keys, const std::string &text)
    {
        const Rect inside{frame.x + 20, frame.y + 24, std::max(1, frame.width - 40), std::max(1, frame.height - 48)};
        const Shot before = settledShot(inside);
        clickAt(inside.centreX(), inside.y + 10);
        settledShot(inside);
        if (!keys.empty())
            press(keys);
        type(text);
        return eventually([&] { return settledShot(inside) != before; });
    }

    Program zov;
};

TEST_F(CodeboxJourney, CodeTypedIntoANewCodeboxIsSavedAndShownAgainAtTheNextStart)
{
    const fs::path file = zov.home() / "Documents" / "codebox.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/unlocked.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("codebox"));
    ASSERT_TRUE(window.id() && window.settle() && window.focus()) << "the patcher did not open";

    ASSERT_TRUE(window.makeBox(40, 40, "codebox")) << "a double-click on the canvas makes no box";
    std::optional<Rect> frame;
    ASSERT_TRUE(eventually([&] { return (frame = codeboxFrame(settledShot(window.canvas()))).has_value(); }))
        << "the typed box did not become a code box";
    ASSERT_GT(frame->width, 100) << "the code box is not at its size";
    ASSERT_GT(frame->height, 100) << "the code box is not at its size";
    /* Its compile button, at the bottom left of the frame, shows its light icon. */
    const Shot button = settledShot({frame->x + 9, frame->bottom() - 14, 12, 11});
    EXPECT_TRUE(std::any_of(button.pixels.begin(), button.pixels.end(), [](unsigned p) {
        return (p >> 16 & 0xff) > 200 && (p >> 8 & 0xff) > 200 && (p & 0xff) > 200;
    })) << "the compile button shows no icon";

    ASSERT_TRUE(typeIntoFrame(*frame, "", "var x = 1;")) << "what was typed in the code box does not show";
    ASSERT_TRUE(window.save(file));
    EXPECT_EQ(savedCodeboxCode(file), "var x = 1;") << "the saved patcher holds other code";

    ASSERT_EQ(quitAnsweringAlerts(zov), 0);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow again(waitForWindow("codebox"));
    ASSERT_TRUE(again.id() && again.settle() && again.focus()) << "the patcher did not open again";
    std::optional<Rect> reopened;
    ASSERT_TRUE(eventually([&] { return (reopened = codeboxFrame(settledShot(again.canvas()))).has_value(); }))
        << "the reopened patcher shows no code box";
    /* A saved patcher opens locked, and a locked view's code box takes no typing: Ctrl+E
       unlocks it. */
    const Shot locked = settledShot(again.canvas());
    ASSERT_TRUE(gestureArrives([] { press("ctrl+e"); }, [&] { return shoot(again.canvas()) != locked; }))
        << "Ctrl+E did not unlock the reopened patcher";
    ASSERT_TRUE(eventually([&] { return (reopened = codeboxFrame(settledShot(again.canvas()))).has_value(); }));
    ASSERT_TRUE(typeIntoFrame(*reopened, "ctrl+End", " var y;")) << "what was typed in the reopened box does not show";
    ASSERT_TRUE(again.save(file));
    EXPECT_EQ(savedCodeboxCode(file), "var x = 1; var y;") << "the reopened box did not keep its code";
}

} // namespace
} // namespace zovtest::journeys
