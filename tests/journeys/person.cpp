#include "journeys/person.h"

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "journeys/program.h"
#include "waiting.h"

namespace zovtest::journeys {

namespace xs = xsession;

void type(const std::string &text) { xs::run({"xdotool", "type", "--delay", "40", "--", text}); }

void press(const std::string &combination) { xs::stroke(combination); }

namespace {

std::chrono::steady_clock::time_point g_lastClick;

/* The columns of a bar where a title lit or went out between two shots: a title's highlight
   fills it from top to bottom, while a neighbour's repaint may move a pixel or two of a
   title's letters, and a bar dimmed or brightened changes only its letters, which no column
   holds across three quarters of the bar's depth. */
std::optional<Rect> relitColumns(const Shot &before, const Shot &after)
{
    std::optional<Rect> span;
    for (int x = after.area.x; x < after.area.right(); ++x) {
        int changed = 0;
        for (int y = after.area.y; y < after.area.bottom(); ++y)
            changed += before.at(x, y) != after.at(x, y);
        if (changed * 4 < after.area.height * 3)
            continue;
        if (!span)
            span = Rect{x, after.area.y, 1, after.area.height};
        span->width = x + 1 - span->x;
    }
    return span;
}

/* A window's menu bar writes its titles in full ink while its window is active and at half
   strength while not, over a light grey: only an active bar has pixels darker than half ink
   could make. */
bool barLooksActive(const Rect &bar)
{
    const Shot shot = shoot(bar);
    for (const unsigned c : shot.pixels)
        if ((c >> 16 & 0xFF) < 80 && (c >> 8 & 0xFF) < 80 && (c & 0xFF) < 80)
            return true;
    return false;
}

/* What is typed after a click reaches the program after it. */
void clickHandedOn() { eventually(xs::pointerFree); }

} // namespace

void clickAt(int x, int y)
{
    /* Two single clicks close together in time are a double-click to the program (on an
       unlocked canvas, a new box): a person's separate clicks are further apart. */
    const auto apart = g_lastClick + std::chrono::seconds(1);
    if (std::chrono::steady_clock::now() < apart)
        std::this_thread::sleep_until(apart);
    xs::moveTo(x, y);
    xs::click();
    g_lastClick = std::chrono::steady_clock::now();
    clickHandedOn();
}

void multiClickAt(int x, int y, int count)
{
    xs::moveTo(x, y);
    std::vector<bool> downs;
    for (int i = 0; i < count; ++i)
        downs.insert(downs.end(), {true, false});
    xs::buttons(1, downs);
    g_lastClick = std::chrono::steady_clock::now();
    clickHandedOn();
}

void doubleClickAt(int x, int y) { multiClickAt(x, y, 2); }

void pressAndMove(int fromX, int fromY, int toX, int toY, int clicksBefore)
{
    xs::moveTo(fromX, fromY);
    std::vector<bool> downs;
    for (int i = 0; i < clicksBefore; ++i)
        downs.insert(downs.end(), {true, false});
    downs.push_back(true);
    xs::buttons(1, downs);
    /* A drag is a run of moves: one jump would reach the program as a single move. */
    constexpr int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        xs::moveTo(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
        pause(15);
    }
}

void releaseButton()
{
    xs::button(1, false);
    clickHandedOn();
}

void restAt(int x, int y)
{
    for (int i = 0; i < 3; ++i) {
        xs::moveTo(x + (i % 2), y);
        pause(60);
    }
    xs::moveTo(x, y);
    pause(60);
}

void drag(int fromX, int fromY, int toX, int toY)
{
    pressAndMove(fromX, fromY, toX, toY);
    releaseButton();
}

bool focusWindowAt(WindowId window, int x, int y)
{
    return gestureArrives([&] { clickAt(x, y); }, [&] { return xs::keyboardWindow() == window; });
}

void clickMenuItemAt(int x, int y)
{
    xs::moveTo(x, y);
    pause(300);
    xs::button(1, true);
    pause(150);
    releaseButton();
}

bool keyboardReaches(WindowId window)
{
    return eventually([&] { return xs::keyboardWindow() == window; });
}

bool closeConsole()
{
    const WindowId console = waitForWindow("Zov Console");
    const std::optional<Rect> area = console ? settledAreaOf(console) : std::nullopt;
    if (!area || !focusWindowAt(console, area->right() - 20, area->bottom() - 20))
        return false;
    press("ctrl+w");
    return waitForNoWindow("Zov Console");
}

bool pressIn(WindowId window, const std::string &combination)
{
    if (const std::optional<Rect> area = areaOf(window))
        xs::moveTo(area->centreX(), area->centreY());
    if (!keyboardReaches(window))
        return false;
    press(combination);
    return true;
}

bool gestureTried(const std::function<void(int)> &gesture, const std::function<bool()> &arrived, int /*times*/)
{
    return arrived() || gestureArrives([&] { gesture(0); }, arrived);
}

bool gestureArrives(const std::function<void()> &gesture, const std::function<bool()> &arrived)
{
    gesture();
    return eventually(arrived);
}

int quitAnsweringAlerts(Program &zov)
{
    const std::vector<WindowId> shown = shownWindows();
    zov.requestQuit();
    std::vector<WindowId> answered;
    eventually([&] {
        if (!zov.running())
            return true;
        for (WindowId w : newWindows(shown))
            if (std::find(answered.begin(), answered.end(), w) == answered.end()) {
                pressIn(w, "Return");
                answered.push_back(w);
            }
        return false;
    });
    return zov.waitForEnd();
}

std::string copyConsoleRows()
{
    const WindowId console = waitForWindow("Zov Console");
    const std::optional<Rect> area = console ? settledAreaOf(console) : std::nullopt;
    if (!area)
        return {};
    const std::string marker = "(nothing copied)";
    /* xclip stays behind to serve the selection: it must not hold the output pipe. */
    xs::run({"sh", "-c", "printf %s '" + marker + "' | xclip -selection clipboard -i >/dev/null 2>&1"});
    std::string copied;
    const auto read = [&] {
        copied = xs::run({"xclip", "-selection", "clipboard", "-o"}).out;
        return !copied.empty() && copied != marker;
    };
    /* A click below the rows gives the console the keyboard; the keys go once the click has
       reached it (clickAt), as a click arriving after Select All would clear it before the
       copy. */
    if (!focusWindowAt(console, area->right() - 20, area->bottom() - 20))
        return {};
    gestureArrives(
        [&] {
            press("ctrl+a");
            press("ctrl+c");
        },
        read);
    return copied == marker ? std::string() : copied;
}

std::vector<WindowId> settledWindows()
{
    std::vector<WindowId> last = shownWindows();
    int same = 0;
    eventually([&] {
        pause(100);
        std::vector<WindowId> now = shownWindows();
        same = now == last ? same + 1 : 0;
        last = std::move(now);
        return same >= 8;
    });
    return last;
}

std::string describeScreen()
{
    std::ostringstream out;
    const WindowId keys = xs::keyboardWindow();
    bool keysFound = false;
    for (const WindowId window : shownWindows()) {
        out << "  " << xs::hexId(window) << " \"" << titleOf(window) << "\"";
        if (const std::optional<Rect> area = areaOf(window))
            out << " at " << area->x << "," << area->y << " " << area->width << "x" << area->height;
        if (window == keys) {
            out << " (has the keyboard)";
            keysFound = true;
        }
        out << "\n";
    }
    if (!keysFound)
        out << "  the keyboard goes to " << xs::hexId(keys) << " (\"" << xs::xprop(keys, "WM_NAME") << "\", "
            << xs::xprop(keys, "WM_CLASS") << "), none of the program's shown windows\n";
    int x = 0, y = 0;
    if (xs::pointer(x, y))
        out << "  the pointer is at " << x << "," << y << "\n";
    if (const std::string held = xs::grabbedElsewhere(); !held.empty())
        out << "  " << held << " held grabbed by a client\n";
    return out.str();
}

bool MenuBar::find(WindowId window)
{
    window_ = window;
    titles_.clear();
    const std::optional<Rect> area = settledAreaOf(window_);
    if (!area)
        return false;
    area_ = *area;
    bar_ = {area_.x, area_.y, area_.width, menuBarHeight(area_)};
    if (bar_.height <= 0)
        return false;
    /* The bar of a window that is not active writes its titles at half strength. The window
       becomes active a while after the click that gives it the keyboard (the toolkit hears of
       the focus and then looks at its windows on a timer), and titles found against a bar that
       changes its look under the walk are wrong: they are looked for once the bar shows it is
       active. A window without the keyboard gets it first, with a click far from
       the bar (a window that has it may lie under another there, on a server where a click
       raises nothing). */
    if ((xs::keyboardWindow() != window_ && !focusWindowAt(window_, area_.right() - 12, area_.bottom() - 12)) ||
        !eventually([&] { return barLooksActive(bar_); }))
        return false;
    const Shot closed = settledShot(bar_);
    walkTitles(closed);
    dismiss();
    /* A bar that looks otherwise once its menus are closed changed under the walk: the
       titles found against the first look may be wrong. */
    if (titles_.empty() || relitColumns(closed, settledShot(bar_)))
        titles_.clear();
    return !titles_.empty();
}

void MenuBar::walkTitles(Shot shot)
{
    /* The first title begins at the bar's left end: a click there opens it and lights it. */
    const Shot closed = shot;
    if (!gestureArrives([&] { clickAt(bar_.x + 12, bar_.centreY()); }, [&] { return relitColumns(closed, shoot(bar_)).has_value(); }))
        return;
    /* The pointer goes where no title is, so that only the open menu's title stays lit: the
       titles may fill the bar to its right end, and the menus open below it, so just above the
       first title (on the window's frame or another window), else left of it. */
    if (bar_.y >= 4)
        xs::moveTo(bar_.x + 4, bar_.y - 3);
    else
        xs::moveTo(bar_.x >= 4 ? bar_.x - 3 : bar_.right() - 4, bar_.centreY());
    /* Right moves to the next title and wraps round after the last. */
    for (int step = 0; step < 16; ++step) {
        const Shot lit = settledShot(bar_);
        const std::optional<Rect> changed = relitColumns(shot, lit);
        if (!changed)
            break;
        Rect title = *changed;
        if (!titles_.empty()) {
            const Rect &last = titles_.back();
            if (title.x < last.x)
                title.width = last.x - title.x;
            else {
                title.width = title.right() - last.right();
                title.x = last.right();
            }
        }
        if (!titles_.empty() && title.x <= titles_.front().x)
            break;
        titles_.push_back({title.x, bar_.y, title.width, bar_.height});
        shot = lit;
        press("Right");
        if (!eventually([&] { return relitColumns(lit, shoot(bar_)).has_value(); }))
            break;
    }
}

bool MenuBar::openMenu(size_t title)
{
    if (title >= titles_.size())
        return false;
    const std::vector<WindowId> before = shownWindows();
    WindowId menu = 0;
    const bool opened = gestureArrives([&] { clickAt(titles_[title].centreX(), titles_[title].centreY()); }, [&] {
        /* The toolkit names its menu windows "menu"; their shadows come and go beside them. */
        for (WindowId w : newWindows(before))
            if (titleOf(w) == "menu")
                menu = w;
        return menu != 0;
    });
    const std::optional<Rect> area = opened ? settledAreaOf(menu) : std::nullopt;
    if (!area)
        return false;
    menu_ = *area;
    menuWindow_ = menu;
    return true;
}

std::optional<Rect> MenuBar::litBand(const Shot &shot, const Shot &unlit) const
{
    /* A lit item is shaded from top to bottom: its rows are found by how much of them differs
       from the menu with nothing lit, not by one colour. */
    int top = -1, bottom = -1;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y) {
        int count = 0;
        for (int x = shot.area.x; x < shot.area.right(); ++x)
            count += shot.at(x, y) != unlit.at(x, y);
        const bool lit = count * 2 >= shot.area.width;
        if (lit && top < 0)
            top = y;
        if (lit)
            bottom = y;
        if (!lit && top >= 0)
            break;
    }
    if (top < 0)
        return std::nullopt;
    return Rect{shot.area.x, top, shot.area.width, bottom - top + 1};
}

std::vector<Rect> MenuBar::openAndListItems(size_t title)
{
    std::vector<Rect> items;
    if (!openMenu(title))
        return items;
    Shot shot = settledShot(menu_);
    listed_.resize(titles_.size());
    listed_[title] = shot;
    for (int step = 0; step < 40; ++step) {
        press("Down");
        /* With one item left to light, Down changes nothing: a few seconds without a change
           end the walk (this decides only when to stop, never whether the journey passes). */
        const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (shoot(menu_) == shot && std::chrono::steady_clock::now() < later)
            pause(20);
        const Shot now = settledShot(menu_);
        if (now == shot)
            break;
        std::optional<Rect> band = litBand(now, listed_[title]);
        if (band) {
            band->x -= menu_.x;
            band->y -= menu_.y;
        }
        if (!band || (!items.empty() && *band == items.front()))
            break;
        items.push_back(*band);
        shot = now;
    }
    return items;
}

bool MenuBar::looksAsListed(size_t title)
{
    if (title >= listed_.size() || listed_[title].empty() || !openMenu(title))
        return false;
    /* Only the pixels count: a window opened again after a restart may stand elsewhere. */
    const bool same = settledShot(menu_).pixels == listed_[title].pixels;
    dismiss();
    return same;
}

/* Lights the item at that place of the open menu and clicks it; false, the menu dismissed,
   when it never lit. */
bool MenuBar::clickItem(const Rect &place)
{
    const Shot unlit = settledShot(menu_);
    const Rect item{menu_.x + place.x, menu_.y + place.y, place.width, place.height};
    xs::moveTo(item.x + 20, item.centreY());
    const bool lit = eventually([&] {
        const std::optional<Rect> band = litBand(shoot(menu_), unlit);
        return band && band->contains(item.x + 20, item.centreY());
    });
    if (!lit) {
        dismiss();
        return false;
    }
    clickMenuItemAt(item.x + 20, item.centreY());
    return true;
}

std::string MenuBar::chooseFirstInSubmenu(size_t title, const Rect &place, const Rect &firstItem)
{
    if (!openMenu(title))
        return "the menu did not open";
    const std::vector<WindowId> opened = shownWindows();
    if (!clickItem(place))
        return "the item did not light under the pointer";
    WindowId submenu = 0;
    eventually([&] {
        for (WindowId w : newWindows(opened))
            if (titleOf(w) == "menu")
                submenu = w;
        return submenu != 0;
    });
    const std::optional<Rect> area = submenu ? settledAreaOf(submenu) : std::nullopt;
    if (!area) {
        dismiss();
        return "the item opened no submenu";
    }
    pause(300);
    clickAt(area->x + 20, area->y + firstItem.centreY());
    if (!eventually([&] { return !areaOf(submenu) && !areaOf(menuWindow_); }))
        return "the menus stayed open after the click";
    menuWindow_ = 0;
    return {};
}

std::string MenuBar::choose(size_t title, const Rect &place)
{
    if (!openMenu(title))
        return "the menu did not open";
    const std::vector<WindowId> opened = shownWindows();
    if (!clickItem(place))
        return "the item did not light under the pointer";
    /* An item that leads to a submenu opens it (under the pointer already, or on the click)
       and leaves its own menu open; the submenu's items are not walked. */
    bool submenu = false;
    if (!eventually([&] {
            for (WindowId w : newWindows(opened))
                submenu = submenu || titleOf(w) == "menu";
            return submenu || !areaOf(menuWindow_);
        }))
        return "the menu stayed open after the click";
    if (submenu) {
        press("Escape");
        dismiss();
    }
    return {};
}

void MenuBar::dismiss()
{
    press("Escape");
    if (menuWindow_)
        eventually([&] { return !areaOf(menuWindow_); });
    menuWindow_ = 0;
}


} // namespace zovtest::journeys
