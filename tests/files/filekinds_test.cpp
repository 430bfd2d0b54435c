/*
 * Checks how a file is given its kind and how kinds are defined and related. Lookups go from a
 * name, with a folder id or a type code, to a kind symbol; when nothing more exact fits they
 * return -1 and still fill in a general kind. Kinds are found again by name through filekind_new,
 * so a test can define one by messages and then inspect the same object. The parent link and the
 * defined folder name together decide whether a file gets the parent's kind or the narrower
 * child's.
 */
#include <string>
#include <vector>

#include "files/fileformats.h"
#include "files/filekinds.h"
#include "files/fsref.h"
#include "filestest.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"

namespace {

using zovtest::FilesTest;
using zovtest::code;
using zovtest::folderId;

// Uses the kinds present after start-up, with real files on disk, so that folders can be told from
// files.
TEST_F(FilesTest, KindsOfFilesAfterStartUp)
{
    const std::string folder = zovtest::real("/Users/someone/Documents/kinds");
    zovtest::makeFolders(folder + "/sub");
    zovtest::writeFile(folder + "/a.zovpat", "{}");
    zovtest::writeFile(folder + "/b.zovhelp", "{}");
    zovtest::writeFile(folder + "/c.txt", "text");
    zovtest::writeFile(folder + "/d.unknown", "text");
    short id = folderId(folder);
    struct Case {
        const char *name;
        t_zov_err result;
        const char *kind;
    } cases[] = {
        {"a.zovpat", 0, "patcher"}, {"b.zovhelp", 0, "helpfile"}, {"c.txt", 0, "textfile"},
        {"sub", -1, "folder"},      {"d.unknown", -1, "file"},
    };
    for (const Case &c : cases) {
        t_symbol *kind = nullptr;
        EXPECT_EQ(filekind_getname(c.name, id, &kind), c.result) << c.name;
        EXPECT_EQ(kind, gensym(c.kind)) << c.name;
    }
}

// The list keeps duplicates: two of the kind's four entries carry the same code, and it appears
// twice, in the order of the entries.
TEST_F(FilesTest, PatcherKindListsItsTypesInOrder)
{
    long count = 0;
    uint32_t *types = nullptr;
    char has = 0;
    ASSERT_EQ(filekind_getfiletypes(gensym("patcher"), &count, &types, &has), 0);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(std::vector<uint32_t>(types, types + count),
              (std::vector<uint32_t>{code("zovb"), code("zovb"), code("TEXT"), code("JSON")}));
    sysmem_freeptr(types);
    // An unknown kind name is an error; it is not created by asking for its types.
    EXPECT_EQ(filekind_getfiletypes(gensym("no such kind"), &count, &types, &has), -1);
}

// No folder is given, so the answer rests on the name and the type code. "noext" has no suffix to
// go by: with the code 'zv@c' it is a collective, and with 0 or an unregistered code it falls back
// to "file" and returns -1.
TEST_F(FilesTest, KindFromFileNameAlone)
{
    struct Case {
        const char *name;
        uint32_t type;
        t_zov_err result;
        const char *kind;
    } cases[] = {
        {"x.zovpat", 0, 0, "patcher"},
        {"x.strings", 0, 0, "stringsfile"},
        {"noext", code("zv@c"), 0, "collective"},
        {"noext", 0, -1, "file"},
        {"noext", code("none"), -1, "file"},
    };
    for (const Case &c : cases) {
        t_symbol *kind = nullptr;
        EXPECT_EQ(filekind_getname_fromfilename(c.name, c.type, &kind), c.result) << c.name;
        EXPECT_EQ(kind, gensym(c.kind)) << c.name;
    }
}

// A file format names the parent kind, and the folder in which a file lies can narrow that to a
// child kind.
TEST_F(FilesTest, ChildKindsNarrowByFolderName)
{
    t_filekind *parent = filekind_new(gensym("notesparent"));
    t_filekind *child = filekind_new(gensym("notesinbox"));
    t_filekind *other = filekind_new(gensym("otherparent"));
    // The suffix is registered for the parent alone; the child is reached through its folder name
    // and not through a format of its own.
    fileformat_add(gensym(".note"), gensym("NOTE"), 0, nullptr, gensym("notesparent"));
    // The child goes to another parent first. Adding it to the second one moves it, since a kind
    // has one parent at a time.
    filekind_addchild(other, child);
    filekind_addchild(parent, child);
    EXPECT_EQ(filekind_parent(child), parent);
    // A parent below its own child is refused.
    filekind_addchild(child, parent);
    // Accepting this would close a ring, and a walk up the parents would then have no end.
    EXPECT_EQ(filekind_parent(parent), nullptr);
    filekind_setdefinedfoldername(child, gensym("inbox"));

    const std::string base = zovtest::real("/Users/someone/Documents/inbox");
    zovtest::makeFolders(base + "/one/two/three/four");
    zovtest::makeFolders(zovtest::real("/Users/someone/Documents/elsewhere"));
    struct Case {
        std::string folder;
        const char *kind;
    } cases[] = {
        {base, "notesinbox"},
        {base + "/one/two", "notesinbox"},
        {base + "/one/two/three/four", "notesparent"},
        {zovtest::real("/Users/someone/Documents/elsewhere"), "notesparent"},
    };
    for (const Case &c : cases) {
        zovtest::writeFile(c.folder + "/a.note", "x");
        t_symbol *kind = nullptr;
        EXPECT_EQ(filekind_getname("a.note", folderId(c.folder), &kind), 0) << c.folder;
        EXPECT_EQ(kind, gensym(c.kind)) << c.folder;
    }
}

// The dump goes to the console, which the fixture records. The first line is a heading, and the
// mappings are searched in any order.
TEST_F(FilesTest, DumpsMappings)
{
    filekind_dump();
    auto lines = consoleTexts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "current kind mappings:");
    bool found = false;
    for (const std::string &l : lines)
        found = found || l == " suff_.zovpat/type_JSON -> patcher";
    EXPECT_TRUE(found);
}

// Builds a symbol atom, the form in which filekind_define receives names, attribute keys and text
// values.
t_atom symAtom(const char *s)
{
    t_atom a{};
    a.a_type = ATOM_SYMBOL;
    a.a_w.w_sym = gensym(s);
    return a;
}

t_atom longAtom(t_atom_long v)
{
    t_atom a{};
    a.a_type = ATOM_LONG;
    a.a_w.w_long = v;
    return a;
}

// The first atom is the kind's name; after it come pairs of an "@" key and its value.
TEST_F(FilesTest, DefineKindSetsParentFlagAndFolder)
{
    std::vector<t_atom> atoms = {symAtom("drafts"), symAtom("@parent"), symAtom("patcher"), symAtom("@showextension"),
                                 longAtom(7), symAtom("@folder"), symAtom("Drafts")};
    filekind_define(nullptr, gensym("definekind"), static_cast<long>(atoms.size()), atoms.data());
    // The kind exists by now, so filekind_new returns that one, with the attributes just defined.
    t_filekind *drafts = filekind_new(gensym("drafts"));
    EXPECT_EQ(filekind_name(filekind_parent(drafts)), gensym("patcher"));
    // The flag was given as 7 and reads back as 1: any nonzero value is stored as plain on.
    EXPECT_EQ(filekind_showextension(drafts), 1);
    EXPECT_EQ(filekind_definedfoldername(drafts), gensym("Drafts"));

    // Moving to another parent, then to one that does not exist (no parent change).
    std::vector<t_atom> move = {symAtom("drafts"), symAtom("@parent"), symAtom("helpfile")};
    filekind_define(nullptr, nullptr, static_cast<long>(move.size()), move.data());
    EXPECT_EQ(filekind_name(filekind_parent(drafts)), gensym("helpfile"));
    std::vector<t_atom> missing = {symAtom("orphan"), symAtom("@parent"), symAtom("no such kind")};
    filekind_define(nullptr, nullptr, static_cast<long>(missing.size()), missing.data());
    // The unknown parent name is passed over, and the kind is left without a parent.
    EXPECT_EQ(filekind_parent(filekind_new(gensym("orphan"))), nullptr);

    // Hostile atoms: no name, an empty name, a number first.
    t_atom number = longAtom(4);
    EXPECT_EQ(filekind_define(nullptr, nullptr, 1, &number), 0);
    t_atom empty = symAtom("");
    EXPECT_EQ(filekind_define(nullptr, nullptr, 1, &empty), 0);
    // With a count of 0 the atoms are not read, so a null array is accepted.
    EXPECT_EQ(filekind_define(nullptr, nullptr, 0, nullptr), 0);
}

} // namespace
