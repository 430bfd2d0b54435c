/* Completing a class name in a new object box, as a person meets it: once "mezzo" and then
   "metro" have been entered, "me" typed in a new box lists both under it, the one entered last
   first and written in with its tail selected, so Return makes "metro"; in the next box Down
   goes to the second row and Return makes "mezzo". The saved patcher holds what each box got. */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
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
namespace xs = xsession;

/* The saved boxes' texts by their top edge, empty when the file cannot be read. */
std::map<int, std::string> completionTextsByTop(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
    std::map<int, std::string> texts;
    if (document.is_discarded() || !document.contains("patcher"))
        return texts;
    for (const nlohmann::json &entry : document["patcher"].value("boxes", nlohmann::json::array())) {
        const nlohmann::json &box = entry["box"];
        const nlohmann::json rect = box.value("patching_rect", nlohmann::json::array());
        if (rect.size() == 4)
            texts[static_cast<int>(rect[1].get<double>())] = box.value("text", "");
    }
    return texts;
}

using CompletionJourney = AlertAnsweringJourney;

TEST_F(CompletionJourney, ClassNamesEnteredBeforeCompleteWhatIsTypedAndDownChoosesTheNext)
{
    const fs::path file = zov.home() / "Documents" / "completion.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/unlocked.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("completion"));
    ASSERT_TRUE(window.id() && window.settle() && window.focus()) << "the patcher did not open";

    ASSERT_TRUE(window.makeBox(40, 30, "mezzo")) << "a double-click on the canvas makes no box";
    ASSERT_TRUE(window.makeBox(40, 80, "metro"));

    /* The best name is written in with its tail selected: Return keeps it whole. */
    ASSERT_TRUE(window.makeBox(40, 130, "me"));

    /* The list is a window of its own under the box; Down goes from the best row to the next. */
    const std::vector<WindowId> before = shownWindows();
    ASSERT_TRUE(window.makeBox(40, 180, "me", false));
    std::vector<WindowId> lists;
    ASSERT_TRUE(eventually([&] { return !(lists = newWindows(before)).empty(); }))
        << "\"me\" typed in a new box showed no completion list";
    press("Down");
    press("Return");
    EXPECT_TRUE(eventually([&] { return !areaOf(lists.front()); })) << "the list stayed once the box was made";

    ASSERT_TRUE(window.save(file));
    const std::map<int, std::string> texts = completionTextsByTop(file);
    std::vector<std::string> inOrder;
    for (const auto &[top, text] : texts)
        inOrder.push_back(text);
    EXPECT_EQ(inOrder, (std::vector<std::string>{"mezzo", "metro", "metro", "mezzo"}))
        << "the boxes, top to bottom, got other texts";
}

} // namespace
} // namespace zovtest::journeys
