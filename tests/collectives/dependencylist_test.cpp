/* The dependency list without a patcher: what objects report through "fileusage", declared
   folders, the filtered count, and building a collective from the list. */
#include "collectivetest.h"

#include "collectives/dependencylist.h"
#include "files/searchpath.h"
#include "files/typelist.h"
#include "kernel/messagebuffer.h"
#include "object/atomaccessors.h"
#include "object/classes.h"

namespace {

using zovtest::code;

/* An object whose "fileusage" answer appends the messages it was given. */
struct Reporter {
    // The header comes first so that the pointer from object_alloc, the Reporter and the t_object
    // handed out are the same address.
    t_object ob;
    // Borrowed, not copied: the caller's messages must outlive the object, or at least its last
    // "fileusage" answer.
    const std::vector<std::vector<std::string>> *messages;
};

t_object *newReporter(const std::vector<std::vector<std::string>> *messages)
{
    // The class is made and registered on the first call and shared by later reporters. It has no
    // constructor, so the messages are set by hand after object_alloc.
    static t_class *c = [] {
        t_class *made = class_new("dependencyreporter", nullptr, nullptr, sizeof(Reporter), nullptr, 0);
        class_addmethod(made, zov::asMethod(+[](Reporter *x, void *buffer) {
                            for (const auto &m : *x->messages) {
                                // Each message starts with the symbol "#CX" as its receiver, which
                                // is how the buffer's contents reach the list bound to that
                                // symbol.
                                std::vector<t_atom> atoms(1);
                                atom_setsym(&atoms[0], gensym("#CX"));
                                for (std::size_t i = 0; i < m.size(); ++i) {
                                    t_atom a;
                                    char *end = nullptr;
                                    // Text that strtol consumes whole becomes a number, so "1" is
                                    // a long while "a.txt" stays a symbol. The empty check is
                                    // needed because strtol also stops at the terminator of an
                                    // empty string.
                                    const long n = std::strtol(m[i].c_str(), &end, 10);
                                    if (*end == 0 && !m[i].empty())
                                        atom_setlong(&a, n);
                                    else
                                        atom_setsym(&a, gensym(m[i].c_str()));
                                    atoms.push_back(a);
                                }
                                binbuf_insert(buffer, nullptr, static_cast<long>(atoms.size()), atoms.data());
                            }
                        }),
                        "fileusage", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    auto *x = static_cast<Reporter *>(object_alloc(c));
    x->messages = messages;
    return &x->ob;
}

// Joins the sources in the order they are stored, so a test comparing with "one,two" checks the
// order as well as the set.
std::string sourcesOf(const t_dependency *d)
{
    std::string text;
    for (t_symbol *s : *d->d_sources)
        text += (text.empty() ? "" : ",") + std::string(s->s_name);
    return text;
}

/* A library folder on the search path: two files, a declared folder of files, and two
   external bundles, one of them a factory external. */
class DependencyList : public ::testing::Test {
protected:
    // The files and the search path entry are made once for the suite, while each test gets an
    // empty list of its own. Tests must therefore leave the folder as they find it.
    static void SetUpTestSuite()
    {
        const std::string lib = zovtest::real("/deps/lib");
        zovtest::makeFolders(lib + "/media");
        zovtest::writeFile(lib + "/a.txt", "text a");
        zovtest::writeFile(lib + "/b.txt", "text b");
        zovtest::writeFile(lib + "/media/m1.txt", "m1");
        zovtest::writeFile(lib + "/media/m2.txt", "m2");
        // A dot file, there to show that declaring the folder does not list it.
        zovtest::writeFile(lib + "/media/.hidden", "h");
        zovtest::makeFolders(lib + "/fac.zvo/Contents/Linux");
        zovtest::writeFile(lib + "/fac.zvo/Contents/Info.plist",
                           "<?xml version=\"1.0\"?><plist><dict><key>OSTObjectProperties</key><dict>"
                           "<key>ostfactoryexternal</key><string>yes</string></dict></dict></plist>");
        zovtest::writeFile(lib + "/fac.zvo/Contents/Linux/fac.so", "factory code");
        zovtest::makeFolders(lib + "/own.zvo/Contents/Linux");
        zovtest::writeFile(lib + "/own.zvo/Contents/Info.plist", "<?xml version=\"1.0\"?><plist><dict></dict></plist>");
        zovtest::writeFile(lib + "/own.zvo/Contents/Linux/own.so", "own code");
        // With the folder on the search path, the tests can add files by name alone.
        path_addpath(zovtest::folderId(lib), 1, 0);
    }
    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        // Some tests compare the whole console text, so lines left by an earlier test have to go
        // first.
        zov::ConsoleSink::instance().clear();
        list = dependencylist_new(nullptr);
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override { object_free(list); }

    // Does no range check; the tests assert the list's size before they index it.
    t_dependency *at(long i) { return reinterpret_cast<t_dependency *>(dependencylist_getindex(list, i)); }
    void scan(const std::vector<std::vector<std::string>> &messages, const char *source)
    {
        // The reporter points into the caller's messages, and a braced list passed by a test lives
        // until this call returns, so the reporter is freed here and never kept.
        t_object *reporter = newReporter(&messages);
        zov::collectives::dependencylistScanFileUsage(list, reporter, gensym(source));
        object_free(reporter);
    }

    t_object *list = nullptr;
};

TEST_F(DependencyList, WhatObjectsReportIsListedOnceWithEverySource)
{
    EXPECT_EQ(dependencylist_getsize(list), 0) << "no patcher: an empty list";
    // Bound beforehand so that the null check after the scans proves the binding was cleared;
    // otherwise the symbol might simply never have been set.
    gensym("#CX")->s_thing = list;
    scan({{"addfile", "1", "a.txt", "0"}, {"addpackage", "pkg", "u1"}, {"addfilename", "0", "nowhere.txt"}}, "one");
    scan({{"addfilename", "0", "a.txt"}, {"addpackage", "pkg", "u2"}, {"copyfolder", "x", "0"}, {"makefolder", "y"}},
         "two");
    EXPECT_EQ(gensym("#CX")->s_thing, nullptr) << "unbound after each answer";

    const short lib = zovtest::folderId(zovtest::real("/deps/lib"));
    struct Row {
        const char *name;
        uint32_t type;
        long flags;
        short path;
        const char *sources;
    };
    // Rows follow the order of first report. The second "a.txt" adds the source "two" to its row,
    // but the second "pkg" does not add "u2". "nowhere.txt" is kept with no type or path, and
    // "copyfolder" and "makefolder" add no row.
    const Row expected[] = {
        {"a.txt", code("TEXT"), DEPENDENCY_FLAG_FILEUSAGE, lib, "one,two"},
        {"pkg", code("pkg@"), DEPENDENCY_FLAG_PACKAGE, 0, "u1"},
        {"nowhere.txt", 0, 0, 0, "one"},
    };
    // Asserted, not expected, because the loop indexes the expected rows with the list's own size.
    ASSERT_EQ(dependencylist_getsize(list), static_cast<long>(std::size(expected)));
    for (long i = 0; i < dependencylist_getsize(list); ++i) {
        const Row &row = expected[i];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(at(i)->d_name->s_name, row.name);
        EXPECT_EQ(at(i)->d_type, row.type);
        EXPECT_EQ(at(i)->d_flags, row.flags);
        EXPECT_EQ(at(i)->d_path, row.path);
        EXPECT_EQ(sourcesOf(at(i)), row.sources);
    }
    // Six is the length of "text a", so the size comes from the file on disk.
    EXPECT_EQ(at(0)->d_size, 6);
    EXPECT_NE(at(0)->d_moddate, 0);
    const uint32_t text = code("TEXT");
    EXPECT_EQ(dependencylist_getnamed(list, gensym("a"), &text, 1), &at(0)->ob) << "found with a suffix of its type";
    // Without types there is no suffix to try, and a bare "a" is not the name of an entry.
    EXPECT_EQ(dependencylist_getnamed(list, gensym("a"), nullptr, 0), nullptr);
    EXPECT_TRUE(zovtest::consoleTexts().empty());
}

TEST_F(DependencyList, AFileOfADeclaredFolderKeepsFlagTwoUntilABoxUsesIt)
{
    const uint32_t folder = code("fold");
    // Adding one folder also adds its contents, each with the folder's name as its source, so the
    // list grows by three.
    t_dependency *media = zov::collectives::dependencylistAdd(list, gensym("media"), 0, &folder, 1,
                                                              DEPENDENCY_FLAG_EXPLICIT, gensym("main.zovpat"), true);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->d_path, zovtest::folderId(zovtest::real("/deps/lib/media")));
    ASSERT_EQ(dependencylist_getsize(list), 3) << "the folder and its two visible files";
    EXPECT_STREQ(at(1)->d_name->s_name, "m1.txt");
    EXPECT_EQ(at(1)->d_flags, DEPENDENCY_FLAG_FROMONLYFOLDER);
    EXPECT_EQ(sourcesOf(at(1)), "media");
    EXPECT_EQ(dependencylist_getfilteredsize(list, 0), 2) << "a found folder is never counted";

    // The file is already listed, so this adds a source and changes its flags, leaving the size at
    // three. The flag is replaced, not combined: the check is for equality.
    scan({{"addfile", "1", "m1.txt", "0"}}, "player");
    EXPECT_EQ(dependencylist_getsize(list), 3);
    EXPECT_EQ(at(1)->d_flags, DEPENDENCY_FLAG_FILEUSAGE) << "used by a box: no longer only from the folder";
    EXPECT_EQ(sourcesOf(at(1)), "media,player");
    EXPECT_EQ(at(2)->d_flags, DEPENDENCY_FLAG_FROMONLYFOLDER);
}

TEST_F(DependencyList, FilteredSizeLeavesOutFactoryExternals)
{
    uint32_t types[TYPELIST_MAX];
    // Fills the array and answers how many types it wrote; both go to each add, so a name without
    // a suffix can be tried against them.
    const long count = zov::collectives::fileUsageTypes(types);
    for (const char *name : {"fac", "own"})
        zov::collectives::dependencylistAdd(list, gensym(name), 0, types, count, 0, gensym("main"), true);
    ASSERT_EQ(dependencylist_getsize(list), 2);
    EXPECT_STREQ(at(0)->d_name->s_name, "fac.zvo") << "the located name gains its suffix";
    EXPECT_EQ(at(0)->d_type, code("iLaX"));
    EXPECT_EQ(dependencylist_getfilteredsize(list, 0), 2);
    // A nonzero second argument leaves out "fac.zvo", whose Info.plist has the factory key, and
    // keeps "own.zvo", whose list lacks it: 2 becomes 1.
    EXPECT_EQ(dependencylist_getfilteredsize(list, 1), 1);
}

TEST_F(DependencyList, ABuildAddsTheFilesTheExternalsAndThePlaceholderOnce)
{
    uint32_t types[TYPELIST_MAX];
    const long count = zov::collectives::fileUsageTypes(types);
    // One name for each outcome of a build: a plain file, a factory external to leave out, an
    // external to take in, and a file that cannot be found.
    for (const char *name : {"a.txt", "fac", "own", "gone.txt"})
        zov::collectives::dependencylistAdd(list, gensym(name), 0, types, count, 0, gensym("main"), true);
    scan({{"addpackage", "pkg", "u1"}}, "main");

    t_handle memory = sysmem_newhandle(0);
    t_filehandle fh = nullptr;
    ASSERT_EQ(sysfile_openhandle(memory, FILEHANDLE_GROWABLE | FILEHANDLE_WRITABLE, &fh), 0);
    t_xpcoll *x = nullptr;
    ASSERT_EQ(xpcoll_beginwritetofilehandle("built.zvc", 0, fh, &x), 0);
    EXPECT_EQ(dependencylist_buildcollective(list, x, 2), 0);
    EXPECT_EQ(dependencylist_buildcollective(list, x, 2), 0) << "a second build finds the low-priority entry";
    ASSERT_EQ(xpcoll_endwrite(x), 0);
    object_free(x);
    // Copied while the handle is still alive; the block is read through the handle and is gone
    // after the free.
    const std::string bytes(*memory, sysmem_handlesize(memory));
    sysmem_freehandle(memory);
    // The missing file is reported by both builds, but the placeholder line appears only in the
    // first.
    EXPECT_EQ(zovtest::consoleTexts(), (std::vector<std::string>{
                                           "gone.txt: file not found, not added to the collective",
                                           "adding the fake data thingie",
                                           "gone.txt: file not found, not added to the collective",
                                       }));

    zovtest::MemoryCollective m(bytes);
    ASSERT_NE(m.x, nullptr);
    std::vector<std::string> names;
    for (t_xpcentry *e : zovtest::entriesOf(m.x))
        names.push_back(std::string(e->e_filename->s_name) + " " + zovtest::typeText(e->e_type) + " " +
                        std::to_string(e->e_flags));
    // What one build adds from the list. The external becomes three entries, and "fac", "gone.txt"
    // and "pkg" give none.
    const std::vector<std::string> once{"a.txt TEXT 0", "own.zvo iLaX 0", "own/executable data 0", "own/plist data 0"};
    std::vector<std::string> expected = once;
    // The placeholder follows the first build's four entries and the second build repeats those
    // four, so nine are expected: only the placeholder is held to one.
    expected.push_back("fff888aaakkkeee bJAM 32");
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(names, expected);
    const auto entries = zovtest::entriesOf(m.x);
    EXPECT_EQ(zovtest::entryBytes(m.x, entries[0]), "text a");
    EXPECT_EQ(zovtest::entryBytes(m.x, entries[2]), "own code");
    // Index 4 is the placeholder, right after the first four entries; its content is sixteen zero
    // bytes.
    EXPECT_EQ(zovtest::entryBytes(m.x, entries[4]), std::string(16, '\0'));
}

} // namespace
