/* The fuzz target's check on seeds: toolbar entries a hostile interface file may hold. */
#include <gtest/gtest.h>

#include <string>

#include "menus/menus.h"
#include "toolbarexercise.h"
#include "windowtest.h"

namespace {

using zovtest::WindowTest;

// Builds a comma-separated list of count quoted toolbar entries for a "commands" array. The "--"
// test comes first, so an index that meets both conditions gives "--": 31 leaves 3 by 7 and 1 by
// 5. Index 1 gives "-", 3 gives "--", and 0 and 2 give the name "tbf_nothing", which no seed here
// defines as a command or control. A count of 0 gives an empty string.
std::string manyItems(int count)
{
    std::string names;
    for (int i = 0; i < count; ++i)
        names += std::string(i ? ", " : "") + (i % 7 == 3 ? "\"--\"" : i % 5 == 1 ? "\"-\"" : "\"tbf_nothing\"");
    return names;
}

TEST_F(WindowTest, ToolbarsOfAnyInterfaceEntriesLayOutPaintAndRefresh)
{
    zov::menus::installLayer();
    const std::string seeds[] = {
        R"({"toolbars": [{"id": "tbf_huge", "commands": [)" + manyItems(10000) + R"(]}]})",
        R"({"controls": [{"id": "tbf_c1", "classname": "viewzoommenu", "length": -5, "minlength": 1e9},
                         {"id": "tbf_c2", "classname": "tbf_none", "length": 1e300, "minlength": -1e300},
                         {"id": "tbf_c1", "classname": "viewzoommenu", "length": "x"}],
            "toolbars": [{"id": "tbf_controls", "commands": ["tbf_c1", "tbf_c2", "tbf_c1", ":", " "]}],
            "toolbargroups": [{"id": "tbf_group", "toolbar": "tbf_controls", "toptoolbar": "tbf_missing",
                               "lefttoolbar": "tbf_controls", "righttoolbar": "tbf_controls"}]})",
        R"({"toolbars": [{"id": "tbf_spacers", "commands": ["--", "--", "-", " ", ":", "--"]},
                         {"id": "tbf_spacers", "commands": ["-"]}, {"id": "tbf_empty", "commands": []}],
            "toolbargroups": [{"id": "tbf_sides", "lefttoolbar": "tbf_spacers", "righttoolbar": "tbf_spacers"}, {}]})",
        R"({"toolbargroups": [{"id": "tbf_nothing", "toolbar": 5, "toptoolbar": ["a", "b"]}]})",
        "not an interface",
    };
    // The seeds run in turn in one process, so interface entries that an earlier one leaves
    // registered are present for the later ones.
    for (const std::string &seed : seeds) {
        // The trace keeps the first 200 characters, because the first seed holds ten thousand
        // entries.
        SCOPED_TRACE(seed.substr(0, 200));
        zovtest::toolbarRoundTrip(seed);
    }
}

} // namespace
