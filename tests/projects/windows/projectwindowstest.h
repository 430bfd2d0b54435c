/* What the project window suites share: the view suites' test world with the layer's classes
   registered. */
#ifndef ZOV_TESTS_PROJECTS_WINDOWS_PROJECTWINDOWSTEST_H
#define ZOV_TESTS_PROJECTS_WINDOWS_PROJECTWINDOWSTEST_H

#include "projects/windows/projectwindows.h"
#include "viewtest.h"

namespace zovtest {

class ProjectWindowsTest : public ViewTest {
protected:
    static void SetUpTestSuite()
    {
        ViewTest::SetUpTestSuite();
        zov::projectwindows::registerClasses();
    }
};

} // namespace zovtest

#endif
