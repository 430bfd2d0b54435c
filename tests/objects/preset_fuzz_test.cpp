/* The preset box held to inputs of any shape: the fuzz target's seeds and random damage to
   them, as box dictionaries and as old documents' "#X append" lines (presetexercise.h). The
   checks are that nothing crashes, hangs or trips a sanitizer and that no object atom is
   saved. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "objects/presetexercise.h"
#include "objects/presettest.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> seedTexts(const char *folder)
{
    const fs::path seeds = fs::path(ZOV_OBJECT_FIXTURES) / ".." / ".." / "fuzz" / "seeds" / folder;
    std::vector<std::string> texts;
    for (const fs::directory_entry &entry : fs::directory_iterator(seeds)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        texts.push_back(text.str());
    }
    return texts;
}

/* The text with a few bytes replaced, cut or repeated. */
std::string damaged(std::string text, std::mt19937 &rng)
{
    static const char bytes[] = "0123456789-;{}[]\",: \n.e\\";
    for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n && !text.empty(); ++k) {
        const size_t at = rng() % text.size();
        switch (rng() % 3) {
        case 0: text[at] = bytes[rng() % (sizeof bytes - 1)]; break;
        case 1: text.erase(at, rng() % 8); break;
        default: text.insert(at, text.substr(at, rng() % 16)); break;
        }
    }
    return text;
}

class PresetFuzz : public zovtest::PresetTest {};

TEST_F(PresetFuzz, SeedsAndDamagedSeedsRunCleanly)
{
    const std::vector<std::string> boxes = seedTexts("preset");
    const std::vector<std::string> lines = seedTexts("presetlines");
    ASSERT_GE(boxes.size(), 3u);
    ASSERT_GE(lines.size(), 2u);
    const long before = zovtest::presetfuzz::targetMessages();
    for (const std::string &text : boxes)
        zovtest::presetfuzz::exerciseBoxDictionary(text);
    for (const std::string &text : lines)
        zovtest::presetfuzz::exerciseAppendLines(text);
    EXPECT_GT(zovtest::presetfuzz::targetMessages(), before); /* the seeds do reach targets */
    std::mt19937 rng(64);
    for (int round = 0; round < 300; ++round) {
        zovtest::presetfuzz::exerciseBoxDictionary(damaged(boxes[rng() % boxes.size()], rng));
        zovtest::presetfuzz::exerciseAppendLines(damaged(lines[rng() % lines.size()], rng));
        pumpToIdle();
    }
}

} // namespace
