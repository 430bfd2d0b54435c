#include "journeys/patcherwindow.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "journeys/person.h"
#include "waiting.h"
#include "xsession.h"

namespace zovtest::journeys {

namespace fs = std::filesystem;

namespace {

fs::file_time_type writtenAt(const fs::path &file)
{
    std::error_code error;
    const auto written = fs::last_write_time(file, error);
    return error ? fs::file_time_type::min() : written;
}

bool writtenSince(const fs::path &file, fs::file_time_type since)
{
    return eventually([&] {
        std::error_code error;
        return writtenAt(file) > since && fs::file_size(file, error) > 0 && !error;
    });
}

} // namespace

bool PatcherWindow::settle()
{
    const std::optional<Rect> area = settledAreaOf(window_);
    if (!area)
        return false;
    area_ = *area;
    /* Another window (the console) may lie over part of it: a click far from the menu bar (on
       the canvas, or the bottom toolbar's empty right-hand end) brings it to the front where a
       window manager stacks windows. */
    clickAt(area_.right() - 12, area_.bottom() - 12);
    canvas_ = canvasArea(area_);
    return canvas_.y > area_.y;
}

/* Not where settle() clicked: two clicks at one place in quick succession are a double-click,
   which on an unlocked canvas makes a new box. */
bool PatcherWindow::focus() { return focusWindowAt(window_, canvas_.x + 12, canvas_.bottom() - 12); }

std::optional<Rect> PatcherWindow::makeBox(int x, int y, const std::string &text, bool commit)
{
    const int sx = canvas_.x + x, sy = canvas_.y + y;
    /* The box grows right and down from the click; what changes elsewhere (an earlier box
       deselected by the first click) is not part of it, and does not show that a box came. */
    const Rect here{sx - 10, sy - 10, canvas_.right() - sx + 10, canvas_.bottom() - sy + 10};
    const Shot beforeHere = settledShot(here);
    if (!gestureArrives([&] { doubleClickAt(sx, sy); }, [&] { return shoot(here) != beforeHere; }))
        return std::nullopt;
    type(text);
    if (commit)
        press("Return");
    return difference(beforeHere, settledShot(here));
}

bool PatcherWindow::connect(const Rect &from, const Rect &to)
{
    const Shot before = settledShot(canvas_);
    /* A box just made is selected: its found place holds the selection's handles, 4 pixels
       outside the box, so the outlet and the inlet lie that much further in. The first inlet's
       and outlet's marks begin 6 pixels in from the box's left edge and are 7 wide: the drag
       goes from the middle of one to the middle of the other. */
    constexpr int handles = 4, port = 9;
    const int column = from.x + handles + port;
    if (to.y - from.bottom() < 20)
        return false;
    drag(column, from.bottom() - handles - 2, to.x + handles + port, to.y + handles + 2);
    /* A cord is a thin line down the gap between the boxes: every row there changed close to
       the outlet's column and nowhere far from it. A box dragged instead of a cord, or nothing
       drawn, never looks so; the cord's ends, marked on the boxes while it is selected, are left
       out. On a loaded machine the program draws the cord some time after the drag: the line
       is waited for, as a person waits to see it. */
    constexpr int near = 5, far = 12;
    const auto isCord = [&](const Shot &after) {
        for (int y = from.bottom() + 8; y < to.y - 8; ++y) {
            bool line = false;
            for (int x = after.area.x; x < after.area.right(); ++x) {
                if (before.at(x, y) == after.at(x, y))
                    continue;
                if (std::abs(x - column) > far)
                    return false;
                line = line || std::abs(x - column) <= near;
            }
            if (!line)
                return false;
        }
        return true;
    };
    return eventually([&] { return isCord(shoot(canvas_)); });
}

bool PatcherWindow::saveThroughDialog(const fs::path &file)
{
    /* The dialog is the new window that takes the keyboard: an inlet's hint, shown once the
       pointer has rested after the last cord, is new too, and may come before the key is even
       pressed (the gesture is not made when its outcome is already seen). */
    const std::vector<WindowId> shown = shownWindows();
    WindowId dialog = 0;
    const bool opened = gestureArrives([] { press("ctrl+s"); }, [&] {
        const WindowId keys = xsession::keyboardWindow();
        const std::vector<WindowId> added = newWindows(shown);
        dialog = std::find(added.begin(), added.end(), keys) != added.end() ? keys : 0;
        return dialog != 0;
    });
    if (!opened)
        return false;
    settledAreaOf(dialog);
    type(file.string());
    press("Return");
    const bool saved = writtenSince(file, fs::file_time_type::min());
    if (areaOf(dialog))
        press("Escape");
    return saved;
}

bool PatcherWindow::save(const fs::path &file)
{
    const fs::file_time_type before = writtenAt(file);
    press("ctrl+s");
    return writtenSince(file, before);
}

std::vector<std::string> savedBoxTexts(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    std::vector<std::string> texts;
    if (document.is_discarded() || !document.contains("patcher"))
        return texts;
    for (const nlohmann::json &entry : document["patcher"].value("boxes", nlohmann::json::array()))
        texts.push_back(entry["box"].value("text", ""));
    std::sort(texts.begin(), texts.end());
    return texts;
}

std::vector<SavedBox> boxesIn(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<SavedBox> out;
    const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    if (document.is_discarded() || !document.contains("patcher"))
        return out;
    for (const nlohmann::json &entry : document["patcher"].value("boxes", nlohmann::json::array())) {
        const nlohmann::json &box = entry["box"];
        const nlohmann::json rect = box.value("patching_rect", nlohmann::json::array({0, 0, 0, 0}));
        out.push_back({box.value("text", ""), rect[0].get<double>(), rect[1].get<double>()});
    }
    return out;
}

bool chooseWindowSidebar(PatcherWindow &window)
{
    MenuBar bar;
    if (!window.focus() || !bar.find(window.id()) || bar.titleCount() < 5)
        return false;
    // File, Edit, Arrange, Options, Window; in Window: Console, Watchpoints, Show Fonts, Sidebar.
    constexpr size_t windowMenu = 4, sidebarItem = 3;
    const std::vector<Rect> items = bar.openAndListItems(windowMenu);
    bar.dismiss();
    return items.size() > sidebarItem && bar.choose(windowMenu, items[sidebarItem]).empty();
}

std::optional<Rect> openSidebar(PatcherWindow &window)
{
    if (!chooseWindowSidebar(window))
        return std::nullopt;
    std::optional<int> divider;
    if (!eventually([&] {
            const std::optional<Rect> area = settledAreaOf(window.id());
            return area && (divider = dividerColumn(*area, area->centreY())).has_value();
        }))
        return std::nullopt;
    const std::optional<Rect> area = settledAreaOf(window.id());
    if (!area)
        return std::nullopt;
    const int bar = menuBarHeight(*area);
    return Rect{*divider + 6, area->y + bar, area->right() - (*divider + 6), area->height - bar};
}

std::optional<int> dividerColumn(const Rect &window, int row)
{
    const Shot line = shoot({window.x, row, window.width, 1});
    auto grey = [&](int x) {
        const unsigned c = line.at(x, row);
        const unsigned r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
        return r == g && g == b && r >= 130 && r <= 205 ? int(r) : -1;
    };
    for (int x = window.x + 40; x + 6 < window.right(); ++x) {
        bool divider = grey(x) >= 188;
        for (int i = 1; i < 6 && divider; ++i)
            divider = grey(x + i) >= 0 && grey(x + i) <= grey(x + i - 1);
        if (divider)
            return x;
    }
    return std::nullopt;
}

WindowId panelAmong(const std::vector<WindowId> &before)
{
    for (WindowId w : newWindows(before))
        if (const std::optional<Rect> a = areaOf(w); a && a->width >= 230 && a->width <= 300 && a->height >= 150)
            return w;
    return 0;
}

} // namespace zovtest::journeys
