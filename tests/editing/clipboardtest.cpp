#include "clipboardtest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <future>
#include <memory>

#include "data/jsonreader.h"
#include "editing/systemclip.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "waiting.h"

namespace zovtest {

namespace {

std::unique_ptr<juce::ScopedJuceInitialiser_GUI> g_gui;

/* The server and the toolkit start before the first test of the program: the toolkit opens
   its display once, whichever suite first asks for it, and serves that display's events only
   when its message loop existed by then. The toolkit shuts down after the last test, while
   the server still runs. */
struct ToolkitEnvironment : ::testing::Environment {
    void SetUp() override
    {
        if (xsession::start(false))
            g_gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { g_gui.reset(); }
};
[[maybe_unused]] ::testing::Environment *const g_environment =
    ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

} // namespace

void ClipboardTest::SetUpTestSuite()
{
    EditingTest::SetUpTestSuite();
    ASSERT_TRUE(g_gui) << "no X server of the tests' own";
}

void ClipboardTest::SetUp()
{
    EditingTest::SetUp();
    clip = static_cast<t_clipboard *>(object_new(gensym("nobox"), gensym("clipboard")));
    ASSERT_NE(clip, nullptr);
}

void ClipboardTest::TearDown()
{
    object_free(clip);
    EditingTest::TearDown();
}

void ClipboardTest::put(const std::string &text)
{
    ASSERT_EQ(send("setdata", static_cast<long>(text.size()), 1L, text.c_str()), 0);
}

std::string ClipboardTest::dictionaryText()
{
    t_dictionary *d = nullptr;
    long err = send("todictionary", &d);
    if (err || !d)
        return "error " + std::to_string(err);
    std::string text = jsonOf(d);
    object_free(d);
    return text;
}

xsession::ToolResult ClipboardTest::shell(const std::string &command)
{
    // A program that never ends (one waiting for a selection nobody serves) fails the command
    // far above its expected time instead of stalling the suite.
    const std::string guard = std::to_string(std::chrono::seconds(GENEROUS).count());
    auto done = std::async(std::launch::async,
                           [command, guard] { return xsession::run({"timeout", guard, "sh", "-c", command}); });
    while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return done.get();
}

bool ClipboardTest::changedSince(t_atom_long before)
{
    return eventually([before] { return systemclip_changenumber() != before; });
}

std::string patcherJson(int boxes)
{
    std::string json = "{\"appversion\": {\"major\": 1}, \"boxes\": [";
    for (int i = 1; i <= boxes; ++i) {
        json += i > 1 ? ", " : "";
        json += "{\"box\": {\"id\": \"obj-" + std::to_string(i) + "\", \"zovclass\": \"" + kPlainBox +
                "\", \"numinlets\": 1, \"numoutlets\": 1, \"patching_rect\": [" + std::to_string(20 * i) +
                ", 20, 40, 20]}}";
    }
    return json + "], \"lines\": []}";
}

} // namespace zovtest
