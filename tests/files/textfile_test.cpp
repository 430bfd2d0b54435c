/*
 * Checks reading and writing text files, where line breaks and encodings are converted on the way.
 * Most reads go through readText, which wraps bytes in a memory handle, opens that as a file and
 * returns both the error code and the resulting bytes. A table of cases fixes exact results, and a
 * random run then checks rules that must hold for arbitrary input. Tests on real files cover what
 * memory cannot show: a break split between chunks, cutting off older contents and a device that
 * is full.
 */
#include <cstring>
#include <random>
#include <string>

#include "files/filehandle.h"
#include "filestest.h"
#include "kernel/memory.h"
#include "randomtext.h"

namespace {

using zovtest::FilesTest;
using zovtest::real;

// The caller owns the returned handle and must free it. An empty text gives a handle of size zero
// and skips the copy.
t_handle handleWith(const std::string &bytes)
{
    t_handle h = sysmem_newhandle(bytes.size());
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

// The length comes from the handle and not from a terminating zero, so zero bytes inside or at the
// end of the text stay visible to the checks.
std::string contents(t_handle h)
{
    return std::string(*h, sysmem_handlesize(h));
}

/* Reads the bytes as a text file from memory; the code and the handle's contents. */
std::pair<t_zov_err, std::string> readText(const std::string &bytes, long flags, t_ptr_uint limit = 0)
{
    t_handle file = handleWith(bytes);
    t_filehandle f = nullptr;
    sysfile_openhandle(file, 0, &f);
    t_handle text = sysmem_newhandle(0);
    t_zov_err err = sysfile_readtextfile(f, text, limit, flags);
    std::string result = contents(text);
    // The file reads out of the memory handle, so it is closed before that handle is freed.
    sysfile_close(f);
    sysmem_freehandle(file);
    sysmem_freehandle(text);
    return {err, result};
}

struct TextCase {
    const char *name;
    std::string bytes;
    long flags;
    // Counts bytes read from the source, not bytes produced; 0 means no limit. With limit 4,
    // "ab\ncd\nef" is read as "ab\nc" and becomes the five bytes "ab\r\nc".
    t_ptr_uint limit;
    t_zov_err code;
    std::string expected;
};

class TextReads : public FilesTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextReads, ConvertBreaksAndEncoding)
{
    const TextCase &c = GetParam();
    auto [err, text] = readText(c.bytes, c.flags, c.limit);
    EXPECT_EQ(err, c.code);
    EXPECT_EQ(text, c.expected);
}

// Flags 0x8, 0x4 and 0x2 turn breaks into LF, CRLF and CR, 0x200 appends a zero byte and 0x100
// switches encoding detection off. With 0x204, ten bytes grow to eleven through the added CR and
// to twelve with the terminator. Binary input returns -1 but still delivers its bytes. Texts
// containing zeros need an explicit length, or they would end at the first one. The UTF-16 literal
// is split because the letter a would otherwise be taken as another hex digit of \xFE.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextReads,
    ::testing::Values(
        TextCase{"MixedBreaksToLF", "a\r\nb\rc\n", 0x8, 0, 0, "a\nb\nc\n"},
        TextCase{"MixedBreaksToCRLF", "a\r\nb\rc\n", 0x4, 0, 0, "a\r\nb\r\nc\r\n"},
        TextCase{"MixedBreaksToCR", "a\r\nb\rc\n", 0x2, 0, 0, "a\rb\rc\r"},
        TextCase{"NoFlagKeepsBreaks", "a\r\nb\rc\n", 0, 0, 0, "a\r\nb\rc\n"},
        TextCase{"TenBytesToCRLFTerminated", "123456789\n", 0x204, 0, 0, std::string("123456789\r\n\0", 12)},
        TextCase{"ByteOrderMarkDropped", "\xEF\xBB\xBFhello", 0, 0, 0, "hello"},
        TextCase{"ByteOrderMarkKeptWithoutDetection", "\xEF\xBB\xBFhi", 0x100, 0, 0, "\xEF\xBB\xBFhi"},
        TextCase{"MacRomanBecomesUtf8", "caf\x8E", 0, 0, 0, "caf\xC3\xA9"},
        TextCase{"MacRomanTerminatedSeesTextOnly", "caf\x8E", 0x200, 0, 0, std::string("caf\xC3\xA9\0", 6)},
        TextCase{"Utf16LittleEndianBecomesUtf8", std::string("\xFF\xFE" "a\0b\0", 6), 0, 0, 0, "ab"},
        TextCase{"BinaryKeepsRawBytes", std::string("\0\0\0\0", 4), 0, 0, -1, std::string("\0\0\0\0", 4)},
        TextCase{"LimitBoundsPlainRead", "abcdefgh", 0, 3, 0, "abc"},
        TextCase{"LimitBoundsConvertedRead", "ab\ncd\nef", 0x4, 4, 0, "ab\r\nc"}),
    [](const ::testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

TEST_F(FilesTest, CarriageReturnEndingOneChunkAndLineFeedStartingTheNextAreOneBreak)
{
    // With 4095 letters in front, the CR is byte 4096 and the LF byte 4097, so a 4096-byte chunk
    // ends between them. Converting each chunk on its own would give two line feeds instead of
    // one.
    std::string bytes(4095, 'x');
    bytes += "\r\nyz";
    const std::string path = real("/chunked.txt");
    zovtest::writeFile(path, bytes);
    t_filehandle f = nullptr;
    ASSERT_EQ(zov::files::openFileHandle(path.c_str(), 1, false, &f), 0);
    t_handle text = sysmem_newhandle(0);
    EXPECT_EQ(sysfile_readtextfile(f, text, 0, 0x8), 0);
    EXPECT_EQ(contents(text), std::string(4095, 'x') + "\nyz");
    sysfile_close(f);
    sysmem_freehandle(text);
}

TEST_F(FilesTest, WriteTextConvertsBreaksAndCutsOlderContents)
{
    const std::string path = real("/written.txt");
    // The old contents must be longer than the new: 3000 converted lines of two bytes make 6000,
    // so without cutting, 4000 of the old bytes would remain at the end.
    zovtest::writeFile(path, std::string(10000, '#'));
    t_filehandle f = nullptr;
    ASSERT_EQ(zov::files::openFileHandle(path.c_str(), 3, false, &f), 0);
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += i % 2 ? "a\r\n" : "b\n";
    // The terminating zero belongs to the handle and must not reach the file; the expected text
    // has none.
    text.push_back('\0');
    t_handle h = handleWith(text);
    EXPECT_EQ(sysfile_writetextfile(f, h, 0x2), 0);
    sysfile_close(f);
    std::string expected;
    for (int i = 0; i < 3000; ++i)
        expected += i % 2 ? "a\r" : "b\r";
    EXPECT_EQ(zovtest::readFile(path), expected);
    sysmem_freehandle(h);
}

TEST_F(FilesTest, WriteTextToAFullDeviceReportsTheFailure)
{
    t_filehandle f = nullptr;
    // On Linux this device opens normally and fails each write as if the disk were full. Both the
    // plain and the converting write must pass that failure on.
    ASSERT_EQ(zov::files::openFileHandle("/dev/full", 2, false, &f), 0);
    t_handle h = handleWith("line\n");
    EXPECT_EQ(sysfile_writetextfile(f, h, 0), -36);
    EXPECT_EQ(sysfile_writetextfile(f, h, 0x4), -36);
    sysfile_close(f);
    sysmem_freehandle(h);
}

TEST_F(FilesTest, ReadTextFileOverRandomMemoryKeepsItsPromises)
{
    // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 rng(1601);
    for (int round = 0; round < 2000; ++round) {
        const std::string bytes = zovtest::randomText(rng, 300);
        // The modulus must match the number of flag sets in the list; 2000 rounds give each of the
        // eight 250 texts.
        const long flags = std::vector<long>{0, 0x1, 0x2, 0x4, 0x8, 0x200, 0x204, 0x100}[round % 8];
        auto [err, text] = readText(bytes, flags);
        ASSERT_TRUE(err == 0 || err == -1) << err;
        // The terminator is promised even when the read returns -1.
        if (flags & 0x200) {
            ASSERT_TRUE(!text.empty() && text.back() == '\0');
        }
        if (err == -1 && (flags & 0xF) == 0) {
            ASSERT_EQ(text, bytes + std::string(flags & 0x200 ? 1 : 0, '\0')) << "binary keeps its raw bytes";
        }
        // Only flag sets that leave a single kind of break are checked for strays; 0x4 produces
        // both characters, so neither can be ruled out there.
        if (err == 0 && (flags == 0x8 || flags == 0x1)) {
            ASSERT_EQ(text.find('\r'), std::string::npos) << round;
        }
        if (err == 0 && flags == 0x2) {
            ASSERT_EQ(text.find('\n'), std::string::npos) << round;
        }
    }
}

} // namespace
