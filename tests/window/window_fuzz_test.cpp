/* The fuzz target's check on seeds: older window messages of every kind, well and badly formed. */
#include <gtest/gtest.h>

#include "windowexercise.h"
#include "windowtest.h"

namespace {

using zovtest::WindowTest;

TEST_F(WindowTest, WindowMessagesSaveAsTheyRebuild)
{
    // One seed may hold several messages, one to a line, so state queued by an early line meets
    // the later ones. Numbers stand where words belong, and nan, 1e308 and reversed rectangles
    // stand where plain coordinates do.
    const char *seeds[] = {
        "flags nogrow float\nsize 10 20 410 320\ntitle",
        "flags grow noclose nozoom nofloat nomenu nominimize hud\nnotitle\nconstrain 20 20 10",
        "constraincontent 100 100 200 200\nwindowrect 5 5 -10 -10",
        "flags 3 float\nsize nan 1 2 3\nzoom 1\nzoom 0\nmenu\nnomenu",
        "constrain 1e308 -1e308 nan\nsize -40000 5 1e308 -1e308",
        "flags float float float float float float float float float float float float float float float float "
        "float float float float nofloat",
        "exec\nexec\n\n;\n1 2 3\ngettitle\ngetsize\ngetflags",
    };
    for (const char *seed : seeds) {
        // Names the seed in a failure, since the checks themselves sit in the shared helper.
        SCOPED_TRACE(seed);
        zovtest::windowMessagesRoundTrip(seed);
    }
}

} // namespace
