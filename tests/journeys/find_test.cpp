/* Finding boxes in a patcher window as a person does: an unlocked patcher of two "metro" boxes
   and a "t b"; Ctrl+F slides the find bar in with the keyboard in its field, "metro" typed there
   searches, Ctrl+G selects the first match, Delete removes it and Ctrl+S saves one "metro"
   less, the "t b" kept. */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

using FindJourney = AlertAnsweringJourney;

TEST_F(FindJourney, CtrlFFindsTheBoxesAndFindNextSelectsOneThatDeleteRemoves)
{
    const fs::path file = zov.home() / "Documents" / "find.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/find.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("find"));
    ASSERT_TRUE(window.id() && window.settle() && window.focus()) << "the patcher did not open";

    // The bar slides in over the canvas's top.
    const Rect top{window.canvas().x, window.canvas().y, window.canvas().width, 40};
    const Shot closed = settledShot(top);
    ASSERT_TRUE(gestureArrives([] { press("ctrl+f"); }, [&] { return shoot(top) != closed; }))
        << "Ctrl+F showed no find bar";
    const Shot empty = settledShot(top);
    type("metro");
    ASSERT_TRUE(eventually([&] { return settledShot(top) != empty; })) << "the typed text and its matches do not show";

    // Find Next selects the first match (its handles show) and gives the canvas the keyboard.
    const Shot unselected = settledShot(window.canvas());
    ASSERT_TRUE(gestureArrives([] { press("ctrl+g"); }, [&] { return shoot(window.canvas()) != unselected; }))
        << "Ctrl+G selected nothing";
    settledShot(window.canvas());
    press("Delete");
    press("ctrl+s");
    const std::vector<std::string> kept = {"metro 250", "t b"}, keptOther = {"metro 100", "t b"};
    EXPECT_TRUE(eventually([&] {
        const std::vector<std::string> texts = savedBoxTexts(file);
        return texts == kept || texts == keptOther;
    })) << "the saved patcher does not hold exactly one metro and the t b";
}

} // namespace
} // namespace zovtest::journeys
