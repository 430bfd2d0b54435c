/* Both readers of compressed patcher text on damaged and made-up input: flipped, dropped and
   inserted bytes in real texts, every cut of a small one, random bytes around a marker, and
   counts that lie. Each answers 0 with a terminated text or -1, never reads past the given
   bytes (each input sits in a block of exactly its size) and never loops. Fixed seeds. */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "files/compressedtext.h"
#include "kernel/memory.h"

namespace {

// The markers are written out here so that the last test can put them around bytes no writer
// produced.
const std::string streamBegin = "----------begin_zov5_patcher----------";
const std::string streamEnd = "-----------end_zov5_patcher-----------";

using Reader = t_zov_err (*)(const char *, long, t_handle);

/* 0 or -1; on 0 the handle holds a terminated text. */
t_zov_err readOnce(Reader read, const std::string &input)
{
    std::vector<char> exact(input.begin(), input.end());
    t_handle h = sysmem_newhandle(0);
    // data() of an empty vector may be null. Passing "" instead makes this a test of length zero,
    // not of a null pointer.
    const t_zov_err err = read(exact.empty() ? "" : exact.data(), static_cast<long>(exact.size()), h);
    EXPECT_TRUE(err == 0 || err == -1) << err;
    if (err == 0) {
        const std::size_t size = sysmem_handlesize(h);
        EXPECT_GE(size, 1u);
        // EXPECT_GE lets the function go on after a failure, so this test keeps size - 1 from
        // wrapping round when the handle is empty.
        if (size) {
            EXPECT_EQ((*h)[size - 1], '\0');
        }
    }
    sysmem_freehandle(h);
    return err;
}

std::string writtenBy(t_zov_err (*write)(const char *, long, t_handle), const std::string &text)
{
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(write(text.data(), static_cast<long>(text.size()), h), 0);
    // The handle's size includes the terminator, which is left out so that the result can be cut
    // and damaged as plain text.
    std::string out(*h, sysmem_handlesize(h) - 1);
    sysmem_freehandle(h);
    return out;
}

std::string sampleJson()
{
    std::string json = "{\n\t\"patcher\" : \t{\n\t\t\"boxes\" : [ ";
    for (int i = 0; i < 60; ++i)
        json += "{ \"box\" : { \"id\" : \"obj-" + std::to_string(i) + "\", \"text\" : \"line~ " +
                std::to_string(i * 7) + "\" } }, ";
    // Every box ends in a comma, so the empty object closes the list properly.
    return json + "{} ]\n\t}\n}\n";
}

std::string mutate(std::string s, std::mt19937 &rng)
{
    std::uniform_int_distribution<int> byte(0, 255);
    const int edits = 1 + static_cast<int>(rng() % 6);
    // An erase can empty the string, and rng() % 0 would be undefined, so the remaining edits are
    // then skipped.
    for (int k = 0; k < edits && !s.empty(); ++k) {
        const std::size_t at = rng() % s.size();
        switch (rng() % 4) {
        case 0:
            s[at] = static_cast<char>(byte(rng));
            break;
        case 1:
            s.erase(at, 1 + rng() % 8);
            break;
        case 2:
            // The literal holds ten characters, the last being the written-out zero, so a zero
            // byte can be inserted too.
            s.insert(at, 1, "\r\n -.+0aZ\0"[rng() % 10]);
            break;
        default:
            s[at] = "0123456789.+-aZ"[rng() % 15];
            break;
        }
    }
    return s;
}

TEST(CompressedTextFuzz, DamagedRealTexts)
{
    const std::string json = sampleJson();
    const std::string marked = writtenBy(compression_compressjson, json);
    const std::string bare = writtenBy(compression_compressjson_headless, json);
    std::mt19937 rng(20261215);
    int opened = 0;
    for (int round = 0; round < 4000; ++round) {
        const bool useMarked = round % 2 == 0;
        const std::string damaged = mutate(useMarked ? marked : bare, rng);
        if (readOnce(useMarked ? compression_decompressjson : compression_decompressjson_headless, damaged) == 0)
            ++opened;
    }
    // Damage in blanks, markers' dashes or characters past the count leaves a text that opens.
    EXPECT_GT(opened, 0);
    // If every damaged text opened, the readers would not be checking their input at all.
    EXPECT_LT(opened, 4000);
}

TEST(CompressedTextFuzz, EveryCutOfASmallText)
{
    const std::string marked = writtenBy(compression_compressjson, "{\"a\" : [ 1, 2, 3 ]}");
    const std::string bare = writtenBy(compression_compressjson_headless, "{\"a\" : [ 1, 2, 3 ]}");
    // No answer is pinned for the marked form, since a cut that takes only characters after the
    // payload can still leave a text that opens. The bare form below ends with its payload, so
    // every shorter piece must be refused.
    for (std::size_t n = 0; n <= marked.size(); ++n)
        readOnce(compression_decompressjson, marked.substr(0, n));
    for (std::size_t n = 0; n <= bare.size(); ++n)
        EXPECT_EQ(readOnce(compression_decompressjson_headless, bare.substr(0, n)), n == bare.size() ? 0 : -1) << n;
}

TEST(CompressedTextFuzz, RandomBytesAroundAMarkerAndLyingCounts)
{
    std::mt19937 rng(72);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        std::string noise;
        const std::size_t length = rng() % 400;
        // Every third round draws from digits, letters, '.' and '+', so that the noise resembles a
        // payload and gets further into the reader than random bytes would.
        for (std::size_t k = 0; k < length; ++k)
            noise.push_back(round % 3 ? static_cast<char>(byte(rng)) : "0123456789.abcXYZ+"[rng() % 18]);
        const std::size_t cut = noise.empty() ? 0 : rng() % noise.size();
        // About two counts in three stay below 300, near the size of the noise, and so are
        // plausible. The others can be any 32-bit value and claim far more than is there.
        const std::string count = std::to_string(rng() % 3 ? rng() % 300 : rng());
        const std::string marked = noise.substr(0, cut) + streamBegin + count + "." + noise.substr(cut) +
                                   (round % 4 ? streamEnd : std::string());
        // In every fourth round the end marker is absent, so the reader's unread tail falls on
        // noise.
        readOnce(compression_decompressjson, marked);
        readOnce(compression_decompressjson_headless, count + "." + noise);
        readOnce(compression_decompressjson_headless, noise);
    }
}

} // namespace
