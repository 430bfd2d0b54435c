#include "journeys/patcherwindow.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "journeys/person.h"
#include "waiting.h"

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
    /* Another window (the console) may lie over part of it: a click on its canvas, far from the
       menu bar, brings it to the front where a window manager stacks windows. */
    clickAt(area_.right() - 12, area_.bottom() - 12);
    const int bar = menuBarHeight(area_);
    canvas_ = {area_.x, area_.y + bar, area_.width, area_.height - bar};
    return bar > 0;
}

/* Not where settle() clicked: two clicks at one place in quick succession are a double-click,
   which on an unlocked canvas makes a new box. */
bool PatcherWindow::focus() { return focusWindowAt(window_, canvas_.x + 12, canvas_.bottom() - 12); }

std::optional<Rect> PatcherWindow::makeBox(int x, int y, const std::string &text, bool commit)
{
    const Shot before = settledShot(canvas_);
    const int sx = canvas_.x + x, sy = canvas_.y + y;
    /* The box grows right and down from the click; what changes elsewhere (an earlier box
       deselected) is not part of it. */
    const Rect here{sx - 10, sy - 10, canvas_.right() - sx + 10, canvas_.bottom() - sy + 10};
    const Shot beforeHere = settledShot(here);
    if (!gestureArrives([&] { doubleClickAt(sx, sy); }, [&] { return shoot(canvas_) != before; }))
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
       outside the box, so the outlet and the inlet lie that much further in. */
    constexpr int handles = 4;
    drag(from.x + handles + 3, from.bottom() - handles - 2, to.x + handles + 3, to.y + handles + 2);
    const std::optional<Rect> drawn = difference(before, settledShot(canvas_));
    return drawn && drawn->y <= from.bottom() && drawn->bottom() >= to.y;
}

bool PatcherWindow::saveThroughDialog(const fs::path &file)
{
    const std::vector<WindowId> shown = shownWindows();
    WindowId dialog = 0;
    const bool opened = gestureArrives([] { press("ctrl+s"); }, [&] {
        const std::vector<WindowId> added = newWindows(shown);
        dialog = added.empty() ? 0 : added.front();
        return dialog != 0;
    });
    if (!opened)
        return false;
    settledAreaOf(dialog);
    if (!keyboardReaches(dialog))
        return false;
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

} // namespace zovtest::journeys
