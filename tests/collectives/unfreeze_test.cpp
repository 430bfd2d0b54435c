/* Carrying out the merge actions and unfreezing a device: the winner written, the loser kept in
   one dated discarded folder, and an unresolved conflict refusing the whole unfreeze. */
#include "collectivetest.h"

#include <cstddef>

#include "files/fileoperations.h"
#include "files/pathtable.h"
#include "collectives/collectivesstartup.h"
#include "files/projectservices.h"
#include "object/attributes.h"
#include "object/classes.h"

namespace {

using zovtest::code;
using zovtest::listing;

// The argument travels in a pointer-sized slot and the pointer-sized answer is read back as a
// number, so one helper serves messages that take or return integers. Leaving the argument out
// still sends a 0.
t_atom_long message(t_xpcoll *x, const char *name, t_atom_long argument = 0)
{
    return reinterpret_cast<t_atom_long>(object_method(x, gensym(name), reinterpret_cast<void *>(argument)));
}

// The result code is dropped. Because date starts at 0, a call that writes nothing gives 0, which
// differs from the dates the tests compare with.
uint64_t dateOf(const std::string &folder, const char *name)
{
    uint64_t date = 0;
    path_getfilemoddate(name, zovtest::folderId(folder), &date);
    return date;
}

/* The device's patcher and project as far as unfreezing asks them: the patcher's "name" and
   "setcoll", the project's folder and its "setfilewantsglobal". */
struct Stand {
    // The object header has to stay the first member: newStand casts the pointer from object_new
    // straight to Stand, and the tests hand &patcher->ob to code that sends it messages.
    t_object ob;
    t_symbol *name;
    // Counted apart from lastcoll because a detached collective is passed as null, which lastcoll
    // alone could not tell from no call.
    long setcolls;
    t_object *lastcoll;
    // A folder id, not a path. It is given back as the pointer-sized answer to "getprojectpath".
    long folder;
    long wantsglobal;
};

// The static local runs the lambda once, so the class is built and registered at the first call
// and later calls return the same pointer.
t_class *standClass()
{
    static t_class *c = [] {
        // The lambda must become a plain function pointer, so it cannot capture made. It finds its
        // class by name each time an object is created, which works once class_register below has
        // run.
        t_class *made = class_new("unfreezestand", zov::asMethod(+[] {
                                      return object_alloc(class_findbyname(gensym("nobox"), gensym("unfreezestand")));
                                  }),
                                  nullptr, sizeof(Stand), nullptr, 0);
        // The attribute is a symbol at the offset of the field, so a test that assigns
        // patcher->name changes what a reader of "name" gets, with no accessor between them.
        class_addattr(made, attr_offset_new("name", gensym("symbol"), 0, nullptr, nullptr, offsetof(Stand, name)));
        class_addmethod(made, zov::asMethod(+[](Stand *x, t_object *coll) {
                            ++x->setcolls;
                            x->lastcoll = coll;
                        }),
                        "setcoll", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(+[](Stand *x) { return reinterpret_cast<void *>(x->folder); }),
                        "getprojectpath", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(+[](Stand *x, t_symbol *, void *) { ++x->wantsglobal; }),
                        "setfilewantsglobal", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

Stand *newStand()
{
    // Called for its side effect: object_new finds the class by name, so it must be registered
    // first.
    standClass();
    return static_cast<Stand *>(object_new(gensym("nobox"), gensym("unfreezestand")));
}

// A global because the currentProject seam is a captureless function pointer and has no other way
// to reach the test's object.
Stand *g_project = nullptr;
std::string g_projectFiles; // where the stand-in project finds files

// Looks in g_projectFiles only. A missing file gives -1 with the outputs untouched; a found one
// gives the folder's id and the first type asked for, or 0 when the list is empty. The file's real
// type is not examined.
long projectLocate(t_object *, const char *name, short *outpath, uint32_t *outtype, const uint32_t *types, long numtypes,
                   long)
{
    if (!std::filesystem::exists(g_projectFiles + "/" + name))
        return -1;
    *outpath = zovtest::folderId(g_projectFiles);
    *outtype = numtypes ? types[0] : 0;
    return 0;
}

// While it lives, its folder is the default path, so lookups through the default folder find the
// "disk" copies. The earlier default is read before the body changes it and is put back by the
// destructor, also when an ASSERT leaves the test early.
struct DiskWorld {
    std::string disk;
    short previous;
    explicit DiskWorld(const std::string &where) : disk(where), previous(path_getdefault())
    {
        // The folder is made before its id is asked for in the next step.
        zovtest::makeFolders(disk);
        path_setdefault(zovtest::folderId(disk), 0);
    }
    ~DiskWorld() { path_setdefault(previous, 0); }
    // Returns void because ASSERT_EQ may only be used in such a function. A failure there ends
    // write but not the test that called it.
    void write(const char *name, const char *contents, uint64_t date) const
    {
        zovtest::writeFile(disk + "/" + name, contents);
        // The date is set after the contents, since writing a file gives it the current time.
        ASSERT_EQ(path_setfilemoddate(name, zovtest::folderId(disk), date), 0);
    }
};

TEST(Unfreeze, MergeWritesEachWinnerAndKeepsEveryLoserInOneDatedFolder)
{
    zov::ConsoleSink::instance().setEcho(false);
    DiskWorld world(zovtest::real("/unfreeze/merge/disk"));
    world.write("same.txt", "same", 1000);
    world.write("ours.txt", "disk copy of ours", 2000);
    world.write("theirs.txt", "disk copy of theirs", 3000);
    const std::string parent = zovtest::real("/unfreeze/merge");
    // Each entry lists name, contents, type, flags and date. Together they cover an equal file,
    // two that differ, one missing from the disk, and the main patcher.
    zovtest::MemoryCollective m(zovtest::writtenCollective({
        {"same.txt", "same", code("TEXT"), 0, 1000},
        {"ours.txt", "collective's ours", code("TEXT"), 0, 1500},
        {"theirs.txt", "collective's theirs", code("TEXT"), 0, 2500},
        {"missing.txt", "only in the collective", code("TEXT"), 0, 700},
        {"main.json", "{}", code("JSON"), XPCENTRY_FLAG_MAIN, 10},
    }));
    ASSERT_NE(m.x, nullptr);
    // Goes before the two setmergeaction calls, which then replace its choice for ours.txt and
    // theirs.txt; same.txt and missing.txt keep what it chose.
    message(m.x, "initmerge", 0);
    const auto entries = zovtest::entriesOf(m.x);
    xpcentry_setmergeaction(entries[1], MERGEACTION_USECOLLECTIVE);
    xpcentry_setmergeaction(entries[2], MERGEACTION_USEDISK);
    zov::ConsoleSink::instance().clear();
    const short parentId = zovtest::folderId(parent);
    // The arguments after the null are the parent folder's id, the device name and the flags. The
    // last null is therefore flags 0, and the output goes to the "Device" folder below the parent.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(m.x, gensym("merge"), nullptr,
                                                          reinterpret_cast<void *>(static_cast<t_atom_long>(parentId)),
                                                          const_cast<char *>("Device"), nullptr)),
              0);

    EXPECT_EQ(zovtest::readFile(world.disk + "/ours.txt"), "collective's ours") << "written where its disk copy was";
    // The written file takes the entry's date, 1500, in place of the 2000 its disk copy had.
    EXPECT_EQ(dateOf(world.disk, "ours.txt"), 1500u);
    EXPECT_EQ(zovtest::readFile(world.disk + "/theirs.txt"), "disk copy of theirs");
    EXPECT_EQ(dateOf(world.disk, "same.txt"), 1000u);
    const std::string device = parent + "/Device";
    EXPECT_EQ(zovtest::readFile(device + "/missing.txt"), "only in the collective");
    EXPECT_FALSE(std::filesystem::exists(device + "/main.json")) << "the main patcher takes part only with flag 1";
    const auto discarded = listing(device + "/discarded");
    // The listing goes into subfolders: one dated folder and the two losing files in it make 3.
    // The folder sorts ahead of its contents, so discarded[0] is its name.
    ASSERT_EQ(discarded.size(), 3u) << "one dated folder for both losers";
    const std::string dated = device + "/discarded/" + discarded[0];
    // The time in the name changes from run to run, so only the prefix and the length are
    // compared.
    EXPECT_EQ(discarded[0].rfind("discarded_", 0), 0u);
    EXPECT_EQ(discarded[0].size(), std::string("discarded_2026-12-16_12-34-02").size());
    EXPECT_EQ(zovtest::readFile(dated + "/ours.txt"), "disk copy of ours");
    EXPECT_EQ(zovtest::readFile(dated + "/theirs.txt"), "collective's theirs");
    // The order matters: the disk's ours.txt is copied aside before the winner is written over it.
    // Nothing is reported for same.txt or main.json.
    const std::vector<std::string> expected{
        "copied original disk file from " + world.disk + "/ours.txt to " + dated + "/ours.txt",
        "file written to " + world.disk + "/ours.txt",
        "backing up file: " + dated + "/theirs.txt",
        "file written to " + device + "/missing.txt",
    };
    EXPECT_EQ(zovtest::consoleTexts(), expected);
}

// Global because the reloader is a plain function pointer that cannot capture a local.
std::vector<std::string> g_reloaded;

/* A patcher file the merge writes has open patchers reload what they loaded from it; a file
   kept from the disk, or of another type, does not. */
TEST(Unfreeze, APatcherFileWrittenTellsTheOpenPatchersToReload)
{
    zov::ConsoleSink::instance().setEcho(false);
    DiskWorld world(zovtest::real("/unfreeze/reload/disk"));
    world.write("kept.zovpat", "{ \"disk\": 1 }", 2000);
    zovtest::MemoryCollective m(zovtest::writtenCollective({
        {"abs.zovpat", "{ }", code("JSON"), 0, 800},
        {"kept.zovpat", "{ }", code("JSON"), 0, 900},
        {"notes.txt", "notes", code("TEXT"), 0, 700},
    }));
    ASSERT_NE(m.x, nullptr);
    message(m.x, "initmerge", 0);
    // Entry 1 is kept.zovpat. With the disk copy as winner the merge does not write that patcher
    // in place, so no reload is due.
    xpcentry_setmergeaction(zovtest::entriesOf(m.x)[1], MERGEACTION_USEDISK);
    g_reloaded.clear();
    zov::collectives::setPatcherReloader(+[](const char *file) { g_reloaded.push_back(file); });
    const short parentId = zovtest::folderId(zovtest::real("/unfreeze/reload"));
    object_method(m.x, gensym("merge"), nullptr, reinterpret_cast<void *>(static_cast<t_atom_long>(parentId)),
                  const_cast<char *>("Device"), nullptr);
    // Taken out before the checks, so later tests do not add to g_reloaded.
    zov::collectives::setPatcherReloader(nullptr);
    // notes.txt is absent from the disk as well, but it is no patcher, so abs.zovpat is the one
    // name expected.
    EXPECT_EQ(g_reloaded, std::vector<std::string>{"abs.zovpat"});
    EXPECT_EQ(zovtest::readFile(zovtest::real("/unfreeze/reload/Device/abs.zovpat")), "{ }");
}

/* The collective's external wins over its bundle on disk: the bundle is replaced in place, and
   the old one is kept in the discarded folder. */
TEST(Unfreeze, AWinningExternalReplacesItsBundleOnDisk)
{
    zov::ConsoleSink::instance().setEcho(false);
    DiskWorld world(zovtest::real("/unfreeze/bundle/disk"));
    zovtest::makeFolders(world.disk + "/Thing.zvo/Contents/Linux");
    zovtest::writeFile(world.disk + "/Thing.zvo/Contents/Linux/Thing.so", "old ELF");
    // The external is stored as two entries: an empty one named after the bundle, and
    // "Thing/executable" with the bytes that end up in Contents/Linux/Thing.so.
    zovtest::MemoryCollective m(zovtest::writtenCollective({
        {"Thing.zvo", "", code("iLaX"), 0, 4000},
        {"Thing/executable", "new ELF", code("TEXT"), 0, 4000},
    }));
    ASSERT_NE(m.x, nullptr);
    t_xpcentry *external = zovtest::entriesOf(m.x)[0];
    // No initmerge runs here, so the test itself sets what the merge needs: the folder of the disk
    // copy and the winning side.
    external->e_diskpath = zovtest::folderId(world.disk);
    xpcentry_setmergeaction(external, MERGEACTION_USECOLLECTIVE);
    const short parentId = zovtest::folderId(zovtest::real("/unfreeze/bundle"));
    object_method(m.x, gensym("merge"), nullptr, reinterpret_cast<void *>(static_cast<t_atom_long>(parentId)),
                  const_cast<char *>("Device"), nullptr);
    EXPECT_EQ(zovtest::readFile(world.disk + "/Thing.zvo/Contents/Linux/Thing.so"), "new ELF");
    // Comparing the whole tree also catches a renamed old bundle or a temporary copy left beside
    // the new one.
    EXPECT_EQ(listing(world.disk), (std::vector<std::string>{"Thing.zvo", "Thing.zvo/Contents", "Thing.zvo/Contents/Linux",
                                                              "Thing.zvo/Contents/Linux/Thing.so"}))
        << "no second bundle and nothing left aside";
    const auto discarded = listing(zovtest::real("/unfreeze/bundle/Device/discarded"));
    // Must stop the test when the list is empty, because discarded[0] is read next.
    ASSERT_FALSE(discarded.empty());
    EXPECT_EQ(zovtest::readFile(zovtest::real("/unfreeze/bundle/Device/discarded/") + discarded[0] +
                                "/Thing.zvo/Contents/Linux/Thing.so"),
              "old ELF");
}

TEST(Unfreeze, WithFlagTwoADiskCopyOutsideTheDeviceFolderIsLeftWhereItIs)
{
    zov::ConsoleSink::instance().setEcho(false);
    DiskWorld world(zovtest::real("/unfreeze/outside/disk"));
    world.write("shared.txt", "the global copy", 2000);
    zovtest::MemoryCollective m(zovtest::writtenCollective({{"shared.txt", "the device's copy", code("TEXT"), 0, 1000}}));
    ASSERT_NE(m.x, nullptr);
    message(m.x, "initmerge", 0);
    // Here initmerge makes the choice, and picks the collective although the disk copy has the
    // later date, 2000 against 1000.
    ASSERT_EQ(xpcentry_mergeaction(zovtest::entriesOf(m.x)[0]), MERGEACTION_USECOLLECTIVE);
    const std::string parent = zovtest::real("/unfreeze/outside");
    // The last argument is flags 2. With flags 0, as in the first test, the winner is written over
    // the disk copy where that lies; here it goes into the Device folder instead.
    object_method(m.x, gensym("merge"), nullptr,
                  reinterpret_cast<void *>(static_cast<t_atom_long>(zovtest::folderId(parent))),
                  const_cast<char *>("Device"), reinterpret_cast<void *>(2));
    EXPECT_EQ(zovtest::readFile(world.disk + "/shared.txt"), "the global copy");
    EXPECT_EQ(zovtest::readFile(parent + "/Device/shared.txt"), "the device's copy");
}

TEST(Unfreeze, AnUnresolvedConflictRefusesTheWholeUnfreeze)
{
    zov::ConsoleSink::instance().setEcho(false);
    DiskWorld world(zovtest::real("/unfreeze/device/disk"));
    world.write("clash.txt", "edited on disk", 2000);
    const std::string projectFolder = zovtest::real("/unfreeze/device/Song");
    zovtest::makeFolders(projectFolder);
    Stand *patcher = newStand();
    patcher->name = gensym("Song.azvd");
    g_project = newStand();
    g_project->folder = zovtest::folderId(projectFolder);
    // Seams not assigned below stay null through the empty initialiser.
    zov::files::ProjectSeams seams{};
    // Reads g_project at each call, so the pointer has to be valid for as long as the seams are
    // installed.
    seams.currentProject = +[] { return &g_project->ob; };
    seams.locateFile = &projectLocate;
    g_projectFiles = world.disk;
    zov::files::setProjectSeams(seams);

    zovtest::MemoryCollective m(zovtest::writtenCollective({
        {"clash.txt", "the device's copy", code("TEXT"), 0, 1000},
        {"new.txt", "a new file", code("TEXT"), 0, 1000},
    }));
    ASSERT_NE(m.x, nullptr);
    t_xpcoll *x = m.x; // held by m, as by the device's patcher
    message(x, "initmerge", 0);
    // Set after initmerge, which would otherwise have settled the entry itself.
    xpcentry_setmergeaction(zovtest::entriesOf(x)[0], MERGEACTION_UNKNOWN);
    zov::ConsoleSink::instance().clear();
    EXPECT_EQ(xpcoll_unfreezedevice(x, &patcher->ob, &g_project->ob), -1);
    EXPECT_EQ(zovtest::consoleTexts(), (std::vector<std::string>{
                                           "unfreezing device...",
                                           "Song.azvd has new unresolved conflicts and cannot be unfrozen"}));
    EXPECT_EQ(patcher->setcolls, 0) << "the collective stays attached";
    // new.txt has no conflict of its own, yet it is not written either: the refusal comes before
    // the first file is touched.
    EXPECT_TRUE(listing(projectFolder).empty());
    EXPECT_EQ(x->c_users, 1);

    // The same collective, patcher and project are used again, so the settled conflict is the one
    // thing that differs from the refused attempt.
    xpcentry_setmergeaction(zovtest::entriesOf(x)[0], MERGEACTION_USEDISK);
    zov::ConsoleSink::instance().clear();
    EXPECT_EQ(xpcoll_unfreezedevice(x, &patcher->ob, &g_project->ob), 0);
    EXPECT_EQ(patcher->setcolls, 1);
    // Null was also the value before the call; together with setcolls being 1 it shows that the
    // collective was detached.
    EXPECT_EQ(patcher->lastcoll, nullptr);
    EXPECT_EQ(zovtest::readFile(projectFolder + "/new.txt"), "a new file") << "the project folder is the device folder";
    EXPECT_EQ(zovtest::readFile(world.disk + "/clash.txt"), "edited on disk");
    EXPECT_EQ(g_project->wantsglobal, 1) << "told once, for the file written from the collective";
    const auto texts = zovtest::consoleTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "unfreezing device...");
    EXPECT_EQ(texts.back(), "unfreeze complete");
    // The dated folder and the clash.txt inside it make 2.
    EXPECT_EQ(listing(projectFolder + "/discarded").size(), 2u) << "the device's clash.txt kept";

    // The seams go first, because currentProject reads g_project, which is freed and cleared
    // below.
    zov::files::setProjectSeams({});
    object_free(patcher);
    object_free(g_project);
    g_project = nullptr;
}

} // namespace
