/* The drawing test box as a person meets it. tester.zovpat (locked) holds a "jgraphics_tester"
   of 128 by 128 at (20, 20) fed by [loadbang] -> [i 17], and the witness box that sends the
   tester "setmouse -2" once loaded. At the start the box shows sample 17, the clock: a white
   face with a black ring. The pointer over the box shows the tester's round cursor (32 by 32,
   its hot spot in the middle), read with XFixes. Unlocked, a "jgraphics_tester" typed into a
   new object box becomes a box of 128 by 128, seen in the saved file.
   scriptbox.zovpat (unlocked) holds the test external externals/scriptbox: its paint fills
   the left half of the box blue through a bound "mgraphics" and the right half red through a
   "qd" port. Both halves show; the box selected and its corner dragged, both halves show at
   the new size. */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdlib>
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

bool near(unsigned rgb, unsigned want)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((rgb >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 8)
            return false;
    return true;
}

bool isWhite(unsigned rgb) { return (rgb & 0xFFFFFF) == 0xFFFFFF; }
bool isDark(unsigned rgb)
{
    return ((rgb >> 16) & 0xFF) < 60 && ((rgb >> 8) & 0xFF) < 60 && (rgb & 0xFF) < 60;
}

class DrawingTesterJourney : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xs::startFromEnvironment()) << "no X session"; }
    /* The program started with a copy of the fixture, its window settled with the console
       closed and the keyboard given to it (id 0 when that fails). */
    PatcherWindow open(const std::string &name)
    {
        const fs::path file = zov.home() / "Documents" / (name + ".zovpat");
        fs::copy_file(std::string(ZOV_JOURNEY_FIXTURES) + "/" + name + ".zovpat", file,
                      fs::copy_options::overwrite_existing);
        PatcherWindow none(0);
        if (!zov.start({file.string()}))
            return none;
        PatcherWindow window(waitForWindow(name));
        if (!window.id() || !window.settle())
            return none;
        if (const WindowId console = waitForWindow("Zov Console"))
            if (const std::optional<Rect> area = settledAreaOf(console)) {
                if (!focusWindowAt(console, area->right() - 20, area->bottom() - 20))
                    return none;
                press("ctrl+w");
                if (!waitForNoWindow("Zov Console") || !window.settle())
                    return none;
            }
        return window.focus() ? window : none;
    }
    void TearDown() override
    {
        if (!zov.running())
            return;
        zov.requestQuit();
        EXPECT_EQ(zov.waitForEnd(), 0) << "the program did not quit cleanly";
    }
    Program zov;
};

TEST_F(DrawingTesterJourney, TheTesterShowsTheClockItIsSentAndItsRoundCursor)
{
    PatcherWindow window(open("tester"));
    ASSERT_NE(window.id(), 0u) << "the patcher's window did not show";
    const fs::path file = zov.home() / "Documents" / "tester.zovpat";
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

TEST_F(DrawingTesterJourney, AScriptAndAPortPaintABoxAndPaintItAgainAtItsNewSize)
{
    const fs::path bundle = zov.home() / "Documents" / "scriptbox.zvo" / "Contents" / "Linux";
    fs::create_directories(bundle);
    fs::copy_file(ZOV_JOURNEY_SCRIPTBOX, bundle / "scriptbox.so");
    PatcherWindow window(open("scriptbox"));
    ASSERT_NE(window.id(), 0u) << "the patcher's window did not show";
    const Rect canvas = window.canvas();
    const int left = canvas.x + 20, top = canvas.y + 20;
    constexpr unsigned blue = 0x0000FF, red = 0xFF0000;
    ASSERT_TRUE(eventually([&] {
        const Shot shot = settledShot(canvas);
        return near(shot.at(left + 30, top + 30), blue) && near(shot.at(left + 90, top + 30), red);
    })) << "the script's blue half and the port's red half are not both drawn";

    clickAt(left + 60, top + 30); // selects the box: its sizing handles show
    pause(300);
    drag(left + 120 - 2, top + 60 - 2, left + 180 - 2, top + 100 - 2);
    EXPECT_TRUE(eventually([&] {
        const Shot shot = settledShot(canvas);
        return near(shot.at(left + 70, top + 80), blue) && near(shot.at(left + 150, top + 80), red) &&
               near(shot.at(left + 100, top + 10), red);
    })) << "the box is not painted again, half blue and half red, at its new size";
    EXPECT_TRUE(zov.running());
    EXPECT_TRUE(window.save(zov.home() / "Documents" / "scriptbox.zovpat")) << "the resized box is not saved";
}

} // namespace
} // namespace zovtest::journeys
