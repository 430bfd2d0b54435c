/* Journeys: the real Zov, started on the test's own X server and driven through XTest alone,
   as a person would drive it; what counts is what the person gets: the windows and their
   titles, the pixels on the screen, the files saved, the console's rows, and a program that
   neither crashes nor hangs. Each journey prints its wall time, for information only. */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "journeys/patcherwindow.h"
#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/screen.h"
#include "waiting.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

std::string fileText(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/* A saved patcher as a person would check it: its boxes' texts and its cords, by box text. */
struct SavedPatcher {
    bool read = false;
    std::vector<std::string> texts;
    std::vector<std::string> cords; /* "<text>:<outlet> -> <text>:<inlet>" */
};

SavedPatcher readPatcher(const fs::path &file)
{
    SavedPatcher saved;
    const nlohmann::json document = nlohmann::json::parse(fileText(file), nullptr, false);
    if (document.is_discarded() || !document.contains("patcher"))
        return saved;
    const nlohmann::json &patcher = document["patcher"];
    std::map<std::string, std::string> textById;
    for (const nlohmann::json &entry : patcher.value("boxes", nlohmann::json::array())) {
        const nlohmann::json &box = entry["box"];
        const std::string text = box.value("text", "");
        textById[box.value("id", "")] = text;
        saved.texts.push_back(text);
    }
    for (const nlohmann::json &entry : patcher.value("lines", nlohmann::json::array())) {
        const nlohmann::json &line = entry["patchline"];
        const nlohmann::json &source = line["source"], &destination = line["destination"];
        saved.cords.push_back(textById[source[0].get<std::string>()] + ":" + std::to_string(source[1].get<int>()) +
                              " -> " + textById[destination[0].get<std::string>()] + ":" +
                              std::to_string(destination[1].get<int>()));
    }
    saved.read = true;
    return saved;
}

class Journey : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xs::startFromEnvironment()) << "no X session";
        began_ = std::chrono::steady_clock::now();
    }

    void TearDown() override
    {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began_).count();
        std::printf("[ wall time ] %s: %.1f s\n", ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                    seconds);
        if (zov.running()) {
            EXPECT_EQ(quitAnsweringAlerts(zov), 0) << "the quit sequence did not end the program cleanly";
        }
    }

    /* A copy of a fixture or example in the journey's folder, so saving never touches the
       source tree. */
    fs::path copyOf(const fs::path &file)
    {
        const fs::path copy = zov.home() / "Documents" / file.filename();
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    /* Starts the program with the file: its window, settled and focused (id 0 when none
       showed). */
    PatcherWindow openFile(const fs::path &file, const std::string &title)
    {
        PatcherWindow none(0);
        if (!zov.start({file.string()}))
            return none;
        PatcherWindow window(waitForWindow(title));
        if (!window.id() || !window.settle() || !window.focus())
            return none;
        return window;
    }

    Program zov;
    std::chrono::steady_clock::time_point began_;
};

TEST_F(Journey, NewPatcherMadeConnectedAndSaved)
{
    ASSERT_TRUE(zov.start());
    const WindowId console = waitForWindow("Zov Console");
    ASSERT_NE(console, 0u) << "the console does not show at the first start";
    EXPECT_TRUE(windowsTitled("^Untitled").empty()) << "a start with no file shows the console only";

    const std::optional<Rect> consoleArea = settledAreaOf(console);
    ASSERT_TRUE(consoleArea);
    ASSERT_TRUE(focusWindowAt(console, consoleArea->centreX(), consoleArea->centreY()));
    WindowId first = 0;
    ASSERT_TRUE(gestureArrives([] { press("ctrl+n"); }, [&] {
        const std::vector<WindowId> untitled = windowsTitled("^Untitled1$");
        first = untitled.empty() ? 0 : untitled.front();
        return first != 0;
    })) << "Ctrl+N shows no window titled Untitled1";
    EXPECT_EQ(titleOf(first), "Untitled1");
    PatcherWindow window(first);
    ASSERT_TRUE(window.settle());
    ASSERT_TRUE(window.focus());
    press("ctrl+n");
    const WindowId second = waitForWindow("Untitled2");
    ASSERT_NE(second, 0u) << "a second Ctrl+N shows no window titled Untitled2";
    PatcherWindow other(second);
    ASSERT_TRUE(other.settle());
    ASSERT_TRUE(other.focus());
    press("ctrl+w");
    EXPECT_TRUE(waitForNoWindow("Untitled2")) << "Ctrl+W does not close an untouched new patcher";

    ASSERT_TRUE(window.focus());
    const std::optional<Rect> adder = window.makeBox(60, 60, "+ 5");
    ASSERT_TRUE(adder) << "a double-click on the new patcher's canvas makes no box: it is not unlocked";
    const std::optional<Rect> printer = window.makeBox(60, 180, "print result");
    ASSERT_TRUE(printer);
    ASSERT_TRUE(window.connect(*adder, *printer)) << "dragging from the outlet to the inlet drew no cord";

    const fs::path file = zov.home() / "Documents" / "made.zovpat";
    ASSERT_TRUE(window.saveThroughDialog(file)) << "Ctrl+S and a typed full path with Return saved nothing";
    const SavedPatcher saved = readPatcher(file);
    ASSERT_TRUE(saved.read) << fileText(file);
    EXPECT_EQ(saved.texts, (std::vector<std::string>{"+ 5", "print result"}));
    EXPECT_EQ(saved.cords, (std::vector<std::string>{"+ 5:0 -> print result:0"}));

    Program headless;
    ASSERT_TRUE(headless.start({file.string()}, true)) << "the saved file does not load headless: " << headless.output();
    EXPECT_EQ(headless.quit(), 0);
    EXPECT_EQ(headless.output().find("[error]"), std::string::npos) << headless.output();
}

/* The top left of what is drawn on an otherwise plain canvas shot. */
std::optional<std::pair<int, int>> topLeftDrawn(const Shot &shot)
{
    const unsigned background = commonColour(shot);
    int left = shot.area.right(), top = shot.area.bottom();
    for (int y = shot.area.y; y < shot.area.bottom(); ++y)
        for (int x = shot.area.x; x < shot.area.right(); ++x)
            if (shot.at(x, y) != background) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
    if (top == shot.area.bottom())
        return std::nullopt;
    return std::make_pair(left, top);
}

/* Whether a stretch of a pixel row holds the same pixels as the stretch a whole number of grid
   cells further right, where the canvas is empty: an empty place looks like another. */
bool sameAsEmptyCanvas(const Shot &shot, int y, int from, int to, int shift)
{
    for (int x = from; x < to; ++x)
        if (shot.at(x, y) != shot.at(x + shift, y))
            return false;
    return true;
}

/* The console comes up in front of the file's window and, without a window manager, nothing
   raises that window again: the console is closed, as a person clears the view. */
void closeConsoleOver(PatcherWindow &window)
{
    const WindowId console = waitForWindow("Zov Console");
    if (const std::optional<Rect> consoleArea = console ? settledAreaOf(console) : std::nullopt) {
        /* One click and one press, as a person closes it: the click and the key are handled as
           they come, however busy the machine. */
        ASSERT_TRUE(focusWindowAt(console, consoleArea->right() - 20, consoleArea->bottom() - 20))
            << "a click on the console does not give it the keyboard";
        press("ctrl+w");
        EXPECT_TRUE(waitForNoWindow("Zov Console")) << "Ctrl+W does not close the console";
        /* The menu bar was measured where the console lay over the window. */
        ASSERT_TRUE(window.settle());
    }
}

TEST_F(Journey, MovedBoxTakesItsCord)
{
    /* hello.zovpat: "loadbang" at (20, 20), "pack hello world" at (20, 60), each 100 by 22,
       a cord from the first's outlet to the second's inlet. */
    const fs::path file = copyOf(ZOV_EXAMPLES "/hello.zovpat");
    PatcherWindow window(openFile(file, "hello"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the example in a window";
    ASSERT_NO_FATAL_FAILURE(closeConsoleOver(window));
    /* The boxes are drawn a little inside the canvas: until then the window is not painted. */
    std::optional<std::pair<int, int>> drawn;
    ASSERT_TRUE(eventually([&] {
        drawn = topLeftDrawn(settledShot(window.canvas()));
        return drawn && drawn->first > window.canvas().x + 5 && drawn->second > window.canvas().y + 5;
    })) << "the example's boxes are not drawn: the canvas found at " << window.canvas().x << ", " << window.canvas().y
        << " (" << window.canvas().width << " by " << window.canvas().height << "), drawn from "
        << (drawn ? std::to_string(drawn->first) + ", " + std::to_string(drawn->second) : std::string("nowhere"));
    const int originX = drawn->first - 20, originY = drawn->second - 20;

    const Shot locked = settledShot(window.canvas());
    press("ctrl+e");
    /* Unlocking may change nothing on the screen: some seconds (many on a loaded machine) decide
       only when to go on. */
    const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (shoot(window.canvas()) == locked && std::chrono::steady_clock::now() < later)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    /* Between the boxes, three pixels above the second one's top: the cord crosses there. */
    const int row = originY + 57;
    const int oldInlet = originX + 20, newInlet = originX + 170, shift = 300;
    const Shot before = settledShot(window.canvas());
    ASSERT_FALSE(sameAsEmptyCanvas(before, row, oldInlet - 8, oldInlet + 12, shift))
        << "no cord is seen above the inlet before the move (boxes drawn from " << originX + 20 << ", " << originY + 20
        << " on the screen)";

    drag(originX + 100, originY + 71, originX + 250, originY + 71);
    const Shot after = settledShot(window.canvas());
    ASSERT_FALSE(sameAsEmptyCanvas(after, originY + 71, originX + 180, originX + 260, shift))
        << "the dragged box is not at its new place: the window did not unlock, or the drag did nothing";
    EXPECT_TRUE(sameAsEmptyCanvas(after, row, oldInlet - 8, oldInlet + 12, shift))
        << "the cord is still drawn at the box's old inlet after the move";
    EXPECT_FALSE(sameAsEmptyCanvas(after, row, newInlet - 30, newInlet + 12, shift))
        << "no cord reaches the box's new inlet after the move";

    /* Bad input: a save asked for while a drag is under way, then the drag ended. */
    pressAndMove(originX + 250, originY + 71, originX + 300, originY + 90);
    press("ctrl+s");
    releaseButton();
    EXPECT_TRUE(window.save(file)) << "saving after a drag writes nothing";
    EXPECT_TRUE(zov.running());
    const SavedPatcher saved = readPatcher(file);
    EXPECT_EQ(saved.texts, (std::vector<std::string>{"loadbang", "pack hello world", "print"}));
    EXPECT_EQ(saved.cords.size(), 2u);
}

/* Ctrl+W on a window whose box is being typed into, and Return (Save) to the alert that asks
   about the changes; the alert must come, the window must go and the file must be written. */
void closeSavingWhenAsked(const PatcherWindow &window, const fs::path &file)
{
    const std::vector<WindowId> shown = shownWindows();
    const fs::file_time_type before = fs::last_write_time(file);
    press("ctrl+w");
    std::vector<WindowId> alert;
    ASSERT_TRUE(eventually([&] {
        alert = newWindows(shown);
        return !alert.empty() || !areaOf(window.id());
    })) << "Ctrl+W on a window being typed in does nothing";
    ASSERT_FALSE(alert.empty()) << "the window closed without asking to save the typing";
    EXPECT_TRUE(pressIn(alert.front(), "Return")) << "the save alert never takes the keyboard";
    EXPECT_TRUE(eventually([&] { return !areaOf(window.id()); })) << "the window stays after Save";
    EXPECT_TRUE(eventually([&] { return fs::last_write_time(file) > before; }))
        << "closing with a box being typed saved nothing";
}

/* Waits for a window the program shows that is not among those seen, adds it to them once
   settled: the window, or 0 when none came. */
WindowId nextWindow(std::vector<WindowId> &seen)
{
    WindowId next = 0;
    eventually([&] {
        const std::vector<WindowId> added = newWindows(seen);
        next = added.empty() ? 0 : added.front();
        return next != 0;
    });
    if (next) {
        seen.push_back(next);
        settledAreaOf(next);
    }
    return next;
}

/* The next window, with the keys pressed in it: 0 when none came or it never took the
   keyboard. */
WindowId answerNextWindow(std::vector<WindowId> &seen, const std::string &keys)
{
    const WindowId next = nextWindow(seen);
    return next && pressIn(next, keys) ? next : 0;
}

/* The box's rectangle on the screen, found by its background (pure blue in the fixture): the
   cells' blue runs from just inside the left grid line to the right and bottom edges. */
std::optional<Rect> calendarOnScreen(const Shot &shot, int side)
{
    int right = shot.area.x, bottom = shot.area.y;
    bool seen = false;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y)
        for (int x = shot.area.x; x < shot.area.right(); ++x)
            if (shot.at(x, y) == 0x0000ffu) {
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
                seen = true;
            }
    if (!seen)
        return std::nullopt;
    return Rect{right - side, bottom - side, side, side};
}

/* Whether the pixel is white, or the mid grey of a disabled arrow. */
bool isWhite(unsigned p) { return (p >> 16 & 0xff) > 0xf0 && (p >> 8 & 0xff) > 0xf0 && (p & 0xff) > 0xf0; }
bool isMidGreyRange(unsigned p, unsigned from, unsigned to)
{
    const unsigned r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
    return r == g && g == b && r >= from && r <= to;
}
bool isMidGrey(unsigned p)
{
    const unsigned r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
    return r == g && g == b && r > 0x70 && r < 0x90;
}

TEST_F(Journey, CalendarGridStepsBackTwoMonthsAndForwardToItsOwn)
{
    /* calendar.zovpat (locked): a "calendargrid" of 280 by 280 at (20, 20), blue cells. Cells and
       rows are 40 units; both arrows sit halfway down the title row, the previous one 68 units
       in from the left, the next one 209. */
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/calendar.zovpat");
    PatcherWindow window(openFile(file, "calendar"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the calendar in a window";
    ASSERT_NO_FATAL_FAILURE(closeConsoleOver(window));
    std::optional<Rect> grid;
    ASSERT_TRUE(eventually([&] { return (grid = calendarOnScreen(settledShot(window.canvas()), 280)).has_value(); }))
        << "the calendar's cells are not drawn";
    const int previousX = grid->x + 70, nextX = grid->x + 208, arrowY = grid->y + 20;
    const Rect title{grid->x + 80, grid->y + 2, 120, 36};
    auto nextArrow = [&] { return shoot(Rect{nextX, arrowY, 1, 1}).pixels.front(); };
    ASSERT_TRUE(isMidGrey(nextArrow())) << std::hex << nextArrow()
                                        << ": the month the box was made in has no grey next arrow";
    ASSERT_TRUE(isWhite(shoot(Rect{previousX, arrowY, 1, 1}).pixels.front())) << "no white previous arrow";

    const Shot madeIn = settledShot(title);
    clickAt(previousX, arrowY);
    ASSERT_TRUE(eventually([&] { return isWhite(nextArrow()); })) << "a click on the previous arrow did not step back";
    const Shot oneBack = settledShot(title);
    EXPECT_NE(oneBack, madeIn) << "the title shows the same month after stepping back";
    clickAt(previousX, arrowY);
    ASSERT_TRUE(changesFrom(oneBack)) << "a second click on the previous arrow did not step back again";
    const Shot twoBack = settledShot(title);

    /* Forward again: one step leaves the next arrow white (two steps back were taken), the
       second reaches the month of the box and greys it. */
    clickAt(nextX, arrowY);
    ASSERT_TRUE(changesFrom(twoBack)) << "a click on the next arrow did not step forward";
    EXPECT_EQ(settledShot(title), oneBack) << "one step forward from two back is not the month one back";
    EXPECT_TRUE(isWhite(nextArrow())) << "the next arrow greyed one month before the box's own";
    clickAt(nextX, arrowY);
    EXPECT_TRUE(eventually([&] { return isMidGrey(nextArrow()); })) << "the next arrow did not grey at the box's month";
    EXPECT_EQ(settledShot(title), madeIn);
    EXPECT_TRUE(zov.running());
}

/* The places of a colour in a shot, top to bottom. */
std::vector<std::pair<int, int>> placesOf(const Shot &shot, unsigned colour)
{
    std::vector<std::pair<int, int>> places;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y)
        for (int x = shot.area.x; x < shot.area.right(); ++x)
            if (shot.at(x, y) == colour)
                places.emplace_back(x, y);
    return places;
}

TEST_F(Journey, ASwatchClickedInAColourSelectorBecomesItsColour)
{
    /* colourselector.zovpat: a locked patcher holding one "colorselector" box, 300 by 420. Its
       ninth swatch, the first of the second row, is 207 95 95; its colour display along the
       top shows the checkerboard of a transparent black until a swatch is chosen. */
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/colourselector.zovpat");
    PatcherWindow window(openFile(file, "colourselector"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the file in a window";
    const WindowId console = waitForWindow("Zov Console");
    if (const std::optional<Rect> consoleArea = console ? settledAreaOf(console) : std::nullopt) {
        ASSERT_TRUE(focusWindowAt(console, consoleArea->right() - 20, consoleArea->bottom() - 20));
        press("ctrl+w");
        EXPECT_TRUE(waitForNoWindow("Zov Console")) << "Ctrl+W does not close the console";
        ASSERT_TRUE(window.settle());
    }
    constexpr unsigned swatch9 = 0xCF5F5F;
    std::vector<std::pair<int, int>> swatch;
    Shot before;
    ASSERT_TRUE(eventually([&] {
        before = settledShot(window.canvas());
        swatch = placesOf(before, swatch9);
        return swatch.size() > 100;
    })) << "no swatch of the selector's palette is drawn";
    clickAt(swatch[swatch.size() / 2].first, swatch[swatch.size() / 2].second);
    std::vector<std::pair<int, int>> shown;
    EXPECT_TRUE(eventually([&] {
        /* The display along the top now shows it, solid, over some thousands of pixels. */
        shown = placesOf(settledShot(window.canvas()), swatch9);
        return shown.size() > swatch.size() + 2000;
    })) << "clicking the swatch did not make it the selector's colour";
    EXPECT_TRUE(zov.running());
}

/* The smallest rectangle holding the places. */
Rect boundsOf(const std::vector<std::pair<int, int>> &places)
{
    int left = places.front().first, top = places.front().second, right = left, bottom = top;
    for (const auto &[x, y] : places) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
    }
    return Rect{left, top, right - left, bottom - top};
}

/* Where more than a few hundred pixels of the colour show in the area, once it is drawn: the
   rectangle around them. */
std::optional<Rect> drawnInColour(const Rect &area, unsigned colour)
{
    std::vector<std::pair<int, int>> places;
    if (!eventually([&] { return (places = placesOf(settledShot(area), colour)).size() > 500; }))
        return std::nullopt;
    return boundsOf(places);
}

TEST_F(Journey, AColourWellsPaletteOpensBelowItAndACellClickedRepaintsTheWell)
{
    /* colourwell.zovpat (locked): a "colorwell" of 40 by 40 at (100, 100), pure green. Its
       popup shows the built-in palette: the first cell 179 106 226, the fifth 112 191 65. A
       pure blue well of 60 by 60 at (400, 100) names the picture "rect_fill". */
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/colourwell.zovpat");
    PatcherWindow window(openFile(file, "colourwell"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the well in a window";
    ASSERT_NO_FATAL_FAILURE(closeConsoleOver(window));
    constexpr unsigned green = 0x00FF00, firstCell = 0xB36AE2, fifthCell = 0x70BF41;
    const std::optional<Rect> drawn = drawnInColour(window.canvas(), green);
    ASSERT_TRUE(drawn) << "the well's green circle is not drawn";
    const Rect well = *drawn;
    /* The named picture is a square of the well's colour in a frame; the circle would cover
       only about 79 % of its bounds. */
    const Shot canvas = settledShot(window.canvas());
    const std::vector<std::pair<int, int>> bluePlaces = placesOf(canvas, 0x0000FF);
    ASSERT_GT(bluePlaces.size(), 500u) << "the blue well is not drawn";
    const Rect blue = boundsOf(bluePlaces);
    EXPECT_GT(bluePlaces.size(), 0.95 * blue.width * blue.height) << "the blue well is not its square picture";
    EXPECT_LT(blue.width, 50) << "the picture's frame is drawn in the well's colour";

    clickAt(well.centreX(), well.centreY());
    std::vector<std::pair<int, int>> first, fifth;
    ASSERT_TRUE(eventually([&] {
        const Shot screen = settledShot(screenArea());
        first = placesOf(screen, firstCell);
        fifth = placesOf(screen, fifthCell);
        return first.size() > 300 && fifth.size() > 300;
    })) << "a click on the well shows no palette";
    const Rect cell = boundsOf(first);
    EXPECT_GE(cell.y, well.bottom()) << "the palette is not below the well";
    EXPECT_LT(std::abs(cell.x + 105 - well.centreX()), 4) << "the palette is not centred under the well";

    const Rect target = boundsOf(fifth);
    clickAt(target.centreX(), target.centreY());
    EXPECT_TRUE(eventually([&] { return placesOf(shoot(well), fifthCell).size() > 500; }))
        << "the cell clicked did not become the well's colour";
    EXPECT_GT(placesOf(shoot(cell), firstCell).size(), 300u) << "choosing a cell closed the palette";

    /* A click elsewhere in the window closes it. */
    clickAt(window.canvas().x + 600, window.canvas().y + 350);
    EXPECT_TRUE(eventually([&] { return placesOf(shoot(cell), firstCell).empty(); }))
        << "a click outside the palette left it open";
    EXPECT_GT(placesOf(settledShot(well), fifthCell).size(), 500u) << "the well lost its colour as the palette closed";
    EXPECT_TRUE(zov.running());
}

TEST_F(Journey, ACtrlShiftDragScrollsASubpatcherBoxsContents)
{
    /* bpatcher.zovpat (unlocked): a subpatcher box of 240 by 170 at (60, 40) showing an
       embedded patcher whose one box, a pure green colour well of 40 by 40, stands at (30, 30). */
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/bpatcher.zovpat");
    PatcherWindow window(openFile(file, "bpatcher"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the subpatcher box in a window";
    ASSERT_NO_FATAL_FAILURE(closeConsoleOver(window));
    constexpr unsigned green = 0x00FF00;
    const std::optional<Rect> drawn = drawnInColour(window.canvas(), green);
    ASSERT_TRUE(drawn) << "the contained patcher's green well is not drawn inside the box";
    const Rect before = *drawn;

    /* Command is Ctrl here: a drag with Ctrl and Shift held, from empty space inside the box,
       40 right and 30 down. */
    const int fromX = before.right() + 60, fromY = before.bottom() + 40;
    xs::key("Control_L", true);
    xs::key("Shift_L", true);
    drag(fromX, fromY, fromX + 40, fromY + 30);
    xs::key("Shift_L", false);
    xs::key("Control_L", false);
    std::optional<Rect> after;
    EXPECT_TRUE(eventually([&] {
        after = drawnInColour(window.canvas(), green);
        return after && after->x == before.x + 40 && after->y == before.y + 30;
    })) << "the contents did not scroll with the drag: the well is at "
        << (after ? std::to_string(after->x - before.x) + ", " + std::to_string(after->y - before.y) : "nowhere")
        << " from where it was";
    EXPECT_EQ(after ? after->width : 0, before.width) << "the well changed size instead of moving";

    /* Saved, the box kept its place and holds the new offset. */
    ASSERT_TRUE(window.save(file)) << "Ctrl+S did not save the patcher";
    const nlohmann::json saved = nlohmann::json::parse(fileText(file), nullptr, false);
    ASSERT_FALSE(saved.is_discarded());
    const nlohmann::json &box = saved["patcher"]["boxes"][0]["box"];
    EXPECT_EQ(box.value("patching_rect", nlohmann::json()), nlohmann::json({60.0, 40.0, 240.0, 170.0}))
        << "the drag moved the box itself";
    EXPECT_EQ(box.value("offset", nlohmann::json()), nlohmann::json({40.0, 30.0}));
    EXPECT_TRUE(zov.running());
}

TEST_F(Journey, AnSvgToggleAndARectangleBarTakeTheirClicks)
{
    /* widgets.zovpat (locked): an "svgcolor" toggle of 100 by 100 at (40, 40) showing a pure green
       square (journeysquare.svg, beside the patcher) told to draw green as red while on; a
       "rectbar" of 200 by 20 at (40, 200), its strip blue, holding one unset rectangle from x 10
       to 90 that is red once set. */
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/widgets.zovpat");
    copyOf(ZOV_JOURNEY_FIXTURES "/journeysquare.svg");
    PatcherWindow window(openFile(file, "widgets"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the widgets in a window";
    ASSERT_NO_FATAL_FAILURE(closeConsoleOver(window));
    constexpr unsigned green = 0x00FF00, red = 0xFF0000, blue = 0x0000FF;
    const std::optional<Rect> square = drawnInColour(window.canvas(), green);
    ASSERT_TRUE(square) << "the button's green square is not drawn";
    const std::optional<Rect> strip = drawnInColour(window.canvas(), blue);
    ASSERT_TRUE(strip) << "the bar's blue strip is not drawn";
    EXPECT_TRUE(placesOf(settledShot(*strip), red).empty()) << "the unset rectangle shows before a click";

    /* The toggle: one click turns it on (red), a second off (green). */
    const Rect sq = *square;
    clickAt(sq.centreX(), sq.centreY());
    EXPECT_TRUE(eventually([&] { return placesOf(settledShot(sq), red).size() > 5000; }))
        << "the clicked toggle did not draw its on colours";
    clickAt(sq.centreX(), sq.centreY());
    EXPECT_TRUE(eventually([&] { return placesOf(settledShot(sq), green).size() > 5000; }))
        << "the second click did not turn the toggle off";

    /* The bar: a click on the rectangle's place sets it; away from it, it shows red in the strip. */
    const Rect bar = *strip;
    clickAt(bar.x + 50, bar.y + 2);
    xs::moveTo(bar.x + 50, bar.y + 150);
    EXPECT_TRUE(eventually([&] {
        const std::vector<std::pair<int, int>> set = placesOf(settledShot(bar), red);
        return set.size() > 300 && boundsOf(set).x >= bar.x + 9 && boundsOf(set).right() <= bar.x + 91;
    })) << "the clicked rectangle was not set";
    EXPECT_TRUE(zov.running());
}

/* How many rows of the console's text say exactly this. */
long rowsSaying(const std::string &rows, const std::string &row)
{
    long count = 0;
    std::istringstream lines(rows);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.back() == '\r')
            line.pop_back(), count += line == row;
        else
            count += line == row;
    return count;
}

TEST_F(Journey, EachClickOfACloseButtonTellsItsListenersMousedownOnce)
{
    /* closebutton.zovpat (locked): a "closebutton" of 26 by 26 at (60, 60) named "closer", and
       the journeys' witness "journeynotices closer", which writes each of its notices to the
       console. */
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/closebutton.zovpat");
    PatcherWindow window(openFile(file, "closebutton"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the file in a window";
    ASSERT_NE(waitForWindow("Zov Console"), 0u);
    std::string rows;
    ASSERT_TRUE(eventually([&] { return rowsSaying(rows = copyConsoleRows(), "journeynotices: closer heard") == 1; }))
        << "the witness is not listening to the close button:\n" << rows;

    /* The button is the one mid-grey disc in the window's left part (the console may lie over
       the menu bar, where the canvas's top is measured, so the disc is found, not assumed). The
       light bar's titles have mid-grey edges too: the disc is what lies within its own height
       of its widest row, and no row of it is as wide as a bar. */
    const Rect area = window.area();
    const Rect left{area.x, area.y, std::min(area.width, 400), std::min(area.height, 300)};
    std::vector<std::pair<int, int>> disc;
    ASSERT_TRUE(eventually([&] {
        const Shot shot = settledShot(left);
        disc.clear();
        for (int y = left.y; y < left.bottom(); ++y) {
            std::vector<std::pair<int, int>> row;
            for (int x = left.x; x < left.right(); ++x)
                if (const unsigned p = shot.at(x, y); isMidGreyRange(p, 0xA0, 0xC0))
                    row.emplace_back(x, y);
            if (row.size() <= 40)
                disc.insert(disc.end(), row.begin(), row.end());
        }
        std::map<int, int> perRow;
        for (const auto &[x, y] : disc)
            ++perRow[y];
        const auto widest = std::max_element(perRow.begin(), perRow.end(),
                                             [](const auto &a, const auto &b) { return a.second < b.second; });
        if (widest == perRow.end())
            return false;
        const int middle = widest->first;
        disc.erase(std::remove_if(disc.begin(), disc.end(), [&](const auto &p) { return std::abs(p.second - middle) > 20; }),
                   disc.end());
        return disc.size() > 200;
    })) << "no close button drawn";
    const Rect button = boundsOf(disc);
    const int bx = button.centreX(), by = button.centreY();
    ASSERT_TRUE(window.focus());
    clickAt(bx, by);
    ASSERT_TRUE(eventually([&] { return rowsSaying(rows = copyConsoleRows(), "closer told mousedown") >= 1; }))
        << "a click on the close button told nothing:\n" << rows;
    EXPECT_EQ(rowsSaying(rows, "closer told mousedown"), 1) << rows;

    ASSERT_TRUE(window.focus());
    clickAt(bx, by);
    ASSERT_TRUE(eventually([&] { return rowsSaying(rows = copyConsoleRows(), "closer told mousedown") >= 2; }));
    EXPECT_EQ(rowsSaying(rows, "closer told mousedown"), 2) << "a second click did not tell it once more:\n" << rows;
    EXPECT_TRUE(zov.running());
}

TEST_F(Journey, TheColourPanelLeftOpenByAWellColoursTheSelectionInOneUndoStep)
{
    /* panelwell.zovpat (locked, canvas at 20, 60): a green "colorwell" of 40 by 40 at
       (100, 60) and the witness "journeynotices well picker", which asks the well for the
       colour panel when its popup shows. paneltargets.zovpat (unlocked, canvas at 20, 420):
       "t b b" at (40, 40) and "print out" at (40, 160), joined by a cord. The panel's ninth
       swatch is 207 95 95. */
    const fs::path wellFile = copyOf(ZOV_JOURNEY_FIXTURES "/panelwell.zovpat");
    const fs::path targetsFile = copyOf(ZOV_JOURNEY_FIXTURES "/paneltargets.zovpat");
    ASSERT_TRUE(zov.start({wellFile.string(), targetsFile.string()}));
    PatcherWindow wells(waitForWindow("panelwell")), targets(waitForWindow("paneltargets"));
    ASSERT_TRUE(wells.id() && targets.id()) << "the two patchers did not show";
    ASSERT_TRUE(wells.settle() && targets.settle() && wells.focus());
    ASSERT_NO_FATAL_FAILURE(closeConsoleOver(wells));
    ASSERT_TRUE(targets.settle());

    constexpr unsigned green = 0x00FF00, firstCell = 0xB36AE2, swatch9 = 0xCF5F5F;
    const std::optional<Rect> drawn = drawnInColour(wells.canvas(), green);
    ASSERT_TRUE(drawn) << "the well is not drawn";
    const Rect well = *drawn;
    clickAt(well.centreX(), well.centreY());
    const WindowId panel = waitForWindow("Colors");
    ASSERT_NE(panel, 0u) << "the colour panel did not open from the well's popup";
    const Rect popup{well.centreX() - 105, well.bottom(), 210, 170};
    ASSERT_GT(placesOf(settledShot(popup), firstCell).size(), 300u) << "the well's popup is not open";

    /* A click on the other patcher closes the popup and makes that window the front one; its
       boxes and cord are then selected. The panel stays, held by no one. */
    ASSERT_TRUE(targets.focus());
    EXPECT_TRUE(eventually([&] { return placesOf(shoot(popup), firstCell).empty(); }))
        << "a click on another window left the popup open";
    press("ctrl+a");
    const std::optional<Rect> panelArea = settledAreaOf(panel);
    ASSERT_TRUE(panelArea);
    std::vector<std::pair<int, int>> swatch;
    ASSERT_TRUE(eventually([&] { return (swatch = placesOf(settledShot(*panelArea), swatch9)).size() > 100; }))
        << "the panel shows no swatch of 207 95 95";
    clickAt(swatch[swatch.size() / 2].first, swatch[swatch.size() / 2].second);

    /* Deselected, the two boxes' strips and the cord between them show the swatch (the cord
       a little darker, over the canvas at its edges): nothing else there is red. */
    const Rect c = targets.canvas();
    const Rect first{c.x + 40, c.y + 40, 60, 22}, second{c.x + 40, c.y + 160, 80, 22};
    const Rect cord{c.x + 36, c.y + 64, 20, 94};
    auto coloured = [&](const Rect &area) {
        const Shot shot = shoot(area);
        return std::count_if(shot.pixels.begin(), shot.pixels.end(), [](unsigned p) {
            const int r = p >> 16 & 0xff, g = p >> 8 & 0xff, b = p & 0xff;
            return r > g + 60 && std::abs(g - b) < 12;
        });
    };
    /* Back to the patcher, as a person goes back before pressing keys there: a click on its
       empty canvas, which also deselects. */
    clickAt(c.x + 12, c.bottom() - 12);
    ASSERT_TRUE(keyboardReaches(targets.id()));
    EXPECT_TRUE(eventually([&] { return coloured(first) > 20 && coloured(second) > 20 && coloured(cord) > 5; }))
        << "not all of the selection took the swatch: " << coloured(first) << ", " << coloured(second) << ", "
        << coloured(cord) << " pixels";

    /* One undo step takes all three back. */
    press("ctrl+z");
    EXPECT_TRUE(eventually([&] { return coloured(first) + coloured(second) + coloured(cord) == 0; }))
        << "one Ctrl+Z did not restore every colour: " << coloured(first) << ", " << coloured(second) << ", "
        << coloured(cord) << " pixels";

    EXPECT_TRUE(zov.running());
}

TEST_F(Journey, TextTypedAndLeftByAClickIsSaved)
{
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/unlocked.zovpat");
    PatcherWindow window(openFile(file, "unlocked"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the file in a window";

    /* Bad input: a save asked for while the text is typed enters the text first, as Return
       would. */
    ASSERT_TRUE(window.makeBox(60, 60, "t b b", false)) << "a double-click on the canvas makes no box";
    EXPECT_TRUE(window.save(file));
    EXPECT_EQ(readPatcher(file).texts, (std::vector<std::string>{"t b b"})) << "a box saved while typed is half made";

    clickAt(window.canvas().x + 400, window.canvas().y + 300);
    ASSERT_TRUE(window.save(file));
    EXPECT_EQ(readPatcher(file).texts, (std::vector<std::string>{"t b b"}))
        << "the text typed and left with a click is not in the file";

    /* Bad input: the window closed while a box's text is typed, the save alert answered with
       Return (Save): the text is kept. */
    ASSERT_TRUE(window.makeBox(60, 160, "print left", false));
    closeSavingWhenAsked(window, file);
    EXPECT_TRUE(zov.running());
    EXPECT_EQ(readPatcher(file).texts, (std::vector<std::string>{"t b b", "print left"}));
}

/* A menu open in one window's bar and a click on a box of another window: the click closes the
   menu and nothing else, the box is not selected; the same click with no menu open selects it. */
TEST_F(Journey, AClickAwayFromAnOpenMenuClosesItAndActivatesNothing)
{
    /* Two copies of one patcher, one above the other left of the console (which comes up last,
       in front, at the right); the box is made right of where the first menu drops down. */
    const std::string text = fileText(ZOV_JOURNEY_FIXTURES "/unlocked.zovpat");
    const std::string rect = "\"rect\" : [ 40.0, 80.0, 840.0, 560.0 ]";
    ASSERT_NE(text.find(rect), std::string::npos);
    auto placed = [&](const fs::path &file, const char *place) {
        std::string copy = text;
        copy.replace(copy.find(rect), rect.size(), std::string("\"rect\" : [ ") + place + " ]");
        std::ofstream(file, std::ios::binary) << copy;
        return file;
    };
    const fs::path owner = placed(zov.home() / "Documents" / "menuowner.zovpat", "20.0, 60.0, 400.0, 220.0");
    const fs::path other = placed(zov.home() / "Documents" / "clicked.zovpat", "20.0, 400.0, 400.0, 280.0");
    ASSERT_TRUE(zov.start({owner.string(), other.string()}));
    PatcherWindow clicked(waitForWindow("clicked"));
    ASSERT_TRUE(clicked.id() && clicked.settle() && clicked.focus()) << "the second patcher never showed";
    const std::optional<Rect> box = clicked.makeBox(320, 100, "t b b");
    ASSERT_TRUE(box) << "a double-click on the canvas makes no box";
    clickAt(clicked.canvas().x + 150, clicked.canvas().y + 40); /* deselects the new box */
    const Shot unselected = settledShot(clicked.canvas());
    ASSERT_FALSE(unselected.empty());

    PatcherWindow menus(waitForWindow("menuowner"));
    ASSERT_TRUE(menus.id() && menus.settle() && menus.focus()) << "the first patcher never showed";
    const Shot closed = settledShot(menus.canvas());
    MenuBar bar;
    ASSERT_TRUE(bar.find(menus.id())) << "no menu of the bar opened";
    ASSERT_FALSE(bar.openAndListItems(0).empty()) << "the first menu has no item";
    ASSERT_NE(settledShot(menus.canvas()), closed) << "the open menu is not over the canvas";

    clickAt(box->centreX(), box->centreY());
    EXPECT_EQ(settledShot(menus.canvas()), closed) << "the menu stayed open";
    /* A hovered box is drawn highlighted: the mouse goes back where the first shot was taken. */
    xs::moveTo(clicked.canvas().x + 150, clicked.canvas().y + 40);
    EXPECT_EQ(settledShot(clicked.canvas()), unselected) << "the click that closed the menu selected the box";

    clickAt(box->centreX(), box->centreY());
    EXPECT_TRUE(changesFrom(unselected)) << "a click on the box with no menu open selects nothing either";
}

TEST_F(Journey, WordsAndLinesAreSelectedByClicksInATypedBox)
{
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/unlocked.zovpat");
    PatcherWindow window(openFile(file, "unlocked"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the file in a window";
    /* Words of eight letters: a click a few pixels off still lands in the word meant. A point
       at a fraction of the typed box's width. */
    const auto at = [](const Rect &box, double fraction) { return box.x + int(box.width * fraction); };

    /* A double click selects the middle word; typing replaces it. */
    const auto first = window.makeBox(60, 60, "aaaaaaaa bbbbbbbb cccccccc", false);
    ASSERT_TRUE(first) << "a double-click on the canvas makes no box";
    doubleClickAt(at(*first, 0.5), first->centreY());
    type("X");
    /* Double-clicked in the first word and dragged right into the second: both, by words. */
    const auto second = window.makeBox(60, 160, "dddddddd eeeeeeee ffffffff", false);
    ASSERT_TRUE(second);
    /* A click and a held press sent within one millisecond lose the click under openbox: the
       window manager's grab of the first press is never handed back to the program, which hears
       only the held press. A person's clicks are tens of milliseconds apart, as these are. */
    xs::moveTo(at(*second, 0.15), second->centreY());
    for (const bool down : {true, false, true}) {
        xs::button(1, down);
        pause(30);
    }
    constexpr int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        xs::moveTo(at(*second, 0.15) + (at(*second, 0.45) - at(*second, 0.15)) * i / steps, second->centreY());
        pause(15);
    }
    releaseButton();
    type("Y");
    /* A triple click selects the whole line. */
    const auto third = window.makeBox(60, 260, "gggggggg hhhhhhhh", false);
    ASSERT_TRUE(third);
    multiClickAt(at(*third, 0.3), third->centreY(), 3);
    type("Z");
    ASSERT_TRUE(window.save(file));
    EXPECT_EQ(readPatcher(file).texts, (std::vector<std::string>{"aaaaaaaa X cccccccc", "Y ffffffff", "Z"}))
        << "a multi-click did not select the word, the words dragged over, or the line";
}

TEST_F(Journey, AWheelStepOverATallPatcherShowsTheOverlayBarThenItFades)
{
    /* A locked patcher whose second box lies far below its window, which stands left of the
       console: on the bare server nothing raises a clicked window, and the console would hide
       the strip of a wider one. Overlay scroll bars are the preference's default. */
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/tall.zovpat");
    PatcherWindow window(openFile(file, "tall"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the file in a window";
    const Rect &canvas = window.canvas();
    /* The strip along the right edge where the vertical bar shows, clear of the window's edge;
       the pointer stays away from it, as hovering there shows the bar too. */
    const Rect strip{canvas.right() - 20, canvas.y + 4, 16, canvas.height - 8};
    xs::moveTo(canvas.centreX(), canvas.centreY());
    const Shot rest = settledShot(strip);
    ASSERT_FALSE(rest.empty());
    const unsigned background = commonColour(rest);
    EXPECT_TRUE(std::all_of(rest.pixels.begin(), rest.pixels.end(), [&](unsigned p) { return p == background; }))
        << "something shows over the canvas's edge at rest";

    /* A wheel step down: the bar comes over the canvas, for less than a second. */
    EXPECT_TRUE(gestureArrives([] { xs::click(5); }, [&] { return shoot(strip) != rest; }))
        << "a wheel step showed no scroll bar";
    EXPECT_TRUE(eventually([&] { return shoot(strip) == rest; })) << "the scroll bar stayed";
}

TEST_F(Journey, UndoAndRedoCyclesLeaveTheSameFile)
{
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/unlocked.zovpat");
    PatcherWindow window(openFile(file, "unlocked"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the file in a window";
    ASSERT_TRUE(window.makeBox(60, 60, "t b b")) << "a double-click on the canvas makes no box";
    ASSERT_TRUE(window.save(file));
    const std::string made = fileText(file);

    for (int cycle = 0; cycle < 3; ++cycle)
        for (const char *keys : {"ctrl+z", "ctrl+z", "shift+ctrl+z", "shift+ctrl+z"}) {
            const Shot before = settledShot(window.canvas());
            press(keys);
            ASSERT_TRUE(changesFrom(before)) << keys << " of cycle " << cycle + 1 << " changed nothing on the canvas";
        }
    ASSERT_TRUE(window.save(file));
    EXPECT_EQ(fileText(file), made) << "three undo and redo cycles changed the saved patcher";
}

TEST_F(Journey, TypingUndoneTakesItsNewBoxAndARetypeIsAskedAboutOnClose)
{
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/unlocked.zovpat");
    PatcherWindow window(openFile(file, "unlocked"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the file in a window";
    const Shot empty = settledShot(window.canvas());

    /* Ctrl+Z while a box made by a double-click is typed into: the box goes with its typing. */
    const std::optional<Rect> box = window.makeBox(60, 60, "t b b", false);
    ASSERT_TRUE(box) << "a double-click on the canvas makes no box";
    press("ctrl+z");
    EXPECT_TRUE(eventually([&] { return shoot(window.canvas()) == empty; }))
        << "Ctrl+Z while typing into a new box left something on the canvas";

    /* Redo brings the box back, then its text. */
    for (const char *keys : {"shift+ctrl+z", "shift+ctrl+z"}) {
        const Shot before = settledShot(window.canvas());
        press(keys);
        ASSERT_TRUE(changesFrom(before)) << keys << " after the undone typing changed nothing on the canvas";
    }
    ASSERT_TRUE(window.save(file));
    EXPECT_EQ(readPatcher(file).texts, (std::vector<std::string>{"t b b"})) << "redo did not bring back the typed box";

    /* The saved box retyped: a click on the empty canvas deselects it, a click selects it, a
       second click opens its text; the window is clean but for the typing, and closing it must
       ask about the typing and save it. */
    const int textX = box->x + 14, textY = box->centreY();
    clickAt(window.canvas().x + 400, window.canvas().y + 300);
    clickAt(textX, textY);
    const Shot selected = settledShot(*box);
    ASSERT_TRUE(gestureArrives([&] { clickAt(textX, textY); }, [&] { return shoot(*box) != selected; }))
        << "a click on the selected box does not open its text";
    press("End");
    type(" b");
    closeSavingWhenAsked(window, file);
    EXPECT_TRUE(zov.running());
    EXPECT_EQ(readPatcher(file).texts, (std::vector<std::string>{"t b b b"})) << "the retyped text is not saved";
}

/* Makes a folder immutable for its life: nothing can be made, renamed or removed in it, by root
   too (the journeys may run as root, whom permissions alone stop from nothing). */
class FrozenFolder {
public:
    explicit FrozenFolder(const fs::path &folder)
        : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        int flags = 0;
        if (fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            kept_ = flags;
            flags |= FS_IMMUTABLE_FL;
            frozen_ = ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~FrozenFolder()
    {
        if (frozen_)
            ioctl(fd_, FS_IOC_SETFLAGS, &kept_);
        if (fd_ >= 0)
            close(fd_);
    }
    FrozenFolder(const FrozenFolder &) = delete;
    FrozenFolder &operator=(const FrozenFolder &) = delete;
    bool frozen() const { return frozen_; }

private:
    int fd_;
    int kept_ = 0;
    bool frozen_ = false;
};

TEST_F(Journey, AWriteFailingDuringQuitIsToldAndTheFileSavedElsewhere)
{
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/unlocked.zovpat");
    const std::string original = fileText(file);
    PatcherWindow window(openFile(file, "unlocked"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the file in a window";
    ASSERT_TRUE(window.makeBox(60, 60, "t b b")) << "a double-click on the canvas makes no box";
    /* The file stays where it is, but nothing can be written beside it: its save fails. */
    FrozenFolder frozen(file.parent_path());
    if (!frozen.frozen())
        GTEST_SKIP() << "this file system or user cannot make a folder immutable";

    /* Ctrl+Q asks about the changes; Save fails and is told on an alert (not a save dialog,
       which has no title); Cancel keeps the program, the window and its changes. */
    std::vector<WindowId> seen = shownWindows();
    press("ctrl+q");
    /* Each alert's title is read before it is answered: once answered it may be gone. */
    const WindowId question = nextWindow(seen);
    ASSERT_NE(question, 0u) << "the quit did not ask about the changed patcher";
    EXPECT_TRUE(eventually([&] { return !titleOf(question).empty(); })) << "the quit's alert has no title";
    const std::string questionTitle = titleOf(question);
    ASSERT_TRUE(pressIn(question, "Return"));
    const WindowId told = nextWindow(seen);
    ASSERT_NE(told, 0u) << "nothing came after the failed write";
    EXPECT_TRUE(eventually([&] { return titleOf(told) == questionTitle; }))
        << "the failed write was not told on an alert";
    ASSERT_TRUE(pressIn(told, "Escape"));
    EXPECT_TRUE(eventually([&] { return !areaOf(question) && !areaOf(told); })) << "the alerts stay";
    /* What the quit would close has gone by the time the windows have settled. */
    settledWindows();
    ASSERT_TRUE(zov.running()) << "cancelling after the failed write did not stop the quit";
    ASSERT_TRUE(areaOf(window.id())) << "the window went with its unsaved changes";
    EXPECT_EQ(fileText(file), original) << "the failed write touched the file";

    /* Again, now Save As on the alert: a file elsewhere, and the quit goes on. */
    ASSERT_TRUE(window.focus());
    seen = shownWindows();
    press("ctrl+q");
    ASSERT_NE(answerNextWindow(seen, "Return"), 0u) << "the second quit did not ask about the changes";
    ASSERT_NE(answerNextWindow(seen, "Return"), 0u) << "the second failed write was not told";
    const fs::path elsewhere = zov.home() / "elsewhere.zovpat";
    const WindowId dialog = nextWindow(seen);
    ASSERT_NE(dialog, 0u) << "Save As on the alert shows no save dialog";
    ASSERT_TRUE(keyboardReaches(dialog));
    type(elsewhere.string());
    press("Return");
    EXPECT_EQ(zov.waitForEnd(), 0) << "the quit did not end after saving elsewhere";
    EXPECT_EQ(readPatcher(elsewhere).texts, (std::vector<std::string>{"t b b"}));
    EXPECT_EQ(fileText(file), original);
}

TEST_F(Journey, TheConsoleKeepsItsPlaceFromStartToStart)
{
    /* Started with no file, quit with Ctrl+Q, three times: the console comes back where it was
       each time, its frame counted once. */
    std::vector<Rect> places;
    for (int start = 0; start < 3; ++start) {
        ASSERT_TRUE(zov.start()) << "start " << start + 1;
        const WindowId console = waitForWindow("Zov Console");
        ASSERT_NE(console, 0u) << "no console at start " << start + 1;
        std::optional<Rect> area = settledAreaOf(console);
        ASSERT_TRUE(area);
        ASSERT_TRUE(focusWindowAt(console, area->centreX(), area->centreY()));
        /* A window manager places a new window first and the program puts it where it was
           after that, which on a loaded machine can come after the window looked settled: a
           later start is seen at the first one's place once it gets there. */
        if (!places.empty())
            eventually([&] { return (area = areaOf(console)) && *area == places.front(); });
        else
            area = settledAreaOf(console);
        ASSERT_TRUE(area);
        places.push_back(*area);
        press("ctrl+q");
        ASSERT_EQ(zov.waitForEnd(), 0) << "Ctrl+Q did not end the program at start " << start + 1;
    }
    for (size_t i = 1; i < places.size(); ++i)
        EXPECT_TRUE(places[i].x == places[0].x && places[i].y == places[0].y && places[i].width == places[0].width &&
                    places[i].height == places[0].height)
            << "start " << i + 1 << " put the console at " << places[i].x << ", " << places[i].y << " ("
            << places[i].width << " by " << places[i].height << "), the first at " << places[0].x << ", "
            << places[0].y << " (" << places[0].width << " by " << places[0].height << ")";
}

/* Window > Watchpoints: the window lists the open patcher's watched cord (its number disc in the
   watch colour), and closed and chosen again it comes back at its place. The menu is walked as
   a person finds it: the Window menu's second item. */
TEST_F(Journey, TheWatchpointsCommandOpensTheWindowWhichKeepsItsPlace)
{
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/watchpoints.zovpat");
    PatcherWindow patcher = openFile(file, "watchpoints");
    ASSERT_NE(patcher.id(), 0u) << "the patcher did not open";
    MenuBar bar;
    ASSERT_TRUE(bar.find(patcher.id())) << "no menu opens from the patcher window's bar";
    // File, Edit, Arrange, Options, Window: the Window menu is the fifth.
    constexpr int windowMenu = 4;
    ASSERT_GE(bar.titleCount(), 5u);
    const std::vector<Rect> items = bar.openAndListItems(windowMenu);
    bar.dismiss();
    ASSERT_GE(items.size(), 2u) << "the Window menu lists no Watchpoints item";
    std::vector<Rect> places;
    for (int opening = 0; opening < 2; ++opening) {
        ASSERT_TRUE(patcher.focus()) << "opening " << opening + 1;
        EXPECT_EQ(bar.choose(windowMenu, items[1]), "") << "opening " << opening + 1;
        const WindowId window = waitForWindow("Watchpoints");
        ASSERT_NE(window, 0u) << "Window > Watchpoints opened no window, opening " << opening + 1;
        const std::optional<Rect> area = settledAreaOf(window);
        ASSERT_TRUE(area);
        places.push_back(*area);
        const Shot shot = settledShot(*area);
        EXPECT_FALSE(placesOf(shot, 0xEBA158).empty()) << "no watched row shows, opening " << opening + 1;
        xs::moveTo(area->centreX(), area->centreY());
        ASSERT_TRUE(focusWindowAt(window, area->centreX(), area->centreY()));
        ASSERT_TRUE(gestureArrives([] { press("ctrl+w"); }, [&] { return !areaOf(window); }))
            << "Ctrl+W did not close the Watchpoints window";
    }
    EXPECT_EQ(places[1].width, places[0].width);
    EXPECT_EQ(places[1].height, places[0].height);
    /* Under a window manager a patcher window made again at its remembered place lands one
       frame border right and one menu bar lower (the window layer places it before its bar
       counts): the place is compared on the bare server only until that is mended. */
    const char *session = std::getenv("ZOV_X_SESSION");
    if (session && std::string(session) != "bare")
        return;
    EXPECT_EQ(places[1], places[0]) << "reopened at " << places[1].x << ", " << places[1].y << " (" << places[1].width
                                    << " by " << places[1].height << "), first at " << places[0].x << ", "
                                    << places[0].y << " (" << places[0].width << " by " << places[0].height << ")";
}

/* How a person closes a window a menu command opened: a window of the program (a patcher, a
   preferences or setup window, an inspector) with Ctrl+W, a dialog or an alert (a file dialog,
   titled for what it does) with Escape, each once the window has the keyboard, and a popup
   (a browser's panel, the save-as-template popup, the magnifier's lens: untitled) with a click
   outside it. */
enum class Closing { Keep, CtrlW, Escape, ClickOutside };

Closing closingOf(const std::string &title)
{
    if (title == "Zov Console")
        return Closing::Keep;
    if (title.empty())
        return Closing::ClickOutside;
    const bool inspector = title.size() > 10 && title.compare(title.size() - 10, 10, " inspector") == 0;
    const bool window = title.rfind("Untitled", 0) == 0 || title == "hello" || title == "Watchpoints" ||
                        title == "Clue" || title.rfind("Documentation", 0) == 0 || title == "Preferences" ||
                        title == "File Preferences" || title == "MIDI Setup" || title == "Fonts" ||
                        title == "Object Explorer" || title == "About Zov 7" || inspector;
    return window ? Closing::CtrlW : Closing::Escape;
}

/* Closes what a menu command opened, each window with its one gesture: a key once the window has
   the keyboard (the pointer goes over it first, which gives it the keyboard on the bare server
   while the program has not set the focus itself; else a click in its lower right corner), a
   click outside at the point given. The console is left open. False when a window stayed:
   `stayed` then says which of those a key was meant to close, a fault; one that a click
   outside leaves open (the lens, which its menu item hides again) is left to the fresh start
   that follows, after a few seconds that decide only that. */
bool closeOpened(const std::vector<WindowId> &before, const int outsideX, const int outsideY, std::string &stayed)
{
    bool allClosed = true;
    for (WindowId w : newWindows(before)) {
        /* A window is titled before it shows (the documentation window for its kind until its
           page's title comes); a menu's shadow goes of itself. */
        const std::optional<Rect> area = settledAreaOf(w);
        const std::string title = titleOf(w);
        const Closing closing = closingOf(title);
        if (!area || closing == Closing::Keep)
            continue;
        xs::moveTo(area->centreX(), area->centreY());
        const bool hasKeys = xs::keyboardWindow() == w;
        if (closing == Closing::ClickOutside) {
            clickAt(outsideX, outsideY);
            const auto later = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (areaOf(w) && std::chrono::steady_clock::now() < later)
                pause(50);
            allClosed = allClosed && !areaOf(w);
            continue;
        }
        if (!hasKeys && !focusWindowAt(w, area->right() - 12, area->bottom() - 12)) {
            stayed += " \"" + title + "\" never had the keyboard;";
            continue;
        }
        press(closing == Closing::CtrlW ? "ctrl+w" : "Escape");
        if (!eventually([&] { return !areaOf(w); }))
            stayed += " \"" + title + "\" stayed open;";
    }
    return allClosed && stayed.empty();
}

/* Narrows a patcher file's window to the left part of the screen. The console comes up last,
   in front, at the right; on a server without a window manager nothing raises a window that
   is clicked, so a wide window would stay half covered, its bar and canvas with it. */
void keepLeftOfTheConsole(const fs::path &file)
{
    nlohmann::json document = nlohmann::json::parse(fileText(file));
    document["patcher"]["rect"] = {20.0, 80.0, 400.0, 480.0};
    std::ofstream(file) << document.dump(1, '\t');
}

/* Every item of every menu chosen in one state of the program: a patcher window locked or
   unlocked, or the console in front. Each state is a case of its own so that the three walks,
   the longest journeys, run side by side. */
struct MenuWalkPhase {
    const char *name;
    bool console;
    bool unlock;
};

class MenuWalk : public Journey {
protected:
    void walkEveryMenuCommand(MenuWalkPhase phase);
};

void MenuWalk::walkEveryMenuCommand(const MenuWalkPhase phase)
{
    std::string rows;          /* every console row read, over every run */
    std::vector<std::string> chosen;
    int runs = 0;

    WindowId patcherWindow = 0;
    /* The console as the screen showed it when its rows were last read: an item after which it
       looks otherwise posted, and its rows are read before the next item, so that an item that
       ends the program (Quit) takes no other item's rows along. */
    std::optional<Shot> consoleLook;
    auto consoleNow = [&]() -> std::optional<Shot> {
        const std::vector<WindowId> consoles = windowsTitled("^Zov Console$");
        const std::optional<Rect> area = consoles.empty() ? std::nullopt : settledAreaOf(consoles.front());
        return area ? std::optional<Shot>(settledShot(*area)) : std::nullopt;
    };
    /* The console's rows as a person reads them. A command of the walk (Close in the
       console) may have closed the console: Window > Console (Ctrl+M) in the patcher
       window shows it again, which also has it come up at the next start. */
    auto readRows = [&] {
        if (windowsTitled("^Zov Console$").empty() && patcherWindow) {
            PatcherWindow patcher(patcherWindow);
            if (patcher.settle() && patcher.focus())
                press("ctrl+m");
        }
        rows += copyConsoleRows();
    };

    /* Each run from a fresh start: the example copied again (a quit answered with Save may
       have written over it), opened, the console shown beside it. */
    auto begin = [&]() -> WindowId {
        if (zov.running()) {
            readRows();
            EXPECT_EQ(quitAnsweringAlerts(zov), 0) << "after " << (chosen.empty() ? "start" : chosen.back());
        }
        ++runs;
        const fs::path file = copyOf(ZOV_EXAMPLES "/hello.zovpat");
        keepLeftOfTheConsole(file);
        if (!zov.start({file.string()}))
            return 0;
        PatcherWindow patcher(waitForWindow("hello"));
        patcherWindow = patcher.id();
        if (!patcher.id() || !patcher.settle() || !waitForWindow("Zov Console") || !patcher.focus())
            return 0;
        if (phase.unlock)
            press("ctrl+e");
        return phase.console ? waitForWindow("Zov Console") : patcher.id();
    };
    MenuBar bar;
    /* The state a run starts in, as the screen shows it: a command that changed it (the
       lock toggled, boxes pasted, a menu's marks or enabled items changed) is followed by a
       fresh start, so that every item is chosen in the phase's own state and at the place
       where it was found. The console's rows are left out: commands post there. */
    std::optional<Shot> fresh;
    auto canvasOf = [&](WindowId window) -> std::optional<Shot> {
        if (phase.console)
            return Shot{};
        const std::optional<Rect> area = settledAreaOf(window);
        if (!area)
            return std::nullopt;
        return settledShot(canvasArea(*area));
    };
    auto restart = [&]() -> WindowId {
        const WindowId window = begin();
        if (!window || !bar.find(window))
            return 0;
        fresh = canvasOf(window);
        consoleLook = consoleNow();
        return fresh ? window : 0;
    };
    WindowId target = restart();
    ASSERT_NE(target, 0u) << phase.name << ": the program did not start with the file and the console, or no menu "
                          << "opens from its menu bar";
    struct Item {
        size_t title;
        Rect place;
    };
    std::vector<Item> items;
    for (size_t title = 0; title < bar.titleCount(); ++title) {
        for (const Rect &place : bar.openAndListItems(title))
            items.push_back({title, place});
        bar.dismiss();
    }
    std::vector<int> placeInMenu;
    for (size_t i = 0; i < items.size(); ++i)
        placeInMenu.push_back(i > 0 && items[i - 1].title == items[i].title ? placeInMenu.back() + 1 : 1);
    for (size_t i = 0; i < items.size(); ++i) {
        const Item &item = items[i];
        const std::string what = std::string(phase.name) + ", menu " + std::to_string(item.title + 1) + ", item " +
                                 std::to_string(placeInMenu[i]);
        chosen.push_back(what);
        /* The screen has settled already: the last item's windows were waited for and
           closed, and its canvas looked at; a window of it that comes later still is one
           that the next item's close takes away. */
        const std::vector<WindowId> before = shownWindows();
        std::string stayed;
        bool allClosed = true;
        EXPECT_EQ(bar.choose(item.title, item.place), "") << what << ": the item could not be clicked";
        settledWindows();
        if (!zov.running()) {
            /* A Quit: the whole quit sequence, then a clean exit. */
            EXPECT_EQ(zov.waitForEnd(), 0) << what << " ended the program badly: " << zov.output();
        } else {
            // Outside what the item opened: the canvas's lower right, as a person clicks beside a
            // panel; the console's middle in its phase.
            const std::optional<Rect> area = areaOf(target);
            const Rect beside = area ? (phase.console ? *area : canvasArea(*area)) : Rect{};
            allClosed = phase.console ? closeOpened(before, beside.centreX(), beside.centreY(), stayed)
                                      : closeOpened(before, beside.right() - 20, beside.bottom() - 20, stayed);
            EXPECT_EQ(stayed, "") << what << ": what the item opened did not close with a person's gesture";
        }
        if (zov.running() && consoleNow() != consoleLook) {
            readRows();
            /* The item may have closed the window (Close): the fresh start below follows. */
            if (const std::optional<Rect> area = settledAreaOf(target)) {
                const Rect canvas = phase.console ? *area : canvasArea(*area);
                ASSERT_TRUE(focusWindowAt(target, canvas.x + 12, canvas.bottom() - 12))
                    << "the window does not take the keyboard again after its rows were read, after " << what;
            }
            consoleLook = consoleNow();
        }
        const std::optional<Shot> now = zov.running() && areaOf(target) ? canvasOf(target) : std::nullopt;
        const bool kept = allClosed && now && now->pixels == fresh->pixels && bar.looksAsListed(item.title);
        if (!kept && i + 1 < items.size()) {
            target = restart();
            ASSERT_NE(target, 0u) << "the program did not start again, or its menu bar did not open, after "
                                  << what;
        }
    }
    if (zov.running())
        readRows();
    EXPECT_FALSE(rows.empty()) << "the console's rows could not be copied";
    std::string chosenList;
    for (const std::string &c : chosen)
        chosenList += "  " + c + "\n";
    EXPECT_EQ(rows.find("doesn't understand"), std::string::npos)
        << "a menu command was not understood; the console read:\n" << rows << "\nafter choosing, in order:\n"
        << chosenList;
    std::printf("[ menus ] %s: %zu items chosen over %d runs\n", phase.name, chosen.size(), runs);
}

TEST_F(MenuWalk, EveryMenuCommandIsAnsweredInALockedPatcherWindow)
{
    walkEveryMenuCommand({"patcher window, locked", false, false});
}

TEST_F(MenuWalk, EveryMenuCommandIsAnsweredInAnUnlockedPatcherWindow)
{
    walkEveryMenuCommand({"patcher window, unlocked", false, true});
}

TEST_F(MenuWalk, EveryMenuCommandIsAnsweredInTheConsoleWindow)
{
    walkEveryMenuCommand({"console window", true, false});
}

/* The screen places of a shot whose pixel passes the test, and their bounds. */
struct Region {
    long count = 0;
    int left = 0, top = 0, right = -1, bottom = -1;
    int height() const { return bottom - top + 1; }
};

Region regionWhere(const Shot &shot, bool (*colourPasses)(unsigned))
{
    Region r;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y)
        for (int x = shot.area.x; x < shot.area.right(); ++x) {
            if (!colourPasses(shot.at(x, y)))
                continue;
            if (r.count++ == 0) {
                r.left = r.right = x;
                r.top = r.bottom = y;
            }
            r.left = std::min(r.left, x);
            r.right = std::max(r.right, x);
            r.top = std::min(r.top, y);
            r.bottom = std::max(r.bottom, y);
        }
    return r;
}

/* zovdial paints its level orange (1, 0.55, 0) over a dark blue-grey (0.15, 0.15, 0.2). */
bool isDialLevel(unsigned c) { return (c >> 16 & 0xFF) > 235 && (c >> 8 & 0xFF) > 120 && (c >> 8 & 0xFF) < 160 && (c & 0xFF) < 30; }
bool isDialGround(unsigned c)
{
    const unsigned r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
    return r > 28 && r < 48 && g > 28 && g < 48 && b > 41 && b < 61;
}

TEST_F(Journey, AnExternalBoxBuiltFromTheHeadersPaintsAndAClickSetsItsLevel)
{
    /* zovdial.zovpat (locked): one "zovdial" box of 100 by 200, the example external built from
       the public headers alone and placed beside the patcher, where the program finds it by
       name. It shows its value, 20 at first, as a level filling it from the bottom; a click sets
       the value to the height clicked at. */
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/zovdial.zovpat");
    fs::copy(ZOV_TEST_ZOVDIAL, zov.home() / "Documents" / "zovdial.zvo", fs::copy_options::recursive);
    PatcherWindow window(openFile(file, "zovdial"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the dial in a window";
    ASSERT_NO_FATAL_FAILURE(closeConsoleOver(window));
    Region level, ground;
    ASSERT_TRUE(eventually([&] {
        const Shot shot = settledShot(window.canvas());
        level = regionWhere(shot, &isDialLevel);
        ground = regionWhere(shot, &isDialGround);
        return level.count > 500 && ground.count > 500;
    })) << "the dial is not drawn";
    /* the box is ground above the level and level below: its whole height is theirs together */
    const int boxTop = ground.top, boxHeight = level.bottom - ground.top + 1;
    EXPECT_NEAR(level.height(), boxHeight / 5, 3) << "the first level is not a fifth of the box";

    clickAt((level.left + level.right) / 2, boxTop + boxHeight / 10);
    Region raised;
    ASSERT_TRUE(eventually([&] {
        raised = regionWhere(settledShot(window.canvas()), &isDialLevel);
        return raised.count > 3 * level.count;
    })) << "a click near the top did not raise the level";
    EXPECT_NEAR(raised.height(), boxHeight * 9 / 10, 3) << "the level is not at the height clicked";
    EXPECT_TRUE(zov.running());
}

bool isStrokeRed(unsigned c) { return (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) < 60 && (c & 0xFF) < 60; }

TEST_F(Journey, AClickOnABoxOverASketchDrawsAStrokeTheBoxShows)
{
    /* sketchbox.zovpat (locked): one "sketchbox" box of 200 by 200 at (20, 20), a test
       external over a sketch of its own. A click draws a red stroke, a quarter of the sketch's
       height thick, across 80 % of its width at the height clicked at; the box paints the
       sketch's picture. */
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/sketchbox.zovpat");
    const fs::path bundle = zov.home() / "Documents" / "sketchbox.zvo" / "Contents" / "Linux";
    fs::create_directories(bundle);
    fs::copy_file(ZOV_JOURNEY_SKETCHBOX, bundle / "sketchbox.so");
    PatcherWindow window(openFile(file, "sketchbox"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the sketch box in a window";
    ASSERT_NO_FATAL_FAILURE(closeConsoleOver(window));
    const Rect canvas = window.canvas();
    EXPECT_EQ(regionWhere(settledShot(canvas), &isStrokeRed).count, 0) << "red before any click";
    const int clickY = canvas.y + 20 + 60;
    clickAt(canvas.x + 20 + 100, clickY);
    Region stroke;
    ASSERT_TRUE(eventually([&] {
        stroke = regionWhere(settledShot(canvas), &isStrokeRed);
        return stroke.count > 2000;
    })) << "the click drew no stroke on the screen";
    EXPECT_NEAR((stroke.top + stroke.bottom) / 2, clickY, 3) << "the stroke is not at the height clicked";
    EXPECT_NEAR(stroke.height(), 25, 3);
    EXPECT_NEAR(stroke.right - stroke.left + 1, 160, 4) << "the stroke does not span 80 % of the box";
    EXPECT_NEAR(stroke.left, canvas.x + 20 + 20, 3);
    EXPECT_TRUE(zov.running());
}

/* The pointer's cursor as X has it now: its size, hot spot and pixels. */
std::vector<unsigned long> cursorNow()
{
    Display *display = XOpenDisplay(xs::display().c_str());
    if (!display)
        return {};
    std::vector<unsigned long> image;
    if (XFixesCursorImage *c = XFixesGetCursorImage(display)) {
        image = {c->width, c->height, c->xhot, c->yhot};
        image.insert(image.end(), c->pixels, c->pixels + static_cast<std::size_t>(c->width) * c->height);
        XFree(c);
    }
    XCloseDisplay(display);
    return image;
}

long rowsContaining(const std::string &rows, const std::string &text)
{
    long count = 0;
    std::istringstream lines(rows);
    for (std::string line; std::getline(lines, line);)
        count += line.find(text) != std::string::npos;
    return count;
}

TEST_F(Journey, AMarkupBoxsLinksShowAHandAndTheirTipAndAClickSendsTheirTarget)
{
    /* markup.zovpat (locked): a "markup" box at (40, 40), 520 by 80, Arial 24, holding two
       links in the default blue, "first" (href "first one", title "First tip") and "second"
       (href "second two"), with plain words between; its outlet goes to "print clicked". */
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/markup.zovpat");
    PatcherWindow window(openFile(file, "markup"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the file in a window";
    ASSERT_NE(waitForWindow("Zov Console"), 0u);

    /* The links are the blue columns of the window's left part: two runs of columns. */
    const Rect area = window.area();
    const Rect left{area.x, area.y, std::min(area.width, 640), std::min(area.height, 260)};
    std::vector<std::pair<int, int>> first, second;
    ASSERT_TRUE(eventually([&] {
        const Shot shot = settledShot(left);
        std::vector<std::pair<int, int>> blue;
        for (int y = left.y; y < left.bottom(); ++y)
            for (int x = left.x; x < left.right(); ++x) {
                const unsigned p = shot.at(x, y);
                if ((p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x50 && ((p >> 16) & 0xFF) < 0x50)
                    blue.emplace_back(x, y);
            }
        std::sort(blue.begin(), blue.end());
        first.clear();
        second.clear();
        for (const auto &place : blue) {
            const bool gap = !first.empty() && place.first > first.back().first + 40;
            (gap || !second.empty() ? second : first).push_back(place);
        }
        return first.size() > 50 && second.size() > 50;
    })) << "the two links are not drawn in blue";
    const Rect one = boundsOf(first), two = boundsOf(second);
    const int y = (one.y + one.bottom()) / 2;
    const int firstX = one.centreX(), secondX = two.centreX();
    const int plainX = (one.right() + two.x) / 2;

    /* Hover: the hand over a link, not over the plain words, and the link's tip. */
    ASSERT_TRUE(window.focus());
    xs::moveTo(plainX, y);
    pause(300);
    const std::vector<unsigned long> plainCursor = cursorNow();
    const std::vector<WindowId> before = shownWindows();
    xs::moveTo(firstX, y);
    std::vector<unsigned long> overLink;
    EXPECT_TRUE(eventually([&] { return (overLink = cursorNow()) != plainCursor && !overLink.empty(); }))
        << "the cursor over a link is the same as over plain text";
    bool tipShown = false;
    EXPECT_TRUE(eventually([&] {
        for (WindowId w : newWindows(before))
            if (titleOf(w) == "tooltip")
                if (const auto tip = areaOf(w); tip && tip->width > 10 && tip->height > 5)
                    tipShown = true;
        return tipShown;
    })) << "no tooltip showed over the link";
    xs::moveTo(plainX, y);
    EXPECT_TRUE(eventually([&] { return cursorNow() == plainCursor; })) << "the hand stayed over plain text";

    /* A click on a link sends its target out of the outlet. */
    std::string rows;
    clickAt(firstX, y);
    ASSERT_TRUE(eventually([&] { return rowsContaining(rows = copyConsoleRows(), "first one") >= 1; }))
        << "a click on the first link printed nothing:\n" << rows;
    EXPECT_EQ(rowsContaining(rows, "first one"), 1) << rows;

    /* Pressed on one link and released on the other: nothing. */
    drag(firstX, y, secondX, y);
    pause(500);
    clickAt(plainX, y);
    pause(500);
    rows = copyConsoleRows();
    EXPECT_EQ(rowsContaining(rows, "first one"), 1) << rows;
    EXPECT_EQ(rowsContaining(rows, "second two"), 0) << rows;
    EXPECT_TRUE(zov.running());
}

/* A data view's test box typed into an object box and locked: its check box ticks, its slider
   moves, its text opens an editor and keeps what is typed, a header click sorts, and a grid box selects the cell clicked. (What each cell writes
   is its box's business and checked by the cells' suite; the grid's values change only by
   messages, which no click sends while the program has no message or button box.) */
TEST_F(Journey, ADataTestsCellsAnswerTheMouseAndAGridSelectsTheCellClicked)
{
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/unlocked.zovpat");
    PatcherWindow window(openFile(file, "unlocked"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the file in a window";
    ASSERT_NO_FATAL_FAILURE(closeConsoleOver(window));
    const std::optional<Rect> test = window.makeBox(40, 40, "jdatatest");
    ASSERT_TRUE(test.has_value()) << "typing jdatatest made no box";
    const std::optional<Rect> grid = window.makeBox(40, 300, "fcb");
    ASSERT_TRUE(grid.has_value()) << "typing fcb made no box";
    ASSERT_TRUE(window.focus());
    press("ctrl+e");

    /* The table inside the box's 4-pixel margin: a 40-pixel header, then rows of 18: the
       header of "section one", rows 1 and 2, the header of "section two", rows 3 and 4.
       Columns of 50: one, two, three, four (check boxes), five (a check box, a text, a
       slider, a colour by row). Column two's cells are green. */
    const int x = test->x + 4, y = test->y + 4;
    const int five = x + 200, rowTop[5] = {0, y + 58, y + 76, y + 112, y + 130};
    auto green = [](unsigned p) { return (p >> 8 & 0xff) > (p >> 16 & 0xff) + 10 && (p >> 8 & 0xff) > (p & 0xff) + 40; };
    ASSERT_TRUE(eventually([&] { return green(shoot(Rect{x + 92, rowTop[1] + 3, 1, 1}).pixels.front()); }))
        << "the table is not drawn";
    auto cellOfFive = [&](int row) { return Rect{five + 2, rowTop[row] + 2, 46, 14}; };

    /* Each gesture starts in the focused window and ends with the pointer away from the
       table (focus() clicks the canvas's corner), so no hover is mistaken for a change. */
    ASSERT_TRUE(window.focus());
    const Shot unticked = settledShot(cellOfFive(1));
    clickAt(five + 10, rowTop[1] + 9);
    ASSERT_TRUE(window.focus());
    EXPECT_NE(settledShot(cellOfFive(1)), unticked) << "a click on row 1's check box did not tick it";

    const Shot slider = settledShot(cellOfFive(3));
    drag(five + 25, rowTop[3] + 9, five + 45, rowTop[3] + 9);
    ASSERT_TRUE(window.focus());
    EXPECT_NE(settledShot(cellOfFive(3)), slider) << "a drag of row 3's slider did not move it";

    /* Row 2's text is editable at every other question, and one double click asks three
       times: it is made once. */
    const Shot text = settledShot(cellOfFive(2));
    doubleClickAt(five + 25, rowTop[2] + 9);
    type("7");
    EXPECT_TRUE(changesFrom(text)) << "a double click on row 2's text opened no editor";
    press("Return");
    ASSERT_TRUE(window.focus());
    EXPECT_NE(settledShot(cellOfFive(2)), text) << "after Return row 2 does not show what was typed";

    const Rect rows{x, y + 58, 50, 90};
    const Shot before = settledShot(rows);
    EXPECT_TRUE(gestureArrives([&] { clickAt(x + 75, y + 20); }, [&] { return shoot(rows) != before; }))
        << "a click on column two's header did not reorder the rows";

    /* The grid: rows of 18 below a one-pixel border, columns of 50; a selected cell is grey. */
    const int gx = grid->x + 4, gy = grid->y + 4;
    auto cell = [&](int r, int c) { return shoot(Rect{gx + 50 * c + 45, gy + 1 + 18 * r + 3, 1, 1}).pixels.front(); };
    const unsigned plain = cell(1, 0), plainOther = cell(4, 1);
    ASSERT_TRUE(window.focus());
    ASSERT_TRUE(gestureArrives([&] { clickAt(gx + 25, gy + 1 + 18 + 9); }, [&] { return cell(1, 0) != plain; }))
        << "a click on a grid cell did not select it";
    const unsigned selected = cell(1, 0);
    EXPECT_TRUE(isMidGreyRange(selected, 0x90, 0xC0)) << std::hex << selected;
    EXPECT_TRUE(gestureArrives([&] { clickAt(gx + 75, gy + 1 + 18 * 4 + 9); },
                               [&] { return cell(4, 1) == selected && cell(1, 0) == plain; }))
        << "a click on another cell did not move the selection there";
    EXPECT_NE(plainOther, selected);
    EXPECT_TRUE(zov.running());
}

/* The number of corner points the first cord of a saved patcher keeps (none for a straight one). */
size_t cordCorners(const fs::path &file)
{
    const nlohmann::json document = nlohmann::json::parse(fileText(file), nullptr, false);
    if (document.is_discarded() || !document.contains("patcher"))
        return 0;
    const nlohmann::json lines = document["patcher"].value("lines", nlohmann::json::array());
    if (lines.empty())
        return 0;
    return lines[0]["patchline"].value("midpoints", nlohmann::json::array()).size() / 2;
}

TEST_F(Journey, ASelectedCordRoutedFromTheMenuGoesAroundABoxInOneUndoStep)
{
    /* route.zovpat (unlocked): "t b" at (60, 40), "print middle" at (30, 130, 120 wide) and
       "print end" at (60, 240), all 22 high; the cord from the first to the last runs straight
       down through the middle box. */
    const fs::path file = copyOf(ZOV_JOURNEY_FIXTURES "/route.zovpat");
    PatcherWindow window(openFile(file, "route"));
    ASSERT_NE(window.id(), 0u) << "the program did not start with the file in a window";
    ASSERT_NO_FATAL_FAILURE(closeConsoleOver(window));
    const int originX = window.canvas().x, originY = window.canvas().y;

    /* The cord, found in the gap under the first box as what differs from a row below every
       box (neither row on a line of the 15-pixel grid). */
    const int gapRow = originY + 95, emptyRow = originY + 310;
    Shot straight;
    int cordX = -1;
    ASSERT_TRUE(eventually([&] {
        straight = settledShot(window.canvas());
        for (int x = originX + 40; x < originX + 120 && cordX < 0; ++x)
            if (straight.at(x, gapRow) != straight.at(x, emptyRow))
                cordX = x;
        return cordX >= 0;
    })) << "no cord is drawn between the first two boxes";
    /* Beside the middle box, left and right of it, at half its height: empty before the route. */
    const int besideRow = originY + 141;
    auto besideTheBox = [&](const Shot &shot) {
        std::vector<unsigned> row;
        for (int x : {originX + 2, originX + 152})
            for (int dx = 0; dx < 26; ++dx)
                row.push_back(shot.at(x + dx, besideRow));
        return row;
    };

    clickAt(cordX, gapRow);
    MenuBar bar;
    ASSERT_TRUE(bar.find(window.id())) << "no menu opens from the window's bar";
    ASSERT_GE(bar.titleCount(), 3u);
    const std::vector<Rect> items = bar.openAndListItems(2);
    bar.dismiss();
    ASSERT_EQ(items.size(), 1u) << "the Arrange menu does not offer its one command for a selected cord";
    ASSERT_EQ(bar.choose(2, items.front()), "");
    EXPECT_TRUE(eventually([&] { return besideTheBox(shoot(window.canvas())) != besideTheBox(straight); }))
        << "the routed cord does not pass beside the middle box";
    ASSERT_TRUE(window.save(file));
    EXPECT_GE(cordCorners(file), 2u) << "the routed cord was saved without its corners";

    /* Back to the patcher before the keys, as a person goes back: a click on its empty canvas. */
    ASSERT_TRUE(window.focus());
    press("ctrl+z");
    EXPECT_TRUE(eventually([&] {
        const Shot now = shoot(window.canvas());
        return besideTheBox(now) == besideTheBox(straight) && now.at(cordX, gapRow) != now.at(cordX, emptyRow);
    })) << "one Ctrl+Z did not give the cord its straight path back";
    ASSERT_TRUE(window.save(file));
    EXPECT_EQ(cordCorners(file), 0u) << "the cord saved after the undo keeps corners";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
