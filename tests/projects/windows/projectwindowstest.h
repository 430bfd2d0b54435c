/* What the project window suites share: the view suites' test world with the window layer
   (patchers shown in real windows, which the loader finds again) and the layer's classes
   registered. */
#ifndef ZOV_TESTS_PROJECTS_WINDOWS_PROJECTWINDOWSTEST_H
#define ZOV_TESTS_PROJECTS_WINDOWS_PROJECTWINDOWSTEST_H

#include "projects/windows/projectwindows.h"
#include "viewtest.h"
#include "window/windowstartup.h"

namespace zovtest {

class ProjectWindowsTest : public ViewTest {
protected:
    static void SetUpTestSuite()
    {
        static bool windows = false;
        if (!windows)
            zov::window::installLayer(false); /* before the loader registers "jwind" */
        ViewTest::SetUpTestSuite();
        if (!windows)
            zov::window::start(false);
        windows = true;
        zov::projectwindows::registerClasses();
    }
};

} // namespace zovtest

#endif
