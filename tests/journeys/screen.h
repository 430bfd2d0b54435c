/* What a person sees of the program on the test's X server: its windows by title, where they
   are, and their pixels. Windows are found through xdotool (no window manager needed); pixels
   come from the server (xsession::screenPixels). Every wait here is for something to show,
   under the hang guard, never for a fixed time. */
#ifndef ZOV_TESTS_JOURNEYS_SCREEN_H
#define ZOV_TESTS_JOURNEYS_SCREEN_H

#include <optional>
#include <string>
#include <vector>

#include "xsession.h"

namespace zovtest::journeys {

using xsession::WindowId;

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
    bool contains(int px, int py) const { return px >= x && py >= y && px < right() && py < bottom(); }
    bool operator==(const Rect &) const = default;
};

/* The screen's pixels in a rectangle, 0xRRGGBB. */
struct Shot {
    Rect area;
    std::vector<unsigned> pixels;
    bool empty() const { return pixels.empty(); }
    /* The pixel at a screen position inside the area. */
    unsigned at(int x, int y) const { return pixels[static_cast<size_t>((y - area.y) * area.width + (x - area.x))]; }
    bool operator==(const Shot &) const = default;
};

/* The whole screen of the session. */
Rect screenArea();

/* The rectangle cut to the screen. */
Rect onScreen(Rect area);

Shot shoot(Rect area);

/* A shot once the area has stopped changing (two shots alike a little apart): what is drawn
   after a gesture settles in a few frames. Empty on the hang guard. */
Shot settledShot(Rect area);

/* Waits until the area's pixels differ from the shot's: something was drawn there. */
bool changesFrom(const Shot &before);

/* The smallest rectangle holding every pixel that differs between two shots of one area. */
std::optional<Rect> difference(const Shot &before, const Shot &after);

/* A markup box's links, drawn in blue: the middle row of the shot's blue pixels (the links'
   line), and the middles of its runs of blue columns, left to right (a gap of more than 8
   columns parts two links). */
int linkRow(const Shot &shot);
std::vector<int> linkCentres(const Shot &shot);

/* The colour most pixels of the shot have. */
unsigned commonColour(const Shot &shot);

/* Whose windows count from now on: the process id of the program with windows (a window
   manager shows windows of its own, and a dialog may have no title). */
void setWindowOwner(int processId);

/* Windows of any program that "xdotool search" finds with these arguments. */
std::vector<WindowId> searchWindows(const std::vector<std::string> &searchArguments);
/* Shown windows of the program whose title matches the regular expression (xdotool's). */
std::vector<WindowId> windowsTitled(const std::string &pattern);

/* Waits for one shown window titled exactly so: 0 on the hang guard. */
WindowId waitForWindow(const std::string &title);

/* Waits until no shown window has the title. */
bool waitForNoWindow(const std::string &title);

/* Every shown window of the program (dialogs and menus included). */
std::vector<WindowId> shownWindows();

/* A window's title ("" when it is gone). */
std::string titleOf(WindowId window);

/* Where a shown window is; nullopt once it is gone. */
std::optional<Rect> areaOf(WindowId window);

/* Waits until the window has stayed at one place and size a moment (a window manager may
   still be placing it): its area, nullopt on the hang guard. */
std::optional<Rect> settledAreaOf(WindowId window);

/* The height of the menu bar along the top of a window's area (0 when none is seen). */
int menuBarHeight(const Rect &windowArea);

/* How deep a patcher window's top and bottom toolbars are. */
constexpr int kPatcherToolbarDepth = 34;

/* A patcher window's canvas on the screen: below its menu bar and its top toolbar, above its
   bottom toolbar. A toolbar is seen as a band of that depth in one flat dark grey at the
   window's right-hand end, where no item lies, and a left toolbar as such a band across the
   lower rows of the window's left edge; a window without toolbars has its canvas right below
   the menu bar. */
Rect canvasArea(const Rect &windowArea);

/* Lets the program draw or the server catch up between two looks. */
void pause(int milliseconds);

/* The longest run of a patcher toolbar's search field's light fill along a one-pixel row, or
   none under 60 pixels. */
std::optional<Rect> searchFieldRun(const Shot &row);

/* The windows shown now that were not among those given. */
std::vector<WindowId> newWindows(const std::vector<WindowId> &before);

} // namespace zovtest::journeys

#endif
