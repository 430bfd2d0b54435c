#include <gtest/gtest.h>

#include <filesystem>

#include "collectives/collectivesstartup.h"
#include "files/filesstartup.h"
#include "files/filestest.h"
#include "projects/projectsstartup.h"
#include "time/timestartup.h"

namespace {

// Every suite runs in a fresh file world with the collectives and projects layers started as
// the application starts them.
class ProjectsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        zovtest::prepareTestWorld();
        zov::projects::start();
        zov::start_files();
        zov::time::startScheduling();
        xpcoll_init();
    }
    void TearDown() override
    {
        zov::collectives::removeTempFolder();
        std::filesystem::remove_all(zovtest::worldRoot());
    }
};

const auto *const registered = ::testing::AddGlobalTestEnvironment(new ProjectsEnvironment);

} // namespace
