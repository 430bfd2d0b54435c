/* The Parameters window as a person meets it. A double click on a parameter box of a locked
   patcher opens the window at 50, 100, 1050 x 300; a name typed into the parameter's "Name"
   cell reaches the saved file, and one Ctrl+Z in the patcher window gives the old name back.
   Moved (where a window manager lets the person move it), closed and opened again, the window
   comes back where it was: sideways only where the screen holds the whole window (the
   journeys' screen is narrower than it, and the window layer keeps windows on the screen). */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <optional>
#include <sstream>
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

/* The long name the saved file gives the tester box. */
std::string savedLongName(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    if (document.is_discarded() || !document.contains("patcher"))
        return "";
    for (const nlohmann::json &entry : document["patcher"].value("boxes", nlohmann::json::array())) {
        const nlohmann::json &box = entry["box"];
        if (box.value("varname", "") == "gainbox" && box.contains("saved_attribute_attributes"))
            return box["saved_attribute_attributes"]["valueof"].value("parameter_longname", "");
    }
    return "";
}

WindowId waitForParametersWindow()
{
    WindowId found = 0;
    eventually([&] {
        const std::vector<WindowId> shown = windowsTitled("^Parameter Objects in ");
        found = shown.size() == 1 ? shown[0] : 0;
        return found != 0;
    });
    return found;
}

class ParametersJourney : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xs::startFromEnvironment()) << "no X session"; }
    void TearDown() override
    {
        if (zov.running()) {
            EXPECT_EQ(zov.quit(), 0) << "the quit sequence did not end the program cleanly";
        }
    }
    /* Double-clicks the tester box until the Parameters window shows. */
    WindowId openParameters(PatcherWindow &patcher)
    {
        WindowId shown = 0;
        const int x = patcher.canvas().x + 40 + 50, y = patcher.canvas().y + 120 + 11;
        gestureArrives([&] { doubleClickAt(x, y); },
                       [&] { return !windowsTitled("^Parameter Objects in ").empty(); });
        shown = waitForParametersWindow();
        return shown;
    }
    Program zov;
};

TEST_F(ParametersJourney, ANameTypedInTheTableIsOneStepOfThePatchersUndo)
{
    const fs::path file = zov.home() / "Documents" / "paramtester.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/paramtester.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_EQ(savedLongName(file), "gain");
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow patcher(waitForWindow("paramtester"));
    ASSERT_TRUE(patcher.id() && patcher.settle());
    /* The window's canvas lies below its menu bar, as tall as the patcher window's. */
    const int bar = menuBarHeight(patcher.area());

    const WindowId window = openParameters(patcher);
    ASSERT_NE(window, 0u) << "a double click on the parameter box opened no Parameters window";
    const std::optional<Rect> area = settledAreaOf(window);
    ASSERT_TRUE(area);
    /* The window's canvas is the saved place; a screen narrower than the window keeps it on the
       screen sideways. */
    /* The window's toolbar runs along its bottom, one flat band below the table. */
    const int x = std::clamp(area->centreX(), 0, screenArea().width - 1);
    const Shot column = settledShot(onScreen({x, area->y, 1, area->height}));
    int toolbar = 0;
    while (!column.empty() && toolbar < column.area.height &&
           column.at(x, column.area.bottom() - 1 - toolbar) == column.at(x, column.area.bottom() - 1))
        ++toolbar;
    const Rect canvas{area->x, area->y + bar, area->width, area->height - bar - toolbar};
    EXPECT_EQ(canvas.width, 1050);
    EXPECT_EQ(canvas.height, 300);
    const bool fits = screenArea().width >= canvas.right() + 50;
    if (!xs::hasWindowManager()) {
        EXPECT_EQ(canvas.y, 100);
        if (fits) {
            EXPECT_EQ(canvas.x, 50);
        }
    }

    /* The table fills the canvas: a 20-pixel header, then 18-pixel rows. The "Name" column
       follows the tool column (21), "#" (30) and "L" (20): its middle is 121 pixels in. */
    const int row = canvas.y + 20 + 9;
    ASSERT_TRUE(focusWindowAt(window, canvas.x + 400, canvas.bottom() - 20));
    doubleClickAt(canvas.x + 121, row);
    pause(400);
    press("ctrl+a");
    type("volume");
    press("Return");

    ASSERT_TRUE(patcher.focus());
    std::string name;
    EXPECT_TRUE(eventually([&] {
        name = patcher.save(file) ? savedLongName(file) : "";
        return name == "volume";
    })) << "the typed name did not reach the parameter: \"" << name << "\"";
    press("ctrl+z");
    EXPECT_TRUE(eventually([&] {
        name = patcher.save(file) ? savedLongName(file) : "";
        return name == "gain";
    })) << "Ctrl+Z in the patcher window did not give the old name back: \"" << name << "\"";

    /* Moved by its title bar where there is one, then closed and opened again. */
    Rect expected = *area;
    if (xs::hasWindowManager()) {
        drag(area->x + 500, area->y - 10, area->x + 580, area->y + 50);
        const std::optional<Rect> moved = settledAreaOf(window);
        ASSERT_TRUE(moved);
        EXPECT_NE(moved->x, area->x) << "the window did not move";
        expected = *moved;
    }
    const std::string title = titleOf(window);
    ASSERT_TRUE(focusWindowAt(window, expected.x + 400, expected.bottom() - 20));
    press("ctrl+w");
    ASSERT_TRUE(waitForNoWindow(title)) << "Ctrl+W did not close the Parameters window";
    ASSERT_TRUE(patcher.focus());
    const WindowId again = openParameters(patcher);
    ASSERT_NE(again, 0u) << "the second double click opened no Parameters window";
    const std::optional<Rect> areaAgain = settledAreaOf(again);
    ASSERT_TRUE(areaAgain);
    EXPECT_EQ(areaAgain->y, expected.y) << "the window did not open where it closed";
    EXPECT_EQ(areaAgain->width, expected.width);
    EXPECT_EQ(areaAgain->height, expected.height);
    if (fits) {
        EXPECT_EQ(areaAgain->x, expected.x);
    }
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
