/*
 * Damages four JSON fixtures in 150 rounds each and sends every text that still yields an inner
 * patcher dictionary through making, saving and freeing. A text that yields none is an accepted
 * outcome; the test is that the round trip survives and that "#P" and "#PD" end unbound.
 */
#include <random>
#include <string>

#include "data/jsonreader.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "patchertest.h"

namespace {

using zovtest::PatcherTest;

/* A fixture with a few bytes changed, cut or repeated. */
std::string mutate(const std::string &seed, std::mt19937 &rng)
{
    std::string text = seed;
    std::uniform_int_distribution<int> kind(0, 3), byte(0, 255), edits(1, 8);
    // Edits change the length, so the position range is rebuilt for each one, and an emptied text
    // ends the loop before size() - 1 could wrap.
    for (int n = edits(rng); n > 0 && !text.empty(); --n) {
        std::uniform_int_distribution<size_t> at(0, text.size() - 1);
        switch (kind(rng)) {
        case 0:
            text[at(rng)] = static_cast<char>(byte(rng));
            break;
        case 1:
            text.erase(at(rng), 1 + at(rng) % 16);
            break;
        case 2: {
            const size_t from = at(rng);
            text.insert(at(rng), text.substr(from, 1 + from % 32));
            break;
        }
        default:
            text[at(rng)] = "[]{}\",:-0123456789e."[byte(rng) % 21];
        }
    }
    return text;
}

TEST_F(PatcherTest, FuzzedFilesLoadSaveAndFree)
{
    // The fixed seed repeats the same run of edits, so a failing round can be reached again.
    std::mt19937 rng(4711);
    for (const char *name : {"empty.json", "everykey.json", "standins.json", "styles.json"}) {
        const std::string seed = zovtest::fixtureText(name);
        ASSERT_FALSE(seed.empty()) << name;
        for (int round = 0; round < 150; ++round) {
            const std::string text = mutate(seed, rng);
            t_dictionary *outer = dictionary_fromjson(text.c_str());
            t_dictionary *inner = zovtest::innerOf(outer);
            if (inner) {
                t_jpatcher *p = zovtest::newPatcherFrom(inner);
                ASSERT_NE(p, nullptr);
                t_handle h = sysmem_newhandle(0);
                EXPECT_EQ(jpatcher_savetohandle(p, h), ZOV_ERR_NONE);
                sysmem_freehandle(h);
                object_free(p);
            }
            // The outer dictionary goes after the patcher made from its inner one, and also when
            // there was no inner one.
            if (outer)
                object_free(outer);
        }
    }
    EXPECT_EQ(gensym("#P")->s_thing, nullptr);
    EXPECT_EQ(gensym("#PD")->s_thing, nullptr);
}

} // namespace
