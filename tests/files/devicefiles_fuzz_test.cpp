/* Device file bytes from seeds cut, flipped and grown: reading the patcher block and building
   a patcher from it answers null or a patcher, never a fault, and the version check answers. */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "files/devicefiles.h"
#include "kernel/memory.h"
#include "loadertest.h"
#include "object/objects.h"
#include "randomtext.h"

namespace {

using zovtest::LoaderTest;

// Takes the length apart from the data, so a seed can claim more bytes than it holds. Exactly four
// bytes are read from tag, which must therefore have at least four characters.
std::string block(const char *tag, const std::string &data, uint32_t length)
{
    std::string b(tag, 4);
    // Low byte first: a length of 300, 0x12c, is written as 2c 01 00 00.
    for (int i = 0; i < 4; ++i)
        b += static_cast<char>((length >> (8 * i)) & 0xff);
    return b + data;
}

// The honest form, with the length field equal to the size of the data.
std::string block(const char *tag, const std::string &data)
{
    return block(tag, data, static_cast<uint32_t>(data.size()));
}

// Gives ten hand-built seeds followed by cuts of the first one. Among the ten are swapped blocks,
// an "ampf" block of two bytes, broken JSON, version fields of the wrong type, and lengths of
// 0x7fffffff and 0xffffffff on a two-byte block.
std::vector<std::string> seeds()
{
    const std::string patcher = zovtest::patcherText({"loadprobe device"});
    const std::string versioned = R"({"patcher": {"appversion": {"major": 9, "minor": 1, "revision": 2}, )"
                                  R"("fileversion": 1, "boxes": [], "lines": []}})";
    std::vector<std::string> s = {
        block("ampf", "mmmm") + block("ptch", patcher),
        block("ampf", "aaaa") + block("ptch", versioned),
        block("ptch", patcher) + block("ampf", "mmmm"),
        block("ampf", "mmmm") + block("ptch", "{}", 0x7fffffff),
        block("ampf", "mmmm") + block("ptch", "{}", 0xffffffff),
        block("ampf", "mmmm") + block("ptch", R"({"patcher": {"boxes": [)"),
        block("ampf", "mmmm") + block("ptch", R"({"patcher": {"appversion": [1, 2]}})"),
        block("ampf", "mmmm") + block("ptch", R"({"patcher": {"appversion": {"major": "x"}}})"),
        block("ampf", "mmmm") + block("ptch", R"({"patcher": {"appversion": {"major": -99999999999}}})"),
        block("ampf", "mm") + block("ptch", patcher),
    };
    // Every cut of the first seed.
    const std::string whole = s[0];
    // The step grows with the seed so that there are at most 64 cuts, and the added 1 keeps it
    // from being zero. A seed of 200 bytes has step 4 and gives 50 cuts, from the empty text up to
    // 196 bytes.
    for (size_t n = 0; n < whole.size(); n += whole.size() / 64 + 1)
        s.push_back(whole.substr(0, n));
    return s;
}

TEST_F(LoaderTest, RandomDeviceBytesLoadOrAnswerNullWithoutFault)
{
    // The fixed seed repeats the same numbers on each run, so a failing round can be reproduced.
    std::mt19937 rng(20261215);
    const std::vector<std::string> base = seeds();
    int built = 0;
    for (int round = 0; round < 600; ++round) {
        // With at most 74 seeds, the early rounds run every one unchanged; the rest mutate a seed
        // picked at random.
        const std::string bytes = round < static_cast<int>(base.size()) ? base[static_cast<size_t>(round)]
                                                                         : zovtest::mutatedText(rng, base[rng() % base.size()]);
        write("fuzz.azvd", bytes);
        t_handle data = nullptr;
        if (loader_loadazvd_tohandle("fuzz.azvd", folder, &data) == 0 && data) {
            t_object *p = lowload_jpatcher_fromazvd_data("fuzz", *data, sysmem_handlesize(data), nullptr);
            if (p) {
                ++built;
                object_free(p);
            }
        }
        // Tested apart from the result above, so a handle that comes back along with an error is
        // released too.
        if (data)
            sysmem_freehandle(data);
        zov::ConsoleSink::instance().clear();
    }
    EXPECT_GT(built, 0); // the seeds do reach the patcher builder
}

} // namespace
