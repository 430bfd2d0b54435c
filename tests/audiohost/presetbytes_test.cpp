/* Hostile bytes as preset texts and preset files, on the fake processor, which checks what it
   is given: a text reaches it only when its count is plain decimal and the groups after the
   "." can hold that many bytes, and then as exactly that many bytes; a file reaches it whole.
   Fixed seeds; run under the sanitizers. */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "audiohosttest.h"

namespace zovtest {
namespace {

/* What the wrapper may hand on for a text: the byte count, or -1 when nothing may reach the
   plug-in. */
long acceptedCount(const std::string &text)
{
    const size_t dot = text.find('.');
    // A dot past position 10 would mean more than ten digits. With at most ten, the count stays
    // below 10,000,000,000 and cannot overflow the 64-bit sum below.
    if (dot == std::string::npos || dot == 0 || dot > 10 || text.find('\0') != std::string::npos)
        return -1;
    uint64_t count = 0;
    for (size_t i = 0; i < dot; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        count = count * 10 + uint64_t(text[i] - '0');
    }
    const std::string groups = text.substr(dot + 1);
    // These are 64 characters, so each carries six bits. The dot is one of them: only the first
    // dot of a text separates, and "3.+.+." has the four groups "+.+.".
    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    // Both sides are in bits. For "5.AAAAAAA", 5 * 8 = 40 fits into 7 * 6 = 42 and is accepted;
    // "12345." needs bits but has none and is refused.
    if (groups.find_first_not_of(alphabet) != std::string::npos || count * 8 > groups.size() * 6 || count > INT32_MAX)
        return -1;
    return long(count);
}

class PresetBytes : public AudioHostTest {
protected:
    // The text goes in with the bank flag and the file with the program flag, so the recorded kind
    // also tells which of the two messages arrived. The kind is cleared before each one, because
    // an empty kind is the sign that nothing did.
    void exercise(const std::string &bytes)
    {
        FakeProcessor *p = lastFakeProcessor();
        p->lastStateKind.clear();
        call(x, "setpresetblobbase64", long(1), bytes.c_str());
        const long expected = acceptedCount(bytes);
        if (expected < 0) {
            EXPECT_EQ(p->lastStateKind, "") << ::testing::PrintToString(bytes);
        } else {
            EXPECT_EQ(p->lastStateKind, "bank") << ::testing::PrintToString(bytes);
            EXPECT_EQ(long(p->lastState.getSize()), expected) << ::testing::PrintToString(bytes);
        }
        writeFile(at("in.fxb"), bytes);
        p->lastStateKind.clear();
        call(x, "loadpresetfile", "in.fxb", pathId, long(0));
        if (bytes.empty()) {
            EXPECT_EQ(p->lastStateKind, "");
        } else {
            EXPECT_EQ(p->lastStateKind, "program");
            EXPECT_EQ(std::string(static_cast<const char *>(p->lastState.getData()), p->lastState.getSize()), bytes);
        }
    }

    void SetUp() override
    {
        AudioHostTest::SetUp();
        x = keep(newWrapper("VST", "effect.vst", pathId, &owner->ob));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use x
        // without checking it.
        ASSERT_NE(x, nullptr);
    }

    t_jpluginwrapper *x = nullptr;
};

TEST_F(PresetBytes, SeedsAndTheirMutationsReachThePlugInOnlyAsTheyMay)
{
    std::vector<std::string> seeds = {"", ".", "0.", "4.AAAAAA", "6.AAAAAAAA", "5.AAAAAAA", "12345.", "-1.AAAA",
                                      "4294967296.AA", "2147483647." + std::string(64, 'A'), "3.A A", "3.+.+.",
                                      std::string("4.\xff\xfe\xfd\xfc\xfb\xfa", 8), std::string(5000, '9') + ".A"};
    juce::MemoryBlock block("some plug-in state", 18);
    seeds.push_back(block.toBase64Encoding().toStdString());
    // The generator's sequence is fixed by the C++ standard, and plain remainders are used in
    // place of library distributions, whose results may differ between implementations.
    std::mt19937 random(65);
    // The count is taken before the loop because mutants are appended to the same vector; without
    // it the loop would go on to mutate its own results without end. 15 seeds with 40 rounds each
    // add 600 texts.
    const size_t count = seeds.size();
    for (size_t i = 0; i < count; ++i) {
        for (int round = 0; round < 40; ++round) {
            std::string mutated = seeds[i];
            const int edits = 1 + int(random() % 4);
            for (int e = 0; e < edits; ++e) {
                // The position may equal the size, so an insertion can also append. Erasing and
                // overwriting skip that position, as no byte is there.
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
    // Inputs are cut at the first NUL because the wrapper receives C text and sees no further,
    // while acceptedCount would look at the whole string.
    for (const std::string &bytes : seeds)
        exercise(bytes.substr(0, bytes.find('\0')));
}

TEST_F(PresetBytes, ALargePresetFileReachesThePlugInWhole)
{
    // 100 << 20 is 104,857,600 bytes. The marks at both ends differ from the filling, so a shifted
    // or shortened end would show.
    std::string big(100 << 20, 'x');
    big[0] = 'F';
    big.back() = 'L';
    writeFile(at("big.fxb"), big);
    call(x, "loadpresetfile", "big.fxb", pathId, long(1));
    FakeProcessor *p = lastFakeProcessor();
    // This must be fatal, since the next line reads the last byte by the expected size.
    ASSERT_EQ(p->lastState.getSize(), big.size());
    EXPECT_EQ(static_cast<const char *>(p->lastState.getData())[big.size() - 1], 'L');
}

} // namespace
} // namespace zovtest
