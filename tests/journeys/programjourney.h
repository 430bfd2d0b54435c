/* The fixture most journeys share: the test's X server from the environment, and the program,
   quit at the end when the journey left it running. A journey whose program may ask something
   on the way out (a patcher left edited) answers its alerts. */
#ifndef ZOV_TESTS_JOURNEYS_PROGRAMJOURNEY_H
#define ZOV_TESTS_JOURNEYS_PROGRAMJOURNEY_H

#include <gtest/gtest.h>

#include "journeys/person.h"
#include "journeys/program.h"
#include "xsession.h"

namespace zovtest::journeys {

class ProgramJourney : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xsession::startFromEnvironment()) << "no X session"; }
    void TearDown() override
    {
        if (zov.running()) {
            EXPECT_EQ(answersAlertsAtQuit ? quitAnsweringAlerts(zov) : zov.quit(), 0)
                << "the quit sequence did not end the program cleanly";
        }
    }
    bool answersAlertsAtQuit = false;
    Program zov;
};

class AlertAnsweringJourney : public ProgramJourney {
protected:
    AlertAnsweringJourney() { answersAlertsAtQuit = true; }
};

} // namespace zovtest::journeys

#endif
