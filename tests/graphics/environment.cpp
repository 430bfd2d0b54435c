#include <gtest/gtest.h>

#include <filesystem>

#include "files/filesstartup.h"
#include "filestest.h"
#include "graphics/jgraphics.h"

namespace {

// The image-surface suites read files: a fresh world in a temporary folder, the file layer
// started in it, and the graphics layer's loader given to the file kinds.
class GraphicsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        zovtest::prepareTestWorld();
        zov::start_files();
        zov::graphics::installSeams();
    }
    void TearDown() override { std::filesystem::remove_all(zovtest::worldRoot()); }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new GraphicsEnvironment);

} // namespace
