/* Drops from another program as a person makes them: a patcher file dragged out of a second
   program (tests/journeys/dragsource, dragging the way a file manager does) and released over
   an unlocked patcher window becomes an abstraction box at the drop point; Ctrl+Z takes it
   away again. Both are seen in the saved file. A colour dragged out of a third (a colour
   picker's drag) and released with Alt over a box offers the box's colour actions in a menu;
   Escape closes it and the saved box is as it was. A snippet file dragged in the same way is
   inserted with its boxes' top-left 10 units above and left of the drop point. */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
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
namespace xs = xsession;

/* A copy of a journey patcher without its boxes and cords: an empty, unlocked patcher. */
void writeEmptyPatcher(const fs::path &file)
{
    std::ifstream in(ZOV_JOURNEY_FIXTURES "/route.zovpat", std::ios::binary);
    nlohmann::json document = nlohmann::json::parse(in);
    document["patcher"]["boxes"] = nlohmann::json::array();
    document["patcher"]["lines"] = nlohmann::json::array();
    document["patcher"]["locked"] = 0;
    std::ofstream(file, std::ios::binary) << document.dump(1, '\t');
}

/* The first box of a journey patcher ("t b" at (60, 40), 60 x 22) alone, unlocked. */
nlohmann::json writeOneBoxPatcher(const fs::path &file)
{
    std::ifstream in(ZOV_JOURNEY_FIXTURES "/route.zovpat", std::ios::binary);
    nlohmann::json document = nlohmann::json::parse(in);
    document["patcher"]["boxes"] = nlohmann::json::array({document["patcher"]["boxes"][0]});
    document["patcher"]["lines"] = nlohmann::json::array();
    document["patcher"]["locked"] = 0;
    std::ofstream(file, std::ios::binary) << document.dump(1, '\t');
    return document["patcher"]["boxes"][0]["box"];
}

nlohmann::json savedBoxes(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    const nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
    if (document.is_discarded() || !document.contains("patcher"))
        return nlohmann::json::array();
    return document["patcher"].value("boxes", nlohmann::json::array());
}

/* Another program (the file's drag source, or the colour source with no file), ended by its id
   when the journey ends. */
class DragSource {
public:
    explicit DragSource(const fs::path &file, const char *program = ZOV_JOURNEY_DRAGSOURCE)
    {
        pid_ = fork();
        if (pid_ == 0) {
            if (file.empty())
                execl(program, program, static_cast<char *>(nullptr));
            else
                execl(program, program, file.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    ~DragSource()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    DragSource(const DragSource &) = delete;
    DragSource &operator=(const DragSource &) = delete;

private:
    pid_t pid_ = -1;
};

/* The settled area of another program's window of that title. The journey's own window lists
   hold only Zov's, so it is asked of the server. */
std::optional<Rect> otherProgramsArea(const std::string &titlePattern)
{
    WindowId found = 0;
    eventually([&] {
        const std::vector<WindowId> ids = searchWindows({"--onlyvisible", "--name", titlePattern});
        found = ids.empty() ? 0 : ids.front();
        return found != 0;
    });
    if (!found)
        return std::nullopt;
    return settledAreaOf(found);
}

using DropJourney = ProgramJourney;

/* Drags from the drag source's window to a point of the canvas and releases there, resting a
   moment so that the drop target answers the drag's position messages. */
void dragInFromTheSource(const Rect &canvas, int dropX, int dropY)
{
    const std::optional<Rect> from = otherProgramsArea("^Drag Source$");
    ASSERT_TRUE(from) << "the drag source did not show";
    pressAndMove(from->centreX(), from->centreY(), canvas.x + dropX, canvas.y + dropY);
    restAt(canvas.x + dropX, canvas.y + dropY);
    releaseButton();
}

/* The boxes of the target once the window has saved exactly one; empty when it never does. */
std::vector<SavedBox> theOneBoxSaved(PatcherWindow &window, const fs::path &target)
{
    std::vector<SavedBox> boxes;
    eventually([&] {
        if (!window.save(target))
            return false;
        boxes = boxesIn(target);
        return boxes.size() == 1;
    });
    return boxes;
}

TEST_F(DropJourney, APatcherFileDraggedInFromAnotherProgramBecomesAnAbstractionThatCtrlZRemoves)
{
    const fs::path folder = zov.home() / "Documents";
    fs::create_directories(folder);
    const fs::path target = folder / "droptarget.zovpat";
    const fs::path dropped = folder / "droppedpatch.zovpat";
    writeEmptyPatcher(target);
    writeEmptyPatcher(dropped);
    ASSERT_TRUE(zov.start({target.string()}));
    PatcherWindow window(waitForWindow("droptarget"));
    ASSERT_TRUE(window.id() && window.settle() && window.focus());

    DragSource source(dropped);
    const int dropX = 150, dropY = 120; // canvas pixels, at zoom 1 the canvas units
    ASSERT_NO_FATAL_FAILURE(dragInFromTheSource(window.canvas(), dropX, dropY));

    ASSERT_TRUE(window.focus());
    const std::vector<SavedBox> boxes = theOneBoxSaved(window, target);
    ASSERT_EQ(boxes.size(), 1u) << "the drop made no box";
    EXPECT_NE(boxes[0].text.find("droppedpatch.zovpat"), std::string::npos) << boxes[0].text;
    EXPECT_LE(std::fabs(boxes[0].x - dropX), 3) << "made away from the drop point";
    EXPECT_LE(std::fabs(boxes[0].y - dropY), 3) << "made away from the drop point";

    press("ctrl+z");
    EXPECT_TRUE(eventually([&] { return window.save(target) && boxesIn(target).empty(); }))
        << "Ctrl+Z did not take the dropped box away";
    EXPECT_TRUE(zov.running());
}

TEST_F(DropJourney, ASnippetFileDraggedInFromAnotherProgramInsertsItsBoxesAboveAndLeftOfTheDrop)
{
    const fs::path folder = zov.home() / "Documents";
    fs::create_directories(folder);
    const fs::path target = folder / "snippettarget.zovpat";
    const fs::path snippet = folder / "Beat.zovsnip";
    writeEmptyPatcher(target);
    nlohmann::json box = writeOneBoxPatcher(snippet);
    {
        std::ifstream in(snippet, std::ios::binary);
        nlohmann::json document = nlohmann::json::parse(in);
        document["patcher"]["boxes"][0]["box"]["patching_rect"] = {30, 40, 60, 22};
        document["patcher"]["snippetinfo"] = {{"name", "Beat"}};
        std::ofstream(snippet, std::ios::binary) << document.dump(1, '\t');
    }
    ASSERT_TRUE(zov.start({target.string()}));
    PatcherWindow window(waitForWindow("snippettarget"));
    ASSERT_TRUE(window.id() && window.settle() && window.focus());

    DragSource source(snippet);
    const int dropX = 150, dropY = 120; // canvas pixels, at zoom 1 the canvas units
    ASSERT_NO_FATAL_FAILURE(dragInFromTheSource(window.canvas(), dropX, dropY));

    ASSERT_TRUE(window.focus());
    const std::vector<SavedBox> boxes = theOneBoxSaved(window, target);
    ASSERT_EQ(boxes.size(), 1u) << "the snippet's box was not inserted";
    EXPECT_EQ(boxes[0].text, box.value("text", "")) << "another box than the snippet's";
    EXPECT_LE(std::fabs(boxes[0].x - (dropX - 10)), 3) << "not 10 units left of the drop point";
    EXPECT_LE(std::fabs(boxes[0].y - (dropY - 10)), 3) << "not 10 units above the drop point";
    EXPECT_TRUE(zov.running());
}

TEST_F(DropJourney, AColourDraggedInAndReleasedWithAltOverABoxOffersItsActionsAndEscapeDropsNothing)
{
    const fs::path folder = zov.home() / "Documents";
    fs::create_directories(folder);
    const fs::path target = folder / "colourtarget.zovpat";
    const nlohmann::json written = writeOneBoxPatcher(target);
    ASSERT_TRUE(zov.start({target.string()}));
    PatcherWindow window(waitForWindow("colourtarget"));
    ASSERT_TRUE(window.id() && window.settle() && window.focus());
    nlohmann::json before;
    ASSERT_TRUE(eventually([&] { return window.save(target) && (before = savedBoxes(target)).size() == 1; }));

    DragSource source({}, ZOV_JOURNEY_COLOURSOURCE);
    const std::optional<Rect> from = otherProgramsArea("^Colour Source$");
    ASSERT_TRUE(from) << "the colour source did not show";

    const nlohmann::json rect = written["patching_rect"];
    const Rect &canvas = window.canvas();
    const int overX = canvas.x + rect[0].get<int>() + rect[2].get<int>() / 2;
    const int overY = canvas.y + rect[1].get<int>() + rect[3].get<int>() / 2;
    const std::vector<WindowId> shown = shownWindows();
    pressAndMove(from->centreX(), from->centreY(), overX, overY);
    // The box answers the drag's position messages while the pointer rests over it.
    restAt(overX, overY);
    xs::key("Alt_L", true);
    xs::moveTo(overX + 1, overY);
    pause(60);
    releaseButton();
    xs::key("Alt_L", false);

    std::vector<WindowId> menus;
    ASSERT_TRUE(eventually([&] { return !(menus = newWindows(shown)).empty(); }))
        << "the colour released with Alt over the box offered no actions";
    press("Escape");
    EXPECT_TRUE(eventually([&] { return newWindows(shown).empty(); })) << "Escape left the action menu open";

    ASSERT_TRUE(window.focus());
    nlohmann::json after;
    ASSERT_TRUE(eventually([&] { return window.save(target) && (after = savedBoxes(target)).size() == 1; }));
    EXPECT_EQ(after, before) << "Escape still dropped the colour on the box";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
