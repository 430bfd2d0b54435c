/* Seeded runs of the text layouts the fuzz target "text" explores, and the large and odd
   inputs named for scripts and patches. Every case must return; a hang is caught by the
   suite's time limit. */
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "graphics/jgraphics.h"
#include "textexercise.h"

namespace {

TEST(TextFuzz, RandomLayoutsReturn)
{
    std::mt19937 rng(49);
    for (int run = 0; run < 400; ++run) {
        std::vector<uint8_t> bytes(8 + rng() % 200);
        for (uint8_t &b : bytes)
            b = static_cast<uint8_t>(rng());
        // Text bytes mostly printable, with line breaks and blanks, so lines wrap.
        for (size_t i = 8; i < bytes.size(); ++i)
            if (rng() % 4 != 0)
                bytes[i] = " \nabcdefghij\xe2\x98\x83"[rng() % 15];
        zovtest::exerciseText(bytes.data(), bytes.size());
        if (HasFailure())
            FAIL() << "run " << run;
    }
}

/* Inputs the fuzz target found, kept as cases. */
TEST(TextFuzz, FoundInputsReturn)
{
    const std::vector<std::vector<uint8_t>> found = {
        // Hebrew and Arabic at the largest size, from minus infinity, in a box of minus 1e300.
        {
            0x41, 0xaf, 0x86, 0x66, 0xe6, 0xe6, 0x9c, 0xa5, 0xdb, 0x97, 0xac, 0xe8,
            0xaa, 0xd7, 0x91, 0xa2, 0x9e, 0xd7, 0x20, 0xd7, 0x91, 0xa2, 0x9e, 0xd7,
            0x20, 0xd7, 0xa8, 0xd3, 0x99, 0x65, 0x74, 0x72, 0x69, 0x63, 0x73, 0x2d,
            0x76, 0x8a, 0xd8, 0xa9, 0x01, 0x00, 0x7f, 0xfd, 0x14, 0x46, 0x2a, 0x94,
            0x61, 0x6c, 0x6c, 0x8c, 0x8c, 0x7f,
        },
    };
    for (const auto &bytes : found)
        zovtest::exerciseText(bytes.data(), bytes.size());
}

TEST(TextFuzz, LargeAndOddTextsGiveAResult)
{
    std::string megabyte;
    while (megabyte.size() < 1000000)
        megabyte += "word another ";
    megabyte.resize(1000000);
    std::string manyLines;
    for (int i = 0; i < 100000; ++i)
        manyLines += "x\n";
    std::string invalid;
    for (int i = 0; i < 4096; ++i)
        invalid += static_cast<char>(0x80 + i % 128);
    struct Case {
        const char *name;
        std::string text;
        long flags;
        long minimumGlyphs;
    } cases[] = {
        {"1 MB wrapped", megabyte, 0, 1000000},
        {"1 MB on one line", megabyte, 1, 1},
        {"100,000 lines", manyLines, 0, 200000},
        {"invalid bytes", invalid, 0, 4096},
        {"lone combining marks", "\xcc\x81\xcc\x88\xcc\xa7", 0, 3},
        {"characters no font has", "\xf4\x8f\xbf\xbf\xee\x80\x80\xf3\xb0\x80\x80", 0, 3},
    };
    for (const Case &c : cases) {
        const long glyphs = zovtest::layOutAndDraw(c.text, "Arial", 12, 0, 0, 100, 100, 1, c.flags);
        EXPECT_GE(glyphs, c.minimumGlyphs) << c.name;
    }
    // 100,000 lines count as such.
    t_jfont *f = jfont_create("Arial", 0, 0, 12);
    double w = 0, h = 0;
    t_atom_long lines = 0;
    jfont_text_measuretext_wrapped(f, manyLines.c_str(), 100, 1, &w, &h, &lines);
    EXPECT_EQ(lines, 100000);
    jfont_destroy(f);
}

TEST(TextFuzz, OddFamiliesSizesAndWidthsGiveAResult)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::string families[] = {"", std::string(10 * 1024, 'a'), "no such family", "Arial"};
    const double values[] = {0, -3, std::nan(""), 1e300, -inf, 12};
    for (const std::string &family : families)
        for (double size : values)
            for (double width : values)
                zovtest::layOutAndDraw("some text\nto lay out", family, size, 1, 1, width, 50, 36, 0);
}

} // namespace
