#include <gtest/gtest.h>

#include <filesystem>

#include "collectives/collectivesstartup.h"
#include "files/filesstartup.h"
#include "files/filestest.h"
#include "patcher/patcher.h"
#include "projects/projectsstartup.h"
#include "time/timestartup.h"

namespace {

// Every suite runs in a fresh file world with the patcher, collectives and projects layers
// started as the application starts them (patcher items load and save as real patchers).
class ProjectsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        zovtest::prepareTestWorld();
        zov::projects::start();
        zov::start_files();
        zov::time::startScheduling();
        xpcoll_init();
        jpatcher_api_init();
    }
    void TearDown() override
    {
        zov::collectives::removeTempFolder();
        std::filesystem::remove_all(zovtest::worldRoot());
    }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new ProjectsEnvironment);

} // namespace
