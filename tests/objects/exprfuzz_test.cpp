/* The expression language held to inputs of any shape: the fuzz target's seeds, texts of
   every byte, long and deeply nested texts, and random mixes of its tokens, each compiled,
   evaluated and made into boxes with edge-case inputs (exprexercise.h). The checks are that
   nothing crashes, hangs or trips a sanitizer, and that what compiles stays within bounds. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "objects/exprexercise.h"
#include "objects/exprtest.h"

namespace {

namespace fs = std::filesystem;

using zovtest::ExprTest;

TEST_F(ExprTest, SeedsAndEveryByteCompileOrFailCleanly)
{
    const fs::path seeds = fs::path(ZOV_OBJECT_FIXTURES) / ".." / ".." / "fuzz" / "seeds" / "expr";
    table("t", {5, -3, 7});
    long files = 0;
    for (const fs::directory_entry &entry : fs::directory_iterator(seeds)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        zovtest::exerciseExpression(text.str());
        ++files;
    }
    EXPECT_GE(files, 10);
    for (int c = 1; c < 256; ++c) {
        const std::string byte(1, static_cast<char>(c));
        zovtest::exerciseExpression(byte);
        zovtest::exerciseExpression("1 + " + byte + " 2");
        zovtest::exerciseExpression("\"" + byte + "\"");
        zovtest::exerciseExpression("$" + byte + "1");
    }
    std::string nested;
    for (int i = 0; i < 200; ++i)
        nested += "(";
    nested += "1";
    for (int i = 0; i < 200; ++i)
        nested += ")";
    zovtest::exerciseExpression(nested);
    std::string chain = "$i1";
    for (int i = 0; i < 150; ++i)
        chain += " + $i1";
    zovtest::exerciseExpression(chain);
    zovtest::exerciseExpression(std::string(300, '-') + "1");
    zovtest::exerciseExpression(std::string(300, '!') + "1");
    zovtest::exerciseExpression(std::string(100000, '1'));
}

TEST_F(ExprTest, RandomTokenMixesCompileOrFailCleanly)
{
    static const char *const tokens[] = {
        "$i1", "$f2", "$s3", "$~4", "$i9", "\"t\"", "\"$s3\"", "1", "-1", "0", "0.5", "0x7fffffffffffffff",
        "9223372036854775807", ".", "+", "-", "*", "/", "%", "<<", ">>", "&&", "||", "&", "|", "^", "~", "!",
        "==", "!=", "<", ">=", "(", ")", "[", "]", ",", "t[", "min(", "pow(", "fact(", "Sum(", "store(",
        "size(", "random(", "checksum(", "abs(", "int(", "then", "else", "out2", "send", "exprfuzz_x"};
    table("t", {5, -3, 7});
    std::mt19937 rng(20261215);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        const int count = 1 + static_cast<int>(rng() % 24);
        for (int k = 0; k < count; ++k)
            text += std::string(tokens[rng() % (sizeof tokens / sizeof tokens[0])]) + " ";
        zovtest::exerciseExpression(text);
    }
    zovtest::consoleLines();
}

} // namespace
