/*
 * Exercises the table that gives folders their short ids and what is built on it: the default
 * folder, the special folders, the temporary folder and the way back from an id to a name. Slot n
 * has the id -n, 0 stands for the default folder, and positive numbers are not table ids. The
 * table outlives a single case, so cases count from pathTableHighestSlot and not from fixed ids,
 * put back defaults and settings they change, and fill the table to its end in a child process.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "files/fsref.h"
#include "files/pathinternal.h"
#include "files/pathnames.h"
#include "files/projectservices.h"
#include "filestest.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "platform/userfolders.h"

namespace {

using zovtest::FilesTest;
using zovtest::real;

/* The id of an existing folder given by its real path. */
short pathIdOf(const std::string &realPath)
{
    t_fsref ref;
    if (!zov::files::fsrefFromRealPath(realPath, true, &ref))
        return 0;
    return path_fromfsref(&ref);
}

// Asks for no check of the file, so a name is formed for one that does not exist as well.
std::string fullPathName(short path, const char *file = nullptr)
{
    char name[MAX_PATH_CHARS];
    if (path_topotentialname(path, file, name, 0) != 0)
        return "<failed>";
    return name;
}

class PathTable : public FilesTest {};

TEST_F(PathTable, OneFolderHasOneIdHoweverItIsNamed)
{
    zovtest::makeFolders(real("/ids/a"));
    short id = pathIdOf(real("/ids/a"));
    ASSERT_LT(id, 0);
    t_pathobject fresh{};
    ASSERT_EQ(pathobject_fromstring(&fresh, "Macintosh HD:/ids/a"), 0);
    // Filling a record from a name gives it no id; that stays 0 until pathobject_genpath_dir looks
    // the folder up.
    EXPECT_EQ(fresh.po_id, 0);
    EXPECT_EQ(pathobject_genpath_dir(&fresh), id);
    EXPECT_EQ(pathobject_genpath_dir(&fresh), id) << "a record that carries its id";
    std::filesystem::create_directory_symlink(real("/ids/a"), real("/ids/link"));
    EXPECT_EQ(pathIdOf(real("/ids/link")), id) << "a link names its target";

    // A new folder takes the lowest empty slot.
    const std::size_t highest = zov::files::pathTableHighestSlot();
    zovtest::makeFolders(real("/ids/b"));
    EXPECT_EQ(pathIdOf(real("/ids/b")), -static_cast<short>(highest + 1));

    // The same inode under another path is another folder: a renamed folder gets a new id and
    // the old id never follows it.
    std::filesystem::rename(real("/ids/b"), real("/ids/c"));
    short moved = pathIdOf(real("/ids/c"));
    EXPECT_NE(moved, -static_cast<short>(highest + 1));
    EXPECT_EQ(fullPathName(moved), "Macintosh HD:/ids/c");
}

TEST_F(PathTable, LookupsOfUnknownIds)
{
    EXPECT_EQ(path_indexlookup(3), nullptr) << "positive ids are collective volumes";
    char name[MAX_PATH_CHARS];
    short parent = 0;
    EXPECT_EQ(path_getname(3, name, &parent), -1);
    EXPECT_EQ(path_topathname(3, nullptr, name), -1);
    EXPECT_TRUE(path_isroot(3));
    EXPECT_EQ(path_indexlookup(-32767), nullptr);
    // Read before the next lookup on purpose: the ids tried so far give null in silence, while an
    // empty slot also posts a message, with the slot as a positive number.
    EXPECT_TRUE(consoleTexts().empty());

    const short empty = -static_cast<short>(zov::files::pathTableHighestSlot() + 1);
    EXPECT_EQ(path_indexlookup(empty), nullptr);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"path_indexlookup: NULL pointer at " + std::to_string(-empty)});
}

TEST_F(PathTable, DefaultPathIsTheApplicationFolderUntilSetAgain)
{
    const short app = path_getapppath();
    ASSERT_LT(app, 0);
    EXPECT_EQ(path_getdefault(), app);
    EXPECT_EQ(path_indexlookup(0), path_indexlookup(app));
    // The symbol holds the address of the list's head pointer, not the head itself. Reading
    // through it again after path_setdefault therefore shows the new list.
    auto *head = static_cast<t_pathlink **>(gensym("__pathlist_default__")->s_thing);
    ASSERT_NE(head, nullptr);

    path_setdefault(5, 0);
    path_setdefault(0, 0);
    EXPECT_EQ(path_getdefault(), app) << "only table ids become the default";

    const short home = path_userfolder();
    path_setdefault(home, 1);
    EXPECT_EQ(path_getdefault(), home);
    ASSERT_NE(*head, nullptr) << "readers of the bound list see the current one";
    EXPECT_EQ((*head)->pl_folder, home);
    ASSERT_NE((*head)->pl_next, nullptr) << "with its subfolders";
    EXPECT_EQ((*head)->pl_next->pl_parent, home);
    char name[MAX_PATH_CHARS];
    EXPECT_EQ(path_topathname(0, "Music", name), 0);
    EXPECT_STREQ(name, "Macintosh HD:/Users/someone/Music");
    path_restoredefault(app);
    EXPECT_EQ(path_getdefault(), app);

    // With no default list, 0 names no folder.
    t_pathlink *saved = zov::files::pathLists().defaults;
    // The list is set aside, not freed, and the same pointer goes back after the two checks.
    zov::files::pathLists().defaults = nullptr;
    EXPECT_EQ(path_getdefault(), 0);
    EXPECT_EQ(path_indexlookup(0), nullptr);
    zov::files::pathLists().defaults = saved;
}

/* Setting the folder that is the default already gives the list that folder asks for: its
   subfolders come and go with the recursion asked for, whatever the list held before. */
TEST_F(PathTable, SettingTheSameDefaultAgainFollowsTheRecursionAsked)
{
    const short app = path_getapppath();
    const short home = path_userfolder();
    struct Step {
        long recurse;
        bool subfolders;
    };
    // The four orders of recursion for two calls in a row on the same folder. In the second pair
    // the subfolders must go, in the third they must come.
    const std::vector<std::vector<Step>> cases = {
        {{0, false}, {0, false}}, {{1, true}, {0, false}}, {{0, false}, {1, true}}, {{1, true}, {1, true}}};
    for (const std::vector<Step> &steps : cases) {
        for (const Step &step : steps) {
            path_setdefault(home, step.recurse);
            const t_pathlink *head = zov::files::pathLists().defaults;
            ASSERT_NE(head, nullptr);
            EXPECT_EQ(head->pl_folder, home);
            EXPECT_EQ(head->pl_recursive, step.recurse);
            // Works because the home folder has subfolders: without them pl_next would be null
            // with recursion too.
            EXPECT_EQ(head->pl_next != nullptr, step.subfolders) << "recurse " << step.recurse;
        }
        // Sets another default in between, so that the first step of the next pair is a real
        // change again.
        path_setdefault(app, 0);
        EXPECT_EQ(path_getdefault(), app);
    }
}

TEST_F(PathTable, StartUpBindsItsSymbols)
{
    const char *lists[] = {"__pathlist_search__", "__pathlist_startup__", "__pathlist_help__", "__pathlist_default__"};
    for (const char *name : lists)
        EXPECT_NE(gensym(name)->s_thing, nullptr) << name;
    EXPECT_EQ(*static_cast<short *>(gensym("__pref_resfile__")->s_thing), -1);
    EXPECT_EQ(gensym("##temppath##")->s_thing, reinterpret_cast<void *>(&path_tempfolder));
}

TEST_F(PathTable, SpecialFolders)
{
    struct Case {
        const char *what;
        short id;
        const char *name;
    };
    // The shared folder is used below as cases[7], so the rows must keep their order.
    const Case cases[] = {
        {"application", path_getapppath(), "Macintosh HD:/Applications/Zov 7"},
        {"resources", path_resourcespath(), "Macintosh HD:/Applications/Zov 7/Zov.app/Contents/Resources"},
        {"support", path_getsupportpath(), "Macintosh HD:/Applications/Zov 7/Zov.app/Contents/Resources/OST"},
        {"home", path_userfolder(), "Macintosh HD:/Users/someone"},
        {"desktop", path_desktopfolder(), "Macintosh HD:/Users/someone/Desktop"},
        {"documents", path_userdocfolder(), "Macintosh HD:/Users/someone/Documents"},
        {"user Zov 7", path_userzovfolder(), "Macintosh HD:/Users/someone/Documents/Zov 7"},
        {"shared Zov 7", path_systemzovfolder(), "Macintosh HD:/Users/someone/.local/share/Zov 7"},
        {"temporary", path_tempfolder(), "Macintosh HD:/Users/someone/.cache/Ostrand/Zov 7/temp64-zov"},
    };
    for (const Case &c : cases) {
        // Checked apart from the name: an id of 0 would be named as the default folder, and that
        // is the very text the first row expects.
        EXPECT_LT(c.id, 0) << c.what;
        EXPECT_EQ(fullPathName(c.id), c.name) << c.what;
    }
    EXPECT_EQ(path_systemzovfolder(), cases[7].id) << "kept after the first time";
    short support = 0;
    cocoa_utils_appsupportfolderpath(&support);
    EXPECT_EQ(fullPathName(support), "Macintosh HD:/Users/someone/.config");
    short shared = 0;
    cocoa_utils_usersharedfolderpath(&shared);
    EXPECT_EQ(shared, path_indexlookup(cases[7].id) ? pathIdOf(real("/Users/someone/.local/share")) : 0);
    char app[MAX_PATH_CHARS];
    EXPECT_EQ(path_zfu_getapppath(app), 0);
    EXPECT_STREQ(app, "Macintosh HD:/Applications/Zov 7/Zov.app") << "the running code is the application's";
}

TEST_F(PathTable, MissingZovFolderIsReported)
{
    // A file where the folder should be.
    const std::string documents = zov::platform::documentsFolder();
    const std::string blocked = real("/blocked");
    zovtest::makeFolders(blocked);
    zovtest::writeFile(blocked + "/Zov 7", "not a folder");
    const std::string config = zov::platform::configHome();
    zovtest::makeFolders(config);
    zovtest::writeFile(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + blocked + "\"\n");
    EXPECT_EQ(path_userzovfolder(), 0);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"could not create 'Zov 7' folder in the documents folder (-43)"});
    // With the file gone the earlier folder must be back, which fails if documentsFolder keeps the
    // blocked one from before.
    std::filesystem::remove(config + "/user-dirs.dirs");
    EXPECT_EQ(zov::platform::documentsFolder(), documents);
}

TEST_F(PathTable, UserDirsAndRelativeXdgValues)
{
    const std::string config = zov::platform::configHome();
    zovtest::writeFile(config + "/user-dirs.dirs",
                       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(zov::platform::desktopFolder(), real("/Users/someone/Schreibtisch"));
    std::filesystem::remove(config + "/user-dirs.dirs");
    // Copied into a string before setenv, since the pointer from getenv may stop being valid once
    // the variable changes. The variable has to be set at this point, as a string cannot be built
    // from null.
    const std::string cache = getenv("XDG_CACHE_HOME");
    setenv("XDG_CACHE_HOME", "relative/cache", 1);
    EXPECT_EQ(zov::platform::cacheHome(), real("/Users/someone/.cache")) << "relative values are ignored";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
}

TEST_F(PathTable, TemporaryFolderTag)
{
    struct Case {
        const char *identifier;
        const char *tag;
    };
    // The tag is the part after the last dot, composed, and cut to 19 characters when it has more
    // than 20: 20 letters pass whole, 21 lose two. In the last row "e" and its accent become one
    // character, which makes 21 with the 20 letters after it, so 19 remain, in 20 bytes. That
    // literal is split after \x81 because the "b" would be read as another hex digit.
    const Case cases[] = {{"com.ostrand.zov", "zov"},
                          {"", "Tressimo"},
                          {"plain", "plain"},
                          {"com.x.abcdefghijklmnopqrst", "abcdefghijklmnopqrst"},
                          {"com.x.abcdefghijklmnopqrstu", "abcdefghijklmnopqrs"},
                          {"com.x.e\xCC\x81" "bcdefghijklmnopqrstu", "\xC3\xA9" "bcdefghijklmnopqrs"}};
    for (const Case &c : cases)
        EXPECT_EQ(zov::files::tempFolderTag(c.identifier), c.tag) << c.identifier;
}

TEST_F(PathTable, TemporaryFolderIsWipedOnlyWhenNoLiveProcessHoldsIt)
{
    const std::string temp = real("/wipe/temp64-test");
    const std::string outside = real("/wipe/outside.txt");
    zovtest::makeFolders(temp + "/old");
    zovtest::writeFile(temp + "/old/stale.txt", "stale");
    zovtest::writeFile(outside, "keep");
    std::filesystem::create_symlink(outside, temp + "/link");
    // Leads back to the parent folder, so a wipe that followed it would delete outside.txt.
    std::filesystem::create_directory_symlink(real("/wipe"), temp + "/folderlink");

    // Another live process holds the folder: nothing is removed.
    int other = open((temp + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
    // flock locks belong to an open file and not to a process, so this separate descriptor can
    // play the other process. The lock file lies beside the folder, where the wipe does not reach
    // it.
    ASSERT_EQ(flock(other, LOCK_SH), 0);
    int mine = -1;
    ASSERT_TRUE(zov::files::prepareTempFolder(temp, mine));
    EXPECT_TRUE(std::filesystem::exists(temp + "/old/stale.txt"));
    // Both descriptors have to be closed: either one would still count as a live holder in the
    // next call.
    close(mine);
    close(other);

    ASSERT_TRUE(zov::files::prepareTempFolder(temp, mine));
    EXPECT_TRUE(std::filesystem::is_empty(temp));
    EXPECT_EQ(zovtest::readFile(outside), "keep") << "links are removed, never followed";
    // This process now holds it: a second start elsewhere leaves it alone.
    zovtest::writeFile(temp + "/new.txt", "new");
    int again = -1;
    ASSERT_TRUE(zov::files::prepareTempFolder(temp, again));
    EXPECT_TRUE(std::filesystem::exists(temp + "/new.txt"));
    close(again);
    close(mine);
}

TEST_F(PathTable, TableGrowsBy512AndGivesTheNextSlot)
{
    const std::size_t size = zov::files::pathTableSize();
    std::size_t highest = zov::files::pathTableHighestSlot();
    const std::string base = real("/growth");
    short last = 0;
    std::string lastName;
    // Fills the slots up to the last one, size - 1, counting along because a new folder takes one
    // slot. With a size of 512 and 509 as the highest slot it makes two folders, in slots 510 and
    // 511, and last ends as -511.
    for (std::size_t n = 0; highest + 1 < size; ++n, ++highest) {
        lastName = base + "/" + std::to_string(n);
        zovtest::makeFolders(lastName);
        last = pathIdOf(lastName);
    }
    EXPECT_EQ(last, -static_cast<short>(size - 1));
    EXPECT_EQ(zov::files::pathTableSize(), size) << "full, not grown yet";
    zovtest::makeFolders(base + "/next");
    // Slot number size is the first of the new block: after a size of 512 the id is -512 and the
    // table has 1,024 slots.
    EXPECT_EQ(pathIdOf(base + "/next"), -static_cast<short>(size));
    EXPECT_EQ(zov::files::pathTableSize(), size + 512);
    EXPECT_NE(path_indexlookup(last), nullptr) << "records survive the growth";
    EXPECT_EQ(fullPathName(last), "Macintosh HD:" + lastName.substr(zovtest::worldRoot().size()));
}

/* Fills the table with records of folders that need not exist (to keep the test fast) and
   tells whether it stops at slot 32,767 and then refuses real folders too. */
bool tableStopsAtTheCap()
{
    short last = 0;
    for (uint64_t n = 0; zov::files::pathTableHighestSlot() < 32767; ++n) {
        // n and the name change in each round, so no record matches one made earlier in the loop
        // and each takes a new slot.
        t_pathobject p{0, {0xFFFF, n, gensym(("/cap/" + std::to_string(n)).c_str())}};
        last = path_newfrompathobject(&p);
    }
    zovtest::makeFolders(real("/cap/over"));
    t_pathobject extra{0, {0xFFFF, 1u << 30, gensym("/cap/extra")}};
    // 32,767 is the largest short, and its negative is the last id given out; with slot 0 the size
    // comes to 32,768.
    bool ok = last == -32767 && zov::files::pathTableSize() == 32768 && pathIdOf(real("/cap/over")) == 0 &&
              path_newfrompathobject(&extra) == 0;
    zovtest::makeFolders(real("/Applications/Zov 7/capped"));
    // A value to lose: the refused call must return -1 and leave the 5 as it is.
    short id = 5;
    return ok && path_getpath(path_getapppath(), "capped", &id) == -1 && id == 5;
}

TEST_F(PathTable, TableStopsBeforeIdsWouldWrap)
{
    // Run in a child: the full table would refuse every later test's folders. The child ends
    // with _exit: exit handlers in a child forked from threads can wait on locks held by threads
    // the fork did not copy (the leak checker's allocator lock did).
    EXPECT_EXIT(_exit(tableStopsAtTheCap() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(PathTable, EightThreadsRegisteringTheSameFoldersAgree)
{
    const std::string base = real("/threads");
    for (int n = 0; n < 64; ++n)
        zovtest::makeFolders(base + "/" + std::to_string(n));
    std::vector<std::vector<short>> ids(8, std::vector<short>(64));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < 64; ++n) {
                // A thread starts 8 folders after the one before it: thread 1 at folder 8, thread
                // 7 at 56, going on from 63 to 0. All eight visit all 64 folders in shifted order,
                // so adding new folders and finding known ones can overlap.
                int which = (n + 8 * t) % 64;
                t_pathobject p{};
                t_fsref ref;
                zov::files::fsrefFromRealPath(base + "/" + std::to_string(which), true, &ref);
                pathobject_fromfsref(&p, &ref);
                ids[t][which] = pathobject_genpath_dir(&p);
                // The result is not needed; the call reads the table while other threads may be
                // adding to it.
                path_indexlookup(ids[t][which]);
            }
        });
    for (auto &thread : threads)
        thread.join();
    for (int n = 0; n < 64; ++n) {
        EXPECT_LT(ids[0][n], 0);
        for (int t = 1; t < 8; ++t)
            EXPECT_EQ(ids[t][n], ids[0][n]) << "folder " << n << " thread " << t;
        EXPECT_EQ(fullPathName(ids[0][n]), "Macintosh HD:/threads/" + std::to_string(n));
    }
}

TEST_F(PathTable, FoldersByNameAndParent)
{
    zovtest::makeFolders(real("/tree/inner"));
    const short tree = pathIdOf(real("/tree"));
    short inner = 0;
    EXPECT_EQ(path_getpath(tree, "inner", &inner), 0);
    EXPECT_EQ(path_getpath(tree, "missing", &inner), -1);
    // "../tree" would lead to a folder that exists, so the refusal is for its form.
    EXPECT_EQ(path_getpath(tree, "../tree", &inner), -1) << "one component only";
    char name[MAX_PATH_CHARS];
    short parent = 0;
    EXPECT_EQ(path_getname(inner, name, &parent), 0);
    EXPECT_STREQ(name, "inner");
    EXPECT_EQ(parent, tree);
    const short root = pathIdOf(real(""));
    EXPECT_TRUE(path_isroot(root));
    EXPECT_FALSE(path_isroot(tree));
    EXPECT_EQ(path_getname(root, name, &parent), -1) << "the top of a volume has no parent";
    // The name is written even though the call returns -1, and it is the volume's name without the
    // colon.
    EXPECT_STREQ(name, "Macintosh HD");
    EXPECT_TRUE(path_isroot(pathIdOf(real("/media/someone/Data"))));

    t_fsref ref;
    zovtest::writeFile(real("/tree/file.txt"), "x");
    EXPECT_EQ(path_tofsref(tree, "file.txt", &ref), 0);
    EXPECT_EQ(std::string(ref.fs_path->s_name), real("/tree/file.txt"));
    EXPECT_EQ(path_fromfsref(&ref), 0) << "a file is no folder";
    EXPECT_EQ(path_tofsref(tree, "nothing.txt", &ref), -1);
    EXPECT_EQ(path_tofsref(tree, nullptr, &ref), 0);
    EXPECT_EQ(path_fromfsref(&ref), tree);
}

TEST_F(PathTable, SendsTheApplicationFolderAsASelector)
{
    // t_object has to come first: the object functions get a pointer to the struct and treat it as
    // a t_object.
    struct Receiver {
        t_object ob;
        t_symbol *heard;
    };
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("apppath_receiver", nullptr, nullptr, sizeof(Receiver), nullptr, 0);
        auto anything = [](Receiver *x, t_symbol *s, long, t_atom *) { x->heard = s; };
        // "anything" receives messages whose selector has no method of its own, with the selector
        // passed as s. The plus turns the lambda into a plain function pointer first, for which it
        // must capture nothing.
        class_addmethod(c, zov::asMethod(+anything), "anything", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), c);
    }
    auto *x = static_cast<Receiver *>(object_alloc(c));
    x->heard = nullptr;
    path_sendapppath(&x->ob);
    ASSERT_NE(x->heard, nullptr);
    EXPECT_STREQ(x->heard->s_name, "Macintosh HD:/Applications/Zov 7/");
    object_free(x);

    zovtest::writeFile(real("/Applications/Zov 7/here.txt"), "x");
    path_test(nullptr, gensym("here.txt"));
    EXPECT_EQ(consoleTexts(), (std::vector<std::string>{"result is 0",
                                                        "filename is Macintosh HD:/Applications/Zov 7/here.txt and vol is 0"}));
    // The application folder is on every case's search path: the file goes with this case.
    std::filesystem::remove(real("/Applications/Zov 7/here.txt"));
}

TEST_F(PathTable, NeighbourServicesAnswerThatNoneExist)
{
    // The array ends in a null pointer, which is what stops the loop.
    const char **names = packages_getsearchpaths();
    std::vector<std::string> listed;
    for (; *names; ++names)
        listed.push_back(*names);
    EXPECT_EQ(listed, (std::vector<std::string>{"examples", "extensions", "externals", "patchers", "help",
                                                "interfaces", "java-classes", "jsextensions", "jsui", "media", "misc",
                                                "docs", "lessons", "clippings", "javascript", "code", "extras", "tours",
                                                "object-icons"}));
    short out = 0;
    uint32_t type = 0;
    // Finding nothing is 1 here, but -1 from the file search and a null pointer from the open
    // call.
    EXPECT_EQ(event_locatefile_collectiveload("a.zovpat", &out, &type, nullptr, 0), 1);
    EXPECT_EQ(xpcoll_filesearch("a.zovpat", 0, &out, &type, nullptr, 0, nullptr), -1);
    EXPECT_EQ(xpcoll_open("c.zvc", 0, 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"c.zvc: error opening file"});

    t_linklist *list = packages_createsubpathlist("help", path_getapppath());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(linklist_getsize(list), 1);
    // The items are ids stored in place of pointers. The value goes through t_ptr_int because a
    // pointer cannot be cast straight to a smaller integer type.
    EXPECT_EQ(static_cast<short>(reinterpret_cast<t_ptr_int>(linklist_getindex(list, 0))), path_getapppath());
    object_free(list);
}

} // namespace
