/*
 * Checks the shutdown entry point: which services it calls, in what order, and whose result it
 * answers. The first test puts recording lambdas into the object seams and the neighbour services;
 * they append to one shared list that is then compared as a whole. The fixture saves the seams
 * before a test and puts them back after it, so that later tests still have a working object
 * system.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object/neighbourservices.h"
#include "object/obexinit.h"
#include "object/objectseams.h"
#include "objecttest.h"

namespace {

// The lambdas below capture nothing, so they record into this list rather than into a test local.
std::vector<std::string> g_ended;

class ObexShutdown : public zovtest::ObjectSystemTest {
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        saved = zov::objectSeams();
    }

    /* The object system filled some seams at start-up: put those back, not the defaults. */
    void TearDown() override
    {
        zov::setObjectSeams(saved);
        zov::setNeighbourServices(zov::defaultNeighbourServices());
    }

    zov::ObjectSeams saved{};
};

TEST_F(ObexShutdown, EndsTheServicesInOrderAndAnswersTheProjectsResult)
{
    g_ended.clear();
    // Copying the current seams keeps the entries this test does not replace.
    zov::ObjectSeams seams = zov::objectSeams();
    seams.terminateBackgroundTasks = [] { g_ended.push_back("background tasks"); };
    seams.shutdownProjects = []() -> t_zov_err {
        g_ended.push_back("projects");
        return ZOV_ERR_DUPLICATE;
    };
    zov::setObjectSeams(seams);
    zov::NeighbourServices services = zov::defaultNeighbourServices();
    services.refpageFree = [] { g_ended.push_back("reference pages"); };
    services.parameterFree = [] { g_ended.push_back("parameters"); };
    zov::setNeighbourServices(services);

    EXPECT_EQ(obex_shutdown(), ZOV_ERR_DUPLICATE);
    EXPECT_EQ(g_ended,
              (std::vector<std::string>{"background tasks", "reference pages", "parameters", "projects"}));
}

TEST_F(ObexShutdown, WithoutTheLaterLayersItSucceedsAndTheTablesStay)
{
    EXPECT_EQ(obex_shutdown(), ZOV_ERR_NONE);
    EXPECT_NE(zov::registration_namespaces(), nullptr);
    EXPECT_NE(class_findbyname(gensym("nobox"), gensym("obex_tester")), nullptr);
}

TEST_F(ObexShutdown, StartUpEntryPointsThatHaveNothingToDo)
{
    EXPECT_EQ(zov_debug_is_debugger_attached(), 0);
    zovprivatefonts_init();
    sparkle_checkforupdates();
    EXPECT_TRUE(consoleTexts().empty());
}

} // namespace
