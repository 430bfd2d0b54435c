/* Base-64 against the RFC 4648 vectors, line breaks, round trips of every length, and bad
   input: characters outside the alphabet, wrong lengths, misplaced padding, embedded NULs,
   random bytes and a large block, never read or written past a buffer. */
#include <cstring>
#include <random>
#include <string>

#include "data/base64.h"
#include "datatest.h"
#include "kernel/memory.h"

namespace {

using Base64 = zovtest::DataTest;

// Encodes and hands back the text as a string. The reported length counts the closing NUL, hence
// the + 1 against the string's size. The encoder allocates the text, and the caller has to free it
// with sysmem_freeptr.
std::string encode(const std::string &bytes, long linebreaks = 0)
{
    char *text = nullptr;
    long length = 0;
    EXPECT_EQ(b64_doencode(bytes.data(), static_cast<long>(bytes.size()), &text, &length, linebreaks), 0);
    std::string out(text, std::strlen(text));
    EXPECT_EQ(length, static_cast<long>(out.size()) + 1);
    sysmem_freeptr(text);
    return out;
}

/* The decoded bytes, or "<error>" when the text is refused. */
std::string decode(const std::string &text)
{
    // Both outputs start from known values. A refusal must leave the pointer null, so the error
    // path has nothing to free.
    char *bytes = nullptr;
    long length = -1;
    if (b64_unencode_nonl(text.data(), static_cast<long>(text.size()), &bytes, &length) != 0) {
        EXPECT_EQ(bytes, nullptr);
        return "<error>";
    }
    EXPECT_LE(length, static_cast<long>(text.size()));
    // Built from the length and not as a C string, because decoded data may hold NUL bytes.
    std::string out(bytes, static_cast<size_t>(length));
    sysmem_freeptr(bytes);
    return out;
}

TEST_F(Base64, MatchesTheRfcVectorsBothWays)
{
    const struct {
        const char *bytes;
        const char *text;
    } vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                   {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    // Together the vectors cover each remainder by three: "foob" leaves one byte and takes two
    // padding signs, "fooba" leaves two and takes one, "foobar" takes none.
    for (const auto &v : vectors) {
        EXPECT_EQ(encode(v.bytes), v.text) << v.bytes;
        EXPECT_EQ(decode(v.text), v.bytes) << v.text;
    }
}

TEST_F(Base64, ThreeBytesGiveFourCharactersAndDecodeIntoAFourByteBlock)
{
    char *text = nullptr;
    long length = 0;
    ASSERT_EQ(b64_encode_nonl("\x01\x02\x03", 3, &text, &length), 0);
    // Four characters and the closing NUL make 5, and the block is exactly that large.
    EXPECT_EQ(length, 5);
    EXPECT_EQ(sysmem_ptrsize(text), 5u);
    char *bytes = nullptr;
    long decoded = 0;
    // The length passed is 4, without the NUL, which the decoder would refuse as a character
    // outside the alphabet.
    ASSERT_EQ(b64_unencode_nonl(text, 4, &bytes, &decoded), 0);
    EXPECT_EQ(decoded, 3);
    // The block is sized from the four characters of the group, while the reported length gives
    // the three bytes that are valid.
    EXPECT_EQ(sysmem_ptrsize(bytes), 4u);
    EXPECT_EQ(std::memcmp(bytes, "\x01\x02\x03", 3), 0);
    sysmem_freeptr(text);
    sysmem_freeptr(bytes);
}

TEST_F(Base64, LineBreaksEveryWholeLine)
{
    const std::string bytes(100, 'x');
    const std::string text = encode(bytes, 1);
    const std::string plain = encode(bytes);
    // 100 bytes are 34 groups of three, the last one padded, so 136 characters, which split into
    // lines of 64, 64 and 8.
    ASSERT_EQ(plain.size(), 136u);
    EXPECT_EQ(text, plain.substr(0, 64) + "\n" + plain.substr(64, 64) + "\n" + plain.substr(128) + "\n");
    char *out = nullptr;
    long length = 0;
    // The closing 1 matches the line break flag given to the encoder, so the line feeds are passed
    // over.
    ASSERT_EQ(b64_dounencode(text.data(), static_cast<long>(text.size()), &out, &length, 1), 0);
    EXPECT_EQ(std::string(out, static_cast<size_t>(length)), bytes);
    sysmem_freeptr(out);
    EXPECT_EQ(encode(std::string(48, 'y'), 1).size(), 65u) << "one full line, one line feed";
}

TEST_F(Base64, EveryLengthAndByteRoundTrips)
{
    // The fixed seed gives the same bytes on each run, so a failing length can be reproduced.
    std::mt19937 random(14);
    // Starts at 0 to take in the empty block, and 300 lengths in a row meet each remainder by
    // three many times.
    for (size_t n = 0; n < 300; ++n) {
        std::string bytes(n, '\0');
        for (char &c : bytes)
            c = static_cast<char>(random());
        EXPECT_EQ(decode(encode(bytes)), bytes) << n;
    }
}

TEST_F(Base64, BadTextIsRefusedOrReadAsFarAsItGoes)
{
    // Line feeds and carriage returns are skipped, but a space is refused. Without padding, a last
    // group of two or three characters gives one or two bytes; a single character holds only six
    // bits and is an error. The text with a NUL needs its explicit length of 4, or the string
    // would end at "Zm".
    const struct {
        std::string text;
        std::string result;
    } cases[] = {
        {"Zm9v!", "<error>"},          /* outside the alphabet */
        {"Zm9v-_", "<error>"},         /* the URL alphabet is not this one */
        {std::string("Zm\0v", 4), "<error>"},
        {"Z", "<error>"},              /* one character holds no byte */
        {"Zm9vY", "<error>"},
        {"=", "<error>"},              /* padding with no group open */
        {"Zg==Zg==", "<error>"},       /* data after the padding */
        {"Zm8", "fo"},                 /* unpadded final groups are read */
        {"Zg", "f"},
        {"Zg=", "f"},
        {"Zm9v\r\nYmFy\n", "foobar"},
        {"Zm9v YmFy", "<error>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decode(c.text), c.result) << c.text;
    char *out = nullptr;
    long length = 0;
    // Bad arguments give -2, apart from the -1 that malformed text gives in the random test below.
    EXPECT_EQ(b64_unencode_nonl(nullptr, 4, &out, &length), -2);
    EXPECT_EQ(b64_doencode("abc", -1, &out, &length, 0), -2);
}

TEST_F(Base64, RandomBytesAndLengthsNeverOverrunABuffer)
{
    /* Random text from the alphabet, padding, line breaks and other bytes, at every length:
       decoding gives data or an error, and the sanitizers watch every access. */
    std::mt19937 random(1404);
    // The padding sign is listed twice, which makes it twice as likely as any letter and so tries
    // more endings.
    const std::string likely = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/==\n\r";
    for (int round = 0; round < 20000; ++round) {
        const size_t n = random() % 64;
        // The block has exactly n bytes, so a read one past the text leaves the allocation, where
        // a sanitizer can see it. For n = 0 one byte is asked for instead of none.
        auto *text = reinterpret_cast<char *>(sysmem_newptr(n > 0 ? n : 1));
        // About one character in four is an arbitrary byte and the rest come from the likely set,
        // so both accepted and refused texts occur.
        for (size_t i = 0; i < n; ++i)
            text[i] = random() % 4 == 0 ? static_cast<char>(random()) : likely[random() % likely.size()];
        char *bytes = nullptr;
        long length = -1;
        t_zov_err err = b64_unencode_nonl(text, static_cast<long>(n), &bytes, &length);
        if (err == 0) {
            EXPECT_LE(length, static_cast<long>(n));
            // The accepted text may hold line breaks or lack padding, so it is not compared with a
            // new encoding; the decoded bytes are sent round once more instead.
            EXPECT_EQ(decode(encode(std::string(bytes, static_cast<size_t>(length)))),
                      std::string(bytes, static_cast<size_t>(length)));
        } else {
            EXPECT_EQ(err, -1);
            EXPECT_EQ(bytes, nullptr);
        }
        sysmem_freeptr(bytes);
        sysmem_freeptr(text);
    }
}

TEST_F(Base64, ALargeBlockRoundTrips)
{
    // 12 MiB divides by three, so the extra byte forces a padded last group. The text has 4194305
    // groups, or 16777220 characters before the line feeds.
    std::string bytes(12 * 1024 * 1024 + 1, '\0');
    std::mt19937 random(7);
    for (char &c : bytes)
        c = static_cast<char>(random());
    const std::string text = encode(bytes, 1);
    char *out = nullptr;
    long length = 0;
    ASSERT_EQ(b64_dounencode(text.data(), static_cast<long>(text.size()), &out, &length, 1), 0);
    // An ASSERT, because the memcmp after it reads bytes.size() bytes from the decoded block.
    ASSERT_EQ(length, static_cast<long>(bytes.size()));
    EXPECT_EQ(std::memcmp(out, bytes.data(), bytes.size()), 0);
    sysmem_freeptr(out);
}

} // namespace
