/* Sound-file headers: the writer's bytes per family and form, round trips through the reader,
   the 80-bit numbers, hostile sizes and cut files, and agreement with libsndfile both ways
   (libsndfile reads what we write; we read what sox and python3's aifc wrote,
   tests/fixtures/soundfiles/make.sh). */
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "files/filedialogs.h"
#include "files/fileoperations.h"
#include "files/soundfileheader.h"
#include "filestest.h"
#include "kernel/memory.h"
#include "fixturefiles.h"

namespace {

using zovtest::code;
using zovtest::folderId;
using Bytes = std::vector<unsigned char>;

// Reads pairs of hex digits. A space is skipped only where a pair would start, so it must not
// split a byte; a lone digit at the end is dropped. "0100 0200" gives 01 00 02 00.
Bytes hex(const std::string &text)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Overwrites four bytes in place, lowest first. The buffer must already reach at + 4, since
// nothing grows here.
void putLe32(Bytes &b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
void putBe32(Bytes &b, std::size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (24 - 8 * i));
}
void append(Bytes &b, const std::string &text) { b.insert(b.end(), text.begin(), text.end()); }
// Appends the low n bytes of v, highest first: 18 in 4 bytes is 00 00 00 12. n may be at most 4,
// because shifting a 32-bit value by 32 or more is undefined.
void appendBe(Bytes &b, uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}
// The same with the lowest byte first: 44100 in 4 bytes is 44 AC 00 00.
void appendLe(Bytes &b, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Gives each test a folder of its own and one info record. The record owns the inst and mark
// blocks that a read puts in it; readInfo releases them before the next read and TearDown releases
// the last ones. Tests write a file by name, then read it back through the folder's id.
class SoundFileHeader : public zovtest::FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        // Static, so it keeps counting across the tests of one run and no two of them share a
        // folder.
        static int serial = 0;
        folder = zovtest::real("/Users/someone/Documents/sound" + std::to_string(++serial));
        zovtest::makeFolders(folder);
        id = folderId(folder);
    }
    void TearDown() override
    {
        sysmem_freeptr(info.inst);
        sysmem_freeptr(info.mark);
    }

    std::string at(const std::string &name) const { return folder + "/" + name; }

    void put(const std::string &name, const Bytes &bytes)
    {
        zovtest::writeFile(at(name), std::string(bytes.begin(), bytes.end()));
    }

    Bytes bytesOf(const std::string &name)
    {
        std::string s = zovtest::readFile(at(name));
        return Bytes(s.begin(), s.end());
    }

    short readInfo(const std::string &name, uint32_t type)
    {
        // Release the blocks of the last read before the record is cleared, or their pointers
        // would be lost. Clearing also means that a non-null inst or mark afterwards can only come
        // from this read.
        sysmem_freeptr(info.inst);
        sysmem_freeptr(info.mark);
        info = t_soundfileinfo{};
        return soundfile_info(name.c_str(), id, type, &info);
    }

    /* A header written by sndfile_writeheader, followed by `data` zero bytes. */
    short writeFile(const std::string &name, uint32_t type, int64_t datasize, long channels, long samplesize,
                    long rate, uint32_t compression, int64_t data = -1)
    {
        // datasize is what the header claims and data is what really follows. Left at -1, data
        // takes the value of datasize; 0 writes the header alone, which lets a test claim
        // gigabytes or a negative size without allocating them.
        t_filehandle fh = nullptr;
        EXPECT_EQ(path_createsysfile(name.c_str(), id, 0, &fh), 0);
        const short err = sndfile_writeheader(fh, type, datasize, channels, samplesize, rate, compression);
        std::vector<char> zeros(data < 0 ? datasize : data);
        t_ptr_uint count = zeros.size();
        // Samples follow only a header that was accepted, so the file of a refused header shows
        // just what the writer itself put there.
        if (err == 0 && count)
            sysfile_write(fh, &count, zeros.data());
        sysfile_close(fh);
        return err;
    }

    std::string folder;
    short id = 0;
    t_soundfileinfo info{};
};

// The format is a sign bit, a 15-bit exponent biased by 16383, and a 64-bit mantissa whose top bit
// is the integer 1. 44100 is 0xAC44 with its top bit at 2^15, so the exponent is 16383 + 15 =
// 0x400E and the mantissa starts with AC 44. For -2 the sign bit turns 40 00 into C0 00.
TEST(SoundFileNumbers, Extended80BitValues)
{
    const struct {
        double value;
        const char *bytes;
    } cases[] = {
        {44100, "40 0E AC 44 00 00 00 00 00 00"}, {48000, "40 0E BB 80 00 00 00 00 00 00"},
        {0, "00 00 00 00 00 00 00 00 00 00"},     {1, "3F FF 80 00 00 00 00 00 00 00"},
        {-2, "C0 00 80 00 00 00 00 00 00 00"},    {0.5, "3F FE 80 00 00 00 00 00 00 00"},
        {22050.5, "40 0D AC 45 00 00 00 00 00 00"},
    };
    for (const auto &c : cases) {
        unsigned char out[10];
        double_to_ieee_80(out, c.value);
        EXPECT_EQ(Bytes(out, out + 10), hex(c.bytes)) << c.value;
        // Exact comparison is fine here: these values all fit a double without rounding.
        EXPECT_EQ(aiff_extended80ToDouble(out), c.value) << c.value;
    }
    // Infinity and not-a-number read as 1.0; a huge exponent saturates to infinity, no UB.
    EXPECT_EQ(aiff_extended80ToDouble(hex("7F FF 80 00 00 00 00 00 00 00").data()), 1.0);
    EXPECT_EQ(aiff_extended80ToDouble(hex("FF FF C0 00 00 00 00 00 00 01").data()), 1.0);
    // Exponent 0x7FFE means 2^16383, far above the largest double, which is just under 2^1024.
    EXPECT_TRUE(std::isinf(aiff_extended80ToDouble(hex("7F FE 80 00 00 00 00 00 00 00").data())));
    // The exponent is not zero but the mantissa is, so the value is 0.
    EXPECT_EQ(aiff_extended80ToDouble(hex("00 01 00 00 00 00 00 00 00 00").data()), 0.0);
}

TEST_F(SoundFileHeader, WritesWaveBytes)
{
    // Up to two channels the rows have a 20-byte "fmt " chunk and a 48-byte header, so the RIFF
    // size is 48 - 8 = 0x28. The rows with 3 and 6 channels use tag 0xFFFE, a 44-byte chunk and a
    // 72-byte header, giving 0x40. Their channel mask has one bit per channel: 6 channels give
    // 0x3F, 3 give 0x07. Bytes per second are rate * channels * sample size, so 44100 * 4 =
    // 0x2B110, stored as 10B10200.
    const struct {
        long channels, samplesize, rate;
        uint32_t compression;
        const char *bytes;
    } cases[] = {
        {2, 2, 44100, code("NONE"),
         "52494646 28000000 57415645 666D7420 14000000 0100 0200 44AC0000 10B10200 0400 1000 0000 0000"
         " 64617461 00000000"},
        {1, 4, 48000, code("FL32"),
         "52494646 28000000 57415645 666D7420 14000000 0300 0100 80BB0000 00EE0200 0400 2000 0000 0000"
         " 64617461 00000000"},
        {1, 1, 8000, code("ULAW"),
         "52494646 28000000 57415645 666D7420 14000000 0700 0100 401F0000 401F0000 0100 0800 0000 0000"
         " 64617461 00000000"},
        {6, 4, 48000, code("FL32"),
         "52494646 40000000 57415645 666D7420 2C000000 FEFF 0600 80BB0000 00941100 1800 2000 1800 0000"
         " 2000 0000 3F000000 03000000 0000 1000 800000AA00389B71 64617461 00000000"},
        {3, 1, 8000, code("ALAW"),
         "52494646 40000000 57415645 666D7420 2C000000 FEFF 0300 401F0000 C05D0000 0300 0800 1800 0000"
         " 0800 0000 07000000 06000000 0000 1000 800000AA00389B71 64617461 00000000"},
    };
    for (const auto &c : cases) {
        // The row's index makes the file name. It needs c to be a reference into the table; a copy
        // would have an unrelated address.
        const std::string name = "w" + std::to_string(&c - cases) + ".wav";
        ASSERT_EQ(writeFile(name, code("WAVE"), 0, c.channels, c.samplesize, c.rate, c.compression), 0);
        EXPECT_EQ(bytesOf(name), hex(c.bytes)) << c.channels;
    }
}

TEST_F(SoundFileHeader, WritesAiffAndAuBytes)
{
    // The plain AIFF header is 54 bytes, so with 8 bytes of data the FORM size is 54 + 8 - 8 =
    // 0x36, and SSND's size is 8 + 8 = 0x10. Any compression other than NONE gives the AIFC form:
    // FVER and a longer COMM bring the header to 72 bytes. COMM's frame count is the data size
    // over the frame size, here 8 / 4 = 2. The AU header is 24 bytes and carries the data size
    // itself.
    const struct {
        uint32_t type;
        int64_t datasize;
        long channels, samplesize;
        uint32_t compression;
        const char *bytes;
    } cases[] = {
        {code("AIFF"), 8, 2, 2, code("NONE"),
         "464F524D 00000036 41494646 434F4D4D 00000012 0002 00000002 0010 400EAC44000000000000"
         " 53534E44 00000010 00000000 00000000"},
        {code("AIFF"), 8, 1, 4, code("FL32"),
         "464F524D 00000048 41494643 46564552 00000004 A2805140 434F4D4D 00000018 0001 00000002 0010"
         " 400EAC44000000000000 666C3332 00 00 53534E44 00000010 00000000 00000000"},
        {code("AIFF"), 2, 1, 1, code("ULAW"),
         "464F524D 00000042 41494643 46564552 00000004 A2805140 434F4D4D 00000018 0001 00000002 0010"
         " 400EAC44000000000000 756C6177 00 00 53534E44 0000000A 00000000 00000000"},
        {code("AIFF"), 4, 1, 2, code("sowt"),
         "464F524D 00000044 41494643 46564552 00000004 A2805140 434F4D4D 00000018 0001 00000002 0010"
         " 400EAC44000000000000 736F7774 00 00 53534E44 0000000C 00000000 00000000"},
        {code("ULAW"), 6, 2, 3, code("NONE"), "2E736E64 00000018 00000006 00000004 0000AC44 00000002"},
        {code("ULAW"), 0, 1, 1, code("ULAW"), "2E736E64 00000018 00000000 00000001 0000AC44 00000001"},
        {code("ULAW"), 0, 1, 8, code("FL64"), "2E736E64 00000018 00000000 00000007 0000AC44 00000001"},
        {code("ULAW"), 0, 1, 8, code("NONE"), "2E736E64 00000018 00000000 00000003 0000AC44 00000001"},
    };
    for (const auto &c : cases) {
        const std::string name = "w" + std::to_string(&c - cases);
        // The last argument keeps samples out of the file, so the header can be compared as the
        // whole content even where it claims data.
        ASSERT_EQ(writeFile(name, c.type, c.datasize, c.channels, c.samplesize, 44100, c.compression, 0), 0);
        EXPECT_EQ(bytesOf(name), hex(c.bytes)) << zovtest::typeText(c.type) << " "
                                                << zovtest::typeText(c.compression);
    }
}

TEST_F(SoundFileHeader, WriterRefusesWhatFieldsCannotHold)
{
    // Each row has a value its field cannot hold, or a type the writer does not take. 65536
    // channels exceed 16 bits. A data size of 0xFFFFFFFF leaves no room for the header in the
    // 32-bit RIFF size. A rate of 0x7FFFFFFF with 8-byte frames overflows the 32-bit
    // bytes-per-second field. AIFC is refused as a type to write: that form is reached through
    // AIFF with a compression.
    const struct {
        uint32_t type;
        int64_t datasize;
        long channels, samplesize, rate;
    } cases[] = {
        {code("WAVE"), 0, 0, 2, 44100},       {code("WAVE"), 0, 65536, 2, 44100},
        {code("WAVE"), 0, 2, 0, 44100},       {code("WAVE"), 0, 2, 2, 0},
        {code("WAVE"), 0xFFFFFFFFll, 2, 2, 44100}, {code("WAVE"), 0, 2, 4, 0x7FFFFFFF},
        {code("AIFF"), 0, 0, 2, 44100},       {code("AIFF"), 0, 2, 0, 44100},
        {code("AIFF"), -1, 2, 2, 44100},      {code("ULAW"), 0, 1, 2, -5},
        {code("ULAW"), 0x100000000ll, 1, 2, 44100}, {code("AIFC"), 0, 1, 2, 44100},
        {code("TEXT"), 0, 1, 2, 44100},
    };
    for (const auto &c : cases) {
        const std::string name = "r" + std::to_string(&c - cases);
        EXPECT_EQ(writeFile(name, c.type, c.datasize, c.channels, c.samplesize, c.rate, code("NONE"), 0), -1)
            << zovtest::typeText(c.type) << " " << c.datasize << " " << c.channels << " " << c.samplesize;
        // A refusal must come before the first byte is written, so no partial header is left
        // behind.
        EXPECT_TRUE(bytesOf(name).empty());
    }
    // The largest data size that fits is taken; 32 channels or more give a full mask.
    EXPECT_EQ(writeFile("m.wav", code("WAVE"), 0xFFFFFFFFll - 64, 40, 2, 44100, code("NONE"), 0), 0);
    const Bytes m = bytesOf("m.wav");
    ASSERT_EQ(m.size(), 72u);
    // The channel mask sits at 44: 12 bytes of RIFF and WAVE, 8 of chunk header, then 24 bytes
    // into "fmt ".
    EXPECT_EQ(Bytes(m.begin() + 44, m.begin() + 48), hex("FFFFFFFF"));
    // The RIFF size is 72 - 8 + (0xFFFFFFFF - 64), which is exactly 0xFFFFFFFF; one more byte of
    // data would not fit.
    EXPECT_EQ(Bytes(m.begin() + 4, m.begin() + 8), hex("FFFFFFFF"));
}

TEST_F(SoundFileHeader, WriterAnswersAFailedWrite)
{
    // The file has to exist before it can be opened for reading only. The writer then gets a
    // handle it cannot write to, and the check asks just for a non-zero error, not for a
    // particular code.
    put("ro.wav", {});
    t_filehandle fh = nullptr;
    ASSERT_EQ(path_opensysfile("ro.wav", id, &fh, PATH_READ_PERM), 0);
    const short err = sndfile_writeheader(fh, code("WAVE"), 0, 2, 2, 44100, code("NONE"));
    sysfile_close(fh);
    EXPECT_NE(err, 0);
}

TEST_F(SoundFileHeader, RoundTripsEveryFamily)
{
    // What is read back is not always what was asked for: 1-byte WAVE samples written as NONE read
    // as UNSN, and sowt reads as NONE with bigendian 0. The offset column is the header size: 48
    // or 72 for WAVE, 54 or 72 for AIFF and 24 for AU.
    const struct {
        uint32_t type;
        long channels, samplesize, rate;
        uint32_t compression;
        uint32_t readCompression;
        int64_t offset;
        int bigendian;
    } cases[] = {
        {code("WAVE"), 2, 2, 44100, code("NONE"), code("NONE"), 48, 0},
        {code("WAVE"), 1, 1, 22050, code("NONE"), code("UNSN"), 48, 0},
        {code("WAVE"), 6, 4, 48000, code("FL32"), code("FL32"), 72, 0},
        {code("WAVE"), 8, 8, 96000, code("FL64"), code("FL64"), 72, 0},
        {code("WAVE"), 3, 3, 44100, code("NONE"), code("NONE"), 72, 0},
        {code("WAVE"), 4, 1, 8000, code("ULAW"), code("ULAW"), 72, 0},
        {code("WAVE"), 1, 1, 8000, code("ALAW"), code("ALAW"), 48, 0},
        {code("AIFF"), 2, 3, 96000, code("NONE"), code("NONE"), 54, 1},
        {code("AIFF"), 2, 4, 44100, code("FL32"), code("FL32"), 72, 1},
        {code("AIFF"), 1, 8, 44100, code("FL64"), code("FL64"), 72, 1},
        {code("AIFF"), 2, 2, 44100, code("sowt"), code("NONE"), 72, 0},
        {code("AIFF"), 1, 1, 8000, code("ULAW"), code("ULAW"), 72, 1},
        {code("ULAW"), 2, 2, 44100, code("NONE"), code("NONE"), 24, 1},
        {code("ULAW"), 1, 1, 8000, code("ULAW"), code("ULAW"), 24, 1},
        {code("ULAW"), 2, 8, 44100, code("FL64"), code("FL64"), 24, 1},
    };
    for (const auto &c : cases) {
        // Thirty whole frames in every row, so the frame count can be checked against a constant:
        // 2 channels of 2 bytes make 30 * 4 = 120 bytes.
        const int64_t datasize = 30 * c.channels * c.samplesize;
        const std::string name = "rt" + std::to_string(&c - cases);
        ASSERT_EQ(writeFile(name, c.type, datasize, c.channels, c.samplesize, c.rate, c.compression), 0);
        // AU goes by two codes: the writer takes ULAW as the file type, while the reader takes
        // NxTS.
        const uint32_t readAs = c.type == code("ULAW") ? code("NxTS") : c.type;
        ASSERT_EQ(readInfo(name, readAs), 0) << zovtest::typeText(c.type) << c.channels;
        EXPECT_EQ(info.samplerate, c.rate);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.samplesize, c.samplesize);
        EXPECT_EQ(zovtest::typeText(info.compression), zovtest::typeText(c.readCompression));
        EXPECT_EQ(info.dataoffset, c.offset);
        EXPECT_EQ(info.datasize, datasize);
        EXPECT_EQ(info.frames, 30);
        EXPECT_EQ(info.framesize, c.channels * c.samplesize);
        EXPECT_EQ(info.bigendian, c.bigendian);
        EXPECT_EQ(info.filetype, readAs);
        EXPECT_EQ(std::string(info.filename), name);
    }
}

TEST_F(SoundFileHeader, TypeComesFromTheFileWhenZero)
{
    // getfiletype answers 0 with the type of a file it classifies.
    uint32_t type = 0;
    // Twelve bytes with no suffix and a zero size field are enough, so the classification here
    // rests on the content.
    put("nosuffix", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    EXPECT_EQ(getfiletype("nosuffix", id, &type), 0);
    EXPECT_EQ(type, code("WAVE"));

    ASSERT_EQ(writeFile("tone.wav", code("WAVE"), 40, 2, 2, 44100, code("NONE")), 0);
    // Type 0 asks the reader to find the type out; filetype then reports what it found. The 40
    // data bytes at 4 bytes a frame are 10 frames.
    ASSERT_EQ(readInfo("tone.wav", 0), 0);
    EXPECT_EQ(info.filetype, code("WAVE"));
    EXPECT_EQ(info.frames, 10);
    EXPECT_NE(readInfo("missing.wav", 0), 0);
    EXPECT_NE(readInfo("missing.wav", code("WAVE")), 0);
    // The file itself is a good WAVE; the refusal comes from a type that is not a sound-file type.
    EXPECT_EQ(readInfo("tone.wav", code("TEXT")), -1);
}

/* A plain WAVE with a given "fmt " payload and data chunk. */
Bytes waveWith(const Bytes &fmt, uint32_t dataClaim, std::size_t dataBytes)
{
    Bytes b;
    append(b, "RIFF");
    // The RIFF size is a placeholder until the whole length is known; putLe32 fills it in at the
    // end.
    appendLe(b, 0, 4);
    append(b, "WAVE");
    append(b, "fmt ");
    appendLe(b, uint32_t(fmt.size()), 4);
    b.insert(b.end(), fmt.begin(), fmt.end());
    // Chunks start at even offsets, so an odd payload gets a pad byte that its size field does not
    // count: a 17-byte "fmt " takes up 18 bytes.
    if (fmt.size() & 1)
        b.push_back(0);
    append(b, "data");
    appendLe(b, dataClaim, 4);
    // The bytes present are independent of dataClaim, which lets a test claim more than the file
    // holds.
    b.resize(b.size() + dataBytes);
    putLe32(b, 4, uint32_t(b.size() - 8));
    return b;
}

// The 16-byte base of a "fmt " payload at 44100 Hz. The derived fields follow from the arguments:
// 2 channels of 16 bits give 176400 bytes a second and 4 bytes a frame. 0 channels make both zero.
Bytes pcmFmt(unsigned tag, unsigned channels, unsigned bits)
{
    Bytes f;
    appendLe(f, tag, 2);
    appendLe(f, channels, 2);
    appendLe(f, 44100, 4);
    appendLe(f, 44100 * channels * bits / 8, 4);
    appendLe(f, channels * bits / 8, 2);
    appendLe(f, bits, 2);
    return f;
}

TEST_F(SoundFileHeader, ReadsWaveFormatsAndGuids)
{
    Bytes published = pcmFmt(0xFFFE, 4, 16);
    appendLe(published, 22, 2);
    appendLe(published, 16, 2);
    appendLe(published, 15, 4);
    Bytes guid = hex("01000000 0000 1000 800000AA00389B71");
    published.insert(published.end(), guid.begin(), guid.end());
    ASSERT_EQ(published.size(), 40u);

    // The layout the writer also uses: each 16-bit field after the base is followed by two zero
    // bytes, which brings the size to 44. The GUID's first three fields are in the opposite byte
    // order, 00000003 instead of 03000000, and the row expects it to be recognised as FL32.
    Bytes swapped = pcmFmt(0xFFFE, 4, 32);
    appendLe(swapped, 24, 2);
    appendLe(swapped, 0, 2);
    appendLe(swapped, 32, 2);
    appendLe(swapped, 0, 2);
    appendLe(swapped, 15, 4);
    Bytes sguid = hex("00000003 0000 0010 800000AA00389B71");
    swapped.insert(swapped.end(), sguid.begin(), sguid.end());
    ASSERT_EQ(swapped.size(), 44u);

    const struct {
        const char *name;
        Bytes fmt;
        const char *compression;
        bool posts;
    } cases[] = {
        {"published extensible", published, "????", false},
        {"swapped GUID", swapped, "FL32", false},
        {"unknown tag", pcmFmt(2, 1, 16), "????", true},
        {"float64", pcmFmt(3, 1, 64), "FL64", false},
        {"odd fmt with cbSize", [] { Bytes f = pcmFmt(1, 1, 16); f.push_back(0); return f; }(), "NONE", false},
    };
    for (const auto &c : cases) {
        // Emptied for each row, so that posted below holds only the lines of this one read.
        zov::ConsoleSink::instance().clear();
        put("f.wav", waveWith(c.fmt, 40, 40));
        ASSERT_EQ(readInfo("f.wav", code("WAVE")), 0) << c.name;
        EXPECT_EQ(zovtest::typeText(info.compression), c.compression) << c.name;
        EXPECT_EQ(info.datasize, 40) << c.name;
        EXPECT_GT(info.channels, 0);
        const std::vector<std::string> posted = consoleTexts();
        EXPECT_EQ(posted, c.posts ? std::vector<std::string>{"wave_parse: unknown WAVE_FORMAT_EXTENSIBLE SubFormat"}
                                  : std::vector<std::string>{})
            << c.name;
    }
    // These two checks look at the last row, since info still holds it; a row added after it would
    // change what they see. Its 17-byte "fmt " is padded to 18, so the data starts at 46.
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.dataoffset, 12 + 8 + 18 + 8);
}

TEST_F(SoundFileHeader, RefusesMalformedHeaders)
{
    Bytes notWave = waveWith(pcmFmt(1, 2, 16), 4, 4);
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    // One byte above the 44 that ReadsWaveFormatsAndGuids shows being accepted.
    Bytes bigFmt = waveWith(Bytes(45, 1), 0, 0);
    Bytes pcm = pcmFmt(1, 2, 16);
    // Two bytes short of the 16-byte base, so the bits-per-sample field is missing.
    Bytes smallFmt = waveWith(Bytes(pcm.begin(), pcm.begin() + 14), 0, 0);
    Bytes noChannels = waveWith(pcmFmt(1, 0, 16), 4, 4);
    Bytes noFmt = waveWith({}, 4, 4);
    // The second word is the data offset: 0x10 would put the samples inside the 24-byte header
    // itself.
    Bytes au = hex("2E736E64 00000010 00000000 00000003 0000AC44 00000001 00000000");
    Bytes auEncoding = hex("2E736E64 00000018 00000000 00000017 0000AC44 00000001");
    Bytes auMagic = hex("2E736E65 00000018 00000000 00000003 0000AC44 00000001");
    Bytes auNoChannels = hex("2E736E64 00000018 00000000 00000003 0000AC44 00000000");
    const struct {
        const char *name;
        Bytes bytes;
        uint32_t type;
    } cases[] = {
        {"RIFF not WAVE", notWave, code("WAVE")},      {"fmt of 45", bigFmt, code("WAVE")},
        {"fmt under 16", smallFmt, code("WAVE")},      {"no channels", noChannels, code("WAVE")},
        {"empty fmt", noFmt, code("WAVE")},            {"AU header under 24", au, code("NxTS")},
        {"AU encoding 23", auEncoding, code("NxTS")}, {"AU magic", auMagic, code("NxTS")},
        {"AU no channels", auNoChannels, code("NxTS")}, {"empty file", {}, code("AIFF")},
        {"empty WAVE", {}, code("WAVE")},
    };
    for (const auto &c : cases) {
        put("bad", c.bytes);
        EXPECT_EQ(readInfo("bad", c.type), -1) << c.name;
    }
}

/* An AIFF with a COMM of the given payload, an SSND and other chunks after it. */
Bytes aiffWith(const Bytes &comm, const Bytes &tail)
{
    // The FORM size is patched last, as in waveWith. The form type is AIFC in every case, even
    // when comm has no compression field, so that 18-byte COMM must be accepted there too.
    Bytes b;
    append(b, "FORM");
    appendBe(b, 0, 4);
    append(b, "AIFC");
    append(b, "COMM");
    appendBe(b, uint32_t(comm.size()), 4);
    b.insert(b.end(), comm.begin(), comm.end());
    if (comm.size() & 1)
        b.push_back(0);
    b.insert(b.end(), tail.begin(), tail.end());
    putBe32(b, 4, uint32_t(b.size() - 8));
    return b;
}

// Builds 18 bytes: channels, frame count, bits and an 80-bit rate of 44100. With a compression
// code, its four characters and two zero bytes for an empty name bring it to 24.
Bytes comm(unsigned channels, unsigned bits, const char *compression = nullptr)
{
    Bytes c;
    appendBe(c, channels, 2);
    // A fixed frame count that need not match the sound data. SizesNeverPassTheFile has 22 bytes
    // of 16-bit mono and expects 11 frames, so the count must come from the data size and not from
    // this field.
    appendBe(c, 10, 4);
    appendBe(c, bits, 2);
    Bytes rate = hex("400EAC44000000000000");
    c.insert(c.end(), rate.begin(), rate.end());
    if (compression) {
        append(c, compression);
        appendBe(c, 0, 2);
    }
    return c;
}

// SSND starts with two 32-bit fields, offset and block size, and both numbers include those 8
// bytes. ssnd(8 + 24, 32) is thus an honest chunk with 24 bytes of sound.
Bytes ssnd(uint32_t claim, std::size_t bytes)
{
    Bytes s;
    append(s, "SSND");
    appendBe(s, claim, 4);
    s.resize(s.size() + bytes);
    return s;
}

TEST_F(SoundFileHeader, ReadsAiffCodings)
{
    // The codes are taken in either case. For fl32, alaw and the like the sample size follows from
    // the code: alaw with a bits field of 16 still reads as 1 byte. A code of NONE with 4 bits
    // reads as 2 bytes, whereas 4 bits with no code at all is refused further down.
    const struct {
        const char *stored;
        unsigned bits;
        const char *compression;
        long samplesize;
        int bigendian;
    } cases[] = {
        {"fl32", 32, "FL32", 4, 1}, {"FL64", 64, "FL64", 8, 1}, {"in24", 24, "NONE", 3, 1},
        {"IN32", 32, "NONE", 4, 1}, {"alaw", 16, "ALAW", 1, 1}, {"ULAW", 16, "ULAW", 1, 1},
        {"sowt", 16, "NONE", 2, 0}, {"NONE", 8, "NONE", 1, 1}, {"NONE", 24, "NONE", 3, 1},
        {"NONE", 4, "NONE", 2, 1},
    };
    for (const auto &c : cases) {
        put("c.aifc", aiffWith(comm(2, c.bits, c.stored), ssnd(8 + 24, 32)));
        ASSERT_EQ(readInfo("c.aifc", code("AIFC")), 0) << c.stored;
        EXPECT_EQ(zovtest::typeText(info.compression), c.compression) << c.stored;
        EXPECT_EQ(info.samplesize, c.samplesize) << c.stored;
        EXPECT_EQ(info.bigendian, c.bigendian) << c.stored;
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.datasize, 24);
        // FORM header 12, COMM chunk header 8, its payload 24, then SSND's header and two fields
        // 16: 60.
        EXPECT_EQ(info.dataoffset, 12 + 8 + 24 + 16);
    }
    const Bytes mono = comm(1, 16);
    // "compression cut short" has a COMM of 18 + 2 bytes, enough for the base fields but holding
    // only half of the four-character code.
    const struct {
        const char *name;
        Bytes bytes;
    } refused[] = {
        {"unknown compression", aiffWith(comm(2, 16, "G722"), ssnd(8, 0))},
        {"COMM with 0 channels", aiffWith(comm(0, 16), ssnd(8, 0))},
        {"COMM with 4-bit samples", aiffWith(comm(1, 4), ssnd(8, 0))},
        {"COMM under 18", aiffWith(Bytes(mono.begin(), mono.begin() + 16), ssnd(8, 0))},
        {"compression cut short", aiffWith([] { Bytes c = comm(1, 16); c.push_back('f'); c.push_back('l'); return c; }(), ssnd(8, 0))},
        {"no COMM", [] { Bytes b; append(b, "FORM"); appendBe(b, 4, 4); append(b, "AIFF"); return b; }()},
        {"FORM of another kind", [] { Bytes b = aiffWith(comm(1, 16), ssnd(8, 0)); std::memcpy(b.data() + 8, "8SVX", 4); return b; }()},
    };
    // Besides the error, a refused read must leave no blocks for the caller to free.
    for (const auto &c : refused) {
        put("bad.aiff", c.bytes);
        EXPECT_EQ(readInfo("bad.aiff", code("AIFF")), -1) << c.name;
        EXPECT_EQ(info.inst, nullptr);
        EXPECT_EQ(info.mark, nullptr);
    }
}

TEST_F(SoundFileHeader, SizesNeverPassTheFile)
{
    // Data claims past the end of the file, 0xFFFFFFFF, an SSND under 8, an AU offset past the end.
    const struct {
        const char *name;
        Bytes bytes;
        uint32_t type;
        int64_t datasize;
        int64_t offset;
    } cases[] = {
        {"WAVE data claims 0xFFFFFFFF", waveWith(pcmFmt(1, 2, 16), 0xFFFFFFFF, 100), code("WAVE"), 100, 44},
        {"WAVE cut recording", waveWith(pcmFmt(1, 2, 16), 4000, 7), code("WAVE"), 7, 44},
        {"SSND claims 0xFFFFFFFF", aiffWith(comm(1, 16), ssnd(0xFFFFFFFF, 30)), code("AIFF"), 22, 54},
        {"SSND under 8", aiffWith(comm(1, 16), ssnd(3, 3)), code("AIFF"), 0, 54},
        {"AU size 0xFFFFFFFF", [] { Bytes b = hex("2E736E64 0000001C FFFFFFFF 00000003 0000AC44 00000002 00000000"); b.resize(b.size() + 40); return b; }(), code("NxTS"), 40, 28},
        {"AU offset past the end", hex("2E736E64 00001000 00000010 00000003 0000AC44 00000002"), code("NxTS"), 0, 4096},
        {"AU size past the end", [] { Bytes b = hex("2E736E64 00000018 00100000 00000003 0000AC44 00000002"); b.resize(b.size() + 12); return b; }(), code("NxTS"), 12, 24},
    };
    // The data size is the smaller of the claim and what lies after the offset. The cut recording
    // claims 4000 bytes and has 7, so it gives 7 bytes and 7 / 4 = 1 whole frame. For SSND the 8
    // field bytes come off first: 30 - 8 = 22. The offset is not pulled back: the AU row keeps
    // 4096 in a 24-byte file, with 0 bytes of data.
    for (const auto &c : cases) {
        put("s", c.bytes);
        ASSERT_EQ(readInfo("s", c.type), 0) << c.name;
        EXPECT_EQ(info.datasize, c.datasize) << c.name;
        EXPECT_EQ(info.dataoffset, c.offset) << c.name;
        EXPECT_EQ(info.frames, c.datasize / info.framesize) << c.name;
    }
}

TEST_F(SoundFileHeader, SparseThreeGigabyteWave)
{
    // 3221225472 bytes lie above the signed 32-bit limit but below the unsigned one, so a size
    // that passed through a signed 32-bit value would come back negative.
    const int64_t datasize = 3ll * 1024 * 1024 * 1024;
    ASSERT_EQ(writeFile("big.wav", code("WAVE"), datasize, 2, 2, 44100, code("NONE"), 0), 0);
    // Extending by truncate leaves a hole that reads as zeros, so the size is real without 3 GiB
    // being written. The 48 is the stereo header.
    ASSERT_EQ(truncate(at("big.wav").c_str(), 48 + datasize), 0);
    struct stat st;
    ASSERT_EQ(stat(at("big.wav").c_str(), &st), 0);
    // st_blocks counts units of 512 bytes; under 1 MiB in use shows that the file is sparse.
    ASSERT_LT(st.st_blocks * 512, 1024 * 1024) << "the file system made the file real";
    ASSERT_EQ(readInfo("big.wav", code("WAVE")), 0);
    EXPECT_EQ(info.datasize, datasize);
    EXPECT_EQ(info.frames, datasize / 4);
    EXPECT_EQ(info.dataoffset, 48);
}

/* The MARK and INST chunks of an AIFF: markers converted only when whole, pad bytes after odd
   chunks, a repeated chunk replacing the earlier one. */
TEST_F(SoundFileHeader, CopiesInstrumentAndMarkers)
{
    // A marker is a 2-byte id, a 4-byte position and a name with a count byte in front, padded to
    // an even length. Both names take 4 bytes here, 1 + 3 and 1 + 2 + 1, so the payload is 2 + 10
    // + 10 = 22.
    Bytes mark;
    append(mark, "MARK");
    appendBe(mark, 0, 4);
    appendBe(mark, 2, 2);
    appendBe(mark, 7, 2);
    appendBe(mark, 1000, 4);
    mark.push_back(3);
    append(mark, "abc"); // count + 3 is even: no pad
    appendBe(mark, 9, 2);
    appendBe(mark, 70000, 4);
    mark.push_back(2);
    append(mark, "xy");
    mark.push_back(0); // pad to even
    putBe32(mark, 4, uint32_t(mark.size() - 8));

    // Six single bytes and seven 16-bit words fill the 20-byte payload. FFFD is -3, which checks
    // that the sign survives the byte-order change.
    Bytes inst;
    append(inst, "INST");
    appendBe(inst, 20, 4);
    Bytes fields = hex("3C 00 00 7F 01 7F FFFD 0001 0007 0009 0000 0000 0000");
    inst.insert(inst.end(), fields.begin(), fields.end());

    // An unrelated chunk of odd size goes first. A reader that did not step over its pad byte
    // would find the chunks after it one byte off.
    Bytes odd;
    append(odd, "APPL");
    appendBe(odd, 3, 4);
    append(odd, "abc");
    odd.push_back(0);

    Bytes tail = odd;
    tail.insert(tail.end(), inst.begin(), inst.end());
    Bytes early = mark; // a first MARK that the later one replaces
    // Bytes 8 and 9 are the marker count, highest byte first. The early chunk says 1 and the later
    // one 2, so the count read below tells which of them was kept.
    early[8] = 0;
    early[9] = 1;
    tail.insert(tail.end(), early.begin(), early.end());
    tail.insert(tail.end(), mark.begin(), mark.end());
    // The sound data comes last, after the other chunks; 12 bytes less the two fields leave 4.
    Bytes s = ssnd(8 + 4, 12);
    tail.insert(tail.end(), s.begin(), s.end());
    put("m.aiff", aiffWith(comm(1, 16), tail));
    ASSERT_EQ(readInfo("m.aiff", code("AIFF")), 0);
    ASSERT_NE(info.inst, nullptr);
    ASSERT_NE(info.mark, nullptr);
    EXPECT_EQ(info.datasize, 4);

    int16_t v16;
    int32_t v32;
    // The blocks keep the 8-byte chunk header in front of the payload, with numbers in the
    // machine's byte order. memcpy is used because a 32-bit value can sit at an offset that is not
    // a multiple of 4, such as 22 in the marker block.
    std::memcpy(&v32, info.inst + 4, 4);
    EXPECT_EQ(v32, 20);
    std::memcpy(&v16, info.inst + 14, 2);
    EXPECT_EQ(v16, -3);
    std::memcpy(&v16, info.inst + 18, 2);
    EXPECT_EQ(v16, 7);
    std::memcpy(&v16, info.inst + 20, 2);
    EXPECT_EQ(v16, 9);
    EXPECT_EQ(static_cast<unsigned char>(info.inst[8]), 0x3C);

    // In the marker block the count is at 8, the first id at 10, its position at 12, the name's
    // count byte at 16 and its text from 17. The name takes 4 bytes, so the second marker starts
    // at 20.
    std::memcpy(&v16, info.mark + 8, 2);
    EXPECT_EQ(v16, 2);
    std::memcpy(&v16, info.mark + 10, 2);
    EXPECT_EQ(v16, 7);
    std::memcpy(&v32, info.mark + 12, 4);
    EXPECT_EQ(v32, 1000);
    EXPECT_EQ(std::string(info.mark + 17, 3), "abc");
    std::memcpy(&v16, info.mark + 20, 2);
    EXPECT_EQ(v16, 9);
    std::memcpy(&v32, info.mark + 22, 4);
    EXPECT_EQ(v32, 70000);
}

TEST_F(SoundFileHeader, MarkClaimingManyMarkersInTenBytes)
{
    // The chunk has only its count after the header, 10 bytes in all, yet claims 0xFFFFFFFF bytes
    // and 65535 markers. The read must succeed without sizing the block by either claim.
    Bytes mark;
    append(mark, "MARK");
    appendBe(mark, 0xFFFFFFFF, 4);
    appendBe(mark, 65535, 2);
    put("many.aiff", aiffWith(comm(1, 16), mark));
    ASSERT_EQ(readInfo("many.aiff", code("AIFF")), 0);
    ASSERT_NE(info.mark, nullptr);
    // Unsigned, because 65535 read as a signed 16-bit value would be -1.
    uint16_t count;
    std::memcpy(&count, info.mark + 8, 2);
    EXPECT_EQ(count, 65535);
    // The block holds what the file had, zero-filled to 272: the first marker was not whole.
    for (int i = 10; i < 272; ++i)
        ASSERT_EQ(info.mark[i], 0) << i;
}

TEST_F(SoundFileHeader, EveryCutOfAFixtureGivesARecordOrRefusal)
{
    ASSERT_EQ(writeFile("whole.aiff", code("AIFF"), 40, 2, 2, 44100, code("NONE")), 0);
    const Bytes whole = bytesOf("whole.aiff");
    // The file has a 54-byte header and 40 bytes of data, and the cuts run from 0 to 94. FORM
    // keeps its full size throughout, so from 38 bytes on, a claim larger than the file must not
    // cause a refusal.
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        put("cut.aiff", Bytes(whole.begin(), whole.begin() + cut));
        const short err = readInfo("cut.aiff", code("AIFF"));
        // Before COMM's fields are whole nothing is known; after them the data is what is there.
        if (cut < 12 + 8 + 18) {
            EXPECT_EQ(err, -1) << cut;
        } else {
            ASSERT_EQ(err, 0) << cut;
            EXPECT_EQ(info.channels, 2);
            // From 38 to 54 bytes there is a format but no sound yet, hence 0; a cut at 60 leaves
            // 6 bytes.
            EXPECT_EQ(info.datasize, cut > 54 ? int64_t(cut - 54) : 0) << cut;
        }
    }
}

/* libsndfile's view of a file: rate, channels, frames and its format word. */
struct Oracle {
    bool opened = false;
    // Zeroed, as libsndfile wants the format field to be 0 when a file with a header is opened for
    // reading.
    SF_INFO info{};
};

Oracle oracle(const std::string &path)
{
    Oracle o;
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &o.info);
    o.opened = f != nullptr;
    if (f)
        sf_close(f);
    return o;
}

std::string fixture(const std::string &name)
{
    return zovtest::fixtureFile("soundfiles/" + name);
}

TEST_F(SoundFileHeader, AgreesWithLibsndfileOnFixtures)
{
    const struct {
        const char *name;
        uint32_t type;
        const char *compression;
        int subformat;
    } cases[] = {
        {"s16_stereo.wav", code("WAVE"), "NONE", SF_FORMAT_PCM_16},
        {"u8_mono.wav", code("WAVE"), "UNSN", SF_FORMAT_PCM_U8},
        {"float_6ch.wav", code("WAVE"), "FL32", SF_FORMAT_FLOAT},
        {"s24.aiff", code("AIFF"), "NONE", SF_FORMAT_PCM_24},
        {"float.aifc", code("AIFC"), "FL32", SF_FORMAT_FLOAT},
        {"sowt.aifc", code("AIFC"), "NONE", SF_FORMAT_PCM_16},
        {"markers.aiff", code("AIFF"), "NONE", SF_FORMAT_PCM_16},
        {"ulaw.au", code("NxTS"), "ULAW", SF_FORMAT_ULAW},
    };
    for (const auto &c : cases) {
        const std::string source = fixture(c.name);
        std::ifstream in(source, std::ios::binary);
        ASSERT_TRUE(in.good()) << source;
        // readInfo looks in the test's own folder, so the fixture is copied there; libsndfile
        // reads the source directly.
        put(c.name, Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
        const Oracle o = oracle(source);
        ASSERT_TRUE(o.opened) << c.name;
        ASSERT_EQ(readInfo(c.name, c.type), 0) << c.name;
        EXPECT_EQ(info.samplerate, o.info.samplerate) << c.name;
        EXPECT_EQ(info.channels, o.info.channels) << c.name;
        EXPECT_EQ(info.frames, o.info.frames) << c.name;
        EXPECT_EQ(zovtest::typeText(info.compression), c.compression) << c.name;
        // Checks the fixture more than the reader: it confirms that the file really holds the
        // coding its row stands for.
        EXPECT_EQ(o.info.format & SF_FORMAT_SUBMASK, c.subformat) << c.name;
    }
    // The markers python3's aifc wrote, and the INST chunk added after the sound data.
    ASSERT_EQ(readInfo("markers.aiff", code("AIFF")), 0);
    // The loop ended on the AU file, so the marker file was read again to bring its blocks back
    // into info.
    ASSERT_NE(info.mark, nullptr);
    ASSERT_NE(info.inst, nullptr);
    int16_t v16;
    int32_t v32;
    std::memcpy(&v16, info.mark + 8, 2);
    EXPECT_EQ(v16, 2);
    std::memcpy(&v32, info.mark + 12, 4);
    EXPECT_EQ(v32, 10);
    EXPECT_EQ(std::string(info.mark + 17, 5), "start");
    // "start" takes 1 + 5 = 6 bytes from offset 16, so the second marker's id is at 22 and its
    // position at 24.
    std::memcpy(&v16, info.mark + 22, 2);
    EXPECT_EQ(v16, 2);
    std::memcpy(&v32, info.mark + 24, 4);
    EXPECT_EQ(v32, 400);
    std::memcpy(&v16, info.inst + 14, 2);
    EXPECT_EQ(v16, -3);
    std::memcpy(&v16, info.inst + 20, 2);
    EXPECT_EQ(v16, 2);
}

TEST_F(SoundFileHeader, LibsndfileReadsWhatWeWrite)
{
    const struct {
        uint32_t type;
        long channels, samplesize;
        uint32_t compression;
        int format;
    } cases[] = {
        {code("WAVE"), 2, 2, code("NONE"), SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {code("WAVE"), 1, 4, code("FL32"), SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {code("AIFF"), 2, 3, code("NONE"), SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {code("AIFF"), 1, 4, code("FL32"), SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {code("AIFF"), 2, 2, code("sowt"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {code("ULAW"), 2, 2, code("NONE"), SF_FORMAT_AU | SF_FORMAT_PCM_16},
        {code("ULAW"), 1, 1, code("ULAW"), SF_FORMAT_AU | SF_FORMAT_ULAW},
    };
    for (const auto &c : cases) {
        // No suffix, so the name gives libsndfile no hint of the type.
        const std::string name = "ours" + std::to_string(&c - cases);
        // The 25 frames are really written, since data is left at its default; the frame count
        // libsndfile gives then agrees with both header and file length.
        ASSERT_EQ(writeFile(name, c.type, 25 * c.channels * c.samplesize, c.channels, c.samplesize, 48000,
                            c.compression),
                  0);
        const Oracle o = oracle(at(name));
        ASSERT_TRUE(o.opened) << zovtest::typeText(c.type) << " " << zovtest::typeText(c.compression);
        EXPECT_EQ(o.info.samplerate, 48000);
        EXPECT_EQ(o.info.channels, c.channels);
        EXPECT_EQ(o.info.frames, 25);
        // Only the container and the coding are compared; the two masks leave out the byte-order
        // bits.
        EXPECT_EQ(o.info.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.format)
            << zovtest::typeText(c.type) << " " << zovtest::typeText(c.compression);
    }
}

TEST_F(SoundFileHeader, LongNamesAreCutAtACharacterBoundary)
{
    std::string name(125, 'a');
    name += "\xC3\xA9\xC3\xA9.wav"; // 'é' twice: byte 127 falls inside the second
    ASSERT_EQ(writeFile(name, code("WAVE"), 4, 1, 2, 8000, code("NONE")), 0);
    ASSERT_EQ(readInfo(name, code("WAVE")), 0);
    // The name is 133 bytes long and 127 are kept: 125 letters and one two-byte character. Nothing
    // of the second one remains, as half of it would be invalid UTF-8. Only the stored name is
    // shortened; the file was opened by its full name.
    EXPECT_EQ(std::string(info.filename), std::string(125, 'a') + "\xC3\xA9");
}

} // namespace
