/* A patcher window of the running program as a person sees it: the menu bar along its top, the
   toolbars above and below the canvas, boxes made by a double-click and typing, found on the
   screen by what changed, cords dragged from an outlet to an inlet, and saving. */
#ifndef ZOV_TESTS_JOURNEYS_PATCHERWINDOW_H
#define ZOV_TESTS_JOURNEYS_PATCHERWINDOW_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "journeys/screen.h"

namespace zovtest::journeys {

class PatcherWindow {
public:
    explicit PatcherWindow(WindowId window) : window_(window) {}

    WindowId id() const { return window_; }

    /* Waits until the window has settled in place and finds its canvas; false when it went. */
    bool settle();

    /* The canvas on the screen (the window below its menu bar, between its toolbars). */
    const Rect &canvas() const { return canvas_; }
    const Rect &area() const { return area_; }

    /* Clicks an empty corner of the canvas, giving the window the keyboard; false when keys
       would still go elsewhere. */
    bool focus();

    /* Double-clicks the canvas at a point (canvas pixels from its top left), types the text and
       presses Return: the new box's place on the screen, found as what changed right of and below the click; nullopt when
       the double-click made nothing. */
    std::optional<Rect> makeBox(int x, int y, const std::string &text, bool commit = true);

    /* Drags a cord from the box's first outlet (its bottom left) to the other box's first inlet
       (its top left), the other box below the first at the same left edge; true once a cord is
       drawn straight down between them. */
    bool connect(const Rect &from, const Rect &to);

    /* Ctrl+S in a window that has no file yet: the save dialog, the full path typed and one
       Return; true once the file is written. A dialog still open is closed with Escape. */
    bool saveThroughDialog(const std::filesystem::path &file);

    /* Ctrl+S in a window that has its file; true once the file has been written again. */
    bool save(const std::filesystem::path &file);

private:
    WindowId window_;
    Rect area_;
    Rect canvas_;
};

/* The boxes' texts of a saved patcher, sorted; empty when it cannot be read. */
std::vector<std::string> savedBoxTexts(const std::filesystem::path &file);

/* A saved box's text and its top left corner in canvas units. */
struct SavedBox {
    std::string text;
    double x = 0, y = 0;
};
/* The boxes of a saved patcher in the file's order; empty when it cannot be read. */
std::vector<SavedBox> boxesIn(const std::filesystem::path &file);

/* Window > Sidebar chosen in the window's menu bar; false when the item could not be chosen. */
bool chooseWindowSidebar(PatcherWindow &window);

/* Window > Sidebar chosen and the drawer found right of its divider, below the menu bar, to
   the window's right edge; nullopt when the item could not be chosen or no drawer opened. */
std::optional<Rect> openSidebar(PatcherWindow &window);

/* A window that came after the ones given and is about as wide as a file browser panel (its
   popover by the left toolbar); 0 when none has shown. */
WindowId panelAmong(const std::vector<WindowId> &before);

/* The sidebar divider's left column on the row of a window's area: six neutral greys
   darkening from about 202 to the right, between the canvas and the drawer. */
std::optional<int> dividerColumn(const Rect &window, int row);

} // namespace zovtest::journeys

#endif
