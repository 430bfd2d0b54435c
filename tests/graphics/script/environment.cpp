#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>

#include "files/filesstartup.h"
#include "filestest.h"
#include "graphics/jgraphics.h"
#include "graphics/script/mgraphics.h"
#include "object/obexinit.h"
#include "testfonts.h"
#include "toolkit/fontservice.h"
#include "zov/sketch.h"

namespace {

// A fresh file world (vector images and image files are looked up in it), the test fonts, the
// graphics layer's seams, the sketch classes (the image argument rule makes "sketch_image")
// and the script drawing classes; this thread is the message thread.
class ScriptEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        zovtest::prepareTestWorld();
        zov::start_object_system();
        zov::start_files();
        zov::toolkit::installFontService();
        zov::graphics::installSeams();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        sketch_init();
        mgraphics_initclass();
    }
    void TearDown() override { std::filesystem::remove_all(zovtest::worldRoot()); }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new ScriptEnvironment);

} // namespace
