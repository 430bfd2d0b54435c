/*
 * Exercises the folder search path from end to end: adding folders, walking their subfolders,
 * removing them again, and looking up files by name through the default path, the cache and the
 * list. Most cases build a small folder tree on disk, add its top, and then compare the linked
 * search list with the path cache, which have to agree. List, cache, slot table, default path,
 * console messages and seams are shared by the whole process, so the list is measured by its
 * growth, and whatever the fixture does not undo is put back by the test itself. Hashing and type
 * lists need no folders and run without the fixture.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/md5.h"
#include "files/projectservices.h"
#include "files/pathcache.h"
#include "files/searchpathinternal.h"
#include "files/typelist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributes.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "searchpathtest.h"

namespace {

using zovtest::code;
using zovtest::inSearchPath;
using zovtest::locateExtended;
using zovtest::searchFolders;

// Walks the live list from its head and answers the first link for the folder, or null if there is
// none. The link is still the list's own, so a pointer kept across a removal may dangle.
t_pathlink *linkOf(short folder)
{
    for (t_pathlink *link = zov::files::pathLists().search; link; link = link->pl_next)
        if (link->pl_folder == folder)
            return link;
    return nullptr;
}

// With the default empty file name this names the folder itself, volume first, as in "Macintosh
// HD:/Users/someone/Music". A failed conversion is recorded as a test failure, but the caller
// still gets a string.
std::string fullName(short path, const char *file = "")
{
    char name[MAX_PATH_CHARS] = {};
    EXPECT_EQ(path_topathname(path, file, name), 0);
    return name;
}

/* Takes down a chain of folders of one name too deep for path-based removal: down to its end
   by descriptors, then up through "..", removing each level. */
void removeChain(const std::string &top, const char *name)
{
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    int depth = 0;
    // Each outer descriptor is closed once the inner one is open, so the depth of the chain does
    // not use up descriptors. The loop ends when no further folder of that name opens; fd is then
    // the deepest one and depth counts the steps down.
    for (int inner; fd >= 0 && (inner = openat(fd, name, O_RDONLY | O_DIRECTORY)) >= 0; ++depth) {
        close(fd);
        fd = inner;
    }
    // A folder can only be removed by name from its parent, and only when empty, hence bottom up.
    // With two levels below top, the first pass opens the upper one and removes the lower, the
    // second opens top and removes the upper, and fd ends on top itself, which stays.
    for (; fd >= 0 && depth > 0; --depth) {
        int parent = openat(fd, "..", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = parent;
        ASSERT_EQ(unlinkat(fd, name, AT_REMOVEDIR), 0);
    }
    if (fd >= 0)
        close(fd);
}

// Gives the suite its name, which the fixture puts into the path of each test's folder, such as
// "SearchPath.LookupOrderAndFlags", so two tests do not share files.
class SearchPath : public zovtest::SearchPathTest {};

TEST_F(SearchPath, RecursiveBuildAppendsEachSubfolderOnceDepthFirst)
{
    short top = folderWith("top");
    zovtest::makeFolders(at("top/a/deep"));
    zovtest::makeFolders(at("top/b"));
    zovtest::makeFolders(at("top/.hidden"));
    zovtest::makeFolders(at("top/kit.zvo/Contents"));
    // These ids are taken before the walk. The walk has to come up with the same ones, so a folder
    // that got a second id would fail the comparison.
    short a = zovtest::folderId(at("top/a"));
    short deep = zovtest::folderId(at("top/a/deep"));
    short b = zovtest::folderId(at("top/b"));
    // The list may already hold folders that are not from this test, so only the growth is
    // checked.
    std::size_t before = searchFolders().size();

    addToSearchPath(top, 1);
    std::vector<short> after = searchFolders();
    ASSERT_EQ(after.size(), before + 4) << "no hidden folder, no package";
    // Depth first means that a and everything below it come before its sibling b. Lookups follow
    // list order, so the order matters as much as the content.
    EXPECT_EQ(std::vector<short>(after.end() - 4, after.end()), (std::vector<short>{top, a, deep, b}));
    // The root is the folder that was added, and it is the same for its whole tree; the parent is
    // the folder directly above. The added folder is its own root and has parent 0, while deep has
    // root top but parent a.
    struct Expected {
        short folder, root, parent, recursive;
    } expected[] = {{top, top, 0, 1}, {a, top, top, 1}, {deep, top, a, 1}, {b, top, top, 1}};
    for (const Expected &e : expected) {
        t_pathlink *link = linkOf(e.folder);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->pl_root, e.root);
        EXPECT_EQ(link->pl_parent, e.parent);
        EXPECT_EQ(link->pl_recursive, e.recursive);
        EXPECT_TRUE(pathcache_fast_containsfolder(zov::files::fastPathCache(), e.folder)) << "cached with the list";
    }

    // Adding it again appends nothing, but a recursive add still finds new subfolders.
    zovtest::makeFolders(at("top/c"));
    path_addpath(top, 0, 0);
    // The new folder c already exists at this point, but a plain add of a folder that is in the
    // list does not look inside it.
    EXPECT_EQ(searchFolders().size(), before + 4);
    path_addpath(top, 1, 0);
    // The four known folders are met again and skipped, so only c is new: before + 5. It goes to
    // the end of the list and not next to its sibling b.
    ASSERT_EQ(searchFolders().size(), before + 5);
    EXPECT_EQ(searchFolders().back(), zovtest::folderId(at("top/c")));
}

TEST_F(SearchPath, RemovalByRootOrByFolder)
{
    struct Case {
        const char *what;
        // Plain function pointers are enough because the lambdas below capture nothing; each gets
        // the ids it needs as arguments.
        void (*remove)(short top, short a);
        std::vector<const char *> left; // of a, a/deep, b
    } cases[] = {
        {"one subfolder alone", [](short, short a) { path_remove(&zov::files::pathLists().search, a, 0); },
         {"a/deep", "b"}},
        {"a subfolder with what was found in it",
         [](short, short a) { path_remove(&zov::files::pathLists().search, a, 1); }, {"b"}},
        {"the added folder by its root", [](short top, short) { path_removepath(top); }, {}},
    };
    for (const Case &c : cases) {
        // The tree is made afresh for each case, since the cases take different parts of it off
        // the list.
        std::filesystem::remove_all(at("top"));
        short top = folderWith("top");
        zovtest::makeFolders(at("top/a/deep"));
        zovtest::makeFolders(at("top/b"));
        addToSearchPath(top, 1);
        short a = zovtest::folderId(at("top/a"));
        c.remove(top, a);
        // List and cache are both asked about every subfolder. Removing a alone must leave a/deep
        // in both, although its parent link has gone.
        for (const char *sub : {"a", "a/deep", "b"}) {
            short id = zovtest::folderId(at(std::string("top/") + sub));
            bool kept = std::find_if(c.left.begin(), c.left.end(), [&](const char *l) { return !strcmp(l, sub); }) !=
                        c.left.end();
            EXPECT_EQ(inSearchPath(id), kept) << c.what << ": " << sub;
            EXPECT_EQ(pathcache_fast_containsfolder(zov::files::fastPathCache(), id) != 0, kept) << c.what << ": " << sub;
        }
        // Takes off whatever the case has left, so the next one starts without links from this
        // tree. After the last case nothing is left, and the call has to cope with that.
        path_removepath(top);
    }
}

TEST_F(SearchPath, TheTopOfAVolumeIsNeverWalked)
{
    short root = zovtest::folderId(zovtest::worldRoot());
    // If the test world's root did not count as a volume root, the refusal below would not be
    // tested at all.
    ASSERT_TRUE(path_isroot(root));
    std::size_t before = searchFolders().size();
    // Calls the builder directly with the recursive flag. The refusal covers the root folder too:
    // the list does not grow even by one.
    path_build(&zov::files::pathLists().search, root, 1);
    EXPECT_EQ(searchFolders().size(), before);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"cannot build search path from root directory"});
}

TEST_F(SearchPath, WalksEndInLoopsAndInTreesTooDeepToName)
{
    short top = folderWith("top");
    zovtest::makeFolders(at("top/a"));
    // The link lies in top/a, so ".." leads back to top, and a walk that follows it meets a again
    // below itself without end.
    ASSERT_EQ(symlink("..", at("top/a/loop").c_str()), 0);
    int fd = open(at("top").c_str(), O_RDONLY | O_DIRECTORY);
    // Far deeper than a path name can reach: only the top of it gets ids, and a walk that
    // recursed would have run out of stack long before the bottom.
    for (int depth = 0; depth < 10000 && fd >= 0; ++depth) {
        // Each level is made relative to the descriptor of the one above, because a full path
        // would not fit: 10,000 levels of ten letters and a slash come to 110,000 characters.
        ASSERT_EQ(mkdirat(fd, "dddddddddd", 0755), 0);
        int inner = openat(fd, "dddddddddd", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = inner;
    }
    // The loop also stops when a level cannot be opened, and fd is negative then. This makes sure
    // that the full depth was reached.
    ASSERT_GE(fd, 0);
    close(fd);

    addToSearchPath(top, 1);
    // How many levels get into the list depends on how long a path may be, so the count is taken
    // from the first walk and only compared with the rescan.
    std::size_t count = searchFolders().size();
    EXPECT_TRUE(inSearchPath(zovtest::folderId(at("top/dddddddddd/dddddddddd/dddddddddd"))));
    // A rescan descends into every folder it meets, so only its own memory ends the loop.
    path_pathcache_notifyfolderchanged(nullptr, top);
    // An equal count means that the rescan neither added the folders a second time through the
    // loop nor lost any.
    EXPECT_EQ(searchFolders().size(), count);
    path_removepath(top);
    EXPECT_FALSE(inSearchPath(zovtest::folderId(at("top/dddddddddd"))));
    // Runs before the fixture's own cleanup, which removes by path; what is left for it is top and
    // the short branch a.
    removeChain(at("top"), "dddddddddd");
}

TEST_F(SearchPath, AFullPathTableStopsTheWalkWithOneError)
{
    short top = folderWith("top");
    for (const char *sub : {"a", "b", "c", "d", "e", "f"})
        zovtest::makeFolders(at(std::string("top/") + sub + "/inner"));
    // Puts the limit back on every way out of the test, since the path table is shared with the
    // tests that follow.
    struct RestoredLimit {
        ~RestoredLimit() { zov::files::setPathTableSlotLimitForTests(0); }
    } restored;
    // Room for three more folders: the walk meets more than that.
    zov::files::setPathTableSlotLimitForTests(zov::files::pathTableHighestSlot() + 4);
    // The id of top was taken by folderWith before the limit was set, so it does not use up one of
    // the free slots. If the highest slot were 40, the limit would be 44 and slots 41, 42 and 43
    // would be left.
    std::size_t before = searchFolders().size();

    addToSearchPath(top, 1);
    EXPECT_EQ(searchFolders().size(), before + 4) << "the folder and the three that got ids";
    EXPECT_EQ(consoleTexts(),
              std::vector<std::string>{"path table full: stopped looking for folders in " + fullName(top)});
    EXPECT_EQ(zovtest::folderId(at("top/f")), 0) << "no id is left for a folder met later";
    EXPECT_EQ(locateExtended("anything.txt").result, -1) << "lookups still answer";

    // A limit of 0 lifts the restriction. The same folder then gets an id, so the earlier failure
    // has not been remembered.
    zov::files::setPathTableSlotLimitForTests(0);
    EXPECT_NE(zovtest::folderId(at("top/f")), 0);
}

/* Stand-ins for the layer of projects and collectives: a project that answers two folders,
   open collectives 7 (with a temporary folder) and 8 (without one), and objects that load
   from a collective volume. */
struct EventWorld {
    // These values are static because the seam functions are lambdas without captures. They are
    // read at the time of the call, so a test can change them between cases without installing
    // again.
    static inline short projectFolders[2] = {0, 0};
    static inline short collectiveFolder = 0;
    static inline t_object *project = nullptr;
    static inline bool withProject = false;
    // Only the addresses of these two are used, as distinct handles for open collectives; their
    // contents are not read here.
    static inline char seven = 7, eight = 8;

    // The object header comes first, so a pointer to the object and a pointer to the struct are
    // interchangeable; the casts here rely on that.
    struct Project {
        t_object ob;
    };
    struct Loader {
        t_object ob;
        t_atom_long vol;
    };

    // Answers the message through its out parameters, with a fresh block on each call that is
    // handed over to the caller.
    static void getSearchPath(Project *, long *count, short **paths)
    {
        *paths = reinterpret_cast<short *>(sysmem_newptr(2 * sizeof(short)));
        (*paths)[0] = projectFolders[0];
        (*paths)[1] = projectFolders[1];
        *count = 2;
    }

    static void install()
    {
        // A local static runs its initializer once, so the class is registered a single time
        // however often install is called.
        static t_class *projectClass = [] {
            t_class *c = class_new("searchpath_test_project", nullptr, nullptr, sizeof(Project), nullptr, 0);
            class_addmethod(c, zov::asMethod(&getSearchPath), "getsearchpath", ATOM_NOTCALLABLE, 0);
            class_register(gensym("nobox"), c);
            return c;
        }();
        if (!project)
            project = static_cast<t_object *>(object_alloc(projectClass));
        zov::files::ProjectSeams seams{};
        seams.currentProject = [] { return withProject ? project : nullptr; };
        zov::files::setProjectSeams(seams);
        zov::files::CollectiveSeams collectives{};
        // Volumes 7 and 8 give the two handles; any other, such as 9, gives null, which stands for
        // a collective that is not open.
        collectives.ofVolume = [](short vol) {
            return vol == 7 ? reinterpret_cast<t_xpcoll *>(&seven)
                            : vol == 8 ? reinterpret_cast<t_xpcoll *>(&eight) : nullptr;
        };
        collectives.tempFolder = [](t_xpcoll *x) {
            return x == reinterpret_cast<t_xpcoll *>(&seven) ? collectiveFolder : short(0);
        };
        zov::files::setCollectiveSeams(collectives);
    }

    // Makes an object that carries its volume as an attribute named "vol", so it can be read
    // without knowing the struct. The caller frees it.
    static t_object *loaderFrom(t_atom_long vol)
    {
        static t_class *loaderClass = [] {
            t_class *c = class_new("searchpath_test_loader", nullptr, nullptr, sizeof(Loader), nullptr, 0);
            class_addattr(c, attr_offset_new("vol", gensym("long"), 0, nullptr, nullptr, offsetof(Loader, vol)));
            class_register(gensym("nobox"), c);
            return c;
        }();
        auto *x = static_cast<Loader *>(object_alloc(loaderClass));
        x->vol = vol;
        return &x->ob;
    }
};

TEST_F(SearchPath, TheSearchPathOfTheCurrentEvent)
{
    using Fn = long (*)(long *, short **);
    // The function is also published through a symbol, as a bare pointer in s_thing. Once the two
    // are known to be the same, the cases go through the bound pointer.
    auto bound = reinterpret_cast<Fn>(gensym("__path_getsearchpath_forcontext__")->s_thing);
    ASSERT_EQ(bound, &path_getsearchpath_forcontext);
    EventWorld::projectFolders[0] = folderWith("p1");
    EventWorld::projectFolders[1] = folderWith("p2");
    EventWorld::collectiveFolder = folderWith("unpacked");
    EventWorld::install();
    // The fixture does not reset the seams, so this does, even when an assertion ends the test
    // early.
    struct Restored {
        ~Restored()
        {
            zov::files::setProjectSeams({});
            zov::files::setCollectiveSeams({});
        }
    } restored;
    constexpr t_atom_long ui = 2, collectiveLoad = 10;
    const std::vector<short> project{EventWorld::projectFolders[0], EventWorld::projectFolders[1]};
    struct Context {
        t_atom_long kind;
        t_atom_long vol; // of the loading object; -1 for none
    };
    struct Case {
        const char *what;
        bool withProject;
        std::vector<Context> contexts; // outermost first
        std::vector<short> expected;
    } cases[] = {
        {"no event at all, even with a project", true, {}, {}},
        {"an event of the user interface, with no project", false, {{ui, -1}}, {}},
        {"an event that belongs to the project", true, {{ui, -1}}, project},
        {"a collective's load inside it: the collective's folder", true, {{ui, -1}, {collectiveLoad, 7}},
         {EventWorld::collectiveFolder}},
        {"an open collective without a temporary folder", true, {{ui, -1}, {collectiveLoad, 8}}, {}},
        {"a collective that is not open", true, {{ui, -1}, {collectiveLoad, 9}}, {}},
        {"a load with no loading object", true, {{ui, -1}, {collectiveLoad, -1}}, {}},
    };
    for (const Case &c : cases) {
        EventWorld::withProject = c.withProject;
        std::vector<t_object *> loaders;
        // Contexts are opened in the order of the vector, so the last one is the current event.
        // For the load from volume 7, the user interface event is opened first and the load inside
        // it, and the answer is the collective's folder alone although a project is present.
        for (const Context &context : c.contexts) {
            t_object *loader = context.vol >= 0 ? EventWorld::loaderFrom(context.vol) : nullptr;
            if (loader)
                loaders.push_back(loader);
            eventcontext_begin(context.kind, 0, 0, loader);
        }
        // Both outputs start with values that no case expects, so a function that left them alone
        // would be noticed: an empty answer has to set the count to 0 and the pointer to null.
        long count = -1;
        short dummy = 0;
        short *paths = &dummy;
        EXPECT_EQ(bound(&count, &paths), static_cast<long>(c.expected.size())) << c.what;
        EXPECT_EQ(count, static_cast<long>(c.expected.size())) << c.what;
        if (c.expected.empty()) {
            EXPECT_EQ(paths, nullptr) << c.what;
        } else if (paths) {
            EXPECT_EQ(std::vector<short>(paths, paths + count), c.expected) << c.what;
            // The array belongs to the caller and has to be freed with the allocator it came from.
            sysmem_freeptr(paths);
        } else {
            ADD_FAILURE() << c.what << ": no folders";
        }
        // Every begin needs its end, or the context would leak into the next case. The loaders are
        // freed afterwards, because an open context may still refer to them.
        for (std::size_t i = 0; i < c.contexts.size(); ++i)
            eventcontext_end();
        for (t_object *loader : loaders)
            object_free(loader);
    }
    EventWorld::withProject = false;
    long count = 0;
    EXPECT_EQ(path_getsearchpath_forcontext(&count, nullptr), 0) << "a missing out pointer";
    EXPECT_EQ(path_getsearchpath_forcontext(nullptr, nullptr), 0);
}

TEST_F(SearchPath, ReadingTheLists)
{
    short music = addToSearchPath(zovtest::folderId(zovtest::real("/Users/someone/Music")));
    short x = addToSearchPath(folderWith("x"));
    t_pathlink **search = &zov::files::pathLists().search;
    // The id is both input and output: it names the current folder and is replaced by the next
    // one. At the end of the list it keeps its value, and 0 asks for the first folder.
    short id = music;
    EXPECT_EQ(path_getnext(search, &id), 0);
    EXPECT_EQ(id, x);
    EXPECT_EQ(path_getnext(search, &id), -1) << "the last folder";
    EXPECT_EQ(id, x);
    id = 0;
    ASSERT_EQ(path_getnext(search, &id), 0);
    EXPECT_EQ(id, searchFolders().front());
    EXPECT_EQ(path_listcount(search), long(searchFolders().size()));

    t_handle text = path_tobuffer(search);
    ASSERT_NE(text, nullptr);
    std::string all = *text;
    // The buffer holds one full name per line in list order, so the two folders added one after
    // the other must show up as neighbours.
    EXPECT_NE(all.find(fullName(music) + "\n" + fullName(x) + "\n"), std::string::npos);
    EXPECT_EQ(all.back(), '\n');
    sysmem_freehandle(text);

    short found = 0;
    EXPECT_EQ(nameinpath("Music", &found), 0);
    EXPECT_EQ(found, music);
    EXPECT_EQ(nameinpath("music", &found), -1) << "folder names compare with case";
    EXPECT_EQ(nameinpath("", &found), -1);
}

TEST_F(SearchPath, LookupOrderAndFlags)
{
    // x.txt exists in the default folder and in the search path, so the folder that comes back
    // shows which was asked first.
    short def = folderWith("def", {"x.txt", "only-default.txt"});
    short sp = addToSearchPath(folderWith("sp", {"x.txt", "p.zvb"}));
    path_setdefault(def, 0);
    // The name buffer is checked after failures as well: a lookup that tries suffixes must hand
    // back the name as it was given. "x" with TEXT becomes "x.txt", but with JSON it comes back as
    // "x".
    struct Case {
        const char *name;
        std::vector<uint32_t> types;
        long flags;
        short result;
        const char *foundName;
        short foundIn;
    } cases[] = {
        {"x.txt", {}, 0, 0, "x.txt", def},
        {"x.txt", {}, LOCATEFILE_SKIP_DEFAULT, 0, "x.txt", sp},
        {"X.TXT", {}, 0, 0, "x.txt", sp}, // the default path is asked by exact name, the cache without case
        {"x", {code("TEXT")}, 0, 0, "x.txt", def},
        {"x", {code("TEXT")}, LOCATEFILE_SKIP_DEFAULT, 0, "x.txt", sp},
        {"x", {code("JSON")}, 0, -1, "x", 0},
        {"only-default.txt", {}, LOCATEFILE_SKIP_DEFAULT, -1, "only-default.txt", 0},
        {"nowhere/x.txt", {}, 0, -1, "nowhere/x.txt", 0}, // a path is not looked up by its last name
        {"p", {code("zovb"), code("TEXT")}, 0, 0, "p.zvb", sp},
    };
    for (const Case &c : cases) {
        zovtest::Located got = locateExtended(c.name, c.types, c.flags);
        EXPECT_EQ(got.result, c.result) << c.name;
        EXPECT_EQ(got.name, c.foundName) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(got.path, c.foundIn) << c.name;
        }
    }
    // A name with no room left for a suffix is looked up as it is, and comes back unchanged.
    std::string longest(MAX_PATH_CHARS - 3, 'n');
    // The name and its terminator leave two free characters in the buffer, while a suffix such as
    // ".txt" needs four.
    zovtest::Located tooLong = locateExtended(longest, {code("TEXT"), code("JSON")});
    EXPECT_NE(tooLong.result, 0);
    EXPECT_EQ(tooLong.name, longest);

    std::string full = fullName(sp, "x.txt");
    // A full path is split on success: the buffer keeps the last name and the folder comes back as
    // an id.
    zovtest::Located byPath = locateExtended(full);
    EXPECT_EQ(byPath.result, 0);
    EXPECT_EQ(byPath.name, "x.txt");
    EXPECT_EQ(byPath.path, sp);

    // The file exists in two folders, yet this flag keeps the lookup from falling back on them,
    // and the miss is reported on the console.
    zovtest::Located restricted = locateExtended("x.txt", {}, LOCATEFILE_COLLECTIVES_ONLY);
    EXPECT_NE(restricted.result, 0);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"x.txt: no such file in collective"});
    // The default path outlives the test while its folder is deleted, so it goes back to the
    // application's folder.
    path_setdefault(path_getapppath(), 0);
}

TEST_F(SearchPath, OnlyCompleteSearchingFindsWhatTheCacheHasNotSeen)
{
    // The folder is added while still empty, so the cache learns of it without the file written
    // next.
    short sp = addToSearchPath(folderWith("sp"));
    zovtest::writeFile(at("sp/late.txt"), "late");
    EXPECT_NE(locateExtended("late.txt").result, 0) << "the cache has not been told yet";
    // This switch is global; the fixture turns it off again after the test.
    zov::files::setSlowButCompleteSearching(true);
    zovtest::Located got = locateExtended("late.txt");
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.path, sp);

    // The list walkers never need the cache.
    char name[MAX_PATH_CHARS] = "late.txt";
    short path = 0;
    uint32_t type = 0;
    EXPECT_EQ(locatefilelist(name, &path, &type, nullptr, 0), 0);
    EXPECT_EQ(path, sp);
    EXPECT_EQ(type, code("TEXT"));
    // Starts at -1, so the 0 expected for a text file must have been written by the call.
    short binary = -1;
    zovtest::writeFile(at("sp/late.zvb"), "zz");
    EXPECT_EQ(locatefile("late.txt", &path, &binary), 0);
    EXPECT_EQ(binary, 0);
    EXPECT_EQ(locatefile("late.zvb", &path, &binary), 0);
    EXPECT_EQ(binary, 1);
    EXPECT_EQ(locatefiletype("late.txt", &path, code("JSON"), 0), -1);
    // Type 0 means no filter, whereas JSON above turned down the same file.
    EXPECT_EQ(locatefiletype("late.txt", &path, 0, 0), 0);
    EXPECT_EQ(updatepath_pathhaschanged("late.txt", sp), 0) << "found where it was";
}

TEST_F(SearchPath, SlotsGrowFromSixteenAndAFullTableByTen)
{
    zov::files::forgetSearchPathSlots();
    EXPECT_EQ(path_getprefsize(PATHLIST_SEARCH), 1);
    t_symbol *name = nullptr;
    EXPECT_EQ(path_getprefstring(PATHLIST_SEARCH, 1, &name), 0);
    EXPECT_EQ(name, gensym("<none>"));
    for (long slot = 1; slot <= 16; ++slot)
        ASSERT_EQ(path_setprefstring(PATHLIST_SEARCH, slot, gensym(fullName(path_userfolder()).c_str()), 1,
                                     gensym("home"), 0),
                  0);
    EXPECT_EQ(path_getprefsize(PATHLIST_SEARCH), 16) << "the table was made with 16 slots";

    folderWith("extra");
    std::string extra = fullName(zovtest::folderId(at("extra")));
    t_atom args[2];
    atom_setsym(args, gensym(extra.c_str()));
    atom_setsym(args + 1, gensym("mine"));
    // Without a leading number, the call picks a slot itself. All 16 are taken, so the table grows
    // by ten and the folder goes into slot 16 + 10 = 26.
    ASSERT_EQ(path_setsearchpath(nullptr, gensym("setsearchpath_nonrecursive"), 2, args), 0);
    // This folder did not go through addToSearchPath, so it is noted by hand for the fixture to
    // remove.
    added.push_back(zovtest::folderId(at("extra")));
    EXPECT_EQ(path_getprefsize(PATHLIST_SEARCH), 26) << "the last of ten new slots";
    EXPECT_TRUE(inSearchPath(zovtest::folderId(at("extra"))));
    t_symbol *label = nullptr;
    t_atom_long flags = -1;
    ASSERT_EQ(path_getprefstring(PATHLIST_SEARCH, 26, &name), 0);
    EXPECT_EQ(std::string(name->s_name), extra);
    ASSERT_EQ(path_getpreflabel(PATHLIST_SEARCH, 26, &label), 0);
    EXPECT_EQ(label, gensym("mine"));
    ASSERT_EQ(path_getprefflags(PATHLIST_SEARCH, 26, &flags), 0);
    EXPECT_EQ(flags, 0);
    path_getprefstring(PATHLIST_SEARCH, 25, &name);
    EXPECT_EQ(name, gensym("<none>")) << "the nine before it stay empty";
    path_getprefstring(PATHLIST_SEARCH, 999, &name);
    EXPECT_EQ(std::string(name->s_name), extra) << "clamped to the last slot";

    // Slot 0 and slots beyond the limit are refused and change nothing.
    zovtest::consoleTexts();
    EXPECT_EQ(path_setprefstring(PATHLIST_SEARCH, 0, gensym("<none>"), 0, nullptr, 0), -1);
    EXPECT_EQ(path_setprefstring(PATHLIST_SEARCH, PATH_MAX_SLOTS + 1, gensym("<none>"), 0, nullptr, 0), -1);
    // A number in front of the path is taken as the slot, so this form can ask for slot 0 and has
    // to be refused like the direct call.
    t_atom slotZero[2];
    atom_setlong(slotZero, 0);
    atom_setsym(slotZero + 1, gensym(extra.c_str()));
    EXPECT_EQ(path_setsearchpath(nullptr, gensym("setsearchpath"), 2, slotZero), -1);
    EXPECT_EQ(consoleTexts(), (std::vector<std::string>{"search path slot 0 refused", "search path slot 4097 refused",
                                                        "search path slot 0 refused"}));
    EXPECT_EQ(path_getprefsize(PATHLIST_SEARCH), 26);
    EXPECT_EQ(path_setprefstring(PATHLIST_SEARCH, PATH_MAX_SLOTS, gensym("<none>"), 0, gensym("last"), 0), 0);
    EXPECT_EQ(path_getprefsize(PATHLIST_SEARCH), PATH_MAX_SLOTS);

    // The slots are not part of the fixture's cleanup, and a table of maximum size would carry
    // over into later tests.
    zov::files::forgetSearchPathSlots();
}

TEST_F(SearchPath, AbsolutePathsAndUrls)
{
    short sp = addToSearchPath(folderWith("sp", {"doc one.txt"}));
    std::string spName = fullName(sp);
    struct Case {
        std::string name;
        short result;
        std::string full;
    } cases[] = {
        {"doc one.txt", 0, spName + "/doc one.txt"},
        {"sp", 0, spName},
        {"Macintosh HD:/Users/someone/Music", 0, "Macintosh HD:/Users/someone/Music"},
        {"no such thing", 1, ""},
    };
    // Names are resolved through the search path, to a file or to a folder; a full name comes back
    // as it was. A miss answers 1 here, not -1 as the lookups do.
    for (const Case &c : cases) {
        t_symbol *out = nullptr;
        EXPECT_EQ(path_absolutepath(&out, gensym(c.name.c_str()), nullptr, 0), c.result) << c.name;
        if (c.result == 0) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->s_name, c.full) << c.name;
        }
    }

    std::string slashed = spName.substr(spName.find(':') + 1);
    struct Url {
        const char *name;
        short result;
        std::string url;
    } urls[] = {
        {"doc one.txt", 0, "file://" + slashed + "/doc%20one.txt"},
        {"doc one.txt#part two", 0, "file://" + slashed + "/doc%20one.txt#part two"},
        {"doc one.txt?q=1", 0, "file://" + slashed + "/doc%20one.txt?q=1"},
        {"missing.txt#x", -1, ""},
    };
    // Only the file part is looked up and escaped. In "doc one.txt#part two" the first space
    // becomes %20, while everything from the # on is passed through with its space; the same goes
    // for a query after "?".
    for (const Url &u : urls) {
        char out[MAX_PATH_CHARS] = {};
        EXPECT_EQ(path_tourl(u.name, out), u.result) << u.name;
        if (u.result == 0) {
            EXPECT_EQ(std::string(out), u.url) << u.name;
        }
    }
}

TEST(Md5, HashesAgainstKnownDigests)
{
    struct Case {
        const char *text;
        const char *digest;
    } cases[] = {
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const Case &c : cases) {
        char *text = nullptr;
        // On success the digest arrives as a newly allocated string, which the caller frees.
        ASSERT_EQ(md5_hash(c.text, std::strlen(c.text), &text), 0);
        EXPECT_STREQ(text, c.digest);
        sysmem_freeptr(text);
    }
    // Empty or null input and a missing out pointer are refused with -1, and the caller's pointer
    // must not be written then.
    char *untouched = nullptr;
    EXPECT_EQ(md5_hash("", 0, &untouched), -1);
    EXPECT_EQ(md5_hash(nullptr, 3, &untouched), -1);
    EXPECT_EQ(md5_hash("abc", 3, nullptr), -1);
    EXPECT_EQ(untouched, nullptr);
}

TEST(TypeList, CategoriesInTheirOrder)
{
    struct Case {
        long bits;
        short count;
        std::vector<uint32_t> first;
    } cases[] = {
        {TYPELIST_PATCHERS | TYPELIST_EXTERNALS, 9, {code("iLaX"), code("zv64"), code("JSON")}},
        {TYPELIST_PATCHERS, 7, {code("JSON"), code("zovb"), code("TEXT")}},
        {TYPELIST_CODEGEN, 2, {code("uDSP"), code("uVOR")}},
        {TYPELIST_COLLECTIVES | TYPELIST_SNIPPETS, 2, {code("zv@c"), code("zSnp")}},
        {0, 0, {}},
        {127, TYPELIST_MAX, {code("iLaX")}},
    };
    for (const Case &c : cases) {
        // The array has room for TYPELIST_MAX entries, which the case with all seven low bits set
        // fills completely.
        uint32_t types[TYPELIST_MAX] = {};
        short count = -1;
        typelist_make(types, c.bits, &count);
        EXPECT_EQ(count, c.count) << c.bits;
        // Only the leading entries are compared. With patchers and externals together there are 7
        // + 2 = 9 types, and the two externals come first whatever the order of the flags in the
        // expression.
        for (std::size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(types[i], c.first[i]) << c.bits << " at " << i;
    }
    const uint32_t list[] = {code("JSON"), code("TEXT")};
    EXPECT_TRUE(typelist_included(code("TEXT"), list, 2));
    EXPECT_FALSE(typelist_included(code("zovb"), list, 2));
    EXPECT_TRUE(typelist_included(code("zovb"), list, 0)) << "no list admits every type";
}

} // namespace
