/*
 * Checks that setting the wiggle time and the curved-cord preference reaches the patcher code,
 * with the time kept in range and a cord switch animated outside start-up. The fixture defines the
 * preferences once per program and puts the animator on a fake clock that moves only when TearDown
 * advances it. Preferences outlive a test, so both are put back before the next one.
 */
#include <gtest/gtest.h>

#include "app/preferences.h"
#include "app/watchpointpreferences.h"
#include "object/eventcontext.h"
#include "patcher/patcheranimator.h"
#include "patcher/patchlineanimation.h"
#include "view/cordpaths.h"
#include "zov/eventcontext.h"

namespace {

double g_now = 1000;
double fakeNow() { return g_now; }

class CordPreferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As the program does: inside start-up's event context, where defining the
        // preferences sets their defaults without a transition.
        static const bool installed = [] {
            eventcontext_begin(EVENTCONTEXT_CLASS_STARTUP, 0, 0, nullptr);
            zov::app::installWatchpointPreferences();
            eventcontext_end();
            return true;
        }();
        (void)installed;
        zov::patcher::setAnimatorTime(&fakeNow);
    }
    void TearDown() override
    {
        // Time stands still during a test, so a transition it started is unfinished here. It is
        // run to its end before the preference is reset, since the reset may start another, and
        // both loops need the fake clock still installed.
        while (zov::patcher::curveTransitionPhase() < 1) {
            g_now += 33;
            zov::patcher::curveTransitionTick();
        }
        preferences_setlong("patchline_curved", 0);
        while (zov::patcher::curveTransitionPhase() < 1) {
            g_now += 33;
            zov::patcher::curveTransitionTick();
        }
        zov::patcher::setAnimatorTime(nullptr);
    }
};

TEST_F(CordPreferences, TheWiggleTimeIsThePreferenceKeptWithin0To10Seconds)
{
    EXPECT_EQ(zov::patcher::wiggleTime(), 350);
    struct Case {
        t_atom_long set;
        long time;
    } cases[] = {{120, 120}, {-5, 0}, {1000000, 10000}, {350, 350}};
    // Each value is read twice, so -5 must be stored as 0, not just used as 0. The last case, 350,
    // also gives the default back.
    for (const Case &c : cases) {
        preferences_setlong("wiggletime", c.set);
        EXPECT_EQ(zov::patcher::wiggleTime(), c.time) << c.set;
        EXPECT_EQ(preferences_getlong("wiggletime"), c.time) << c.set;
    }
}

TEST_F(CordPreferences, CurvedCordsSwitchWithTheirTransitionExceptAtStartUp)
{
    eventcontext_begin(EVENTCONTEXT_CLASS_STARTUP, 0, 0, nullptr);
    preferences_setlong("patchline_curved", 1);
    eventcontext_end();
    EXPECT_EQ(jpatchline_getcurved(), 1);
    EXPECT_EQ(preferences_getlong("patchline_curved"), 1);
    EXPECT_EQ(zov::patcher::curveTransitionPhase(), 1.0) << "no transition while the preferences load";
    eventcontext_begin(EVENTCONTEXT_CLASS_UI, 0, 0, nullptr);
    preferences_setlong("patchline_curved", 0);
    eventcontext_end();
    EXPECT_EQ(jpatchline_getcurved(), 0);
    // Still 0 because the fake clock has not moved since the switch.
    EXPECT_EQ(zov::patcher::curveTransitionPhase(), 0.0);
}

} // namespace
