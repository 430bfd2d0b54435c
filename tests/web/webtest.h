/* What the web suites share: the view suites' world with the web box registered, a web host
   program chosen per test (the fake one by default), a sink that records what a box sends out
   of its outlet, and waiting with the message loop turning. */
#ifndef ZOV_TESTS_WEB_WEBTEST_H
#define ZOV_TESTS_WEB_WEBTEST_H

#include <functional>
#include <string>
#include <vector>

#include "viewtest.h"

namespace zovtest {

class WebTest : public ViewTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    /* A "jweb" box of that patching size, its outlet recorded into sent(). */
    t_object *makeWebBox(double width = 320, double height = 240, const std::string &extra = "");
    /* Turns the message loop until the condition holds; false after the hang guard. */
    static bool turnUntil(const std::function<bool()> &holds);
    /* The messages out of recorded outlets, each as its text ("url file:///a"). */
    static std::vector<std::string> &sent();
    static bool wasSent(const std::string &text);
    /* An object that records the messages it gets into sent(), freed after the test. */
    static t_object *sink();
    /* An object for a box's "owner" attribute: the "send" and "retval" it gets are recorded in
       pageOwnerCalls() ("retval 9 ok 4"); freed after the test. */
    static t_object *pageOwner();
    static std::vector<std::string> &pageOwnerCalls();
    /* What the fake host was sent of input and page-bridge messages, one a line (fakewebhost.cpp). */
    static std::vector<std::string> hostLog();
    /* Turns the message loop until the fake host's log holds the line. */
    static bool hostLogged(const std::string &line);
    /* The real web host for this test (ZOV_TEST_WEBHOST names another build of it, a
       sanitizer's), instead of the fake one. */
    static void useRealWebHost();
    /* The file address of a fixture of tests/fixtures/web (or of another folder there). */
    static std::string fixtureUrl(const std::string &name, const std::string &folder = "web");
    /* The contained component a view hosts for the box. */
    static juce::Component *componentOf(t_object *box, t_object *view);
};

} // namespace zovtest

#endif
