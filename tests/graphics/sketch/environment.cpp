#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>

#include "files/filesstartup.h"
#include "filestest.h"
#include "object/obexinit.h"
#include "zov/sketch.h"

namespace {

// Images are read from files of a fresh world in a temporary folder; the sketch classes are
// registered; OpenGL is Mesa's software renderer, so every machine draws the same pixels; this
// thread is the message thread.
class SketchEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        zovtest::prepareTestWorld();
        zov::start_object_system();
        zov::start_files();
        sketch_init();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }
    void TearDown() override { std::filesystem::remove_all(zovtest::worldRoot()); }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new SketchEnvironment);

} // namespace
