#include <gtest/gtest.h>

#include <random>
#include <string>

#include "randomtext.h"
#include "viewexercise.h"
#include "viewtest.h"

namespace {

using zovtest::ViewTest;

/* Hand-made patchers at the edges of what a view shows: boxes far outside the world, huge
   and empty rectangles, a box in the presentation of a patcher that opens there, a zoomed
   patcher. */
TEST_F(ViewTest, PatchersAtTheEdgesShowAndFree)
{
    const char *const texts[] = {
        R"({"patcher":{"rect":[0,0,640,480],"boxes":[{"box":{"zovclass":"newobj","text":"int",
            "patching_rect":[1e8,-1e8,40,20]}}]}})",
        R"({"patcher":{"boxes":[{"box":{"zovclass":"newobj","text":"int","patching_rect":[0,0,1e9,1e9]}},
            {"box":{"zovclass":"newobj","text":"int","patching_rect":[5,5,0,0]}}]}})",
        R"({"patcher":{"openinpresentation":1,"boxes":[{"box":{"zovclass":"newobj","text":"int",
            "presentation":1,"presentation_rect":[-40000,10,40,20],"patching_rect":[10,10,40,20]}}]}})",
        R"({"patcher":{"zoom":40.0,"gridsize":[0.001,0.001],"boxes":[{"box":{"zovclass":"newobj",
            "text":"nosuchclass here","patching_rect":[10,10,40,20]}}]}})",
        R"({"patcher":{"boxes":[{"box":{"zovclass":"newobj","text":"p inner","patching_rect":[10,10,60,20],
            "patcher":{"boxes":[{"box":{"zovclass":"newobj","text":"int","patching_rect":[0,0,40,20]}}]}}}]}})",
        R"({"patcher":"not a dictionary"})",
        "",
    };
    for (const char *text : texts)
        zovtest::viewSnapshotAndFree(text);
}

/* The patcher fixtures with bytes changed, cut or added: what the fuzz target checks, on a
   fixed sequence. */
TEST_F(ViewTest, FuzzedPatchersShowAndFree)
{
    std::mt19937 rng(52);
    for (const char *name : {"empty.json", "everykey.json", "standins.json", "styles.json"}) {
        const std::string seed = zovtest::fixtureText(name);
        ASSERT_FALSE(seed.empty()) << name;
        zovtest::viewSnapshotAndFree(seed);
        for (int round = 0; round < 40; ++round)
            zovtest::viewSnapshotAndFree(zovtest::mutatedText(rng, seed));
    }
}

} // namespace
