/* Hostile bytes as preset texts and preset files on the fake processor (presetexercise.h): the
   fuzz target's seeds and random edits of them with a fixed seed; and a preset file of 100 MB.
   Run under the sanitizers. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "audiohosttest.h"
#include "presetexercise.h"

namespace zovtest {
namespace {

namespace fs = std::filesystem;

class PresetBytes : public AudioHostTest {
protected:
    void SetUp() override
    {
        AudioHostTest::SetUp();
        target.wrapper = keep(newWrapper("VST", "effect.vst", pathId, &owner->ob));
        ASSERT_NE(target.wrapper, nullptr);
        target.processor = lastFakeProcessor();
        target.folder = folder;
        target.path = pathId;
    }

    PresetTarget target;
};

std::vector<std::string> seedFiles()
{
    std::vector<std::string> seeds;
    for (const fs::directory_entry &entry : fs::directory_iterator(ZOV_PRESET_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        seeds.push_back(bytes.str());
    }
    return seeds;
}

TEST_F(PresetBytes, SeedsAndTheirMutationsReachThePlugInOnlyAsTheyMay)
{
    std::vector<std::string> seeds = seedFiles();
    ASSERT_FALSE(seeds.empty()) << ZOV_PRESET_SEEDS;
    std::mt19937 random(65);
    const size_t count = seeds.size();
    for (size_t i = 0; i < count; ++i) {
        for (int round = 0; round < 40; ++round) {
            std::string mutated = seeds[i];
            const int edits = 1 + int(random() % 4);
            for (int e = 0; e < edits; ++e) {
                const size_t at = mutated.empty() ? 0 : random() % (mutated.size() + 1);
                switch (random() % 3) {
                case 0:
                    mutated.insert(at, 1, char(random() % 256));
                    break;
                case 1:
                    if (at < mutated.size())
                        mutated.erase(at, 1);
                    break;
                default:
                    if (at < mutated.size())
                        mutated[at] = char(random() % 256);
                }
            }
            seeds.push_back(mutated);
        }
    }
    for (const std::string &bytes : seeds)
        exercisePresetBytes(target, bytes);
}

TEST_F(PresetBytes, ALargePresetFileReachesThePlugInWhole)
{
    std::string big(100 << 20, 'x');
    big[0] = 'F';
    big.back() = 'L';
    writeFile(at("big.fxb"), big);
    call(target.wrapper, "loadpresetfile", "big.fxb", pathId, long(1));
    FakeProcessor *p = lastFakeProcessor();
    ASSERT_EQ(p->lastState.getSize(), big.size());
    EXPECT_EQ(static_cast<const char *>(p->lastState.getData())[big.size() - 1], 'L');
}

} // namespace
} // namespace zovtest
