/* A journey's first failure prints what the screen holds at that moment, whatever fixture the
   journey has: a failure under load can then be read from the log. A file of the journeys'
   program alone (the benchmarks that drive the real program share the person but not the test
   framework). */
#include <gtest/gtest.h>

#include <iostream>

#include "journeys/person.h"
#include "xsession.h"

namespace zovtest::journeys {
namespace {

class ScreenAtFailure : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override { printed_ = false; }
    void OnTestPartResult(const ::testing::TestPartResult &result) override
    {
        if (!result.failed() || printed_ || !xsession::started())
            return;
        printed_ = true;
        std::cout << "the screen at the failure:\n" << describeScreen() << std::flush;
    }
    bool printed_ = false;
};

const bool g_screenAtFailure = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ScreenAtFailure);
    return true;
}();

} // namespace

} // namespace zovtest::journeys
