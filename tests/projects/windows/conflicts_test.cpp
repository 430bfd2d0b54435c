/* The version-conflict window: the date-and-size texts (dates at 0 and 2^62, today and
   yesterday by the program's clock, the size units, negative sizes, packed externals), the action menu's Newer and
   Older, and the viewer's cells and choices on a collective's conflicts, rows past the last
   conflict changing nothing; showing the window twice shows one editor. */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "collectives/collective.h"
#include "collectives/collectivesstartup.h"
#include "files/fsref.h"
#include "files/patcherload.h"
#include "object/attributeapi.h"
#include "patcher/patcher.h"
#include "toolkit/dataview/dataview.h"
#include "zov/commands.h"
#include "zov/filehandle.h"
#include "zov/memory.h"
#include "zov/pathtable.h"
#include "zov/projectservices.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "projects/windows/conflicts.h"
#include "projects/windows/projectwindows.h"
#include "projectwindowstest.h"
#include "zov/collective.h"
#include "zov/datetime.h"
#include "zov/objectstore.h"

namespace zovtest {
namespace {

using namespace zov::projectwindows;

/* A minute past midnight of today, in local seconds since 1904 (the collectives' dates). */
long long startOfToday()
{
    // Goes from the clock to a date, replaces the time of day and goes back to seconds, so the
    // result lies in the current day whatever the hour.
    t_datetime today{};
    systime_secondstodate(systime_seconds(), &today);
    today.hour = 0;
    today.minute = 1;
    today.second = 0;
    return systime_datetoseconds(&today);
}

TEST(ConflictTexts, DatesAndSizesReadAsAPersonReadsThem)
{
    const long long today = startOfToday();
    struct Case {
        long long date;
        long long size;
        bool external;
        std::string text;
    };
    // Sizes are cut off, not rounded: 1048575 bytes are just under 1024 KB and read "1023 KB", and
    // one byte more reads "1 MB". A negative size reads as 0 bytes, and an external shows no size
    // at all, however large. Dates too far out in either direction read as unknown, while 0 is a
    // valid date in 1904.
    const Case cases[] = {
        {0, 10, false, "1 Jan 1904 00:00 - 10 bytes"},
        {1LL << 62, 10, false, "(unknown date) - 10 bytes"},
        {-(1LL << 62), 10, false, "(unknown date) - 10 bytes"},
        {today, 1023, false, "Today 00:01 - 1023 bytes"},
        {today + 3600, 1024, false, "Today 01:01 - 1 KB"},
        {today - 86400, 1048575, false, "Yesterday 00:01 - 1023 KB"},
        {today, 1048576, false, "Today 00:01 - 1 MB"},
        {today, -5, false, "Today 00:01 - 0 bytes"},
        {today, 1 << 30, true, "Today 00:01"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(conflictDateSizeText(c.date, c.size, c.external), c.text) << c.date << " " << c.size;
    /* Older days show their date: not relative. */
    EXPECT_EQ(conflictDateText(today - 3 * 86400).rfind("Today", 0), std::string::npos);
    // rfind with position 0 looks only at the start of the text, so npos means that the text does
    // not begin with this word.
    EXPECT_EQ(conflictDateText(today - 3 * 86400).rfind("Yesterday", 0), std::string::npos);
}

TEST(ConflictTexts, TheMenuCallsTheLaterCopyNewer)
{
    struct Case {
        long long device, disk;
        const char *deviceItem, *diskItem;
    };
    // A copy is called newer only when its date is strictly later, so with equal dates both are
    // called older.
    const Case cases[] = {
        {200, 100, "\u2190 Use (Newer) Device Version", "Use (Older) Disk Version \u2192"},
        {100, 200, "\u2190 Use (Older) Device Version", "Use (Newer) Disk Version \u2192"},
        {100, 100, "\u2190 Use (Older) Device Version", "Use (Older) Disk Version \u2192"},
    };
    // The order matters: places 0, 1 and 2 of this menu are the values that the viewer's action
    // cell takes.
    for (const Case &c : cases)
        EXPECT_EQ(conflictActionMenu(c.device, c.disk), (std::vector<std::string>{"No Action", c.deviceItem, c.diskItem}));
}

/* ---- the viewer on a collective made by hand ---- */

t_xpcentry *conflictEntry(const char *name, long long date, long long diskDate, int32_t size, int32_t diskSize)
{
    // The braces set all other fields to zero, the merge action among them. The caller owns the
    // entry and has to delete it.
    auto *e = new t_xpcentry{};
    e->e_filename = gensym(name);
    e->e_moddate = date;
    e->e_diskmoddate = diskDate;
    e->e_size = size;
    e->e_disksize = diskSize;
    return e;
}

// Links a collective, an editor and a viewer box by hand, so that the viewer's methods can be
// called without a real collective file or window. The viewer finds the conflicts through its
// editor, and the editor through coll.
class ConflictViewer : public ProjectWindowsTest {
protected:
    void SetUp() override
    {
        ProjectWindowsTest::SetUp();
        coll.c_entries = linklist_new();
        // The list only refers to its entries; freeing it leaves them alone, and TearDown deletes
        // them through the entries vector.
        linklist_flags(coll.c_entries, OBJ_FLAG_REF);
        coll.c_stale = 1;
        /* Two conflicts around an entry whose copies match. */
        for (t_xpcentry *e : {conflictEntry("a.zovpat", 200, 100, 10, 10), conflictEntry("same.txt", 50, 50, 4, 4),
                              conflictEntry("b.wav", 100, 200, 2048, 4096)}) {
            // Each entry also points back to its collective. In the vector the conflicts are at 0
            // and 2, while the viewer shows them as rows 1 and 2.
            e->e_coll = &coll;
            entries.push_back(e);
            linklist_append(coll.c_entries, e);
        }
        editor.coll = &coll;
        t_jbox *b = make(R"({"zovclass": "rcviewer", "patching_rect": [0, 0, 600, 300]})");
        ASSERT_NE(b, nullptr);
        viewer = reinterpret_cast<t_rcviewer *>(b);
        viewer->rc_editor = &editor;
    }
    void TearDown() override
    {
        // The viewer is cut off from the editor first, because the base class's TearDown runs
        // last, when the entries are already deleted.
        viewer->rc_editor = nullptr;
        object_free(coll.c_entries);
        for (t_xpcentry *e : entries)
            delete e;
        ProjectWindowsTest::TearDown();
    }
    std::string text(const char *column, long row)
    {
        // The preset text stays when the method writes nothing, which is how a row without a
        // conflict is recognised.
        char buffer[256] = "unchanged";
        object_method(viewer, gensym("getcelltext"), gensym(column), reinterpret_cast<void *>(row), buffer,
                      reinterpret_cast<void *>(static_cast<long>(sizeof buffer)));
        return buffer;
    }
    void choose(long row, long value)
    {
        t_atom a;
        atom_setlong(&a, value);
        // The last two arguments are the number of atoms and the atom that holds the chosen value.
        object_method(viewer, gensym("action_setvalue"), gensym("action"), reinterpret_cast<void *>(row),
                      reinterpret_cast<void *>(1L), &a);
    }
    t_xpcoll coll{};
    t_resolveconflicts editor{};
    std::vector<t_xpcentry *> entries;
    t_rcviewer *viewer = nullptr;
};

TEST_F(ConflictViewer, RowsAreTheConflictsInEntryOrder)
{
    // Rows count from 1, and same.txt, whose dates and sizes match, takes none, so b.wav is row 2.
    EXPECT_EQ(text("name", 1), "a.zovpat");
    EXPECT_EQ(text("name", 2), "b.wav");
    EXPECT_EQ(text("action", 2), "Choose...");
    EXPECT_EQ(text("name", 3), "unchanged") << "a row past the conflicts answers nothing";
    EXPECT_EQ(conflictAt(&coll, 3), nullptr);
}

/* Menu values choose merge actions; a value that names none, or a row past the conflicts,
   changes nothing; an undecided action cell is red and bold. */
TEST_F(ConflictViewer, ChoicesBecomeMergeActions)
{
    struct Case {
        long row, value;
        t_atom_long first, second; /* the two conflicts' actions after the choice */
    };
    // The cases build on each other, as nothing is reset between them. Row 2 is set first and has
    // to keep its action throughout. Row 1 is then set, left alone by the value 7 and by the rows
    // 3 and -1, and put back to undecided by the value 0.
    const Case cases[] = {
        {2, 2, MERGEACTION_UNKNOWN, MERGEACTION_USEDISK},
        {1, 1, MERGEACTION_USECOLLECTIVE, MERGEACTION_USEDISK},
        {1, 7, MERGEACTION_USECOLLECTIVE, MERGEACTION_USEDISK},
        {3, 0, MERGEACTION_USECOLLECTIVE, MERGEACTION_USEDISK},
        {-1, 0, MERGEACTION_USECOLLECTIVE, MERGEACTION_USEDISK},
        {1, 0, MERGEACTION_UNKNOWN, MERGEACTION_USEDISK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " " + std::to_string(c.value));
        choose(c.row, c.value);
        // Rows 1 and 2 are entries 0 and 2; entry 1 is the matching one that no row stands for.
        EXPECT_EQ(entries[0]->e_mergeaction, c.first);
        EXPECT_EQ(entries[2]->e_mergeaction, c.second);
        EXPECT_EQ(entries[1]->e_mergeaction, MERGEACTION_UNKNOWN) << "the entry without conflict was touched";
    }
    EXPECT_EQ(text("action", 2), "Use Disk Version \u2192");
    for (long row : {1L, 2L}) {
        // Starts out black, so a decided cell passes whether the method writes black or leaves the
        // colour as it is.
        t_jrgba colour{0, 0, 0, 1};
        long style = 0;
        object_method(viewer, gensym("getcelltextcolor"), gensym("action"), reinterpret_cast<void *>(row), &colour);
        object_method(viewer, gensym("getcelltextstyle"), gensym("action"), reinterpret_cast<void *>(row), &style,
                      nullptr);
        // The cases above end with row 1 undecided and row 2 set to the disk version.
        const bool undecided = row == 1;
        EXPECT_EQ(colour.red, undecided ? 1.0 : 0.0) << row;
        EXPECT_EQ(style, undecided ? 1 : 0) << row;
    }
}

TEST_F(ConflictViewer, ShowingTwiceMakesOneEditor)
{
    auto *owner = reinterpret_cast<t_object *>(patcher);
    resolveconflicts_show(owner);
    t_object *first = nullptr;
    // The owner keeps its editor under this name, which is how the second call can find the first
    // editor.
    ASSERT_EQ(object_obex_lookup(owner, gensym("resolveconflicts_editor"), &first), ZOV_ERR_NONE);
    ASSERT_NE(first, nullptr);
    resolveconflicts_show(owner);
    t_object *second = nullptr;
    object_obex_lookup(owner, gensym("resolveconflicts_editor"), &second);
    EXPECT_EQ(second, first);
    object_free(first);
    // second still holds the old address here, so this check also needs the lookup to clear it
    // when the name is gone.
    object_obex_lookup(owner, gensym("resolveconflicts_editor"), &second);
    EXPECT_EQ(second, nullptr) << "a freed editor is still named by its owner";
}


/* ---- the window on a device's collective beside its disk copies ---- */

namespace {

/* What the stand-in file manager was asked to reveal. */
struct RevealRecord {
    // Holds the object header only, since the calls are recorded in the globals below.
    t_object ob;
};
short g_revealedFolder = 0;
std::string g_revealedName;
// Stays null when another class is already registered as "workspace"; SetUp then stops the test,
// because the calls would not reach this one.
t_class *g_revealClass = nullptr;

void *conflictRevealNew() { return object_alloc(g_revealClass); }
t_atom_long conflictRevealInFinder(t_object *, t_ptr_int folder, const char *name)
{
    // The folder id travels as a pointer-sized argument and is cut back to the short that folder
    // ids are.
    g_revealedFolder = static_cast<short>(folder);
    g_revealedName = name ? name : "";
    return 0;
}

// Packs the first four characters into one number with the first in the highest byte, so "JSON"
// gives 0x4A534F4E. The text must have at least four characters.
uint32_t conflictTypeCode(const char *c)
{
    return static_cast<uint32_t>(c[0]) << 24 | static_cast<uint32_t>(c[1]) << 16 | static_cast<uint32_t>(c[2]) << 8 |
           static_cast<uint32_t>(c[3]);
}

// Both copies are made from this text. The disk files get a line end added and are one byte
// longer, so the sizes differ.
constexpr const char *kCopyText = R"({"patcher": {"rect": [40, 40, 300, 200], "boxes": [], "lines": []}})";

} // namespace

class ConflictDevice : public ProjectWindowsTest {
protected:
    static void SetUpTestSuite()
    {
        ProjectWindowsTest::SetUpTestSuite();
        xpcoll_init();
        // Classes stay registered for the whole process, so the name is looked up before the class
        // is added.
        if (!class_findbyname(gensym("nobox"), gensym("workspace"))) {
            g_revealClass = class_new("workspace", zov::asMethod(&conflictRevealNew), nullptr, sizeof(RevealRecord),
                                      nullptr, 0);
            class_addmethod(g_revealClass, zov::asMethod(&conflictRevealInFinder), "revealinfinder", ATOM_NOTCALLABLE, 0);
            class_register(gensym("nobox"), g_revealClass);
        }
    }
    void SetUp() override
    {
        ProjectWindowsTest::SetUp();
        ASSERT_NE(g_revealClass, nullptr) << "the stand-in file manager is not the one asked";
        /* The disk copies, in a folder made the default one, newer than the device's copies. */
        diskFolder = std::filesystem::temp_directory_path() /
                     ("conflictdevice-" + std::to_string(::getpid()));
        std::filesystem::create_directories(diskFolder);
        // The stream is a temporary that closes at the end of the statement, so each file is
        // complete before the folder is used.
        for (const char *name : {"song.zovpat", "loop.zovpat"})
            std::ofstream(diskFolder / name) << kCopyText << "\n";
        t_fsref ref{};
        ASSERT_TRUE(zov::files::fsrefFromRealPath(diskFolder.string(), true, &ref));
        disk = path_fromfsref(&ref);
        ASSERT_NE(disk, 0);
        // Read before the default folder is changed, so that TearDown can put the old one back.
        previousDefault = path_getdefault();
        path_setdefault(disk, 0);
        /* The device: both patchers, older and of another size than the disk's. */
        t_handle memory = sysmem_newhandle(0);
        // The writer's file lives in memory: the handle starts empty and grows as the collective
        // is written.
        t_filehandle out = nullptr;
        ASSERT_EQ(sysfile_openhandle(memory, FILEHANDLE_GROWABLE | FILEHANDLE_WRITABLE, &out), 0);
        t_xpcoll *writer = nullptr;
        ASSERT_EQ(xpcoll_beginwritetofilehandle("device.zvc", 0, out, &writer), 0);
        for (const char *name : {"song.zovpat", "loop.zovpat"}) {
            const std::string text = kCopyText;
            t_handle data = sysmem_newhandle(static_cast<t_ptr_uint>(text.size()));
            std::memcpy(*data, text.data(), text.size());
            ASSERT_NE(xpcoll_addhandle(writer, data, name, conflictTypeCode("JSON"), 0, 0, 0, 1000), nullptr);
            sysmem_freehandle(data);
        }
        ASSERT_EQ(xpcoll_endwrite(writer), 0);
        object_free(writer);
        // Copied into a member, so the memory given to sysfile_openptrsize below lasts as long as
        // the test and does not go away with the handle.
        bytes.assign(*memory, sysmem_handlesize(memory));
        sysmem_freehandle(memory);
        t_filehandle in = nullptr;
        ASSERT_EQ(sysfile_openptrsize(bytes.data(), bytes.size(), 0, &in), 0);
        coll = xpcoll_opensysfile("device.zvc", conflictTypeCode("zv@c"), in, 0, 0, nullptr);
        ASSERT_NE(coll, nullptr);
        // This reference is the one given up again in TearDown.
        xpcoll_reference(coll);
        // The merge has to be set up before the conflicts are counted. Both patchers must come out
        // as conflicts, or the rows used by the tests would not exist.
        object_method(coll, gensym("initmerge"), nullptr);
        ASSERT_EQ(xpcentry_countconflicts(coll), 2);
        owner = reinterpret_cast<t_object *>(patcher);
        // The owner gets its collective before the window is shown, so the editor has it to work
        // on from the start.
        object_attr_setobj(owner, gensym("collective"), &coll->c_ob);
        resolveconflicts_show(owner);
        t_object *found = nullptr;
        object_obex_lookup(owner, gensym("resolveconflicts_editor"), &found);
        editor = reinterpret_cast<t_resolveconflicts *>(found);
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor->viewer, nullptr);
    }
    // Runs even when SetUp stopped at a failed ASSERT, so each pointer is tested first. Windows
    // opened from the copies go first, then the editor, the owner's link to the collective and the
    // reference to it, and the files and the base class last.
    void TearDown() override
    {
        for (const char *name : {"song.zovpat", "loop.zovpat"})
            for (short folder : {disk, coll ? xpcoll_getvol(coll) : short(0)})
                if (auto *open = static_cast<t_object *>(loader_findtoplevelwindow(name, folder)))
                    object_free(open);
        if (editor)
            object_free(editor);
        if (owner)
            object_attr_setobj(owner, gensym("collective"), nullptr);
        if (coll)
            xpcoll_dereference(coll);
        path_setdefault(previousDefault, 0);
        // With an error code given, a folder that cannot be removed does not throw out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(diskFolder, ignored);
        ProjectWindowsTest::TearDown();
    }
    void doubleClick(const char *column, long row)
    {
        object_method(editor->viewer, gensym("doubleclick"), gensym(column), reinterpret_cast<void *>(row));
    }
    // The tests ask for the name of a row instead of relying on the order in which the patchers
    // were written.
    std::string nameOf(long row)
    {
        t_xpcentry *e = conflictAt(coll, row);
        return e && e->e_filename ? e->e_filename->s_name : "";
    }
    std::filesystem::path diskFolder;
    short disk = 0;
    short previousDefault = 0;
    std::string bytes;
    t_xpcoll *coll = nullptr;
    t_object *owner = nullptr;
    t_resolveconflicts *editor = nullptr;
};

/* A double click on a version cell opens that copy once (a second double click finds the same
   window); the name and action cells open nothing. */
TEST_F(ConflictDevice, DoubleClicksOpenTheCopyOfTheirCell)
{
    // The opened collective has a folder id of its own. Both copies have the same name, so only
    // this id tells a window with the device's copy from one with the disk's.
    const short device = xpcoll_getvol(coll);
    ASSERT_NE(device, 0);
    const std::string first = nameOf(1), second = nameOf(2);
    doubleClick("name", 1);
    doubleClick("action", 1);
    EXPECT_EQ(loader_findtoplevelwindow(first.c_str(), device), nullptr);
    EXPECT_EQ(loader_findtoplevelwindow(first.c_str(), disk), nullptr);

    doubleClick("device", 1);
    auto *fromDevice = static_cast<t_object *>(loader_findtoplevelwindow(first.c_str(), device));
    ASSERT_NE(fromDevice, nullptr) << "the device's copy did not open from the collective";
    EXPECT_EQ(loader_findtoplevelwindow(first.c_str(), disk), nullptr) << "the device's cell opened the disk copy";
    doubleClick("device", 1);
    // Only one window is freed after two double clicks. If the second had opened another, the
    // lookup that follows would still find it.
    object_free(fromDevice);
    EXPECT_EQ(loader_findtoplevelwindow(first.c_str(), device), nullptr) << "a second double click opened another copy";

    doubleClick("disk", 2);
    auto *fromDisk = static_cast<t_object *>(loader_findtoplevelwindow(second.c_str(), disk));
    ASSERT_NE(fromDisk, nullptr) << "the disk copy did not open from its folder";
    t_symbol *filepath = object_attr_getsym(fromDisk, gensym("filepath"));
    ASSERT_NE(filepath, nullptr);
    // The window's file path names the test's own disk folder, so the text did not come from the
    // collective.
    EXPECT_NE(std::string(filepath->s_name).find(diskFolder.filename().string()), std::string::npos) << filepath->s_name;
}

/* "revealinfinder" waits for a selected row and reveals that row's disk copy. */
TEST_F(ConflictDevice, RevealShowsTheSelectedRowsDiskCopy)
{
    EXPECT_EQ(object_commandenabled(&editor->ob, gensym("revealinfinder")), 0) << "enabled with no row selected";
    t_object *view = jpatcher_get_firstview(editor->patcher);
    ASSERT_NE(view, nullptr);
    // The row reference is simply the row number cast to a pointer, here row 2.
    jdataview_selectcellinview(editor->viewer->rc_dv, view, gensym("name"), reinterpret_cast<t_rowref>(2L));
    ASSERT_EQ(object_commandenabled(&editor->ob, gensym("revealinfinder")), 1);
    // The globals are cleared, so the values checked below come from this command and not from an
    // earlier one.
    g_revealedFolder = 0;
    g_revealedName.clear();
    object_handlecommand(&editor->ob, gensym("revealinfinder"), 0, nullptr, nullptr);
    EXPECT_EQ(g_revealedFolder, disk);
    EXPECT_EQ(g_revealedName, nameOf(2));
}

} // namespace
} // namespace zovtest
