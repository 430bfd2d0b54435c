#include <gtest/gtest.h>

#include <filesystem>

#include "files/filesstartup.h"
#include "filestest.h"

namespace {

// Every suite of this program runs in a fresh world: HOME and the XDG folders point into a
// new temporary folder before the file layer starts.
class FilesEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        zovtest::prepareTestWorld();
        zov::start_files();
    }
    void TearDown() override { std::filesystem::remove_all(zovtest::worldRoot()); }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new FilesEnvironment);

} // namespace
