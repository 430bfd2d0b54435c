/* The signed-text check on damaged and made-up input under a 2,048-bit and a 64-bit key:
   damage to the text itself, and damage inside the blob compressed again, so that it reaches
   the length, signature and digest checks: changed bytes, lying lengths, short and long
   signatures. Every answer is -1 with no dictionary, or 0 with one for a blob whose signed
   JSON survived; nothing reads past the text or loops. Fixed seeds. */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "files/compressedtext.h"
#include "files/signedtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "testkeys.h"

namespace {

std::string fromHandle(t_handle h)
{
    std::string s(*h, sysmem_handlesize(h) - 1);
    sysmem_freehandle(h);
    return s;
}

std::string signedSample(const char *key)
{
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("name"), gensym("fuzzed"));
    dictionary_appendlong(d, gensym("n"), 7);
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(jcrypto_dictionarytosignedtext(key, d, h), 0);
    object_free(d);
    return fromHandle(h);
}

std::string blobOf(const std::string &text)
{
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(compression_decompressjson(text.data(), static_cast<long>(text.size()), h), 0);
    return fromHandle(h);
}

std::string compressed(const std::string &blob)
{
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(compression_compressjson(blob.data(), static_cast<long>(blob.size()), h), 0);
    return fromHandle(h);
}

/* 0 or -1, a dictionary exactly with 0; the text sits in a block of its exact size. */
t_zov_err check(const char *key, const std::string &text)
{
    std::vector<char> exact(text.begin(), text.end());
    t_dictionary *d = nullptr;
    const t_zov_err err =
        jcrypto_signedtexttodictionary(key, exact.empty() ? "" : exact.data(), static_cast<long>(exact.size()), &d);
    EXPECT_TRUE(err == 0 || err == -1) << err;
    EXPECT_EQ(err == 0, d != nullptr);
    if (d)
        object_free(d);
    return err;
}

std::string withLength(std::string blob, std::uint64_t length)
{
    for (int i = 0; i < 8; ++i, length >>= 8)
        blob[static_cast<std::size_t>(i)] = static_cast<char>(length & 0xFF);
    return blob;
}

class SignedTextFuzz : public ::testing::TestWithParam<zovtest::TestKeyPair> {};

TEST_P(SignedTextFuzz, DamagedTextsAndBlobs)
{
    const zovtest::TestKeyPair keys = GetParam();
    const std::string text = signedSample(keys.privateKey);
    const std::string blob = blobOf(text);
    ASSERT_EQ(check(keys.publicKey, text), 0);
    std::mt19937 rng(139);
    std::uniform_int_distribution<int> byte(0, 255);
    int opened = 0;
    for (int round = 0; round < 600; ++round) {
        std::string damaged = round % 3 == 0 ? text : blob;
        for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
            const std::size_t at = rng() % damaged.size();
            if (rng() % 4 == 0)
                damaged.erase(at, 1 + rng() % 6);
            else
                damaged[at] = static_cast<char>(byte(rng));
        }
        if (round % 3 != 0)
            damaged = compressed(damaged);
        opened += check(keys.publicKey, damaged) == 0;
    }
    // Damage to blanks and dashes of the text is harmless; damage to the signed bytes is not.
    EXPECT_LT(opened, 600);
}

TEST_P(SignedTextFuzz, LyingLengthsAndSignaturesOfAnySize)
{
    const zovtest::TestKeyPair keys = GetParam();
    const std::string blob = blobOf(signedSample(keys.privateKey));
    std::mt19937 rng(72);
    const std::uint64_t lengths[] = {0, 1, 7, 8, 31, 32, 33, 255, 256, 257, 288, 289, blob.size() - 8,
                                     blob.size() - 7, blob.size(), 1ull << 32, 1ull << 63, UINT64_MAX};
    const std::uint64_t signedLength =
        static_cast<unsigned char>(blob[0]) | static_cast<std::uint64_t>(static_cast<unsigned char>(blob[1])) << 8;
    for (std::uint64_t length : lengths) {
        if (length != signedLength) {
            EXPECT_EQ(check(keys.publicKey, compressed(withLength(blob, length))), -1) << length;
        }
    }
    for (int round = 0; round < 200; ++round) {
        const std::size_t size = rng() % 3 == 0 ? rng() % 600 : rng() % 40;
        std::string signature(size, '\0');
        for (char &c : signature)
            c = static_cast<char>(rng());
        std::string made = withLength(std::string(8, '\0'), size) + signature + "{ \"a\" : 1 }";
        EXPECT_EQ(check(keys.publicKey, compressed(made)), -1);
        EXPECT_EQ(check(keys.publicKey, compressed(made.substr(0, rng() % (made.size() + 1)))), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, SignedTextFuzz, ::testing::Values(zovtest::key2048, zovtest::key64),
                         [](const auto &info) { return info.index == 0 ? "Key2048" : "Key64"; });

} // namespace
