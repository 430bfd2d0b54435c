/* What the time-map suites share: the time layer on manual time, and a fresh map per test
   (on the global scheduler, under a name no other test uses). */
#ifndef ZOV_TESTS_TIME_TIMEMAPTEST_H
#define ZOV_TESTS_TIME_TIMEMAPTEST_H

#include <string>

#include "time/timemapclocks.h"
#include "time/timemaps.h"
#include "time/timeunits.h"
#include "timetest.h"

namespace zovtest {

class TimeMapTest : public TimeTest {
protected:
    void SetUp() override
    {
        TimeTest::SetUp();
        static int counter = 0;
        map = itm_new(gensym(("testmap_" + std::to_string(++counter)).c_str()), nullptr, nullptr);
        ASSERT_NE(map, nullptr);
    }

    void TearDown() override
    {
        object_free(map);
        TimeTest::TearDown();
    }

    t_itm *map = nullptr;
};

} // namespace zovtest

#endif
