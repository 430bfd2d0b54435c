/*
 * Checks toolfile objects as readers over a memory handle, as readers of a file on disk and as
 * writers. Passing type 0 to toolfile_new opens a file for reading, and passing a file type opens
 * one for writing. A writer's bytes reach the target when the object is freed, so the writer tests
 * look at the target before and after object_free.
 */
#include <cstring>
#include <string>
#include <vector>

#include "filereplacement.h"
#include "files/toolfile.h"
#include "kernel/memory.h"
#include "object/objects.h"

namespace {

using zovtest::FileSizeLimit;
using zovtest::readFile;
using zovtest::writeFile;

constexpr uint32_t kZovb = zovtest::code("zovb");

// The caller owns the handle and releases it with sysmem_freehandle. Empty input skips the copy,
// as there is nothing to move.
t_handle handleOf(const std::string &bytes)
{
    t_handle h = sysmem_newhandle(bytes.size());
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

using ToolFiles = zovtest::WrittenFilesTest;

TEST_F(ToolFiles, MemoryReaderIsClampedToItsHandle)
{
    t_handle h = handleOf("abc");
    // The handle holds 3 bytes: a size of 100 is cut to 3, and -5 counts as 0.
    const long sizes[] = {100, 3, 2, 0, -5};
    const char *expected[] = {"abc", "abc", "ab", "", ""};
    for (size_t i = 0; i < std::size(sizes); i++) {
        t_toolfile *t = toolfile_fromhandle(h, sizes[i]);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(toolfile_length(t), static_cast<t_ptr_int>(std::strlen(expected[i]))) << sizes[i];
        std::string read;
        for (long c = toolfile_getc(t); c >= 0; c = toolfile_getc(t))
            read.push_back(static_cast<char>(c));
        EXPECT_EQ(read, expected[i]) << sizes[i];
        EXPECT_EQ(toolfile_getc(t), -1);
        object_free(t);
    }
    // Locking answers the previous state, so 0 means the readers left the handle unlocked. The
    // handle also outlives them and is freed here.
    EXPECT_EQ(sysmem_lockhandle(h, 0), 0) << "the handle's lock state is given back";
    sysmem_freehandle(h);
}

TEST_F(ToolFiles, ReadsBigEndianValuesAndSeeks)
{
    // The length is given because the data holds a zero byte, at which the literal would otherwise
    // end.
    std::string bytes("\x01\x02\x03\x04\xFF\xFE\x00\x10\x7F", 9);
    writeFile(at("values"), bytes);
    t_toolfile *t = toolfile_new("values", id, 0);
    ASSERT_NE(t, nullptr);
    int32_t longs[3] = {};
    // Nine bytes hold two whole 32-bit values, so asking for three yields two.
    EXPECT_EQ(toolfile_longfrombigendian(t, longs, 3), 2);
    EXPECT_EQ(longs[0], 0x01020304);
    EXPECT_EQ(longs[1], static_cast<int32_t>(0xFFFE0010));
    EXPECT_EQ(toolfile_seek(t, 4), 0);
    int16_t shorts[5] = {};
    // From offset 4 there are five bytes left, which make two shorts: FF FE is -2 and 00 10 is 16.
    // The odd last byte is not counted.
    EXPECT_EQ(toolfile_shortfrombigendian(t, shorts, 5), 2);
    EXPECT_EQ(shorts[0], -2);
    EXPECT_EQ(shorts[1], 0x0010);
    EXPECT_EQ(toolfile_length(t), 9);
    object_free(t);
}

TEST_F(ToolFiles, ReadsFilesLongerThanItsBufferBeforeAndAfterBurp)
{
    std::string bytes;
    // The extra 17 bytes leave the last buffer partly filled. Values pass 127 from i = 19 on, so
    // toolfile_getc must return bytes as non-negative numbers or the loop below would stop early.
    for (int i = 0; i < 3 * TOOLFILE_BUFSIZE + 17; i++)
        bytes.push_back(static_cast<char>(i * 7));
    writeFile(at("long"), bytes);
    t_toolfile *t = toolfile_new("long", id, 0);
    ASSERT_NE(t, nullptr);
    std::vector<char> first(700);
    ASSERT_EQ(toolfile_fread(t, first.data(), 700), 700);
    EXPECT_EQ(std::string(first.data(), 700), bytes.substr(0, 700));
    ASSERT_EQ(toolfile_burp(t), 0);
    std::string rest;
    for (long c = toolfile_getc(t); c >= 0; c = toolfile_getc(t))
        rest.push_back(static_cast<char>(c));
    EXPECT_EQ(rest, bytes.substr(700)) << "the position survives the burp";
    EXPECT_EQ(toolfile_seek(t, 1), 0);
    EXPECT_EQ(toolfile_getc(t), 7);
    toolfile_freedata(t);
    EXPECT_EQ(toolfile_getc(t), -1);
    object_free(t);
}

TEST_F(ToolFiles, WriterReplacesItsTargetWhenFreed)
{
    writeFile(at("out"), "old contents");
    t_toolfile *t = toolfile_new("out", id, kZovb);
    ASSERT_NE(t, nullptr);
    std::string data(1500, 'x');
    EXPECT_EQ(toolfile_fwrite(t, data.data(), static_cast<long>(data.size())), 1500);
    EXPECT_EQ(toolfile_putc(t, 'y'), 0);
    EXPECT_EQ(readFile(at("out")), "old contents");
    EXPECT_EQ(toolfile_getc(t), -1) << "a writer reads nothing";
    object_free(t);
    EXPECT_EQ(readFile(at("out")), data + "y");
    // The folder holds the target alone, so no intermediate file is left beside it.
    EXPECT_EQ(names(), std::vector<std::string>{"out"});
}

TEST_F(ToolFiles, WriterThatFailedLeavesTheTarget)
{
    writeFile(at("out"), "old contents");
    t_toolfile *t = toolfile_new("out", id, kZovb);
    ASSERT_NE(t, nullptr);
    {
        FileSizeLimit limit(1000);
        std::string data(3000, 'x');
        // The 3000 bytes exceed the limit of 1000. The result is not looked at here, because the
        // error must still be reported by toolfile_error after the limit is gone.
        toolfile_fwrite(t, data.data(), static_cast<long>(data.size()));
    }
    EXPECT_EQ(toolfile_error(t), -1);
    object_free(t);
    EXPECT_EQ(readFile(at("out")), "old contents");
    EXPECT_EQ(names(), std::vector<std::string>{"out"});
}

// Versions 2 and 3 are accepted with 0 and the others answer 1. The object keeps the version it
// accepted last.
TEST_F(ToolFiles, ChecksVersions)
{
    t_handle h = handleOf("x");
    t_toolfile *t = toolfile_fromhandle(h, 1);
    for (long v : {0L, 1L, 4L, 0x01000000L})
        EXPECT_EQ(toolfile_check(t, v), 1) << v;
    EXPECT_EQ(toolfile_check(t, 2), 0);
    EXPECT_EQ(toolfile_check(t, 3), 0);
    EXPECT_EQ(t->t_version, 3);
    object_free(t);
    sysmem_freehandle(h);
    EXPECT_EQ(toolfile_new("absent", id, 0), nullptr);
}

} // namespace
