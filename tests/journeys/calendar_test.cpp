/* The history calendar as a person meets it. A patcher given at start is opened; the calendar
   button at the right of the top toolbar drops the calendar popup; today's day, clicked, offers
   "Opened Documents" with the patcher, which, chosen, closes the popup and comes to the front
   with the keyboard. "Stream View" chosen, a click outside closes the popup, and the popup comes
   back showing the stream; with a window manager, locking the patcher closes it. */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "journeys/patcherwindow.h"
#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/screen.h"
#include "waiting.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

constexpr int kPopupWidth = 240;

/* Today's cell of a month grid at the area's top left (seven columns, a title row and six
   rows of weeks), for weeks starting on Sunday (1) or Monday (2). */
Rect todayCell(const Rect &grid, int firstWeekday)
{
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    std::tm first = today;
    first.tm_mday = 1;
    first.tm_hour = 12;
    first.tm_isdst = -1;
    std::mktime(&first);
    int offset = first.tm_wday;
    if (firstWeekday == 2)
        offset = offset == 0 ? 6 : offset - 1;
    const int cell = offset + today.tm_mday - 1;
    const int cw = grid.width / 7, rh = grid.height / 7;
    return {grid.x + (cell % 7) * cw, grid.y + (1 + cell / 7) * rh, cw, rh};
}

class CalendarJourney : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xs::startFromEnvironment()) << "no X session"; }
    void TearDown() override
    {
        if (zov.running()) {
            EXPECT_EQ(quitAnsweringAlerts(zov), 0) << "the quit sequence did not end the program cleanly";
        }
    }
    void openTheExample()
    {
        file_ = zov.home() / "Documents" / "calendar.zovpat";
        fs::create_directories(file_.parent_path());
        std::error_code error;
        fs::copy_file(ZOV_EXAMPLES "/hello.zovpat", file_, fs::copy_options::overwrite_existing, error);
        ASSERT_FALSE(error) << "the example could not be copied";
        ASSERT_TRUE(zov.start({file_.string()}));
        window_.emplace(waitForWindow("calendar"));
        ASSERT_TRUE(window_->id() && window_->settle()) << "the example did not open";
        const WindowId console = waitForWindow("Zov Console");
        if (const std::optional<Rect> area = console ? settledAreaOf(console) : std::nullopt) {
            ASSERT_TRUE(focusWindowAt(console, area->right() - 20, area->bottom() - 20));
            press("ctrl+w");
            ASSERT_TRUE(waitForNoWindow("Zov Console"));
        }
        ASSERT_TRUE(window_->settle());
    }
    Rect topToolbar() const
    {
        const Rect area = window_->area();
        return {area.x, window_->canvas().y - kPatcherToolbarDepth, area.width, kPatcherToolbarDepth};
    }
    /* Clicks and waits for one new window: its area, or none. */
    std::optional<Rect> clickForWindow(int x, int y)
    {
        const std::vector<WindowId> before = settledWindows();
        std::vector<WindowId> made;
        if (!gestureArrives([&] { clickAt(x, y); }, [&] { return !(made = newWindows(before)).empty(); }))
            return std::nullopt;
        return settledAreaOf(made.front());
    }
    static bool isShown(const Rect &popup)
    {
        for (WindowId w : shownWindows())
            if (const std::optional<Rect> a = areaOf(w); a && *a == popup)
                return true;
        return false;
    }
    static bool popupGone(const Rect &popup)
    {
        return eventually([&] { return !isShown(popup); });
    }

    Program zov;
    fs::path file_;
    std::optional<PatcherWindow> window_;
};

TEST_F(CalendarJourney, TodayListsTheOpenedPatcherAndTheViewTypeStays)
{
    ASSERT_NO_FATAL_FAILURE(openTheExample());
    const Rect top = topToolbar();
    std::optional<Rect> field;
    ASSERT_TRUE(eventually([&] { return (field = searchFieldRun(shoot({top.x, top.centreY(), top.width, 1}))).has_value(); }))
        << "the top toolbar shows no search field";
    const int buttonX = std::min(field->right() + 18, top.right() - 8);

    std::optional<Rect> popup = clickForWindow(buttonX, top.centreY());
    ASSERT_TRUE(popup) << "the calendar button dropped no popup";
    EXPECT_GE(popup->width, kPopupWidth - 4);

    const Rect grid{popup->x, popup->bottom() - 240, popup->width, 240};
    std::optional<Rect> menu;
    for (int firstWeekday : {1, 2}) {
        const Rect cell = todayCell(grid, firstWeekday);
        const std::vector<WindowId> before = settledWindows();
        clickAt(cell.centreX(), cell.centreY());
        std::vector<WindowId> made;
        if (eventually([&] { return !(made = newWindows(before)).empty(); })) {
            menu = settledAreaOf(made.front());
            break;
        }
    }
    ASSERT_TRUE(menu) << "a click on today showed no menu of what was opened today";
    press("Down");
    press("Return");
    ASSERT_TRUE(zov.running());
    ASSERT_TRUE(popupGone(*menu));
    // Leaving the popup for the chosen document closes it, and the document comes to the front
    // with the keyboard.
    EXPECT_TRUE(popupGone(*popup)) << "choosing a document left the calendar popup open";
    EXPECT_TRUE(keyboardReaches(window_->id())) << "the chosen document never took the keyboard";
    if (xs::hasWindowManager()) {
        EXPECT_TRUE(eventually([&] { return xs::activeWindow() == window_->id(); }))
            << "the chosen document is not the active window";
    }

    popup = clickForWindow(buttonX, top.centreY());
    ASSERT_TRUE(popup) << "the calendar button did not open the popup again";
    const int header = popup->bottom() - 270;
    const Rect streamLabel{popup->x + 150, header + 8, 80, 20};
    const Shot gridShown = settledShot(*popup);
    clickAt(streamLabel.centreX(), streamLabel.centreY());
    EXPECT_TRUE(eventually([&] { return settledShot(*popup) != gridShown; })) << "Stream View did not show";
    clickAt(window_->canvas().centreX(), window_->canvas().bottom() - 20);
    EXPECT_TRUE(popupGone(*popup)) << "a click outside left the popup open";
    const std::optional<Rect> again = clickForWindow(buttonX, top.centreY());
    ASSERT_TRUE(again) << "the calendar button did not open the popup again";
    EXPECT_TRUE(eventually([&] { return settledShot(*again) != gridShown; })) << "the popup opened again without the stream";

    // Locking the patcher closes the popup. The patcher takes the keyboard without a click (a
    // click outside closes the popup by itself): the window manager is asked to activate it.
    // On the bare server the popup holds the keyboard and nothing but a click would hand it on.
    if (!xs::hasWindowManager())
        return;
    ASSERT_TRUE(xs::wmctrl({"-i", "-a", xs::hexId(window_->id())}));
    ASSERT_TRUE(keyboardReaches(window_->id())) << "the patcher never took the keyboard";
    ASSERT_TRUE(isShown(*again)) << "the popup closed as the patcher took the keyboard";
    press("ctrl+e");
    EXPECT_TRUE(popupGone(*again)) << "locking the patcher left the popup open";
}

TEST_F(CalendarJourney, SaveAsTemplateWritesTheTemplateAndAClickOutsideSavesNothing)
{
    ASSERT_NO_FATAL_FAILURE(openTheExample());
    MenuBar bar;
    ASSERT_TRUE(window_->focus());
    ASSERT_TRUE(bar.find(window_->id())) << "no menu opens from the window's menu bar";
    const std::vector<Rect> items = bar.openAndListItems(0);
    bar.dismiss();
    ASSERT_GE(items.size(), 3u) << "the File menu lists too few items";
    const Rect saveAsTemplate = items[items.size() - 2];

    const std::vector<WindowId> before = settledWindows();
    ASSERT_EQ(bar.choose(0, saveAsTemplate), "");
    std::vector<WindowId> made;
    ASSERT_TRUE(eventually([&] { return !(made = newWindows(before)).empty(); }))
        << "File > Save As Template... dropped no popup";
    const std::optional<Rect> popup = settledAreaOf(made.front());
    ASSERT_TRUE(popup);
    const int content = popup->bottom() - 96;
    clickAt(popup->x + 100, content + 21);
    ASSERT_TRUE(keyboardReaches(made.front())) << "the template popup's name field never took the keyboard";
    type("journeytemplate");
    clickAt(popup->x + 20, content + 50);
    clickAt(popup->x + 195, content + 77);
    EXPECT_TRUE(popupGone(*popup)) << "Save left the popup open";
    const auto templateWritten = [&](const std::string &name) {
        for (const auto &entry : fs::recursive_directory_iterator(zov.home(), fs::directory_options::skip_permission_denied))
            if (entry.path().filename().string().rfind(name, 0) == 0 && entry.path().string().find("emplate") != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(eventually([&] { return templateWritten("journeytemplate"); })) << "no template was written";

    const std::vector<WindowId> second = settledWindows();
    ASSERT_EQ(bar.choose(0, saveAsTemplate), "");
    ASSERT_TRUE(eventually([&] { return !(made = newWindows(second)).empty(); })) << "the popup did not open again";
    const std::optional<Rect> again = settledAreaOf(made.front());
    ASSERT_TRUE(again);
    clickAt(again->x + 100, again->bottom() - 96 + 21);
    type("notsaved");
    clickAt(window_->canvas().x + 20, window_->canvas().bottom() - 20);
    EXPECT_TRUE(popupGone(*again)) << "a click outside left the popup open";
    pause(300);
    EXPECT_FALSE(templateWritten("notsaved")) << "a click outside saved a template";
}

} // namespace
} // namespace zovtest::journeys
