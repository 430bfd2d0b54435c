/* Open collectives: volume ids, case-free lookups and their flags, user counts and the delayed
   release, entry windows, decryptors, and what is written into the temporary folders. */
#include "collectivetest.h"

#include "object/atomaccessors.h"

#include <chrono>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "collectives/collectivesstartup.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/startupfolders.h"
#include "kernel/appservices.h"
#include "kernel/consolesink.h"
#include "kernel/dispatch.h"
#include "kernel/objectmaker.h"
#include "object/classes.h"
#include "time/clocks.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"

namespace {

using zovtest::listing;

using zovtest::code;
using zovtest::MemoryCollective;

// Gives the lookup tests one entry of each kind: main and loaded, a name with a literal "*", low
// priority, and plain. Names mix upper and lower case so that lookups must fold it. The type "PNG
// " is filled to four characters with a space.
const std::vector<zovtest::EntrySpec> sample = {
    {"Main.json", "{ }", code("JSON"), XPCENTRY_FLAG_MAIN | XPCENTRY_FLAG_LOAD},
    {"init*prefs", "init", code("TEXT"), 0},
    {"Low.txt", "low", code("TEXT"), XPCENTRY_FLAG_LOWPRIORITY},
    {"Picture.png", "png", code("PNG "), 0},
};

// Tests compare the whole console text with an exact list, so each starts from an empty sink;
// lines left by an earlier test would break the comparison.
class Volumes : public ::testing::Test {
protected:
    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
    }
};

TEST_F(Volumes, CollectivesOpenedOneAfterTheOtherGetConsecutiveVolumeIds)
{
    // Declarators are initialised from left to right, so a is opened before b and gets the lower
    // id.
    MemoryCollective a(zovtest::writtenCollective(sample)), b(zovtest::writtenCollective(sample));
    ASSERT_TRUE(a.x && b.x);
    // Ids depend on how many collectives were opened before, so the test checks the lower bound
    // and the step, not a fixed number.
    EXPECT_GE(xpcoll_getvol(a.x), 10);
    EXPECT_EQ(xpcoll_getvol(b.x), xpcoll_getvol(a.x) + 1);
    EXPECT_EQ(xpcoll_fromvolid(xpcoll_getvol(b.x)), b.x);
    EXPECT_EQ(a.x->c_path, XPCOLL_MEMORY_FOLDER);
}

TEST_F(Volumes, AVolumeNamesTheFileOfItsCollective)
{
    const std::string folder = zovtest::real("/volumes/files");
    zovtest::makeFolders(folder);
    zovtest::writeFile(folder + "/Song.zvc", zovtest::writtenCollective(sample));
    const short folderId = zovtest::folderId(folder);
    t_xpcoll *x = xpcoll_open("Song.zvc", folderId, code("zv@c"), 0, 0, nullptr);
    ASSERT_NE(x, nullptr);
    short path = 0;
    char name[2048] = "";
    EXPECT_EQ(path_collpathnamefrompath(xpcoll_getvol(x), &path, name), 0);
    EXPECT_EQ(path, folderId);
    EXPECT_STREQ(name, "Song.zvc");
    MemoryCollective m(zovtest::writtenCollective(sample));
    // path still holds folderId from the first call, so finding the memory marker there shows that
    // this call wrote it.
    EXPECT_EQ(path_collpathnamefrompath(xpcoll_getvol(m.x), &path, name), 0);
    EXPECT_EQ(path, XPCOLL_MEMORY_FOLDER);
    // An id 100 above the newest one seen here belongs to no open collective, and 0 names no
    // single volume; both give -1.
    EXPECT_EQ(path_collpathnamefrompath(xpcoll_getvol(x) + 100, &path, name), -1);
    EXPECT_EQ(path_collpathnamefrompath(0, &path, name), -1);
    xpcoll_dereference(x);
}

TEST_F(Volumes, LookupsFoldCaseAndHonourTheEntryFlags)
{
    MemoryCollective m(zovtest::writtenCollective(sample));
    ASSERT_NE(m.x, nullptr);
    const short vol = xpcoll_getvol(m.x);
    struct Case {
        const char *name;
        const uint32_t *types;
        long ntypes;
        long result;
        uint32_t type;
        long low;
    };
    const uint32_t json[] = {code("JSON")}, text[] = {code("TEXT")};
    // The third case finds the name but fails on the type, so a wrong type counts as not found.
    // With a null type list the name alone decides.
    const Case cases[] = {
        {"MAIN.JSON", nullptr, 0, 0, code("JSON"), 0},
        {"main.json", json, 1, 0, code("JSON"), 0},
        {"Main.json", text, 1, -1, 0, 0},
        {"LOW.TXT", text, 1, 0, code("TEXT"), 1},
        {"INIT*PREFS", nullptr, 0, 0, code("TEXT"), 0},
        {"missing", nullptr, 0, -1, 0, 0},
    };
    for (const Case &c : cases) {
        short outvol = 0;
        uint32_t type = 0;
        // Starts at -1, which no case expects, so a 0 in the result must have been written by the
        // search.
        long low = -1;
        EXPECT_EQ(xpcoll_filesearch(c.name, vol, &outvol, &type, c.types, c.ntypes, &low), c.result) << c.name;
        // Outputs are compared only after a success; a failed search promises nothing about them.
        if (c.result == 0) {
            EXPECT_EQ(outvol, vol) << c.name;
            EXPECT_EQ(type, c.type) << c.name;
            EXPECT_EQ(low, c.low) << c.name;
        }
    }
    short found = 0;
    // The type and low-priority outputs may be null when the caller does not need them.
    EXPECT_EQ(xpcoll_filesearch("picture.PNG", 0, &found, nullptr, nullptr, 0, nullptr), 0)
        << "volume 0 looks across the open collectives";
    EXPECT_EQ(xpcoll_fromname("PICTURE.png"), m.x);
    m.x->c_searchflags = 1;
    EXPECT_EQ(xpcoll_fromname("PICTURE.png"), nullptr) << "search flag bit 0 leaves it out";
    // Cleared again because the checks below use the same collective.
    m.x->c_searchflags = 0;

    t_xpcentry *main = xpcoll_getnamedentry(m.x, nullptr);
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->e_filename->s_name, "Main.json") << "a null name is the main patcher";
    // low.txt exists, but as TEXT, so asking for it as JSON finds nothing.
    EXPECT_EQ(xpcoll_gettypenamedentry(m.x, "low.txt", code("JSON")), nullptr);
    // Done after the table above, which still has to find LOW.TXT. The entry is named in another
    // case here too.
    object_method(m.x, gensym("setentryflags"), gensym("LOW.TXT"), XPCENTRY_FLAG_HIDDEN);
    EXPECT_EQ(xpcoll_getnamedentry(m.x, "low.txt"), nullptr) << "flag 2 hides the entry";

    t_xpcentry **matches = nullptr;
    long count = -1;
    // The text may match anywhere in a name: ".j" occurs in "Main.json" and in no other entry of
    // the sample.
    EXPECT_EQ(xpcoll_getmatchingentries(m.x, ".j", &matches, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(matches[0], main);
    // The array is the caller's to free. The entries it points to still belong to the collective,
    // as main does.
    sysmem_freeptr(matches);

    t_filehandle fh = nullptr;
    EXPECT_EQ(xpcoll_openfile(nullptr, vol, &fh, 1), 0) << "a null name opens the main patcher";
    sysfile_close(fh);
}

/* Lookups go through an index by lower-case name: it must give what a walk through the
   entries in order gives, and follow renames and entries added after a lookup. */
TEST_F(Volumes, EntriesOfOneNameAreFoundInEntryOrderAndTheIndexFollowsChanges)
{
    // The three names are equal once case is folded, so they share one index key and only order,
    // flags and type tell them apart.
    MemoryCollective m(zovtest::writtenCollective({
        {"Same.txt", "hidden", code("TEXT"), XPCENTRY_FLAG_HIDDEN},
        {"SAME.TXT", "json", code("JSON"), 0},
        {"same.txt", "text", code("TEXT"), 0},
    }));
    ASSERT_NE(m.x, nullptr);
    const auto entries = zovtest::entriesOf(m.x);
    // Entry 0 comes first but is hidden, so the search passes over it. Asking for TEXT also passes
    // over entry 1, which is JSON, and gives entry 2.
    EXPECT_EQ(xpcoll_getnamedentry(m.x, "same.TXT"), entries[1]) << "the first findable one";
    EXPECT_EQ(xpcoll_gettypenamedentry(m.x, "Same.txt", code("TEXT")), entries[2]) << "the first of the type";
    // The rename acts on the first findable match, entry 1. Its new key must find it and the old
    // key must go on to entry 2; an index not brought up to date would still give entry 1 for
    // "same.txt".
    object_method(m.x, gensym("renameentry"), gensym("SAME.txt"), gensym("Other.TXT"));
    EXPECT_EQ(xpcoll_getnamedentry(m.x, "other.txt"), entries[1]);
    EXPECT_EQ(xpcoll_getnamedentry(m.x, "same.txt"), entries[2]);

    zovtest::MemoryWriter w("growing.zvc");
    ASSERT_NE(w.x, nullptr);
    // One handle serves both entries and is freed by the test at the end, so adding it does not
    // hand it over.
    t_handle data = sysmem_newhandle(1);
    t_xpcentry *first = xpcoll_addhandle(w.x, data, "First", code("TEXT"), 0, 0, 0, 0);
    EXPECT_EQ(xpcoll_getnamedentry(w.x, "FIRST"), first);
    // This miss is needed: it makes the index answer for "second" before the entry exists, so a
    // remembered miss would show in the lookup after the add.
    EXPECT_EQ(xpcoll_getnamedentry(w.x, "second"), nullptr);
    t_xpcentry *second = xpcoll_addhandle(w.x, data, "Second", code("TEXT"), 0, 0, 0, 0);
    EXPECT_EQ(xpcoll_getnamedentry(w.x, "SECOND"), second) << "an entry added after a lookup";
    sysmem_freehandle(data);
}

/* An entry is read from the file the directory was read from, even when another file has
   taken its name since: the offsets belong to the first. */
TEST_F(Volumes, EntriesAreReadFromTheContainerTheDirectoryCameFrom)
{
    const std::string folder = zovtest::real("/volumes/replaced");
    zovtest::makeFolders(folder);
    zovtest::writeFile(folder + "/Kept.zvc", zovtest::writtenCollective({{"a.txt", "first bytes", code("TEXT"), 0}}));
    t_xpcoll *x = xpcoll_open("Kept.zvc", zovtest::folderId(folder), code("zv@c"), 0, 0, nullptr);
    ASSERT_NE(x, nullptr);
    // This hold keeps the collective alive while its file is replaced and the entry is read; the
    // dereference at the end gives it back.
    xpcoll_reference(x);
    zovtest::writeFile(folder + "/other.zvc", zovtest::writtenCollective({{"a.txt", "OTHER BYTES", code("TEXT"), 0}}));
    // Renaming swaps the directory entry and leaves the first file's data reachable through a
    // handle already open. Writing into Kept.zvc directly would have changed the very file that
    // the collective reads.
    std::filesystem::rename(folder + "/other.zvc", folder + "/Kept.zvc");
    EXPECT_EQ(zovtest::entryBytes(x, xpcoll_getnamedentry(x, "a.txt")), "first bytes");
    xpcoll_dereference(x);
}

TEST_F(Volumes, AMemoryCollectiveWithoutMainPatcherFailsANullOpen)
{
    MemoryCollective m(zovtest::writtenCollective({{"a.txt", "a", code("TEXT")}}));
    ASSERT_NE(m.x, nullptr);
    t_filehandle fh = nullptr;
    // The same null name opens an entry when one has the main flag; here a.txt has no flags, so
    // there is nothing to fall back on.
    EXPECT_EQ(xpcoll_openfile(nullptr, xpcoll_getvol(m.x), &fh, 1), -1);
}

TEST_F(Volumes, EachOpenEntryHoldsAUserAndTheLastCloseFreesTheCollective)
{
    // The container reads straight from this memory, so the block must outlive the collective; it
    // is declared first and not changed after the handle is opened.
    std::vector<char> block;
    const std::string bytes = zovtest::writtenCollective(sample);
    block.assign(bytes.begin(), bytes.end());
    t_filehandle container = nullptr;
    ASSERT_EQ(sysfile_openptrsize(block.data(), block.size(), 0, &container), 0);
    // Opened by hand and without a reference of its own, so the user count comes from the open
    // entries alone: two opens give 2.
    t_xpcoll *x = xpcoll_opensysfile("users.zvc", code("zv@c"), container, 0, 0, nullptr);
    ASSERT_NE(x, nullptr);
    const short vol = xpcoll_getvol(x);
    t_filehandle one = nullptr, two = nullptr;
    ASSERT_EQ(xpcoll_openfile("low.txt", vol, &one, 1), 0);
    // Both names reach the same entry, yet each open counts separately.
    ASSERT_EQ(xpcoll_openfile("LOW.TXT", vol, &two, 1), 0);
    EXPECT_EQ(x->c_users, 2);
    sysfile_close(one);
    EXPECT_EQ(x->c_users, 1);
    EXPECT_EQ(xpcoll_fromvolid(vol), x);
    sysfile_close(two);
    // Only the id is used from here on, since x now points to freed memory.
    EXPECT_EQ(xpcoll_fromvolid(vol), nullptr) << "freed with the second close";
}

TEST_F(Volumes, EntryWindowsOutsideTheContainerDoNotOpen)
{
    MemoryCollective m(zovtest::writtenCollective(sample));
    ASSERT_NE(m.x, nullptr);
    t_xpcentry *e = xpcoll_getnamedentry(m.x, "picture.png");
    ASSERT_NE(e, nullptr);
    // The cases write into the live entry, so its real window is saved for the last case to put
    // back.
    const int32_t offset = e->e_offset, size = e->e_size;
    struct Case {
        int32_t offset, size;
        bool opens;
    };
    const int32_t length = static_cast<int32_t>(m.block.size());
    // With {length - 2, 3} the window ends at length + 1, one byte too far. Twice INT32_MAX is
    // 4294967294, which wraps to -2 in 32 bits, so the end has to be computed in a wider type. An
    // empty window exactly at the end is valid. The real window comes last, because the check
    // after the loop reads "png" through it.
    for (const Case &c : {Case{-1, 3, false}, Case{offset, -1, false}, Case{length - 2, 3, false},
                          Case{INT32_MAX, INT32_MAX, false}, Case{length, 0, true}, Case{offset, size, true}}) {
        e->e_offset = c.offset;
        e->e_size = c.size;
        // Null for each case, so that the close below runs only for a handle this case opened.
        t_filehandle fh = nullptr;
        EXPECT_EQ(xpcoll_openentry(m.x, e, &fh) == 0, c.opens) << c.offset << " " << c.size;
        if (fh)
            sysfile_close(fh);
    }
    EXPECT_EQ(zovtest::entryBytes(m.x, e), "png");
}

TEST_F(Volumes, NamedDataIsReleasedSixtySecondsAfterItsLastUser)
{
    // Five bytes without a terminating zero; the size is passed separately.
    t_handle data = sysmem_newhandle(5);
    std::memcpy(*data, "bytes", 5);
    t_xpcoll *x = xpcoll_fromnameddata(data, 5, "Named.txt");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(xpcoll_fromnameddata(data, 5, "NAMED.TXT"), x) << "a held name gives the same collective";
    // Freed before the entry is read, which shows that the collective does not depend on the
    // caller's handle.
    sysmem_freehandle(data);
    const short vol = xpcoll_getvol(x);
    EXPECT_EQ(zovtest::entryBytes(x, xpcoll_getnamedentry(x, "named.txt")), "bytes");

    t_scheduler *global = scheduler_getglobal();
    double start = 0;
    scheduler_gettime(global, &start);
    // Times are relative to start, which is captured by reference: giving start a new value moves
    // the origin for later calls. After the clocks have run, the queues are emptied over and over,
    // since a clock may only queue the work that does the release.
    auto runUntil = [&](double ms) {
        scheduler_run_flags(global, SCHEDULER_RUN_NOT_TIMER_THREAD, start + ms);
        for (int i = 0; i < 100; ++i) {
            sched_dequeue();
            sysqelem_dequeue(); // main-thread clocks run as queue elements
        }
    };
    // No reference was taken by the test, so the release is already pending; 59000 ms is short of
    // the 60000 ms delay.
    runUntil(59000);
    EXPECT_EQ(xpcoll_fromvolid(vol), x) << "kept within the release delay";
    xpcoll_reference(x);
    // 70000 ms is past the first deadline, so a release that had not been cancelled would have
    // freed x by now.
    runUntil(70000);
    EXPECT_EQ(xpcoll_fromvolid(vol), x) << "a new reference cancels the pending release";
    // The origin is taken anew right before the dereference, so that 59999 and 60001 lie just
    // before and just after the second deadline.
    scheduler_gettime(global, &start);
    xpcoll_dereference(x);
    runUntil(59999);
    EXPECT_EQ(xpcoll_fromvolid(vol), x);
    runUntil(60001);
    EXPECT_EQ(xpcoll_fromvolid(vol), nullptr) << "freed 60000 ms after the last user let go";
}

/* A decryptor for the tests: XOR with 0x5A. */
struct Xor {
    t_object ob;
};
long g_decryptCalls = 0;
// count goes in as the room in the buffer and comes back as the bytes read, which then sizes the
// handle. At most 256 bytes are handled, enough for the test's five. XOR undoes itself: "p" is
// 0x70, stored as 0x2A, and 0x2A ^ 0x5A is 0x70 again.
void xorDecrypt(Xor *, t_filehandle fh, t_handle *out)
{
    ++g_decryptCalls;
    char buffer[256];
    t_ptr_uint count = sizeof buffer;
    sysfile_read(fh, &count, buffer);
    *out = sysmem_newhandle(count);
    for (t_ptr_uint i = 0; i < count; ++i)
        (*out)[0][i] = static_cast<char>(buffer[i] ^ 0x5A);
}
// Answers with 1 << 20 = 1048576 bytes for an entry of five, a result far larger than its input,
// to run into the size bound.
void inflating(Xor *, t_filehandle, t_handle *out) { *out = sysmem_newhandle(1 << 20); }

// A static local again, so repeated calls do not register the two classes twice.
void registerDecryptors()
{
    static bool done = [] {
        t_class *c = class_new("xordecryptor", zov::asMethod(+[] { return object_alloc(class_findbyname(gensym("nobox"), gensym("xordecryptor"))); }),
                               nullptr, sizeof(Xor), nullptr, 0);
        // The method is found by the name "decrypt"; it gets the opened entry and a place to put
        // the new handle.
        class_addmethod(c, zov::asMethod(&xorDecrypt), "decrypt", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        t_class *big = class_new("bigdecryptor", zov::asMethod(+[] { return object_alloc(class_findbyname(gensym("nobox"), gensym("bigdecryptor"))); }),
                                 nullptr, sizeof(Xor), nullptr, 0);
        class_addmethod(big, zov::asMethod(&inflating), "decrypt", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), big);
        return true;
    }();
    (void)done;
}

TEST_F(Volumes, DecryptorsComeOnlyFromRegisteredClassesAndAreBounded)
{
    registerDecryptors();
    std::string secret = "plain";
    // Applies the same XOR as the decryptor, so the entry is stored in its encrypted form.
    for (char &c : secret)
        c = static_cast<char>(c ^ 0x5A);
    MemoryCollective m(zovtest::writtenCollective({{"secret.txt", secret, code("TEXT")}}));
    ASSERT_NE(m.x, nullptr);
    t_xpcentry *e = xpcoll_getnamedentry(m.x, "secret.txt");
    struct Case {
        const char *decryptor;
        std::string expected;
    };
    // Only the first name yields text. An unknown class, a result that is too large and the class
    // name "xpcoll" all end the same way: the entry does not open and one console line says so.
    for (const Case &c : {Case{"xordecryptor", "plain"}, Case{"nosuchdecryptor", "<unopened>"},
                          Case{"bigdecryptor", "<unopened>"}, Case{"xpcoll", "<unopened>"}}) {
        zov::ConsoleSink::instance().clear();
        // The decryptor is changed on the live entry and takes effect at the next open, so one
        // collective serves all four cases.
        e->e_decryptor = gensym(c.decryptor);
        EXPECT_EQ(zovtest::entryBytes(m.x, e), c.expected) << c.decryptor;
        if (c.expected == "<unopened>") {
            EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{"Unable to open entry secret.txt"});
        }
    }
    // The remaining user is m itself. A failed open that kept its hold would add one per case and
    // keep the collective from ever being freed.
    EXPECT_EQ(m.x->c_users, 1) << "a failed decryption holds no user";
}

TEST_F(Volumes, ExtractedAssetsStayInsideTheCollectivesOwnFolder)
{
    // Extraction happens while the collective is opened, so no further call is needed. Three names
    // try to leave the folder: by a parent step, by an absolute path, and by being ".." itself.
    MemoryCollective m(zovtest::writtenCollective({{"keep.txt", "keep", code("TEXT"), XPCENTRY_FLAG_EXTRACT},
                                                   {"../escape.txt", "x", code("TEXT"), XPCENTRY_FLAG_EXTRACT},
                                                   {"/tmp/abs.txt", "x", code("TEXT"), XPCENTRY_FLAG_EXTRACT},
                                                   {"..", "x", code("TEXT"), XPCENTRY_FLAG_EXTRACT},
                                                   {"plain.txt", "no", code("TEXT"), 0}}));
    ASSERT_NE(m.x, nullptr);
    char folder[4096];
    ASSERT_NE(m.x->c_temppath, 0);
    ASSERT_EQ(path_toabsolutesystempath(m.x->c_temppath, "", folder), 0);
    // keep.txt is the one entry that has both the extract flag and an acceptable name; plain.txt
    // lacks the flag and is skipped without a message.
    EXPECT_EQ(listing(folder), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(zovtest::readFile(std::string(folder) + "/keep.txt"), "keep");
    const std::string parent = std::filesystem::path(folder).parent_path().string();
    // "../escape.txt" taken from the instance folder would land here, one level up.
    EXPECT_FALSE(std::filesystem::exists(parent + "/escape.txt"));
    // One line for each refused name. The line gives the collective's name and not the entry's.
    const std::vector<std::string> refused(3, "memory.zvc: refusing unsafe file name in collective");
    EXPECT_EQ(zovtest::consoleTexts(), refused);
    EXPECT_EQ(std::filesystem::path(parent).filename().string().substr(0, 3), "zvt");
}

TEST_F(Volumes, AnExtractedFileReplacesAPlantedLinkWithoutFollowingIt)
{
    // Without the extract flag nothing is written at open, so the name is still free for the link
    // made below.
    MemoryCollective m(zovtest::writtenCollective({{"keep.txt", "keep", code("TEXT"), 0}}));
    ASSERT_NE(m.x, nullptr);
    char folder[4096];
    ASSERT_EQ(path_toabsolutesystempath(m.x->c_temppath, "", folder), 0);
    const std::string victim = zovtest::real("/victim.txt");
    zovtest::writeFile(victim, "untouched");
    // Opening keep.txt for writing would now go through the link and put "keep" into victim.txt.
    std::filesystem::create_symlink(victim, std::string(folder) + "/keep.txt");
    t_xpcentry *e = xpcoll_getnamedentry(m.x, "keep.txt");
    ASSERT_EQ(xpcoll_extracttotempfolder(m.x, e), 0);
    EXPECT_EQ(zovtest::readFile(victim), "untouched");
    // The link itself is gone and a file of its own stands in its place, so later writes cannot
    // reach the target either.
    EXPECT_FALSE(std::filesystem::is_symlink(std::string(folder) + "/keep.txt"));
    EXPECT_EQ(zovtest::readFile(std::string(folder) + "/keep.txt"), "keep");
}

TEST_F(Volumes, TheInstanceFolderGoesWithTheCollective)
{
    std::string folder;
    {
        // The inner block ends the life of m, and the path is copied into folder outside it so
        // that it can be checked afterwards.
        MemoryCollective m(zovtest::writtenCollective(sample), "Some.Name.zvc");
        ASSERT_NE(m.x, nullptr);
        char text[4096];
        ASSERT_EQ(path_toabsolutesystempath(m.x->c_temppath, "", text), 0);
        folder = text;
        // Just the last extension is dropped: "Some.Name.zvc" gives "Some.Name" followed by
        // "_coll_". What comes after that is left open.
        EXPECT_EQ(std::filesystem::path(folder).filename().string().rfind("Some.Name_coll_", 0), 0u) << folder;
        EXPECT_TRUE(std::filesystem::is_directory(folder));
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(Volumes, OtherFilesAreOpenedOnlyWhenTheyAreContainers)
{
    const short folder = zovtest::folderId(zovtest::real("/Users/someone/Documents"));
    // Differs from the container mark "zv@c" in the fourth character only, so a check of fewer
    // characters would accept it.
    zovtest::writeFile(zovtest::real("/Users/someone/Documents/notes.txt"), "zv@x and more text");
    zovtest::writeFile(zovtest::real("/Users/someone/Documents/renamed.dat"), zovtest::writtenCollective(sample));
    EXPECT_EQ(xpcoll_open("notes.txt", folder, code("TEXT"), 0, 0, nullptr), nullptr);
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{"notes.txt: error opening file"});
    // Neither the ".dat" ending nor the type code passed here names a container; the content
    // decides.
    t_xpcoll *x = xpcoll_open("renamed.dat", folder, code("zovc"), 0, 0, nullptr);
    ASSERT_NE(x, nullptr) << "content beginning \"zv@c\" opens whatever the type";
    xpcoll_reference(x);
    xpcoll_dereference(x);
}

} // namespace

#include "collectives/collectiveinternal.h"

namespace {

TEST(VolumeIds, StopAt32766BecauseTheNextMarksMemory)
{
    // The counter is shared by the whole process, so its value is kept and put back; otherwise
    // later tests could open no more collectives.
    const int kept = zov::collectives::state().volumeCounter;
    zov::collectives::state().volumeCounter = 32766;
    const std::string bytes = zovtest::writtenCollective({});
    {
        // last is opened first and takes 32766. The next number would be 32767, the largest a
        // 16-bit short holds, so beyond gets no volume and its pointer is null.
        zovtest::MemoryCollective last(bytes), beyond(bytes);
        ASSERT_NE(last.x, nullptr);
        EXPECT_EQ(xpcoll_getvol(last.x), 32766);
        EXPECT_EQ(beyond.x, nullptr);
    }
    // Put back after the block, when both collectives are gone and no more ids are drawn from the
    // raised counter.
    zov::collectives::state().volumeCounter = kept;
}

} // namespace

namespace {

/* Bound to "zov" while a collective loads, so each loaded text file names itself. */
struct LoadRecorder {
    t_object ob;
};
// Global because the "record" method is a captureless function; names are added in the order the
// files run.
std::vector<std::string> g_volumeLoads;

TEST(LoadPasses, InitFilesLoadFirstThenTheTopLevelFilesInEntryOrder)
{
    // The class has no constructor, so the test makes its one object with object_alloc instead of
    // by name.
    static t_class *c = [] {
        t_class *made = class_new("loadrecorder", nullptr, nullptr, sizeof(LoadRecorder), nullptr, 0);
        class_addmethod(made, zov::asMethod(+[](LoadRecorder *, t_symbol *, long argc, t_atom *argv) {
                            // "zov record main;" arrives with the symbol main as its first
                            // argument. A missing or non-symbol argument is noted as "?", so a
                            // malformed message shows up in the comparison.
                            g_volumeLoads.push_back(argc > 0 && atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv)->s_name
                                                                                             : "?");
                            return static_cast<void *>(nullptr); // the loader takes the answer as what was made
                        }),
                        "record", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    g_volumeLoads.clear();
    // Each file holds one message to whatever object the symbol "zov" is bound to, such as "zov
    // record main;".
    auto text = [](const char *name) { return std::string("zov record ") + name + ";\n"; };
    // The entries mix both rules: init*b.txt has the prefix only, main.txt and late.txt the flag
    // only, INIT*a.txt both, and other.txt neither. init-c.txt would match if "*" were a wildcard,
    // so its absence from the result shows a literal comparison.
    zovtest::MemoryCollective m(zovtest::writtenCollective({
        {"main.txt", text("main"), code("TEXT"), XPCENTRY_FLAG_LOAD},
        {"init*b.txt", text("initb"), code("TEXT"), 0},
        {"other.txt", text("other"), code("TEXT"), 0},
        {"INIT*a.txt", text("inita"), code("TEXT"), XPCENTRY_FLAG_LOAD},
        {"init-c.txt", text("initc"), code("TEXT"), 0},
        {"late.txt", text("late"), code("TEXT"), XPCENTRY_FLAG_LOAD},
    }));
    ASSERT_NE(m.x, nullptr);
    t_object *recorder = static_cast<t_object *>(object_alloc(c));
    t_symbol *bound = gensym("zov");
    void *kept = bound->s_thing;
    // The recorder is bound only around the load. The former binding is put back before the
    // recorder is freed, so the symbol never points to a dead object.
    bound->s_thing = recorder;
    xpcoll_load(m.x, 0, nullptr);
    bound->s_thing = kept;
    object_free(recorder);
    // "init*" files first (the prefix read literally, without case), then every file of flag 1;
    // an "init*" file of flag 1 loads in both passes.
    EXPECT_EQ(g_volumeLoads, (std::vector<std::string>{"initb", "inita", "main", "inita", "late"}));
    // The loading mark must be down again once the load returns.
    EXPECT_EQ(m.x->c_loading, 0);
    EXPECT_EQ(m.x->c_users, 1) << "the load's own hold is given back";
}

} // namespace

namespace {

/* An object the loaded texts make, and what the collective load told it. */
struct LoadTarget {
    t_object ob;
};
// Filled by the "frontcoll" method with each object that is told, in step with the flags below.
std::vector<t_object *> g_toldFrontcoll;
std::vector<t_atom_long> g_frontcollFlags;
// What the "leftover" method returns. The tests set it to the address of a freed object.
void *g_leftInRegister = nullptr;

// Registered under "box", where "#N loadtarget;" and newinstance find it; it must be registered
// before a text that names it is loaded.
t_class *loadTargetClass()
{
    static t_class *c = [] {
        t_class *made = class_new("loadtarget", zov::asMethod(+[](t_symbol *, long, t_atom *) {
                                      return object_alloc(class_findbyname(gensym("box"), gensym("loadtarget")));
                                  }),
                                  nullptr, sizeof(LoadTarget), nullptr, ATOM_VARLIST, 0);
        // Keeps the object and the no-close argument, and leaves out the collective it is told.
        class_addmethod(made, zov::asMethod(+[](LoadTarget *x, t_object *, t_atom_long noclose) {
                            g_toldFrontcoll.push_back(&x->ob);
                            g_frontcollFlags.push_back(noclose);
                        }),
                        "frontcoll", ATOM_NOTCALLABLE, 0);
        class_register(gensym("box"), made);
        return made;
    }();
    return c;
}

/* Bound to "zov" while a collective loads. Its methods answer nothing the loader may use, as
   a method of no result does: they leave a pointer behind, here one to a freed object. */
struct Answerer {
    t_object ob;
};
t_class *answererClass()
{
    static t_class *c = [] {
        t_class *made = class_new("loadanswerer", nullptr, nullptr, sizeof(Answerer), nullptr, 0);
        class_addmethod(made, zov::asMethod(+[](Answerer *) { return g_leftInRegister; }), "leftover", 0);
        // Frees the newest object and then returns its old address, so the answer and the object
        // the text made are both dead when the loader looks at them.
        class_addmethod(made, zov::asMethod(+[](Answerer *) {
                            void *newest = g_zov_newest;
                            object_free(newest);
                            return newest;
                        }),
                        "freenewest", 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

/* What a text file of a collective made is told its collective; a pointer its last message
   leaves behind (a method without a result) never is: it may name an object freed long ago
   or a moment ago. */
TEST(LoadPasses, OnlyAnObjectTheTextMadeAndStillLivesIsToldItsCollective)
{
    loadTargetClass();
    t_object *answerer = static_cast<t_object *>(object_alloc(answererClass()));
    t_symbol *bound = gensym("zov");
    void *kept = bound->s_thing;
    struct Case {
        const char *text;
        bool told;
    };
    // The first text makes an object that lives on. The second makes none and only leaves a stale
    // pointer. The third makes one, but frees it within the same text.
    const Case cases[] = {
        {"#N loadtarget;", true},
        {"zov leftover;", false},
        {"#N loadtarget; zov freenewest;", false},
    };
    for (const Case &c : cases) {
        // A pointer an earlier load made the newest object and that is gone now.
        t_object *earlier = static_cast<t_object *>(newinstance(gensym("loadtarget"), 0, nullptr));
        ASSERT_NE(earlier, nullptr);
        object_free(earlier);
        // Only the address is kept, not the object: it is a pointer that looks right but names
        // nothing alive.
        g_leftInRegister = earlier;
        g_toldFrontcoll.clear();
        MemoryCollective m(zovtest::writtenCollective({{"made.txt", c.text, code("TEXT"), XPCENTRY_FLAG_LOAD}}));
        ASSERT_NE(m.x, nullptr);
        // Bound just for the load and put back before the ASSERT below, which could otherwise
        // leave the symbol bound when it ends the test.
        bound->s_thing = answerer;
        xpcoll_load(m.x, 0, nullptr);
        bound->s_thing = kept;
        // A count of 0 shows that no call was made through the dead pointer, and a count of 1 that
        // the object was told once.
        ASSERT_EQ(g_toldFrontcoll.size(), c.told ? 1u : 0u) << c.text;
        // Objects the text made outlive the load, so the test frees them. In the third case the
        // list is empty, and the object already freed is not freed again.
        for (t_object *o : g_toldFrontcoll)
            object_free(o);
    }
    object_free(answerer);
}

} // namespace

namespace {

/* A program that carries its own collective keeps the windows of that collective's files
   open only when the application asked for it; anywhere else they close as usual. */
TEST(LoadPasses, TheNoCloseFlagNeedsSingleDocumentModeAndTheOption)
{
    loadTargetClass();
    t_symbol *option = gensym("cantclosetoplevelpatchers");
    // The mode and the option are both global to the process, so they are saved here and put back
    // at the end.
    const char keptMode = g_zov_singleplay;
    const t_atom_long keptOption = zov::app::applicationOption(option);
    struct Case {
        char singleDocument;
        t_atom_long option;
        t_atom_long flag;
    };
    // Only both together give flag 1. 256 is 0x100, whose low byte is 0, so it reads as switched
    // off although the full number is not zero.
    const Case cases[] = {
        {1, 1, 1},
        {1, 0, 0},
        {0, 1, 0},
        {1, 256, 0}, // the option is one byte
    };
    for (const Case &c : cases) {
        g_zov_singleplay = c.singleDocument;
        zov::app::setApplicationOption(option, c.option);
        g_toldFrontcoll.clear();
        g_frontcollFlags.clear();
        MemoryCollective m(zovtest::writtenCollective({{"made.txt", "#N loadtarget;", code("TEXT"), XPCENTRY_FLAG_LOAD}}));
        ASSERT_NE(m.x, nullptr);
        xpcoll_load(m.x, 0, nullptr);
        // Comparing with a list of one also checks that the file's single object was told exactly
        // once.
        EXPECT_EQ(g_frontcollFlags, std::vector<t_atom_long>{c.flag})
            << "single " << int(c.singleDocument) << " option " << c.option;
        for (t_object *o : g_toldFrontcoll)
            object_free(o);
    }
    g_zov_singleplay = keptMode;
    zov::app::setApplicationOption(option, keptOption);
}

} // namespace

namespace {

// A "zvt" folder as an ended process leaves it: its owner file there, locked by nobody.
void makeAbandonedFolder(const std::filesystem::path &folder)
{
    std::filesystem::create_directory(folder);
    zovtest::writeFile((folder / ".owner").string(), "");
    zovtest::writeFile((folder / "oobo").string(), "x");
}

} // namespace

TEST_F(Volumes, ATemporaryFolderIsMadeWhenEndedProcessesLeftEveryNameTaken)
{
    const std::filesystem::path system = zov::collectives::realFolder(path_tempfolder());
    ASSERT_FALSE(system.empty());
    // The running program's own folder goes first, so that its name is free to be taken by an
    // abandoned one as well.
    zov::collectives::removeTempFolder();
    // n = 0 makes "zvt", and 1 to 999 make "zvt 1" to "zvt 999", a thousand names in all.
    for (int n = 0; n < 1000; ++n)
        makeAbandonedFolder(system / (n ? "zvt " + std::to_string(n) : std::string("zvt")));
    ASSERT_EQ(zov::collectives::createTempFolder(), 0) << "a start can still make its folder";
    EXPECT_TRUE(zovtest::consoleTexts().empty());
    int left = 0;
    // The comparison gives 0 or 1, so left counts the names beginning with "zvt".
    for (const auto &entry : std::filesystem::directory_iterator(system))
        left += entry.path().filename().string().rfind("zvt", 0) == 0;
    // Creating the folder cleared away the thousand abandoned ones; had it only found a free name,
    // they would still be counted.
    EXPECT_EQ(left, 1) << "only the folder of the process that is running stays";
    // Opening a collective shows that the new folder can be used, since each one gets its own
    // folder inside.
    MemoryCollective m(zovtest::writtenCollective(sample));
    EXPECT_NE(m.x, nullptr);
}

/* A program's own folder is never free to another program's sweep: its owner file is there,
   under its final name, already locked. */
TEST_F(Volumes, TheRunningProgramsTemporaryFolderHoldsItsOwnerFileLocked)
{
    const std::filesystem::path system = zov::collectives::realFolder(path_tempfolder());
    ASSERT_FALSE(system.empty());
    zov::collectives::removeTempFolder();
    ASSERT_EQ(zov::collectives::createTempFolder(), 0);
    const std::filesystem::path mine = zov::collectives::realFolder(zov::collectives::state().tempFolder);
    ASSERT_FALSE(mine.empty());
    // The owner file must not still carry its interim name once the folder is ready.
    EXPECT_FALSE(std::filesystem::exists(mine / ".owner.new"));
    // A separate open is needed: flock belongs to the open file, so this second descriptor
    // conflicts with the program's own lock even inside one process.
    const int probe = ::open((mine / ".owner").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0) << "no owner file";
    // LOCK_NB makes the attempt fail at once; without it the test would wait for a lock that is
    // not given up.
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the owner file is not locked";
    ::close(probe);
    // The sweep runs in the process that owns the folder and still has to pass it over, contents
    // included.
    zov::collectives::removeAbandonedTempFolders(system.string());
    EXPECT_TRUE(std::filesystem::exists(mine / "oobo"));
}

TEST(TempFolderSweep, OnlyFoldersNoLivingProcessOwnsAreRemoved)
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/zov-sweep-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path where = pattern;
    // The target of the link below. Its contents show afterwards whether the sweep went through
    // the link.
    const std::filesystem::path outside = where / "outside";
    std::filesystem::create_directory(outside);
    zovtest::writeFile((outside / "keep").string(), "keep");

    makeAbandonedFolder(where / "zvt");
    makeAbandonedFolder(where / "zvt 12");
    makeAbandonedFolder(where / "zvt 3"); // locked below: its process still runs
    makeAbandonedFolder(where / "zvtx");
    // Neither "zvtx" nor "zvt 7a" is "zvt" alone or "zvt" with a plain number, so both must stay
    // although they look abandoned inside.
    makeAbandonedFolder(where / "zvt 7a");
    // A folder without an owner file may belong to a process that is just starting, so its age
    // decides: a fresh one stays and an old one goes.
    std::filesystem::create_directory(where / "zvt 4"); // no owner file yet, just made
    std::filesystem::create_directory(where / "zvt 5"); // no owner file, two hours old
    // Set back by hand, since creating the folder has just given it the current time.
    std::filesystem::last_write_time(where / "zvt 5",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
    std::filesystem::create_directory_symlink(outside, where / "zvt 6");
    zovtest::writeFile((where / "zvt 8").string(), "a file");
    // This descriptor plays the living process: its lock lasts until it is closed, so the close
    // comes after the sweep.
    const int held = ::open((where / "zvt 3" / ".owner").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    zov::collectives::removeAbandonedTempFolders(where.string());
    ::close(held);

    const struct {
        const char *name;
        bool stays;
    } cases[] = {{"zvt", false},  {"zvt 12", false}, {"zvt 3", true}, {"zvtx", true},   {"zvt 7a", true},
                 {"zvt 4", true}, {"zvt 5", false},  {"zvt 6", true}, {"zvt 8", true}};
    // symlink_status looks at the link itself, so "zvt 6" counts as present by its own entry and
    // not through the folder it points to.
    for (const auto &c : cases)
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(where / c.name)), c.stays) << c.name;
    EXPECT_EQ(zovtest::readFile((outside / "keep").string()), "keep") << "a link is never followed";
    // Removes the link without entering it; the target lies under the same folder and goes with
    // it.
    std::filesystem::remove_all(where);
}
