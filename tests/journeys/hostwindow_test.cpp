/* A device shown inside a host's window, as a sequencer embedding it shows it: the journey makes
   a plain X window of one purple, the host's, and the stand-in host (the test external
   `externals/journeyhost`, in a patcher opened from the command line) hands its id and the
   device rectangles 100 50 400 200 10 0 300 200 to the device's host window. The device's part
   shows at (110, 50) of the host's window, 300 by 200, its canvas shifted 10 to the left; a
   click on the device's toggle there turns it on and a second click off (its pixels).

   The device is widgets.zovpat: an "svgcolor" toggle of 100 by 100 at (40, 40) drawing a green
   square, red while on, and a blue "rectbar" at (40, 200), below the visible part. */
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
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

constexpr unsigned kHostPurple = 0x800080, kGreen = 0x00FF00, kRed = 0xFF0000, kBlue = 0x0000FF;

/* The host's window: made and kept on a connection of the journey's own. */
class HostWindow {
public:
    HostWindow()
    {
        display_ = XOpenDisplay(xs::display().c_str());
        if (!display_)
            return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 60, 60, 640, 400, 0, 0, kHostPurple);
        XStoreName(display_, window_, "Journey Host");
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = 60, hints.y = 60, hints.width = 640, hints.height = 400;
        XSetWMNormalHints(display_, window_, &hints);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    ~HostWindow()
    {
        if (!display_)
            return;
        if (window_)
            XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    HostWindow(const HostWindow &) = delete;
    HostWindow &operator=(const HostWindow &) = delete;

    WindowId id() const { return window_; }

private:
    Display *display_ = nullptr;
    Window window_ = 0;
};

std::vector<std::pair<int, int>> hostPlacesOf(const Shot &shot, bool (*wanted)(unsigned))
{
    std::vector<std::pair<int, int>> places;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y)
        for (int x = shot.area.x; x < shot.area.right(); ++x)
            if (wanted(shot.at(x, y)))
                places.emplace_back(x, y);
    return places;
}

std::optional<Rect> hostBoundsOf(const std::vector<std::pair<int, int>> &places)
{
    if (places.empty())
        return std::nullopt;
    int left = places.front().first, top = places.front().second, right = left, bottom = top;
    for (const auto &[x, y] : places) {
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
    }
    return Rect{left, top, right - left, bottom - top};
}

bool hostNotPurple(unsigned rgb) { return rgb != kHostPurple; }
bool hostGreen(unsigned rgb) { return rgb == kGreen; }
bool hostRed(unsigned rgb) { return rgb == kRed; }
bool hostBlue(unsigned rgb) { return rgb == kBlue; }

bool hostNear(const Rect &seen, const Rect &wanted, int slack)
{
    return std::abs(seen.x - wanted.x) <= slack && std::abs(seen.y - wanted.y) <= slack &&
           std::abs(seen.right() - wanted.right()) <= slack && std::abs(seen.bottom() - wanted.bottom()) <= slack;
}

std::string hostRectText(const std::optional<Rect> &r)
{
    if (!r)
        return "nothing";
    return std::to_string(r->x) + ", " + std::to_string(r->y) + " " + std::to_string(r->width) + " by " +
           std::to_string(r->height);
}

using HostWindowJourney = ProgramJourney;

TEST_F(HostWindowJourney, TheDeviceRectanglesPlaceTheCanvasInTheHostsWindowWhereAClickReachesABox)
{
    HostWindow host;
    ASSERT_NE(host.id(), 0u) << "the host's window could not be made";
    std::optional<Rect> hostArea;
    ASSERT_TRUE(eventually([&] {
        hostArea = settledAreaOf(host.id());
        return hostArea && commonColour(settledShot(*hostArea)) == kHostPurple;
    })) << "the host's window does not show";

    const fs::path documents = zov.home() / "Documents";
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/widgets.zovpat", documents / "widgets.zovpat");
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/journeysquare.svg", documents / "journeysquare.svg");
    const fs::path bundle = documents / "journeyhost.zvo" / "Contents" / "Linux";
    fs::create_directories(bundle);
    fs::copy_file(ZOV_JOURNEY_HOST, bundle / "journeyhost.so");
    const std::string hostBox = "journeyhost " + std::to_string(host.id()) + " " + (documents / "widgets.zovpat").string() + " 100 50 400 200 10 0 300 200";
    std::ofstream(documents / "host.zovpat")
        << R"({"patcher": {"fileversion": 1, "appversion": {"major": 0, "minor": 1, "revision": 0, "architecture": "x64",)"
        << R"( "modernui": 1}, "rect": [20.0, 600.0, 360.0, 100.0], "boxes": [{"box": {"id": "obj-1", "zovclass": "newobj",)"
        << R"( "patching_rect": [20.0, 20.0, 360.0, 22.0], "numinlets": 1, "numoutlets": 0, "text": ")" << hostBox
        << R"("}}], "lines": []}})";
    ASSERT_TRUE(zov.start({(documents / "host.zovpat").string()}));

    /* The console comes up in front and may cover the host's window: it is closed first, as a
       person clears the view. The host patcher's own window stands below the host's. */
    const WindowId console = waitForWindow("Zov Console");
    ASSERT_NE(console, 0u) << "the console did not show";
    const std::optional<Rect> consoleArea = settledAreaOf(console);
    ASSERT_TRUE(consoleArea);
    ASSERT_TRUE(focusWindowAt(console, consoleArea->right() - 20, consoleArea->bottom() - 20))
        << "a click on the console does not give it the keyboard";
    press("ctrl+w");
    ASSERT_TRUE(waitForNoWindow("Zov Console")) << "Ctrl+W does not close the console";

    /* The device's part: everything in the host's window that is not the host's purple. */
    const Rect placed{hostArea->x + 110, hostArea->y + 50, 300, 200};
    std::optional<Rect> device;
    const bool shown = eventually([&] {
        device = hostBoundsOf(hostPlacesOf(settledShot(*hostArea), &hostNotPurple));
        return device && *device == placed;
    });
    if (!shown)
        FAIL() << "the device shows at " << hostRectText(device) << " on the screen, not at " << hostRectText(placed)
               << "; the program said:\n" << zov.output();

    /* The canvas starts 10 pixels left of the part shown: the toggle at (40, 40) of the canvas is
       at (140, 90) of the host's window; the bar below the part is not shown. */
    const Rect toggleWanted{hostArea->x + 140, hostArea->y + 90, 100, 100};
    std::optional<Rect> toggle;
    EXPECT_TRUE(eventually([&] {
        toggle = hostBoundsOf(hostPlacesOf(settledShot(placed), &hostGreen));
        return toggle && hostNear(*toggle, toggleWanted, 2);
    })) << "the toggle's green square shows at " << hostRectText(toggle) << ", not at " << hostRectText(toggleWanted);
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(hostPlacesOf(settledShot(*hostArea), &hostBlue).empty()) << "the bar below the part shown shows";

    /* A click on the toggle turns it on (red), a second one off (green). */
    const Rect square = *toggle;
    clickAt(square.centreX(), square.centreY());
    EXPECT_TRUE(eventually([&] { return hostPlacesOf(settledShot(square), &hostRed).size() > 5000; }))
        << "the clicked toggle did not draw its on colours";
    clickAt(square.centreX(), square.centreY());
    EXPECT_TRUE(eventually([&] { return hostPlacesOf(settledShot(square), &hostGreen).size() > 5000; }))
        << "the second click did not turn the toggle off";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
