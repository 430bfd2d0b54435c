#include "toolkitboxestest.h"

#include <memory>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/boxes/toolkitboxes.h"

namespace zovtest {

namespace {

std::unique_ptr<juce::ScopedJuceInitialiser_GUI> g_gui;

struct ToolkitEnvironment : ::testing::Environment {
    void TearDown() override { g_gui.reset(); }
};
[[maybe_unused]] ::testing::Environment *const g_environment =
    ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

} // namespace

void ToolkitBoxTest::SetUpTestSuite()
{
    BoxTest::SetUpTestSuite();
    if (g_gui)
        return;
    g_gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    zov::toolkitboxes::install();
}

t_object *ToolkitBoxTest::makeBox(const char *cls)
{
    t_jbox *b = make(std::string(R"({"zovclass": ")") + cls + R"("})");
    return b ? &b->b_ob : nullptr;
}

} // namespace zovtest
