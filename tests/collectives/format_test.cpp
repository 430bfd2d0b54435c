/* The container format: the writer byte for byte against fixtures made by an independent
   generator (tests/fixtures/collectives/make_fixtures.py), string padding, the reader's
   translations and skips, and the refusals of damaged directories. */
#include "collectivetest.h"

#include <cstdlib>
#include <filesystem>

#include "files/fileoperations.h"
#include "kernel/consolesink.h"
#include "fixturefiles.h"

namespace {

using zovtest::be32;
using zovtest::chunk;

using zovtest::code;
using zovtest::EntrySpec;
using zovtest::MemoryCollective;

std::string formatFixture(const char *name)
{
    return zovtest::readFile(zovtest::fixtureFile(std::string("collectives/") + name));
}

// The payload is one 32-bit number, so the subchunk is 12 bytes long: four for its type, four for
// its size and four for the value.
std::string value(const char *type, uint32_t v) { return chunk(type, be32(v)); }

/* A container with the given directory bytes after the entry data. */
std::string container(const std::string &data, const std::string &directory)
{
    // The 16-byte header holds the type, its own size and the 64-bit directory offset, high word
    // first. Entry data follows at 16 without padding, so with "abc" as data the directory starts
    // at 19 and the offset words are 0 and 19.
    const uint64_t offset = 16 + data.size();
    return "zv@c" + be32(16) + be32(static_cast<uint32_t>(offset >> 32)) + be32(static_cast<uint32_t>(offset)) + data +
           directory;
}

TEST(CollectiveFormat, WriterMatchesTheIndependentFixturesByteForByte)
{
    EXPECT_EQ(zovtest::writtenCollective({}), formatFixture("empty.zvc"));
    // 24 is the smallest container: the 16-byte header and an empty 'dlst' of eight bytes, just
    // its type and size.
    EXPECT_EQ(formatFixture("empty.zvc").size(), 24u);
    // The names are 3, 4 and 11 characters long, so with their NUL they need 4, 5 and 12 bytes,
    // and only the second needs padding. The date 3000000000 is above 2^31 - 1, so it survives
    // only if the writer keeps it unsigned; the second entry has no data at all.
    EXPECT_EQ(zovtest::writtenCollective({{"abc", "first", code("TEXT"), 1, 3000000000u},
                                          {"ABCD", "", code("JSON"), 16, 0},
                                          {"Mixed.Name1", "third file", code("zovb"), 32, 12345}}),
              formatFixture("three.zvc"));
}

TEST(CollectiveFormat, StringChunksArePaddedToFourBytes)
{
    struct Case {
        const char *text;
        uint32_t size;
    };
    // The size counts the eight bytes of type and size, then the text with its NUL rounded up to
    // four. "abc" takes 3 + 1 = 4 and gives 12; "abcd" takes 5, rounded to 8, and gives 16; eleven
    // letters take 12 and give 20. The empty string still stores its NUL, so it gives 12 as well.
    for (const Case &c : {Case{"abc", 12}, Case{"abcd", 16}, Case{"abcdefghijk", 20}, Case{"", 12}}) {
        t_handle memory = sysmem_newhandle(0);
        t_filehandle fh = nullptr;
        ASSERT_EQ(sysfile_openhandle(memory, FILEHANDLE_GROWABLE | FILEHANDLE_WRITABLE, &fh), 0);
        t_xpcoll *x = nullptr;
        ASSERT_EQ(xpcoll_beginwritetofilehandle(nullptr, 0, fh, &x), 0);
        ASSERT_EQ(xpcoll_writechunkstring(x, code("fnam"), c.text), 0);
        sysfile_close(fh);
        // The test has closed the file itself and never calls xpcoll_endwrite, so the collective
        // must not still point at the closed handle when it is freed.
        x->c_fh = nullptr;
        object_free(x);
        // Beginning the write has already put the 16-byte container header into the memory file,
        // so the string chunk starts right after it.
        const std::string bytes(*memory + 16, sysmem_handlesize(memory) - 16);
        sysmem_freehandle(memory);
        ASSERT_EQ(bytes.size(), c.size) << c.text;
        // The stored size word covers the whole chunk, padding included, so a reader that adds it
        // to the chunk's start lands on the next chunk.
        EXPECT_EQ(bytes.substr(4, 4), be32(c.size)) << c.text;
        // What follows the text must be zero bytes only. For "abcd" that is 16 - 8 - 4 = 4 of
        // them: the NUL and three bytes of padding.
        EXPECT_EQ(bytes.substr(8), std::string(c.text) + std::string(c.size - 8 - std::strlen(c.text), '\0'));
    }
}

TEST(CollectiveFormat, ReaderTranslatesSkipsAndKeepsTheStoredCase)
{
    // The length 8 is given because the string would otherwise end before its NUL; seven letters
    // and the NUL need no padding. Size 3 and offset 16 point at "abc" just behind the header.
    // 'zzzz' is a type the reader does not know, and it must step over it to reach the 'flag' and
    // 'cksm' behind it.
    const std::string dire = chunk("dire", value("type", code("xcfm")) + chunk("fnam", std::string("Ext.Mxo\0", 8)) +
                                               value("sz32", 3) + value("of32", 16) + value("zzzz", 7) +
                                               value("flag", 1) + value("cksm", 99));
    // The junk chunk stands before the 'dire', so the entry is found only if the reader moves on
    // by the junk chunk's size.
    const std::string bytes = container("abc", chunk("dlst", chunk("junk", "1234") + dire));
    MemoryCollective m(bytes);
    ASSERT_NE(m.x, nullptr);
    auto entries = zovtest::entriesOf(m.x);
    ASSERT_EQ(entries.size(), 1u) << "a chunk other than 'dire' inside 'dlst' is skipped";
    // The stored type 'xcfm' comes out as 'iLaF'. The file name keeps its capitals while the
    // lookup name is lowered, which lets searches ignore case. No 'dcpt' was given, and the
    // decryptor is then the empty symbol, not null, so it can be read without a test.
    t_xpcentry *e = entries[0];
    EXPECT_EQ(e->e_type, code("iLaF"));
    EXPECT_STREQ(e->e_filename->s_name, "Ext.Mxo");
    EXPECT_STREQ(e->e_lookupname->s_name, "ext.mxo");
    EXPECT_EQ(e->e_checksum, 99);
    EXPECT_EQ(e->e_mergeaction, MERGEACTION_USECOLLECTIVE);
    EXPECT_STREQ(e->e_decryptor->s_name, "");
    EXPECT_EQ(zovtest::entryBytes(m.x, e), "abc");
}

TEST(CollectiveFormat, DamagedDirectoriesAreRefused)
{
    // This record is valid by itself, so where it is used the refusal must come from the damage
    // around it.
    const std::string goodDire = chunk("dire", value("type", code("TEXT")) + value("sz32", 0) + value("of32", 16));
    struct Case {
        const char *what;
        std::string bytes;
    };
    // One byte less than the header needs.
    std::string shortHeader = container("", chunk("dlst", "")).substr(0, 15);
    std::string offsetPast = container("", chunk("dlst", ""));
    // Bytes 8 to 15 hold the directory offset. From 17, only 7 of the 24 bytes are left, fewer
    // than the eight that a chunk's type and size take.
    offsetPast.replace(8, 8, be32(0) + be32(17));
    std::string offsetHuge = container("", chunk("dlst", ""));
    // Adding the eight bytes of a chunk's type and size to this offset wraps to 0 in 64 bits, so a
    // bounds test made by adding would accept it. The reader has to compare against the bytes that
    // remain.
    offsetHuge.replace(8, 8, be32(0xFFFFFFFF) + be32(0xFFFFFFF8));
    std::string sizeHuge = container("", chunk("dlst", goodDire));
    // The 'dlst' type is at 16, right after the header, so its size word is at 20.
    sizeHuge.replace(20, 4, be32(0xFFFFFFFF));
    // A subchunk of size 0 would never move the reader forward, and one of 64 claims more than its
    // parent's 12 bytes of content. The longest name has 512 letters, its NUL and three zeros, 516
    // bytes in all: it is terminated and padded correctly, so its length alone must cause the
    // refusal.
    const Case cases[] = {
        {"header under 16 bytes", shortHeader},
        {"directory offset past the end", offsetPast},
        {"directory offset 0xFFFFFFFFFFFFFFF8", offsetHuge},
        {"'dlst' size 0xFFFFFFFF", sizeHuge},
        {"first chunk not 'dlst'", container("", chunk("dlsx", goodDire))},
        {"a 0-size subchunk", container("", chunk("dlst", std::string("dire") + be32(0)))},
        {"a subchunk past its parent", container("", chunk("dlst", std::string("dire") + be32(64) + "xxxx"))},
        {"a value under 4 bytes", container("", chunk("dlst", chunk("dire", chunk("sz32", "ab"))))},
        {"a string without NUL", container("", chunk("dlst", chunk("dire", chunk("fnam", "abcd"))))},
        {"a string of 512 bytes", container("", chunk("dlst", chunk("dire", chunk("fnam", std::string(512, 'a') + '\0' +
                                                                                           std::string(3, '\0')))))},
    };
    for (const Case &c : cases) {
        // A refusal shows as a null collective. The check does not stop the loop, so one run
        // reports each damaged case that was accepted.
        MemoryCollective m(c.bytes);
        EXPECT_EQ(m.x, nullptr) << c.what;
    }
}

TEST(CollectiveFormat, WrittenEntriesReadBackWithTheirFields)
{
    t_handle memory = sysmem_newhandle(0);
    t_filehandle fh = nullptr;
    ASSERT_EQ(sysfile_openhandle(memory, FILEHANDLE_GROWABLE | FILEHANDLE_WRITABLE, &fh), 0);
    t_xpcoll *x = nullptr;
    ASSERT_EQ(xpcoll_beginwritetofilehandle("w", 0, fh, &x), 0);
    t_handle data = sysmem_newhandle(4);
    std::memcpy(*data, "DATA", 4);
    t_xpcentry *res = xpcoll_addhandle(x, data, "pict", code("rsrc"), code("PICT"), 128, 0, 7);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->e_flags & XPCENTRY_FLAG_HIDDEN, XPCENTRY_FLAG_HIDDEN) << "a resource type hides the entry";
    // Fields set on the returned entry still reach the file, because the directory is written by
    // xpcoll_endwrite and not when the data is added.
    res->e_rsrcname = gensym("Picture");
    t_xpcentry *plain = xpcoll_addhandle(x, data, "Plain.txt", code("TEXT"), 0, 0, 8, 9);
    plain->e_author = gensym("someone");
    // Both entries were made from this one handle. Their bytes are already in the container, so
    // the caller may free it before the write ends.
    sysmem_freehandle(data);
    ASSERT_EQ(xpcoll_endwrite(x), 0);
    object_free(x);
    const std::string bytes(*memory, sysmem_handlesize(memory));
    sysmem_freehandle(memory);
    EXPECT_EQ(bytes.find("dcpt"), std::string::npos) << "no encryptor exists, so nothing names a decryptor";
    // The search starts behind the 16-byte header and the two 4-byte payloads, so a match lies in
    // the directory.
    EXPECT_EQ(bytes.find("rsrc", 40) != std::string::npos, true);

    MemoryCollective m(bytes);
    ASSERT_NE(m.x, nullptr);
    auto entries = zovtest::entriesOf(m.x);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->e_rsrctype, code("PICT"));
    EXPECT_EQ(entries[0]->e_rsrcid, 128);
    EXPECT_STREQ(entries[0]->e_rsrcname->s_name, "Picture");
    EXPECT_EQ(xpcoll_getnamedentry(m.x, "pict"), nullptr) << "hidden entries are never found by name";
    EXPECT_STREQ(entries[1]->e_author->s_name, "someone");
    // The flags come back exactly as given, so no hidden bit was added to an entry without a
    // resource type.
    EXPECT_EQ(entries[1]->e_flags, 8);
    EXPECT_EQ(entries[1]->e_moddate, 9);
    EXPECT_EQ(entries[1]->e_rsrctype, 0u) << "'rsrc' fields are written only for resource entries";
    EXPECT_EQ(zovtest::entryBytes(m.x, entries[1]), "DATA");
}

TEST(CollectiveFormat, AFailedWriteRemovesThePartialFileAndAnswersMinusOne)
{
    const short folder = zovtest::folderId(zovtest::real("/Users/someone/Documents"));
    t_xpcoll *x = nullptr;
    ASSERT_EQ(xpcoll_beginwrite("broken.zvc", folder, &x), 0);
    ASSERT_NE(x, nullptr);
    // An entry that would end past 2^31 - 1 cannot be stored in 32 bits.
    ASSERT_EQ(sysfile_setpos_64(x->c_fh, SYSFILE_FROMSTART, 0x7FFFFFF0), 0);
    // Writing starts at 0x7FFFFFF0, which is 2147483632; 64 bytes more would end at 2147483696,
    // past the limit of 2147483647.
    t_handle data = sysmem_newhandle(64);
    EXPECT_EQ(xpcoll_addhandle(x, data, "big", code("TEXT"), 0, 0, 0, 0), nullptr);
    sysmem_freehandle(data);
    zov::ConsoleSink::instance().clear();
    // The failure of the entry is remembered by the collective: ending the write reports it on the
    // console, deletes the file and answers -1. The caller still has to free the collective
    // afterwards.
    EXPECT_EQ(xpcoll_endwrite(x), -1);
    object_free(x);
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{"broken.zvc: error -2 writing collective"});
    EXPECT_FALSE(std::filesystem::exists(zovtest::real("/Users/someone/Documents/broken.zvc")));
}

TEST(CollectiveFormat, AWrittenFileOpensAsAVolume)
{
    const short folder = zovtest::folderId(zovtest::real("/Users/someone/Documents"));
    t_xpcoll *x = nullptr;
    ASSERT_EQ(xpcoll_beginwrite("made.zvc", folder, &x), 0);
    t_handle data = sysmem_newhandle(5);
    std::memcpy(*data, "hello", 5);
    ASSERT_NE(xpcoll_addhandle(x, data, "Hello.txt", code("TEXT"), 0, 0, 0, 0), nullptr);
    sysmem_freehandle(data);
    long low = 0;
    short vol = 0;
    // The entry is already stored at this point, so the search fails because of the unfinished
    // write and not because the name is unknown.
    EXPECT_EQ(xpcoll_filesearch("hello.txt", 0, &vol, nullptr, nullptr, 0, &low), -1)
        << "a collective being written is never found";
    ASSERT_EQ(xpcoll_endwrite(x), 0);
    object_free(x);

    t_xpcoll *opened = xpcoll_open("made.zvc", folder, code("zv@c"), 0, 0, nullptr);
    ASSERT_NE(opened, nullptr);
    // This reference is the one that keeps the collective alive; giving it back at the end frees
    // it.
    xpcoll_reference(opened);
    // The number is kept apart because the collective itself can no longer be asked once it is
    // freed.
    const short openedVol = xpcoll_getvol(opened);
    ASSERT_EQ(xpcoll_fromvolid(openedVol), opened);
    t_filehandle fh = nullptr;
    // A collective's volume number can stand where a folder's path number is expected, and the
    // entry is found although the case of its name differs.
    ASSERT_EQ(path_opensysfile("HELLO.TXT", xpcoll_getvol(opened), &fh, 1), 0);
    char text[16] = {};
    // The count goes in as the 16 bytes of the buffer and comes back as the 5 bytes read.
    t_ptr_uint count = sizeof text;
    sysfile_read(fh, &count, text);
    EXPECT_EQ(std::string(text, count), "hello") << "the window ends at the entry's end";
    // An open entry handle counts as a user of the collective, so it must be closed first for the
    // dereference below to be the last one.
    sysfile_close(fh);
    xpcoll_dereference(opened);
    EXPECT_EQ(xpcoll_fromvolid(openedVol), nullptr) << "freed with its last user";
}

} // namespace

namespace {

TEST(CollectiveFormat, TheDirectoryDumpShowsEachRecord)
{
    zov::ConsoleSink::instance().setEcho(false);
    // The dump is printed while a collective is opened, so the switch has to be on before the
    // fixture is read. It is global, and is turned off below so that later tests do not get the
    // extra lines.
    xpcoll_setdebug(1);
    zov::ConsoleSink::instance().clear();
    {
        zovtest::MemoryCollective m(formatFixture("three.zvc"));
        ASSERT_NE(m.x, nullptr);
    }
    xpcoll_setdebug(0);
    std::vector<std::string> lines = zovtest::consoleTexts();
    // One header line and the nine compared below must exist before the vector is cut.
    ASSERT_GE(lines.size(), 10u);
    lines.erase(lines.begin()); // the header line names the collective's address
    const std::vector<std::string> first(lines.begin(), lines.begin() + 9);
    // 3,000,000,000 seconds after 1904 is 24 January 1999, 05:20:00.
    EXPECT_EQ(first, (std::vector<std::string>{"--- chunk type dire:", "  filetype: TEXT", "  filename: abc",
                                               "  size: 5", "  offset: 16", "  item flags: 1",
                                               "  file mod date: 1/24/1999, 5:20:0", "-------",
                                               "--- chunk type dire:"}));
    // Only the start is compared; what the line says after it is left open.
    EXPECT_EQ(lines.back().rfind("---- end of directory for ", 0), 0u);
}

} // namespace
