/*
 * Drives the one shared colour panel through its public calls and checks which messages its
 * clients hear, and in what order. Two proxy clients share one callback, which appends a line to a
 * common log; the tests compare that log with the expected sequence. A client claims the panel
 * with a colour and releases it with a null one, and picked colours go in between as the
 * "colorchanged" message. A fake mouse button, read when the tracking function is ticked, decides
 * when a series of picks ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colourtest.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "time/inputstate.h"
#include "toolkit/colourboxes/colourpanel.h"

namespace {

using zov::toolkitboxes::colourPanel;
using zov::toolkitboxes::colourPanelTarget;

// The log outlives each test, so SetUp empties it; returning a reference lets callers clear it in
// place.
std::vector<std::string> &calls()
{
    static std::vector<std::string> log;
    return log;
}

/* Each proxy's callback logs "<name>:<phase>" and, for a colour, its red channel. */
void record(void *argument, long phase, t_jrgba *colour)
{
    std::string line = std::string(static_cast<const char *>(argument)) + ":" + std::to_string(phase);
    // Phases 3 and 4 are expected without a colour, so their lines are just "a:3". Otherwise red
    // is logged in tenths, cut to a whole number: 0.2 gives "a:1 2". Pick reds in steps of a tenth
    // to keep the lines distinct.
    if (colour)
        line += " " + std::to_string(static_cast<int>(colour->red * 10));
    calls().push_back(line);
}

// Lives outside the fixture because the lambda given to the input source captures nothing.
bool g_mouseDown = false;

class ColourPanelTest : public zovtest::ColourTest {
protected:
    void SetUp() override
    {
        ColourTest::SetUp();
        calls().clear();
        zov::time::InputSource source{};
        source.leftMouseDown = [] { return g_mouseDown; };
        previous = zov::time::setInputSource(source);
        // The proxy hands this pointer back to record(), which only reads it. A string literal
        // lasts for the whole run, so the name is still valid if freeing the proxy logs more
        // lines.
        a = colorproxy_new(&record, const_cast<char *>("a"));
        b = colorproxy_new(&record, const_cast<char *>("b"));
    }
    void TearDown() override
    {
        // Freeing a proxy that holds the panel also releases it, so a test that stops early leaves
        // no claim to the next one.
        object_free(a);
        object_free(b);
        zov::time::setInputSource(previous);
        g_mouseDown = false;
    }
    /* A colour from the system panel, as its glue sends it. */
    static void userPicks(double red)
    {
        t_jrgba c{red, 0.5, 0.5, 1.0};
        object_method(colourPanel(), gensym("colorchanged"), &c);
    }
    static void claim(t_colorproxy *p, double red)
    {
        t_jrgba c{red, 0, 0, 1};
        // A non-null colour claims the panel for the object; the tests pass nullptr in the same
        // place to release it.
        colorpanel_enable(reinterpret_cast<t_object *>(p), &c, 0);
    }
    t_colorproxy *a = nullptr;
    t_colorproxy *b = nullptr;
    zov::time::InputSource previous{};
};

// The first pick after a claim is phase 1, later ones are phase 2, and the first tick with the
// button up sends phase 3. The pick of 0.5 therefore opens a new series as "a:1 5".
TEST_F(ColourPanelTest, ADragGivesOneSeriesEndedByTheMouseComingUp)
{
    claim(a, 0.1);
    g_mouseDown = true;
    userPicks(0.2);
    userPicks(0.3);
    zov::toolkitboxes::tickColourPanelMouseTracking(); // still down: nothing
    userPicks(0.4);
    g_mouseDown = false;
    zov::toolkitboxes::tickColourPanelMouseTracking();
    zov::toolkitboxes::tickColourPanelMouseTracking(); // disarmed: no second end
    userPicks(0.5);
    EXPECT_EQ(calls(), (std::vector<std::string>{"a:1 2", "a:2 3", "a:2 4", "a:3", "a:1 5"}));
    colorpanel_enable(reinterpret_cast<t_object *>(a), nullptr, 0);
}

TEST_F(ColourPanelTest, ClaimingAndReleasingTellTheClientsInOrder)
{
    // "heard" holds only what this step adds to the log, and an empty "target" means neither proxy
    // holds the panel.
    struct Step {
        const char *what;
        std::vector<std::string> heard;
        const char *target;
    };
    const std::vector<Step> steps = {
        {"claim a", {}, "a"},
        {"pick", {"a:1 7"}, "a"},
        // A second client: the first hears its series end and the loss before anything else.
        {"claim b", {"a:3", "a:4"}, "b"},
        // Claiming again for the holder changes only the colour.
        {"claim b", {}, "b"},
        // Releasing for an object that does not hold the panel keeps the target.
        {"release a", {}, "b"},
        {"pick", {"b:1 7"}, "b"},
        {"release b", {"b:3", "b:4"}, ""},
        // Unclaimed with no patcher window in front, a colour goes nowhere.
        {"pick", {}, ""},
    };
    // The panel keeps its state from step to step, so the order of the table matters: "release b"
    // is expected to send b:3 only because the pick before it opened a series.
    for (const Step &step : steps) {
        calls().clear();
        const std::string what = step.what;
        if (what == "claim a")
            claim(a, 0.1);
        else if (what == "claim b")
            claim(b, 0.2);
        else if (what == "release a")
            colorpanel_enable(reinterpret_cast<t_object *>(a), nullptr, 0);
        else if (what == "release b")
            colorpanel_enable(reinterpret_cast<t_object *>(b), nullptr, 0);
        else
            userPicks(0.7);
        EXPECT_EQ(calls(), step.heard) << step.what;
        const std::string target = colourPanelTarget() == reinterpret_cast<t_object *>(a)   ? "a"
                                   : colourPanelTarget() == reinterpret_cast<t_object *>(b) ? "b"
                                                                                             : "";
        EXPECT_EQ(target, step.target) << step.what;
    }
}

TEST_F(ColourPanelTest, ReleasingForAnotherObjectStopsTheMouseTracking)
{
    claim(a, 0.1);
    userPicks(0.2);
    // Checked first, since the expectation below would prove nothing if the pick had not started
    // the tracking.
    ASSERT_TRUE(zov::toolkitboxes::colourPanelTracking());
    colorpanel_enable(reinterpret_cast<t_object *>(b), nullptr, 0);
    EXPECT_FALSE(zov::toolkitboxes::colourPanelTracking());
    EXPECT_EQ(colourPanelTarget(), reinterpret_cast<t_object *>(a));
    colorpanel_enable(reinterpret_cast<t_object *>(a), nullptr, 0);
}

TEST_F(ColourPanelTest, FreeingTheHolderReleasesThePanel)
{
    t_colorproxy *c = colorproxy_new(&record, const_cast<char *>("c"));
    claim(c, 0.1);
    userPicks(0.2);
    // Both last messages must reach the callback during the free, while the proxy still exists.
    // TearDown knows only a and b, so this test frees its own proxy.
    object_free(c);
    EXPECT_EQ(colourPanelTarget(), nullptr);
    EXPECT_EQ(calls(), (std::vector<std::string>{"c:1 2", "c:3", "c:4"}));
    userPicks(0.3); // nothing may reach the freed proxy
    EXPECT_EQ(calls().size(), 3u);
}

// Setting a colour through b must not take the panel from a, and setting it through the holder
// must not come back to the holder's callback.
TEST_F(ColourPanelTest, SettingTheColourOfAProxyThatDoesNotHoldThePanelDoesNothing)
{
    claim(a, 0.1);
    t_jrgba c{0.9, 0.9, 0.9, 1};
    colorproxy_setcolor(b, &c);
    EXPECT_EQ(colourPanelTarget(), reinterpret_cast<t_object *>(a));
    colorproxy_setcolor(a, &c);
    EXPECT_TRUE(calls().empty()); // the panel's colour changes without an echo
    colorpanel_enable(reinterpret_cast<t_object *>(a), nullptr, 0);
}

} // namespace
