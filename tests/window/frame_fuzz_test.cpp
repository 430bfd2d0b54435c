/* The fuzz target's check on seeds: patcher files with tabs, toolbar flags and odd values. */
#include <gtest/gtest.h>

#include "frameexercise.h"
#include "windowtest.h"

namespace {

using zovtest::WindowTest;

// Sends five seed texts, one after another, through zovtest::frameRoundTrip, which does the real
// work. Four are patchers in JSON and the last is plain words, so input that does not parse takes
// the same path. The test asserts nothing itself.
TEST_F(WindowTest, FramesOfAnyPatcherFileLayOutPaintAndClearTheirErrors)
{
    // The second seed carries 1e300, which fits no integer type, and a box of no size at -1e9.
    const char *seeds[] = {
        R"({"patcher": {"toolbarvisible": 1, "toolbarid": "patchereditor", "toptoolbarpinned": 1, "boxes": [
            {"box": {"zovclass": "newobj", "id": "obj-1", "text": "p a", "patching_rect": [10, 10, 60, 22],
                     "patcher": {"showontab": 1, "title": "", "boxes": []}}},
            {"box": {"zovclass": "newobj", "id": "obj-2", "text": "p b", "patching_rect": [10, 10, 60, 22],
                     "patcher": {"showontab": 1, "title": "?", "boxes": []}}}]}})",
        R"({"patcher": {"showrootpatcherontab": 0, "toolbarid": "", "boxes": [
            {"box": {"zovclass": "newobj", "id": "obj-1", "text": "p inner", "patching_rect": [-1e9, 1e9, 0, 0],
                     "patcher": {"showontab": 1, "rect": [0, 0, -5, 1e300], "boxes": []}}}]}})",
        R"({"patcher": {"rect": [0, 0, 0, 0], "toolbarvisible": 2, "lefttoolbarpinned": -3, "boxes": []}})",
        R"({"patcher": {"boxes": [{"box": {"zovclass": "newobj", "id": "obj-1", "text": "t b",
                     "patching_rect": [20, 20, 60, 22]}}]}})",
        "not a patcher",
    };
    for (const char *seed : seeds) {
        // The seeds have no names, so a failure inside the helper prints the seed's text.
        SCOPED_TRACE(seed);
        zovtest::frameRoundTrip(seed);
    }
}

} // namespace
