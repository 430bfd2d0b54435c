/* A movie lesson as a person follows it, over a stand-in for the video extension
   (`externals/lessonmovie`: every movie is three seconds long and plays in real time). File >
   Open on the lesson shows its untitled working patcher with the lesson window in its sidebar:
   the movie's black frame with the step counter, the time and the transport below it. Play
   plays the first step, which halts at its end; Next twice reaches the last step, which the
   history calendar records as a completed lesson; Play again plays the movie to its end, which
   shows the completion panel, whose Close closes the working patcher without asking. */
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

using LessonJourney = ProgramJourney;

TEST_F(LessonJourney, AMovieLessonPlayedToItsLastStepIsCompletedAndItsPanelClosesTheWork)
{
    const fs::path documents = zov.home() / "Documents";
    const fs::path bundle = documents / "lessonmovie.zvo" / "Contents" / "Linux";
    fs::create_directories(bundle);
    fs::copy_file(ZOV_JOURNEY_LESSONMOVIE, bundle / "lessonmovie.so", fs::copy_options::overwrite_existing);
    for (const char *name : {"lessonstart.zovpat", "movie.zovlesson"})
        fs::copy_file(fs::path(ZOV_JOURNEY_FIXTURES) / name, documents / name, fs::copy_options::overwrite_existing);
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

} // namespace
} // namespace zovtest::journeys
