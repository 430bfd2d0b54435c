/* The geometry exercise over the seeds of the fuzz target "patchergeometry": every fixture
   patcher and the examples, as they are and with a few bytes changed. */
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometryexercise.h"
#include "kernel/linklist.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "patchertest.h"

namespace geometryfuzz {

std::vector<std::string> seeds()
{
    std::vector<std::string> texts;
    for (const std::string &folder : {zovtest::fixturePath("../fuzz/seeds/patchergeometry"), zovtest::fixturePath("")})
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() == ".json") {
                std::ifstream in(entry.path(), std::ios::binary);
                std::stringstream text;
                text << in.rdbuf();
                texts.push_back(text.str());
            }
    return texts;
}

class GeometryFuzz : public zovtest::PatcherTest {};

TEST_F(GeometryFuzz, QueriesOnSeedsAndTheirMutations)
{
    const std::vector<std::string> texts = seeds();
    ASSERT_GE(texts.size(), 2u);
    // The chain seed loads whole here: the exercise meets boxes, cords, ports and a loop.
    t_jpatcher *chain = zovtest::patcherFromJson(zovtest::fixtureText("../fuzz/seeds/patchergeometry/chain.json"));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(jpatcher_get_count(chain), 5);
    EXPECT_EQ(linklist_getsize(chain->lines), 5);
    object_free(chain);
    std::mt19937 rng(115);
    for (const std::string &seed : texts) {
        zovtest::exerciseGeometry(seed);
        for (int round = 0; round < 20 && !seed.empty(); ++round) {
            std::string text = seed;
            std::uniform_int_distribution<size_t> at(0, text.size() - 1);
            for (int n = 0; n < 4; ++n)
                text[at(rng)] = "0123456789-.e[]"[at(rng) % 15];
            zovtest::exerciseGeometry(text);
        }
        if (HasFatalFailure())
            return;
    }
}

} // namespace geometryfuzz
