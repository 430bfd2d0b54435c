/*
 * Sends file-related messages to the application object and reads the effect back through the file
 * layer's own functions. Covered are dialog settings, font mappings, dialog folders, the table of
 * object and file names, and the warning about patchers from a newer major version. Tables that
 * other tests may have filled are cleared before and after use, and the console is drained before
 * each version check.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/zovobject.h"
#include "apptest.h"
#include "files/dialogfolders.h"
#include "files/filedialogs.h"
#include "files/fontmap.h"
#include "files/nametable.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "kernel/classicutilities.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "testconsole.h"
#include "testatoms.h"

namespace {

// The elements of an initializer list are const, so they are copied into a vector to give the
// dispatcher mutable atoms.
void sendFileMessage(const char *message, std::initializer_list<t_atom> args)
{
    std::vector<t_atom> argv(args);
    typedmess(zov::app::zovObject(), gensym(message), static_cast<long>(argv.size()), argv.data());
}

using zovtest::longAtom;
using zovtest::symbolAtom;

TEST(ZovFileMessages, ReachTheFileLayer)
{
    ASSERT_NE(zov::app::zovObject(), nullptr);
    sendFileMessage("testing_dialogsuppress", {longAtom(1)});
    EXPECT_EQ(zov::files::dialogSuppress(), 1);
    sendFileMessage("testing_dialogsuppress", {longAtom(0)});
    EXPECT_EQ(zov::files::dialogSuppress(), 0);

    sendFileMessage("setdlgtofilepath", {longAtom(0)});
    EXPECT_FALSE(zov::files::dialogToFilePath());
    sendFileMessage("setdlgtofilepath", {longAtom(1)});
    EXPECT_TRUE(zov::files::dialogToFilePath());

    sendFileMessage("fontmap", {symbolAtom("Geneva"), symbolAtom("Arial")});
    // The mapping lookup answers with the font's own name when none is recorded. Monaco coming
    // back as Monaco shows that savefontmap, unlike fontmap, adds no mapping.
    sendFileMessage("savefontmap", {symbolAtom("Monaco"), symbolAtom("Courier")});
    char mapped = 0;
    EXPECT_EQ(fontmap_getmapping(gensym("Geneva"), &mapped), gensym("Arial"));
    EXPECT_EQ(fontmap_getmapping(gensym("Monaco"), &mapped), gensym("Monaco"));

    char folder[2048];
    // Uses the default folder because it has a path number to compare with after the trip through
    // its full name.
    ASSERT_EQ(path_topathname(path_getdefault(), "", folder), 0);
    zov::files::clearDialogFolders();
    sendFileMessage("setdialogpath", {symbolAtom("xy"), symbolAtom(folder)});
    short path = 0;
    // Dialog folders are kept under a four-character code. A shorter symbol is filled up with
    // blanks on the right, so "xy" is found under x, y, blank, blank.
    EXPECT_EQ(fileutils_getdialogpath('x' << 24 | 'y' << 16 | ' ' << 8 | ' ', &path), 0);
    EXPECT_EQ(path, path_getdefault());
    zov::files::clearDialogFolders();
}

TEST(ZovFileMessages, ObjectFileFillsTheNameTable)
{
    zov::files::clearNameTable();
    sendFileMessage("objectfile", {symbolAtom("bar"), symbolAtom("foo")});
    sendFileMessage("objectfile", {symbolAtom("baz"), symbolAtom("foo"), symbolAtom("bazhelp")});
    // Missing or non-symbol arguments record nothing.
    sendFileMessage("objectfile", {symbolAtom("lonely")});
    sendFileMessage("objectfile", {symbolAtom("num"), longAtom(3)});
    sendFileMessage("objectfile", {longAtom(3), symbolAtom("file")});
    char name[512];
    EXPECT_EQ(nametab_filename(name, gensym("bar")), 1);
    EXPECT_STREQ(name, "foo");
    // No help name was given for bar, so the help lookup falls back to its file name; baz has one
    // of its own.
    EXPECT_EQ(nametab_helpname(name, gensym("bar")), 1);
    EXPECT_STREQ(name, "foo");
    EXPECT_EQ(nametab_helpname(name, gensym("baz")), 1);
    EXPECT_STREQ(name, "bazhelp");
    // The count is one more than the objects recorded for a file: bar and baz give 3 for foo, and
    // a file with none gives 1.
    EXPECT_EQ(nametab_objectcount(gensym("foo")), 3);
    for (const char *refused : {"lonely", "num"})
        EXPECT_EQ(nametab_filename(name, gensym(refused)), 0) << refused;
    EXPECT_EQ(nametab_objectcount(gensym("file")), 1);
    zov::files::clearNameTable();
}

TEST(ZovFileMessages, CheckPatcherVersionWarnsOfANewerMajorOnly)
{
    t_object *zov = zov::app::zovObject();
    // The major version sits in the four bits above the lowest byte: 0x0812 would give 8.
    const long own = (zovversion() >> 8) & 0xF;
    struct Case {
        t_atom_long major;
        size_t lines;
    };
    // Only a major above the program's own brings the five lines; 0 and negative numbers stay
    // silent. The last value does not fit in 32 bits, and the text check below would expose a
    // shortened number.
    const Case cases[] = {{own, 0}, {own + 1, 5}, {0, 0}, {-5, 0}, {99999999999, 5}};
    for (const Case &k : cases) {
        zovtest::consoleTexts();
        // The major travels in a pointer-sized argument of an untyped call, hence the cast. The
        // reply is null whether or not the warning was printed.
        EXPECT_EQ(object_method(zov, gensym("checkpatcherversion"), reinterpret_cast<void *>(k.major)), nullptr);
        const std::vector<std::string> texts = zovtest::consoleTexts();
        ASSERT_EQ(texts.size(), k.lines) << k.major;
        if (k.lines) {
            EXPECT_EQ(texts[0], "You are opening a patcher or device created with Zov " + std::to_string(k.major) +
                                    " in an older");
            EXPECT_EQ(texts[1].rfind("version of the software (" + std::to_string(own) + ".", 0), 0u) << texts[1];
            EXPECT_EQ(texts[2], "will work just fine, but please be aware that some functionality");
            EXPECT_EQ(texts[3], "may not be backward-compatible. The newest version of the software");
            EXPECT_EQ(texts[4].rfind("is available from ", 0), 0u);
        }
    }
}

} // namespace
