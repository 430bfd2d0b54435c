/* A movie lesson as a person follows it, over a stand-in for the video extension
   (`externals/lessonmovie`: every movie is three seconds long and plays in real time). File >
   Open on the lesson shows its untitled working patcher with the lesson window in its sidebar:
   the movie's black frame with the step counter, the time and the transport below it. Play
   plays the first step, which halts at its end; Next twice reaches the last step, which the
   history calendar records as a completed lesson; Play again plays the movie to its end, which
   shows the completion panel, whose Close closes the working patcher without asking. The
   sidebar's Lessons tab lists a package's lessons: hovering a lesson's rectangle shows its
   bubble, a topic chosen in its menu leaves only the lessons under it, and a row's button opens
   the row's lesson. */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "journeys/patcherwindow.h"
#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/programjourney.h"
#include "journeys/screen.h"
#include "waiting.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;

/* The bounding box of the pure black pixels of the shot: the movie's frame. */
std::optional<Rect> blackArea(const Shot &shot)
{
    int left = shot.area.right(), top = shot.area.bottom(), right = -1, bottom = -1;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y)
        for (int x = shot.area.x; x < shot.area.right(); ++x)
            if ((shot.at(x, y) & 0xffffff) == 0) {
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x), bottom = std::max(bottom, y);
            }
    if (right - left < 40 || bottom - top < 30)
        return std::nullopt;
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

/* Whether the calendar's file under the home folder records the event. */
bool calendarHolds(const fs::path &home, const std::string &word)
{
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(home, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (it->path().filename() == "zovcalendar.json") {
            std::ifstream in(it->path());
            std::stringstream text;
            text << in.rdbuf();
            if (text.str().find(word) != std::string::npos)
                return true;
        }
    return false;
}

/* The drawer's tabs along its top, left to right: the runs of columns where a title's letters
   (or the lit tab's fill) stand out of the bar, runs less than 6 apart joined. */
std::vector<Rect> drawerTabs(const Rect &drawer)
{
    const Rect band{drawer.x, drawer.y + 4, drawer.width, 14};
    const Shot shot = shoot(band);
    const unsigned bar = commonColour(shot);
    std::vector<Rect> tabs;
    int gap = 0;
    for (int x = band.x; x < band.right(); ++x) {
        bool ink = false;
        for (int y = band.y; y < band.bottom() && !ink; ++y)
            ink = (shot.at(x, y) & 0xffffff) != bar;
        if (!ink) {
            ++gap;
            continue;
        }
        if (tabs.empty() || gap >= 6)
            tabs.push_back({x, drawer.y, 1, 22});
        else
            tabs.back().width = x - tabs.back().x + 1;
        gap = 0;
    }
    return tabs;
}

/* The lesson files, their start patcher and the stand-in movie external where the program
   finds them: the lessons in a package's "lessons" folder, the external in the documents. */
void installLessons(Program &zov, const std::vector<std::string> &lessons, const fs::path &lessonFolder)
{
    const fs::path bundle = zov.home() / "Documents" / "lessonmovie.zvo" / "Contents" / "Linux";
    fs::create_directories(bundle);
    fs::copy_file(ZOV_JOURNEY_LESSONMOVIE, bundle / "lessonmovie.so", fs::copy_options::overwrite_existing);
    fs::create_directories(lessonFolder);
    std::vector<std::string> files = lessons;
    files.push_back("lessonstart.zovpat");
    for (const std::string &name : files)
        fs::copy_file(fs::path(ZOV_JOURNEY_FIXTURES) / name, lessonFolder / name, fs::copy_options::overwrite_existing);
}

using LessonJourney = ProgramJourney;

TEST_F(LessonJourney, AMovieLessonPlayedToItsLastStepIsCompletedAndItsPanelClosesTheWork)
{
    const fs::path documents = zov.home() / "Documents";
    installLessons(zov, {"movie.zovlesson"}, documents);
    ASSERT_TRUE(zov.start());

    const WindowId console = waitForWindow("Zov Console");
    ASSERT_NE(console, 0u);
    const std::optional<Rect> consoleArea = settledAreaOf(console);
    ASSERT_TRUE(consoleArea && focusWindowAt(console, consoleArea->x + 12, consoleArea->bottom() - 12));
    MenuBar bar;
    ASSERT_TRUE(bar.find(console)) << "the console's menu bar did not open";
    const std::vector<Rect> fileItems = bar.openAndListItems(0);
    bar.dismiss();
    ASSERT_GE(fileItems.size(), 3u);
    const std::vector<WindowId> beforeDialog = shownWindows();
    ASSERT_EQ(bar.choose(0, fileItems[2]), "") << "File > Open... could not be chosen";
    std::vector<WindowId> dialog;
    ASSERT_TRUE(eventually([&] { return !(dialog = newWindows(beforeDialog)).empty(); })) << "Open... showed no dialog";
    settledAreaOf(dialog.front());
    ASSERT_TRUE(keyboardReaches(dialog.front()));
    type((documents / "movie.zovlesson").string());
    press("Return");
    settledWindows();
    press("Return");

    PatcherWindow window(waitForWindow("lesson Moving"));
    ASSERT_NE(window.id(), 0u) << "the lesson opened no working patcher";
    ASSERT_TRUE(window.settle());
    std::optional<int> divider;
    ASSERT_TRUE(eventually([&] {
        const std::optional<Rect> area = settledAreaOf(window.id());
        return area && (divider = dividerColumn(*area, area->centreY())).has_value();
    })) << "the working patcher shows no sidebar";
    const Rect area = *settledAreaOf(window.id());
    const Rect drawer{*divider + 6, area.y, area.right() - (*divider + 6), area.height};
    std::optional<Rect> movie;
    ASSERT_TRUE(eventually([&] { return (movie = blackArea(settledShot(drawer))).has_value(); }))
        << "the sidebar shows no movie";
    // The movie keeps its 4:3 aspect across the sidebar.
    EXPECT_NEAR(movie->height, movie->width * 3 / 4, 3);
    // Under the movie: the counter and time (24 high), then play (42 wide, 24 below the
    // movie, 50 in) and next (21 wide, 35 below the movie, 85.5 in from the right).
    const Rect counter{movie->x, movie->bottom(), movie->width, 24};
    const int play[2] = {movie->x + 71, movie->bottom() + 45};
    const int next[2] = {movie->right() - 75, movie->bottom() + 45};

    const Shot first = settledShot(counter);
    // The first step plays for a second and halts: the time moves, then stands.
    ASSERT_TRUE(gestureArrives([&] { clickAt(play[0], play[1]); }, [&] { return shoot(counter) != first; }))
        << "Play did not play the movie";
    const Shot halted = settledShot(counter);
    pause(400);
    EXPECT_TRUE(shoot(counter) == halted) << "the movie did not halt at the end of its step";
    EXPECT_FALSE(calendarHolds(zov.home(), "completed_lesson"));

    clickAt(next[0], next[1]);
    EXPECT_TRUE(eventually([&] { return shoot(counter) != halted; })) << "Next did not go to the next step";
    const Shot second = settledShot(counter);
    clickAt(next[0], next[1]);
    EXPECT_TRUE(eventually([&] { return shoot(counter) != second; })) << "Next did not go to the last step";
    EXPECT_TRUE(eventually([&] { return calendarHolds(zov.home(), "completed_lesson"); }))
        << "the last step was not recorded as a completed lesson";

    const std::vector<WindowId> beforeEnd = shownWindows();
    clickAt(play[0], play[1]);
    std::optional<Rect> panel;
    ASSERT_TRUE(eventually([&] {
        for (WindowId w : newWindows(beforeEnd))
            if (const std::optional<Rect> a = areaOf(w); a && std::abs(a->width - 385) < 4 && std::abs(a->height - 142) < 4)
                panel = a;
        return panel.has_value();
    })) << "playing the last step to its end showed no completion panel";
    settledAreaOf(window.id());
    // Close: the middle button, 146 in and 42 down, 99 by 26.
    clickAt(panel->x + 146 + 49, panel->y + 42 + 13);
    EXPECT_TRUE(waitForNoWindow("lesson Moving")) << "Close did not close the working patcher";
    EXPECT_TRUE(zov.running());
}

/* Two intro lessons of a package ("Moving" first by its sequence, under "Sound" and "Video",
   then "Counting", under "Sound") in the Lessons tab of an empty patcher's sidebar. The tab is
   the fifth along the drawer's top. The intro section's rect bar, 20 in and 33 down and 16
   high, holds a rectangle per lesson, 16 wide and 21 apart, drawn along the bar's top; the
   topic menu is 110 in and 75 down, 150 by 20, its items "All", "Sound" and "Video"; the list
   starts 116 down, a row 100 high, the row's button 65 in from the right and 47 down. */
TEST_F(LessonJourney, TheLessonsTabsBubbleShowsATopicFiltersTheListAndARowsButtonOpensItsLesson)
{
    installLessons(zov, {"movie.zovlesson", "counting.zovlesson"}, zov.folder() / "program" / "packages" / "Lessonpack" / "lessons");
    const fs::path file = zov.home() / "Documents" / "lessontab.zovpat";
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/explorer.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("lessontab"));
    // The drawer widens the window to the right, where the console stands.
    ASSERT_TRUE(closeConsole()) << "the console window would not close";
    ASSERT_TRUE(window.id() && window.settle() && window.focus());
    const std::optional<Rect> opened = openSidebar(window);
    ASSERT_TRUE(opened) << "Window > Sidebar opened no drawer";
    const Rect drawer = *opened;

    const std::vector<Rect> tabs = drawerTabs(drawer);
    ASSERT_EQ(tabs.size(), 5u) << "the drawer does not show its five tabs";
    const Rect content{drawer.x, drawer.y + 22, drawer.width, drawer.height - 22};
    const Shot before = settledShot(content);
    ASSERT_TRUE(gestureArrives([&] { clickAt(tabs[4].centreX(), tabs[4].centreY()); },
                               [&] { return shoot(content) != before; }))
        << "the Lessons tab changed nothing in the drawer";
    settledShot(content);

    // The first rectangle hovered: the bubble opens below it, around its middle.
    const int tipX = content.x + 20 + 8, barBottom = content.y + 33 + 16;
    const std::vector<WindowId> beforeHover = settledWindows();
    std::vector<WindowId> bubble;
    int nudge = 0;
    ASSERT_TRUE(gestureArrives([&] { xsession::moveTo(tipX - 2 + (nudge++ % 2) * 4, content.y + 35); },
                               [&] { return !(bubble = newWindows(beforeHover)).empty(); }))
        << "hovering a lesson's rectangle showed no bubble";
    const std::optional<Rect> bubbleArea = settledAreaOf(bubble.front());
    ASSERT_TRUE(bubbleArea);
    EXPECT_GE(bubbleArea->y, barBottom - 2) << "the bubble is not below the rectangle";
    EXPECT_TRUE(bubbleArea->x <= tipX && tipX < bubbleArea->right()) << "the bubble does not point at the rectangle";
    EXPECT_GE(bubbleArea->width, 130);

    // "Video", the menu's last item, leaves the second row, Counting's, empty.
    const Rect second{content.x, content.y + 216, content.width, 100};
    const auto uniform = [](const Shot &shot) {
        return std::all_of(shot.pixels.begin(), shot.pixels.end(),
                           [&](unsigned p) { return (p & 0xffffff) == (shot.pixels.front() & 0xffffff); });
    };
    ASSERT_FALSE(uniform(settledShot(second))) << "the list does not show the second lesson";
    const std::vector<WindowId> beforeMenu = settledWindows();
    std::vector<WindowId> menu;
    ASSERT_TRUE(gestureArrives([&] { clickAt(content.x + 185, content.y + 85); },
                               [&] { return !(menu = newWindows(beforeMenu)).empty(); }))
        << "the topic menu did not open";
    const std::optional<Rect> items = settledAreaOf(menu.front());
    ASSERT_TRUE(items);
    clickAt(items->centreX(), items->bottom() - 12);
    EXPECT_TRUE(eventually([&] { return uniform(shoot(second)); })) << "the lesson without the topic stayed listed";

    // The first row hovered shows its button; the button clicked opens that row's lesson.
    const Rect row{content.x, content.y + 116, content.width, 100};
    const Shot unhovered = settledShot(row);
    xsession::moveTo(row.right() - 80, row.y + 47);
    ASSERT_TRUE(eventually([&] { return shoot(row) != unhovered; })) << "hovering the first row showed no button";
    settledShot(row);
    EXPECT_TRUE(eventually([&] {
        const std::vector<WindowId> shown = shownWindows();
        return std::find(shown.begin(), shown.end(), bubble.front()) == shown.end();
    })) << "the bubble stayed once the pointer left the rectangles";
    ASSERT_TRUE(gestureArrives([&] { clickAt(row.right() - 65, row.y + 47); },
                               [&] { return !windowsTitled("lesson Moving").empty(); }))
        << "the row's button opened no lesson";
    EXPECT_TRUE(windowsTitled("lesson Counting").empty()) << "the button opened the other row's lesson";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
