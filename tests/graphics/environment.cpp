#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <filesystem>

#include "files/filesstartup.h"
#include "filestest.h"
#include "graphics/jgraphics.h"
#include "testfonts.h"
#include "toolkit/fontservice.h"

namespace {

// The image-surface suites read files: a fresh world in a temporary folder, the file layer
// started in it, and the graphics layer's loader given to the file kinds. Fonts are the test
// fonts, through the font service as at start-up.
class GraphicsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        zovtest::prepareTestWorld();
        zov::start_files();
        zov::toolkit::installFontService();
        zov::graphics::installSeams();
        // Vector images are made and deleted under the message-manager lock: this thread is
        // the message thread, as the program's main thread is.
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }
    void TearDown() override { std::filesystem::remove_all(zovtest::worldRoot()); }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new GraphicsEnvironment);

} // namespace
