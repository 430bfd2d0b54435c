/* Drops from another program as a person makes them: a patcher file dragged out of a second
   program (tests/journeys/dragsource, dragging the way a file manager does) and released over
   an unlocked patcher window becomes an abstraction box at the drop point; Ctrl+Z takes it
   away again. Both are seen in the saved file. */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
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

struct SavedBox {
    std::string text;
    double x = 0, y = 0;
};

std::vector<SavedBox> boxesIn(const fs::path &file)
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

/* The second program, ended by its id when the journey ends. */
class DragSource {
public:
    explicit DragSource(const fs::path &file)
    {
        pid_ = fork();
        if (pid_ == 0) {
            execl(ZOV_JOURNEY_DRAGSOURCE, ZOV_JOURNEY_DRAGSOURCE, file.c_str(), static_cast<char *>(nullptr));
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

class DropJourney : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xs::startFromEnvironment()) << "no X session"; }
    void TearDown() override
    {
        if (zov.running()) {
            EXPECT_EQ(zov.quit(), 0) << "the quit sequence did not end the program cleanly";
        }
    }
    Program zov;
};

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
    WindowId sourceWindow = 0;
    eventually([&] {
        // Another program's window: the journey's own window lists hold only Zov's.
        const std::string out = xs::run({"xdotool", "search", "--onlyvisible", "--name", "^Drag Source$"}).out;
        sourceWindow = out.empty() ? 0 : std::stoul(out);
        return sourceWindow != 0;
    });
    ASSERT_NE(sourceWindow, 0u) << "the drag source did not show";
    const std::optional<Rect> from = settledAreaOf(sourceWindow);
    ASSERT_TRUE(from);

    const Rect &canvas = window.canvas();
    const int dropX = 150, dropY = 120; // canvas pixels, at zoom 1 the canvas units
    pressAndMove(from->centreX(), from->centreY(), canvas.x + dropX, canvas.y + dropY);
    // The drop target answers the drag's position messages while the pointer rests.
    for (int i = 0; i < 3; ++i) {
        xs::moveTo(canvas.x + dropX + (i % 2), canvas.y + dropY);
        pause(60);
    }
    xs::moveTo(canvas.x + dropX, canvas.y + dropY);
    pause(60);
    releaseButton();

    std::vector<SavedBox> boxes;
    ASSERT_TRUE(window.focus());
    EXPECT_TRUE(eventually([&] {
        if (!window.save(target))
            return false;
        boxes = boxesIn(target);
        return boxes.size() == 1;
    })) << "the drop made no box";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("droppedpatch.zovpat"), std::string::npos) << boxes[0].text;
    EXPECT_LE(std::fabs(boxes[0].x - dropX), 3) << "made away from the drop point";
    EXPECT_LE(std::fabs(boxes[0].y - dropY), 3) << "made away from the drop point";

    press("ctrl+z");
    EXPECT_TRUE(eventually([&] { return window.save(target) && boxesIn(target).empty(); }))
        << "Ctrl+Z did not take the dropped box away";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys
