/* The drawing test box as a person meets it. tester.zovpat (locked) holds a "jgraphics_tester"
   of 128 by 128 at (20, 20) fed by [loadbang] -> [i 17], and the witness box that sends the
   tester "setmouse -2" once loaded. At the start the box shows sample 17, the clock: a white
   face with a black ring. The pointer over the box shows the tester's round cursor (32 by 32,
   its hot spot in the middle), read with XFixes. Unlocked, a "jgraphics_tester" typed into a
   new object box becomes a box of 128 by 128, seen in the saved file. */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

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
#include "xsession.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

/* The size and hot spot of the pointer's cursor as X has it now; empty without a display. */
std::vector<unsigned long> cursorShape()
{
    Display *display = XOpenDisplay(xs::display().c_str());
    if (!display)
        return {};
    std::vector<unsigned long> shape;
    if (XFixesCursorImage *c = XFixesGetCursorImage(display)) {
        shape = {c->width, c->height, c->xhot, c->yhot};
        XFree(c);
    }
    XCloseDisplay(display);
    return shape;
}

/* The patching rectangles of the saved file's boxes of a class. */
std::vector<std::vector<double>> rectsOfClass(const fs::path &file, const std::string &cls)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::vector<double>> rects;
    const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    if (document.is_discarded() || !document.contains("patcher"))
        return rects;
    for (const nlohmann::json &entry : document["patcher"].value("boxes", nlohmann::json::array())) {
        const nlohmann::json &box = entry["box"];
        if (box.value("zovclass", "") == cls || box.value("text", "") == cls)
            rects.push_back(box.value("patching_rect", std::vector<double>{}));
    }
    return rects;
}

bool isWhite(unsigned rgb) { return (rgb & 0xFFFFFF) == 0xFFFFFF; }
bool isDark(unsigned rgb)
{
    return ((rgb >> 16) & 0xFF) < 60 && ((rgb >> 8) & 0xFF) < 60 && (rgb & 0xFF) < 60;
}

class DrawingTesterJourney : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xs::startFromEnvironment()) << "no X session"; }
    void TearDown() override
    {
        if (zov.running())
            zov.requestQuit();
        zov.waitForEnd();
    }
    Program zov;
};

TEST_F(DrawingTesterJourney, TheTesterShowsTheClockItIsSentAndItsRoundCursor)
{
    const fs::path file = zov.home() / "Documents" / "tester.zovpat";
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/tester.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("tester"));
    ASSERT_NE(window.id(), 0u) << "the patcher's window did not show";
    ASSERT_TRUE(window.settle());
    /* The console may lie over the window: closed with one click and Ctrl+W. */
    if (const WindowId console = waitForWindow("Zov Console")) {
        if (const std::optional<Rect> area = settledAreaOf(console)) {
            ASSERT_TRUE(focusWindowAt(console, area->right() - 20, area->bottom() - 20));
            press("ctrl+w");
            EXPECT_TRUE(waitForNoWindow("Zov Console"));
            ASSERT_TRUE(window.settle());
        }
    }
    ASSERT_TRUE(window.focus());
    const Rect canvas = window.canvas();
    const int left = canvas.x + 20, top = canvas.y + 20, centreX = left + 64, centreY = top + 64;
    ASSERT_TRUE(eventually([&] {
        const Shot shot = settledShot(canvas);
        return !shot.empty() && isWhite(shot.at(left + 6, top + 6)) && isWhite(shot.at(centreX + 20, centreY + 20)) &&
               isDark(shot.at(centreX, centreY - 51)) && isDark(shot.at(centreX - 51, centreY));
    })) << "the box does not show the clock that [i 17] selected";

    xs::moveTo(canvas.x + 400, canvas.y + 300);
    const std::vector<unsigned long> away = cursorShape();
    xs::moveTo(centreX, centreY + 20);
    std::vector<unsigned long> over;
    EXPECT_TRUE(eventually([&] {
        over = cursorShape();
        return over == std::vector<unsigned long>{32, 32, 16, 16};
    })) << "the round cursor does not show over the box";
    EXPECT_NE(away, over);

    press("ctrl+e");
    ASSERT_TRUE(window.makeBox(200, 220, "jgraphics_tester").has_value()) << "no object box was made";
    ASSERT_TRUE(window.save(file));
    const std::vector<std::vector<double>> rects = rectsOfClass(file, "jgraphics_tester");
    ASSERT_EQ(rects.size(), 2u) << "the typed box is not saved as a second tester";
    int square = 0;
    for (const std::vector<double> &r : rects)
        square += r.size() == 4 && r[2] == 128 && r[3] == 128;
    EXPECT_EQ(square, 2) << "the typed tester is not 128 by 128";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
