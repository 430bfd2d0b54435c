/*
 * Tests file handles opened on disk files, on memory handles and on plain memory blocks, all
 * through the same sysfile calls. The tests pin down reading through a window, clamping of
 * positions, growth, end of file and what closing does. A count passed by pointer holds the bytes
 * asked for before a call and the bytes done after it. Memory stays with the caller, so the tests
 * close the file first and free the handle afterwards.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "files/filehandle.h"
#include "filestest.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

using zovtest::FilesTest;
using zovtest::real;

// The letters repeat every 26 bytes, so a read that is off by a few bytes shows up. Byte 100 is w,
// for example, since 100 % 26 is 22.
std::string numbered(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// ASSERT needs a function that returns void, so a failed open is noted here and the test goes on.
// The caller has to check the handle if it cannot do without it.
t_filehandle openReal(const std::string &path, long permission, bool create = false)
{
    t_filehandle f = nullptr;
    EXPECT_EQ(zov::files::openFileHandle(path.c_str(), permission, create, &f), 0) << path;
    return f;
}

t_handle handleWith(const std::string &bytes)
{
    t_handle h = sysmem_newhandle(bytes.size());
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    return h;
}

std::string contents(t_handle h)
{
    // A handle's bytes have no ending zero, so the length must come from the handle size.
    return std::string(*h, sysmem_handlesize(h));
}

class FileHandles : public FilesTest {};

TEST_F(FileHandles, WindowOfAForkReadsOnlyItsBytes)
{
    const std::string path = real("/window.bin");
    const std::string data = numbered(200);
    zovtest::writeFile(path, data);
    t_filehandle f = openReal(path, 1);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(sysfile_subfile(f, 100, 10), 0);

    char buffer[32] = {};
    // Asks for twice what the window holds. The read answers 0 with 10 bytes, and only the next
    // one, which finds nothing left, answers -39. On a file without a window the short read itself
    // already answers -39, as the next test shows.
    t_ptr_uint count = 20;
    EXPECT_EQ(sysfile_read(f, &count, buffer), 0);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(std::string(buffer, 10), data.substr(100, 10));
    t_ptr_uint position = 99;
    EXPECT_EQ(sysfile_getpos(f, &position), 0);
    EXPECT_EQ(position, 10u);

    count = 20;
    EXPECT_EQ(sysfile_read(f, &count, buffer), -39);
    EXPECT_EQ(count, 0u);

    // Positions inside the window are relative to its start and clamp to its ends.
    EXPECT_EQ(sysfile_setpos(f, SYSFILE_FROMLEOF, -4), 0);
    EXPECT_EQ(sysfile_getpos(f, &position), 0);
    EXPECT_EQ(position, 6u);
    count = 20;
    EXPECT_EQ(sysfile_read(f, &count, buffer), 0);
    // Position 6 in the window is byte 106 of the file, and 4 bytes remain before the window ends.
    EXPECT_EQ(std::string(buffer, count), data.substr(106, 4));
    t_ptr_uint size = 0;
    EXPECT_EQ(sysfile_geteof(f, &size), 0);
    EXPECT_EQ(size, 10u);
    count = 1;
    EXPECT_EQ(sysfile_write(f, &count, "x"), -1) << "a window is read-only";
    EXPECT_EQ(sysfile_close(f), 0);
}

TEST_F(FileHandles, ForkReadAtTheEndAnswersEndOfFileWithTheBytesRead)
{
    const std::string path = real("/short.bin");
    zovtest::writeFile(path, "abcde");
    t_filehandle f = openReal(path, 1);
    char buffer[16];
    t_ptr_uint count = 16;
    EXPECT_EQ(sysfile_read(f, &count, buffer), -39);
    EXPECT_EQ(std::string(buffer, count), "abcde");
    count = 16;
    EXPECT_EQ(sysfile_read(f, &count, buffer), -39);
    EXPECT_EQ(count, 0u);
    sysfile_close(f);
}

// The written field is the count the call reports, which may be less than the 20 bytes asked for.
struct MemoryWriteCase {
    long flags;
    t_zov_err code;
    t_ptr_uint written;
    t_ptr_uint handleSizeBeforeClose;
    t_ptr_uint handleSizeAfterClose;
};

class MemoryWrites : public FilesTest, public ::testing::WithParamInterface<MemoryWriteCase> {};

TEST_P(MemoryWrites, WriteTwentyBytesIntoSixteen)
{
    const MemoryWriteCase &c = GetParam();
    t_handle h = handleWith(numbered(16));
    t_filehandle f = nullptr;
    ASSERT_EQ(sysfile_openhandle(h, c.flags, &f), 0);
    const std::string data(20, 'Z');
    t_ptr_uint count = 20;
    EXPECT_EQ(sysfile_write(f, &count, data.data()), c.code);
    EXPECT_EQ(count, c.written);
    EXPECT_EQ(sysmem_handlesize(h), c.handleSizeBeforeClose);
    EXPECT_EQ(sysfile_close(f), 0);
    EXPECT_EQ(sysmem_handlesize(h), c.handleSizeAfterClose) << "the caller's handle outlives the file";
    if (c.written) {
        EXPECT_EQ(std::string(*h, c.written), data.substr(0, c.written));
    }
    sysmem_freehandle(h);
}

// The growing cases end at 40, twice the 20 bytes needed and not twice the old size of 16. Closing
// cuts the handle back to the 20 bytes in use, unless 0x4 or 0x400 is set.
INSTANTIATE_TEST_SUITE_P(
    Flags, MemoryWrites,
    ::testing::Values(MemoryWriteCase{0, -1, 0, 16, 16},           // read-only memory
                      MemoryWriteCase{0x80, 0, 16, 16, 16},        // cut to what fits
                      MemoryWriteCase{0x180, 0, 20, 40, 20},       // grows to twice, cut on close
                      MemoryWriteCase{0x180 | 0x4, 0, 20, 40, 40},  // 0x4 leaves the memory alone
                      MemoryWriteCase{0x180 | 0x400, 0, 20, 40, 40}));

TEST_F(FileHandles, MemoryPositionsClampToTheFile)
{
    struct Case {
        long mode;
        t_ptr_int offset;
        t_ptr_uint from;
        t_ptr_uint expected;
    };
    // The file has 10 bytes, so -4 from the end is 6. From mark 6, adding 9 gives 15, which is
    // held at 10, and subtracting 9 is held at 0. SYSFILE_ATMARK ignores its offset: 3 given at
    // mark 4 stays 4.
    const Case cases[] = {{SYSFILE_FROMLEOF, -4, 0, 6}, {SYSFILE_FROMSTART, -4, 5, 0}, {SYSFILE_FROMSTART, 20, 0, 10},
                          {SYSFILE_FROMMARK, 3, 6, 9},  {SYSFILE_FROMMARK, 9, 6, 10},  {SYSFILE_FROMMARK, -9, 6, 0},
                          {SYSFILE_FROMLEOF, 5, 0, 10}, {SYSFILE_FROMLEOF, -20, 8, 0}, {SYSFILE_ATMARK, 3, 4, 4}};
    char data[10] = {};
    t_filehandle f = nullptr;
    ASSERT_EQ(sysfile_openptrsize(data, sizeof data, 0, &f), 0);
    for (const Case &c : cases) {
        ASSERT_EQ(sysfile_setpos(f, SYSFILE_FROMSTART, static_cast<t_ptr_int>(c.from)), 0);
        EXPECT_EQ(sysfile_setpos(f, c.mode, c.offset), 0);
        t_ptr_uint position = 99;
        EXPECT_EQ(sysfile_getpos(f, &position), 0);
        EXPECT_EQ(position, c.expected) << "mode " << c.mode << " offset " << c.offset << " from " << c.from;
    }
    sysfile_close(f);
}

TEST_F(FileHandles, PointerFilesNeverGrowAndLeaveThePointerToTheCaller)
{
    char data[8] = "abcdefg";
    t_filehandle f = nullptr;
    // The flag 0x100 asks for growth, which is refused because a caller's plain block cannot be
    // resized.
    EXPECT_EQ(sysfile_openptrsize(data, 8, 0x100, &f), -1);
    ASSERT_EQ(sysfile_openptrsize(data, 8, 0x80, &f), 0);
    t_ptr_uint count = 3;
    EXPECT_EQ(sysfile_write(f, &count, "XYZ"), 0);
    EXPECT_EQ(sysfile_seteof(f, 9), -1) << "beyond the block";
    EXPECT_EQ(sysfile_seteof(f, 5), 0);
    t_ptr_uint size = 0;
    sysfile_geteof(f, &size);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(sysfile_close(f), 0);
    // Cutting the file to 5 bytes changed its logical size alone: the bytes after XYZ are still in
    // the block.
    EXPECT_STREQ(data, "XYZdefg");
}

// The t_object has to come first, because the object system treats a pointer to the whole struct
// as a pointer to it.
struct Closed {
    t_object ob;
    long closes;
};

void closedFclose(Closed *x) { ++x->closes; }

TEST_F(FileHandles, AttachedObjectHearsTheClose)
{
    t_class *c = class_new("filehandle_close_listener", nullptr, nullptr, sizeof(Closed), nullptr, 0);
    // The method has to be registered under this name, which is the message an attached object
    // receives when its file is closed.
    class_addmethod(c, zov::asMethod(&closedFclose), "fclose", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    auto *listener = static_cast<Closed *>(object_alloc(c));
    // object_alloc runs no C++ constructor, so the counter is set by hand.
    listener->closes = 0;
    t_handle h = handleWith("abc");
    t_filehandle f = nullptr;
    sysfile_openhandle(h, 0, &f);
    sysfile_setobject(f, &listener->ob);
    sysfile_close(f);
    EXPECT_EQ(listener->closes, 1);
    object_free(listener);
    sysmem_freehandle(h);
}

TEST_F(FileHandles, ReadToHandleAndPointerHoldWhatFollowsThePosition)
{
    t_handle h = handleWith("0123456789");
    t_filehandle f = nullptr;
    sysfile_openhandle(h, 0, &f);
    sysfile_setpos(f, SYSFILE_FROMSTART, 4);
    char **whole = nullptr;
    EXPECT_EQ(sysfile_readtohandle(f, &whole), 0);
    EXPECT_EQ(contents(whole), "456789");
    // The call allocated this handle, and freeing it is up to the caller. The same goes for the
    // pointer below.
    sysmem_freehandle(whole);
    sysfile_setpos(f, SYSFILE_FROMSTART, 7);
    char *p = nullptr;
    EXPECT_EQ(sysfile_readtoptr(f, &p), 0);
    EXPECT_EQ(std::string(p, sysmem_ptrsize(p)), "789");
    sysmem_freeptr(p);
    // The read before went up to the end, so nothing follows the position. p was freed above and
    // must not be used after this call.
    EXPECT_EQ(sysfile_readtoptr(f, &p), -1) << "nothing left to read";
    sysfile_close(f);
    sysmem_freehandle(h);
}

TEST_F(FileHandles, SpoolCopyCopiesTheWholeSourceAndCutsTheDestination)
{
    const std::string source = numbered(10000);
    const std::string dst = real("/spool.bin");
    // Twice as long as the source, so a copy that did not cut the file would leave 10000 old bytes
    // behind.
    zovtest::writeFile(dst, std::string(20000, 'q'));
    t_handle h = handleWith(source);
    t_filehandle in = nullptr;
    sysfile_openhandle(h, 0, &in);
    t_filehandle out = openReal(dst, 3);
    EXPECT_EQ(sysfile_spoolcopy(in, out, 0), 0);
    sysfile_close(out);
    EXPECT_EQ(zovtest::readFile(dst), source);

    // The first failed write is the answer, not a success.
    sysfile_setpos(in, SYSFILE_FROMSTART, 0);
    // On Linux /dev/full can be opened, but each write to it fails for lack of space, which makes
    // the copy fail at the write and not at the open.
    t_filehandle full = openReal("/dev/full", 2);
    EXPECT_EQ(sysfile_spoolcopy(in, full, 0), -36);
    sysfile_close(full);
    sysfile_close(in);
    sysmem_freehandle(h);
}

} // namespace
