#include "journeys/screen.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "waiting.h"

namespace zovtest::journeys {

namespace xs = xsession;

namespace {

std::vector<WindowId> idsIn(const std::string &text)
{
    std::vector<WindowId> ids;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
            ids.push_back(std::stoul(line));
    return ids;
}

int g_owner = 0;

} // namespace

void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void setWindowOwner(int processId) { g_owner = processId; }

Rect screenArea()
{
    static Rect screen = [] {
        Rect r;
        const xs::ToolResult size = xs::run({"xdotool", "getdisplaygeometry"});
        std::istringstream in(size.out);
        in >> r.width >> r.height;
        return r;
    }();
    return screen;
}

Rect onScreen(Rect area)
{
    const Rect screen = screenArea();
    const int left = std::max(area.x, 0), top = std::max(area.y, 0);
    const int right = std::min(area.right(), screen.width), bottom = std::min(area.bottom(), screen.height);
    return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

Shot shoot(Rect area)
{
    area = onScreen(area);
    return {area, xs::screenPixels(area.x, area.y, area.width, area.height)};
}

Shot settledShot(Rect area)
{
    Shot last = shoot(area), settled;
    eventually([&] {
        pause(60);
        Shot now = shoot(area);
        if (now == last && !now.empty()) {
            settled = std::move(now);
            return true;
        }
        last = std::move(now);
        return false;
    });
    return settled;
}

bool changesFrom(const Shot &before)
{
    return eventually([&] { return shoot(before.area) != before; });
}

std::optional<Rect> difference(const Shot &before, const Shot &after)
{
    if (before.area != after.area || before.pixels.size() != after.pixels.size())
        return std::nullopt;
    int left = after.area.right(), top = after.area.bottom(), right = after.area.x - 1, bottom = after.area.y - 1;
    for (int y = after.area.y; y < after.area.bottom(); ++y)
        for (int x = after.area.x; x < after.area.right(); ++x)
            if (before.at(x, y) != after.at(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < left)
        return std::nullopt;
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

int linkRow(const Shot &shot)
{
    int top = -1, bottom = -1;
    for (int y = shot.area.y; y < shot.area.y + shot.area.height; ++y)
        for (int x = shot.area.x; x < shot.area.x + shot.area.width; ++x) {
            const unsigned p = shot.at(x, y);
            if ((p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x50 && ((p >> 16) & 0xFF) < 0x50) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        }
    return (top + bottom) / 2;
}

std::vector<int> linkCentres(const Shot &shot)
{
    std::vector<int> centres;
    int start = -1, last = -1;
    for (int x = shot.area.x; x < shot.area.x + shot.area.width; ++x) {
        bool blue = false;
        for (int y = shot.area.y; y < shot.area.y + shot.area.height && !blue; ++y) {
            const unsigned p = shot.at(x, y);
            blue = (p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x50 && ((p >> 16) & 0xFF) < 0x50;
        }
        if (!blue)
            continue;
        if (start >= 0 && x > last + 8) {
            centres.push_back((start + last) / 2);
            start = -1;
        }
        if (start < 0)
            start = x;
        last = x;
    }
    if (start >= 0)
        centres.push_back((start + last) / 2);
    return centres;
}

unsigned commonColour(const Shot &shot)
{
    std::unordered_map<unsigned, size_t> counts;
    for (unsigned p : shot.pixels)
        ++counts[p];
    unsigned best = 0;
    size_t most = 0;
    for (const auto &[colour, count] : counts)
        if (count > most) {
            best = colour;
            most = count;
        }
    return best;
}

std::vector<WindowId> searchWindows(const std::vector<std::string> &searchArguments)
{
    std::vector<std::string> argv{"xdotool", "search"};
    argv.insert(argv.end(), searchArguments.begin(), searchArguments.end());
    /* The search walks the window tree and gives up at the first window that goes away under
       it ("BadWindow", status 1, nothing listed): a window made and unmade during the walk, as
       the web host's are, would read as no window at all. Such a walk is made again. */
    xs::ToolResult found;
    for (int walk = 0; walk < 20; ++walk) {
        found = xs::run(argv);
        if (found.err.find("BadWindow") == std::string::npos)
            break;
    }
    return idsIn(found.out);
}

std::vector<WindowId> windowsTitled(const std::string &pattern)
{
    return searchWindows({"--all", "--onlyvisible", "--pid", std::to_string(g_owner), "--name", pattern});
}

std::vector<WindowId> shownWindows() { return windowsTitled(""); }

std::string titleOf(WindowId window)
{
    std::string name = xs::run({"xdotool", "getwindowname", std::to_string(window)}).out;
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

WindowId waitForWindow(const std::string &title)
{
    WindowId found = 0;
    eventually([&] {
        for (WindowId w : shownWindows())
            if (titleOf(w) == title) {
                found = w;
                return true;
            }
        pause(20);
        return false;
    });
    return found;
}

bool waitForNoWindow(const std::string &title)
{
    return eventually([&] {
        for (WindowId w : shownWindows())
            if (titleOf(w) == title) {
                pause(20);
                return false;
            }
        return true;
    });
}

std::optional<Rect> areaOf(WindowId window)
{
    Rect r;
    if (!xs::windowArea(window, r.x, r.y, r.width, r.height))
        return std::nullopt;
    return r;
}

std::optional<Rect> settledAreaOf(WindowId window)
{
    std::optional<Rect> last = areaOf(window), settled;
    int same = 0;
    eventually([&] {
        pause(30);
        const std::optional<Rect> now = areaOf(window);
        same = now && now == last ? same + 1 : 0;
        last = now;
        if (same >= 3)
            settled = now;
        return same >= 3;
    });
    return settled;
}

int menuBarHeight(const Rect &area)
{
    /* The bar is one flat grey and what lies below is lighter or darker. Its titles may run to
       either end of a narrow window, but their letters cover only part of any row, so the bar's
       grey stays the commonest colour of each of its rows: the bar ends at the first row whose
       commonest colour leaves the brightness of its top row's. */
    const Shot strip = settledShot({area.x, area.y, area.width, std::min(area.height, 80)});
    if (strip.empty() || !strip.area.contains(strip.area.x, area.y + 1))
        return 0;
    const auto brightness = [](unsigned rgb) { return static_cast<int>(((rgb >> 16) & 0xff) + ((rgb >> 8) & 0xff) + (rgb & 0xff)) / 3; };
    const auto rowColour = [&](int y) {
        Shot row{{strip.area.x, y, strip.area.width, 1}, {}};
        const auto from = strip.pixels.begin() + static_cast<std::ptrdiff_t>((y - strip.area.y) * strip.area.width);
        row.pixels.assign(from, from + strip.area.width);
        return commonColour(row);
    };
    const int top = brightness(rowColour(area.y + 1));
    int y = area.y + 1;
    while (y < strip.area.bottom() && std::abs(brightness(rowColour(y)) - top) <= 12)
        ++y;
    return y - area.y;
}

namespace {

/* A toolbar's background, active or inactive: a neutral dark grey. */
bool toolbarShade(unsigned rgb)
{
    const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
    return r >= 40 && r <= 90 && std::abs(g - r) <= 4 && b >= r && b - r <= 6;
}

} // namespace

Rect canvasArea(const Rect &area)
{
    const int bar = menuBarHeight(area);
    Rect canvas{area.x, area.y + bar, area.width, area.height - bar};
    const Shot shot = settledShot(area);
    if (shot.empty())
        return canvas;
    /* Another window may cover part of this one (a bare server stacks them as they come): a
       toolbar is there when a few columns anywhere along it show its band, a flat dark grey
       exactly its depth. Items interrupt the band; a box on the canvas is not that deep and flat
       at the canvas's very edge in three places. */
    const auto toolbarFrom = [&](int top) {
        if (top < area.y || top + kPatcherToolbarDepth > area.bottom() ||
            !shot.area.contains(area.x, top + kPatcherToolbarDepth - 1))
            return false;
        int columns = 0;
        for (int x = area.right() - 3; x >= area.x && columns < 3; x -= 7) {
            const unsigned shade = shot.at(x, top);
            bool flat = toolbarShade(shade);
            for (int y = top; flat && y < top + kPatcherToolbarDepth; ++y)
                flat = shot.at(x, y) == shade;
            columns += flat;
        }
        return columns >= 3;
    };
    if (toolbarFrom(canvas.y)) {
        canvas.y += kPatcherToolbarDepth;
        canvas.height -= kPatcherToolbarDepth;
    }
    if (toolbarFrom(area.bottom() - kPatcherToolbarDepth))
        canvas.height -= kPatcherToolbarDepth;
    /* The left toolbar's buttons stack from its top: its band shows in rows of its lower half,
       flat across exactly its depth. */
    const auto leftToolbar = [&] {
        if (canvas.width <= kPatcherToolbarDepth || !shot.area.contains(canvas.x + kPatcherToolbarDepth, canvas.y))
            return false;
        int rows = 0;
        for (int y = std::min(canvas.bottom(), shot.area.bottom()) - 3; y >= canvas.centreY() && rows < 3; y -= 7) {
            const unsigned shade = shot.at(canvas.x, y);
            bool flat = toolbarShade(shade) && shot.at(canvas.x + kPatcherToolbarDepth, y) != shade;
            for (int x = canvas.x; flat && x < canvas.x + kPatcherToolbarDepth; ++x)
                flat = shot.at(x, y) == shade;
            rows += flat;
        }
        return rows >= 3;
    };
    if (leftToolbar()) {
        canvas.x += kPatcherToolbarDepth;
        canvas.width -= kPatcherToolbarDepth;
    }
    return canvas;
}

std::vector<WindowId> newWindows(const std::vector<WindowId> &before)
{
    std::vector<WindowId> added;
    for (WindowId w : shownWindows())
        if (std::find(before.begin(), before.end(), w) == before.end())
            added.push_back(w);
    return added;
}

std::optional<Rect> searchFieldRun(const Shot &row)
{
    Rect best{}, run{row.area.x, row.area.y, 0, 1};
    for (int x = row.area.x; x < row.area.right(); ++x) {
        const unsigned c = row.at(x, row.area.y);
        if (((c >> 16) & 0xff) >= 190 && ((c >> 8) & 0xff) >= 190 && (c & 0xff) >= 190) {
            run.width = x + 1 - run.x;
            if (run.width > best.width)
                best = run;
        } else {
            run.x = x + 1;
            run.width = 0;
        }
    }
    return best.width >= 60 ? std::optional<Rect>(best) : std::nullopt;
}

} // namespace zovtest::journeys
