/*
 * Tests the export of a patcher into a device file and the opening of such a file, using real
 * files in a temporary folder. The fixture puts that folder on the search path, saves the current
 * dialog panels and installs one that answers from two globals. Each test then writes its sources,
 * sends makeazvd or openazvd to the application object, and compares bytes, folder listings and
 * console lines. A device file is a run of blocks, each a four-letter tag, a 32-bit length and its
 * data: "ampf", an optional "anno", then "ptch" with the source.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/zovdevicemessages.h"
#include "app/zovobject.h"
#include "files/filedialogs.h"
#include "files/pathnames.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "testatoms.h"
#include "testconsole.h"
#include "zov/jbox.h"
#include "zov/patcher.h"
#include "zov/searchpath.h"

namespace {

namespace fs = std::filesystem;
using zovtest::longAtom;
using zovtest::symbolAtom;

/* A patcher of one box, padded with blanks to the size asked. */
std::string patcherOfSize(std::size_t size)
{
    // Blanks after the closing brace do not disturb a JSON reader, so the text still parses while
    // its length is known exactly. A size below the length of the JSON itself returns the JSON
    // uncut, and so longer than asked.
    std::string text = R"({"patcher": {"fileversion": 1, "rect": [10.0, 10.0, 300.0, 200.0], "boxes": [)"
                       R"({"box": {"id": "obj-1", "zovclass": "newobj", "text": "print fromdevice", "numinlets": 1,)"
                       R"( "numoutlets": 0, "patching_rect": [40.0, 40.0, 100.0, 22.0]}}], "lines": []}})";
    if (text.size() < size)
        text.append(size - text.size(), ' ');
    return text;
}

std::string readAll(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces any earlier contents. The stream is a temporary that closes at the end of the
// statement, so the file is complete before the next message reads it.
void writeAll(const fs::path &file, const std::string &bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Shifts the value instead of copying its memory, which gives the same bytes on any host. For
// 1000, or 0x3E8, they are E8 03 00 00.
std::string littleEndian(uint32_t v)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    return out;
}

// Turns a folder name into the path number that the file functions and messages use. It checks
// with EXPECT because ASSERT cannot be used in a function that returns a value.
short addToSearchPath(const fs::path &folder)
{
    short path = 0;
    char leaf[MAX_PATH_CHARS] = "";
    EXPECT_EQ(path_frompathname(folder.c_str(), &path, leaf), 0);
    EXPECT_EQ(path_addsearchpath(path, 0), 0);
    return path;
}

/* The dialog's answer when no name is given. */
std::string g_dialogAnswer;
short g_dialogFolder = 0;
// Returns nonzero for a cancelled dialog and leaves the outputs alone; otherwise it fills them in
// and returns 0. The copy is bounded by MAX_PATH_CHARS, so the caller's name buffer must be that
// large.
long answerDialog(char *name, short *path, uint32_t *type, const uint32_t *, long, short, const char *, const char *)
{
    if (g_dialogAnswer.empty())
        return 1;
    std::snprintf(name, MAX_PATH_CHARS, "%s", g_dialogAnswer.c_str());
    *path = g_dialogFolder;
    *type = 0;
    return 0;
}

/* A folder of the test's own, on the search path, holding the sources; the open dialog answers
   as the test says (cancelled unless it names a file). */
class DeviceExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep folders of parallel runs and of different tests
        // apart.
        dir_ = fs::temp_directory_path() / ("zovdevice_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        /* the search path's cache takes the folder's files as they are when it is added */
        writeAll(dir_ / "tone.zovpat", patcherOfSize(1000));
        folder_ = addToSearchPath(dir_);
        zovtest::consoleLines();
        // Saved so that TearDown can put the former panels back. The replacement sets only the
        // open dialog.
        panels_ = zov::files::dialogPanels();
        zov::files::DialogPanels answering;
        answering.openFile = &answerDialog;
        zov::files::setDialogPanels(answering);
        // An empty answer means cancel, so a test that needs the dialog to choose a file has to
        // say so itself.
        g_dialogAnswer.clear();
    }
    void TearDown() override
    {
        zov::files::setDialogPanels(panels_);
        fs::remove_all(dir_);
    }

    void send(const char *message, std::vector<t_atom> atoms)
    {
        typedmess(zov::app::zovObject(), gensym(message), static_cast<short>(atoms.size()),
                  atoms.empty() ? nullptr : atoms.data());
    }
    // Lists the top level only, folders included. Directory iteration has no fixed order, so the
    // names are sorted before being compared.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_;
    short folder_ = 0;
    zov::files::DialogPanels panels_;
};

/* The blocks in order, each length in little-endian order, the patcher's bytes unchanged. */
TEST_F(DeviceExport, WritesTheKindTheAnnotationAndThePatchersBytes)
{
    const std::string patcher = patcherOfSize(1000);
    struct Case {
        const char *what;
        std::vector<t_atom> atoms;
        char kind;
        const char *annotation; // null: no "anno" block
    };
    // The kind is the first letter of the kind word: "midi" gives m. When the source's name comes
    // first, or the kind is empty or a number, it falls back to a.
    const Case cases[] = {
        {"kind word and name", {symbolAtom("midi"), symbolAtom("tone.zovpat")}, 'm', nullptr},
        {"name first, then anything", {symbolAtom("tone.zovpat"), symbolAtom("whatever")}, 'a', nullptr},
        {"empty kind", {symbolAtom(""), symbolAtom("tone.zovpat")}, 'a', nullptr},
        {"short word, folder, annotation",
         {symbolAtom("i"), symbolAtom("tone.zovpat"), longAtom(0), symbolAtom("hello")}, 'i', "hello"},
        {"a number is no kind", {longAtom(3), symbolAtom("tone.zovpat"), longAtom(0)}, 'a', nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(dir_ / "tone.zovpat", patcher);
        // Removes the result of the previous case, which could otherwise pass for the output of a
        // message that wrote nothing.
        fs::remove(dir_ / "tone.azvd");
        // Whatever the table has in third place is overwritten with the fixture's real folder
        // number; in the table only its presence counts.
        std::vector<t_atom> atoms = c.atoms;
        if (atoms.size() >= 3)
            atoms[2] = longAtom(folder_);
        send("makeazvd", atoms);
        // The kind letter is repeated to fill a block of four bytes, so m is written as "mmmm".
        std::string expected = "ampf" + littleEndian(4) + std::string(4, c.kind);
        // The annotation's length includes its closing zero byte: "hello" is written with length
        // 6.
        if (c.annotation)
            expected += "anno" + littleEndian(static_cast<uint32_t>(std::strlen(c.annotation) + 1)) + c.annotation +
                        std::string(1, '\0');
        expected += "ptch" + littleEndian(1000) + patcher;
        const std::string written = readAll(dir_ / "tone.azvd");
        // Without an annotation: 12 bytes for "ampf" with its data, 8 for the "ptch" header and
        // 1000 of patcher make 1020. The "hello" block adds 8 + 6, giving 1034.
        EXPECT_EQ(written.size(), c.annotation ? 1034u : 1020u);
        EXPECT_EQ(written, expected);
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"tone.azvd", "tone.zovpat"})) << "no temporary is left";
}

TEST_F(DeviceExport, NamesTheDeviceFileAfterTheSourceBesideIt)
{
    struct Case {
        const char *source;
        const char *device;
    };
    // Only the part after the last dot is replaced, so two.dots.zovpat keeps its first dot; a name
    // without a dot simply gains the extension.
    for (const Case &c : {Case{"two.dots.zovpat", "two.dots.azvd"}, Case{"nodot", "nodot.azvd"}}) {
        writeAll(dir_ / c.source, patcherOfSize(300));
        send("makeazvd", {symbolAtom("a"), symbolAtom(c.source), longAtom(folder_)});
        EXPECT_TRUE(fs::exists(dir_ / c.device)) << c.source;
    }
    // Found on the search path by a full name, it still goes beside the source under its own name.
    const fs::path inner = dir_ / "inner";
    fs::create_directories(inner);
    writeAll(inner / "deep.zovpat", patcherOfSize(300));
    send("makeazvd", {symbolAtom("a"), symbolAtom((inner / "deep.zovpat").c_str())});
    EXPECT_TRUE(fs::exists(inner / "deep.azvd"));
}

TEST_F(DeviceExport, ReplacesAnOlderDeviceFileWhole)
{
    // The old file is much longer than the new one, so writing over it without cutting it would
    // leave a tail of x and a size of 5000 instead of 420.
    writeAll(dir_ / "tone.azvd", std::string(5000, 'x'));
    writeAll(dir_ / "tone.zovpat", patcherOfSize(400));
    send("makeazvd", {symbolAtom("audio"), symbolAtom("tone.zovpat"), longAtom(folder_)});
    const std::string written = readAll(dir_ / "tone.azvd");
    EXPECT_EQ(written.size(), 420u);
    EXPECT_EQ(written.substr(20), patcherOfSize(400));
}

/* Names that are no file of the folder, an empty source, and a source past what "ptch" can
   say write nothing; only the last is told. */
TEST_F(DeviceExport, WritesNothingForNamesOutsideTheFolderOrSourcesItCannotHold)
{
    writeAll(dir_ / "tone.zovpat", patcherOfSize(300));
    fs::create_directories(dir_ / "sub");
    writeAll(dir_ / "sub" / "inside.zovpat", patcherOfSize(300));
    writeAll(dir_ / "empty.zovpat", "");
    // Taken after all sources are in place, so any difference later is something an export wrote.
    const std::vector<std::string> before = files();
    // A step upwards, a subfolder, the parent itself, a 300-character name, an empty file and a
    // missing one. With a folder given, the name has to be a plain file name inside it.
    for (const std::string &name :
         {std::string("../tone.zovpat"), std::string("sub/inside.zovpat"), std::string(".."), std::string(300, 'n'),
          std::string("empty.zovpat"), std::string("absent.zovpat")})
        send("makeazvd", {symbolAtom("a"), symbolAtom(name.c_str()), longAtom(folder_)});
    send("makeazvd", {symbolAtom("a"), longAtom(7), longAtom(folder_)});
    EXPECT_EQ(files(), before);
    EXPECT_FALSE(fs::exists(dir_ / "sub" / "inside.azvd"));
    EXPECT_TRUE(zovtest::consoleLines().empty());

    {
        // The inner scope closes the stream, so the empty file exists on disk before it is
        // resized.
        std::ofstream big(dir_ / "huge.zovpat", std::ios::binary);
    }
    // 0x100000000 is 4294967296, one more than the largest length a 32-bit field can hold.
    fs::resize_file(dir_ / "huge.zovpat", 0x100000000ULL); // sparse: 4 GiB on no disk
    send("makeazvd", {symbolAtom("a"), symbolAtom("huge.zovpat"), longAtom(folder_)});
    EXPECT_FALSE(fs::exists(dir_ / "huge.azvd"));
    const std::vector<zovtest::Line> told = zovtest::consoleLines();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, 1);
}

/* A device file that cannot take the new one's place stays as it was, and the failure is told. */
TEST_F(DeviceExport, AFailedWriteLeavesWhatWasThere)
{
    writeAll(dir_ / "tone.zovpat", patcherOfSize(300));
    // A folder that holds a file cannot be replaced by a file, so the export fails at the point
    // where the finished device file should take its place.
    fs::create_directories(dir_ / "tone.azvd");
    writeAll(dir_ / "tone.azvd" / "keep.txt", "kept");
    send("makeazvd", {symbolAtom("a"), symbolAtom("tone.zovpat"), longAtom(folder_)});
    EXPECT_EQ(readAll(dir_ / "tone.azvd" / "keep.txt"), "kept");
    EXPECT_EQ(files(), (std::vector<std::string>{"tone.azvd", "tone.zovpat"})) << "no temporary is left";
    const std::vector<zovtest::Line> told = zovtest::consoleLines();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, 1);
    EXPECT_NE(told[0].text.find("tone.azvd"), std::string::npos);
}

TEST_F(DeviceExport, WithoutANameTheOpenDialogChoosesAndCancellingWritesNothing)
{
    writeAll(dir_ / "tone.zovpat", patcherOfSize(300));
    send("makeazvd", {symbolAtom("midi")});
    EXPECT_FALSE(fs::exists(dir_ / "tone.azvd"));
    g_dialogAnswer = "tone.zovpat";
    g_dialogFolder = folder_;
    send("makeazvd", {symbolAtom("midi")});
    // Skips the tag and the length, 8 bytes, to reach the kind: the word given in the message
    // still counts when the dialog supplies the name.
    EXPECT_EQ(readAll(dir_ / "tone.azvd").substr(8, 4), "mmmm");
}

// Recognises opened devices by title alone. Symbols are unique per string, so comparing the
// pointers is enough.
std::vector<t_object *> testDevices()
{
    std::vector<t_object *> found;
    for (t_object *p : zov::patcher::topLevelPatchers())
        if (jpatcher_get_title(p) == gensym("testdevice"))
            found.push_back(p);
    return found;
}

TEST_F(DeviceExport, OpeningAnExportedFileBuildsTheTestDevicePatcher)
{
    writeAll(dir_ / "tone.zovpat", patcherOfSize(600));
    send("makeazvd", {symbolAtom("i"), symbolAtom("tone.zovpat"), longAtom(folder_), symbolAtom("note")});
    const fs::path devices = dir_ / "devices";
    fs::create_directories(devices);
    // The copy gets a name and folder of its own, and the folder joins the search path only after
    // its files exist, because the path's cache takes them as they are at that moment.
    fs::copy_file(dir_ / "tone.azvd", devices / "tested.azvd");
    writeAll(devices / "fake.azvd", "ampf");
    addToSearchPath(devices);
    // Starts from none, so the single patcher found afterwards must come from openazvd.
    ASSERT_TRUE(testDevices().empty());
    send("openazvd", {symbolAtom("tested.azvd")});
    const std::vector<t_object *> opened = testDevices();
    ASSERT_EQ(opened.size(), 1u);
    // The first box must hold a print object, as the source text says; that shows the patcher was
    // built from the embedded bytes.
    t_object *box = jpatcher_get_firstobject(opened[0]);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(object_classname(jbox_get_object(box))->s_name, "print");
    // Freed here so that the final check for no test devices starts from an empty list.
    object_free(opened[0]);

    // Files that are no device file build nothing.
    send("openazvd", {symbolAtom("fake.azvd")});
    // After a file that ends right behind its tag come a plain patcher, which has no tag, and a
    // name that does not exist.
    send("openazvd", {symbolAtom("tone.zovpat")});
    send("openazvd", {symbolAtom("absent.azvd")});
    EXPECT_TRUE(testDevices().empty());
}

} // namespace
