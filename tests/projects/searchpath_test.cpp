/*
 * Checks a project's search path: the ordered list of folder entries, the slots that show it, and
 * the walk that turns recursive entries into a flat array of folder ids. The tests change the list
 * by sending messages to the project and then read x->searchpath directly or ask for the walked
 * folders. The walk runs while a project is being made, so limits and folder trees have to be in
 * place before newProject. Folder ids come from one table shared by all projects, which is why the
 * last tests count its slots.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "files/pathinternal.h"
#include "files/pathtable.h"
#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "projectstest.h"

namespace {

using zovtest::folderId;
using zovtest::real;

class ProjectSearchPath : public zovtest::ProjectsTest {
protected:
    // The empty file part makes path_topathname give the name of the folder itself.
    std::string pathName(const std::string &folder)
    {
        char name[MAX_PATH_CHARS] = {};
        path_topathname(folderId(real(folder)), "", name);
        return name;
    }
    // The atoms go in the order the method reads them: folder name, recursive flag, index. An
    // index of -1 puts the entry at the end.
    void add(t_project *x, const std::string &folder, long recursive = 0, long index = -1)
    {
        t_atom args[3];
        atom_setsym(args, gensym(pathName(folder).c_str()));
        atom_setlong(args + 1, recursive);
        atom_setlong(args + 2, index);
        object_method_typed(x, gensym("addsearchpath"), 3, args, nullptr);
    }
    static std::vector<short> folders(t_project *x)
    {
        std::vector<short> out;
        for (long i = 0; i < linklist_getsize(x->searchpath); ++i)
            out.push_back(static_cast<t_projectsearchentry *>(linklist_getindex(x->searchpath, i))->folder);
        return out;
    }
};

TEST_F(ProjectSearchPath, TheProjectFolderAlwaysComesFirstAndStays)
{
    std::string own = projectFolder("P");
    std::string lib = projectFolder("lib");
    std::string more = projectFolder("more");
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    add(x, lib);
    add(x, more);
    // The project folder is already entry 0; asking for it at index 5 neither moves it nor adds a
    // second entry.
    add(x, own, 0, 5);
    EXPECT_EQ(folders(x), (std::vector<short>{folderId(real(own)), folderId(real(lib)), folderId(real(more))}));
    auto *self = static_cast<t_projectsearchentry *>(linklist_getindex(x->searchpath, 0));
    EXPECT_TRUE(self->self && self->recursive && self->enabled);
    auto remove = [&](long index) {
        t_atom a;
        atom_setlong(&a, index);
        object_method_typed(x, gensym("removesearchpath"), 1, &a, nullptr);
    };
    // The index is the place in the list, so 0 would be the project folder and is refused, while 1
    // takes out lib.
    remove(0);
    EXPECT_EQ(linklist_getsize(x->searchpath), 3) << "index 0 is below 1";
    remove(1);
    EXPECT_EQ(folders(x), (std::vector<short>{folderId(real(own)), folderId(real(more))}));
    // lib goes back in at the end, which gives own, more, lib. Index 1 in the next call is
    // therefore the place more already has, and only its recursive flag changes.
    add(x, lib);
    // Adding an entry again moves it, with the new flags.
    add(x, more, 1, 1);
    EXPECT_EQ(folders(x), (std::vector<short>{folderId(real(own)), folderId(real(more)), folderId(real(lib))}));
    EXPECT_EQ(static_cast<t_projectsearchentry *>(linklist_getindex(x->searchpath, 1))->recursive, 1);
    t_atom bad;
    atom_setlong(&bad, 3);
    object_method_typed(x, gensym("addsearchpath"), 1, &bad, nullptr);
    EXPECT_EQ(linklist_getsize(x->searchpath), 3) << "a first atom that is no symbol changes nothing";
    // A folder that does not exist gives -1 and must leave the list at three entries.
    EXPECT_EQ(project_searchpath_doadd(x, gensym("Macintosh HD:/nowhere/at/all"), 0, -1, 1, nullptr), -1);
    EXPECT_EQ(linklist_getsize(x->searchpath), 3);
}

TEST_F(ProjectSearchPath, SlotsKeepTheirPlacesAndTheListIsPosted)
{
    std::string own = projectFolder("P");
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    for (const char *name : {"a", "b", "c", "d"})
        add(x, projectFolder(name));
    // Slots count from 1 and the project folder is slot 1, so slot 3 is list entry 2. That entry
    // held b and now holds e; nothing is inserted, as the five posted lines below confirm.
    object_method(x, gensym("pathslot_setpath"), reinterpret_cast<void *>(3),
                  gensym(pathName(projectFolder("e")).c_str()));
    EXPECT_EQ(folders(x)[2], folderId(real(base + "/e")));
    t_symbol *name = nullptr;
    object_method(x, gensym("pathslot_getname"), reinterpret_cast<void *>(1), &name);
    EXPECT_EQ(name, gensym("project default"));
    object_method(x, gensym("pathslot_getname"), reinterpret_cast<void *>(3), &name);
    EXPECT_EQ(name, gensym("project_searchpath_2"));
    EXPECT_EQ(object_method(x, gensym("pathslot_isreadonly"), reinterpret_cast<void *>(1)),
              reinterpret_cast<void *>(1));
    EXPECT_EQ(x->searchpathchanged, 1);
    // Cleared so that the lines counted below come from listsearchpath alone, one for each entry
    // and numbered from 0.
    zov::ConsoleSink::instance().clear();
    object_method(x, gensym("listsearchpath"));
    std::vector<std::string> lines = consoleTexts();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("0: "), std::string::npos);
    EXPECT_NE(lines[0].find("(e: 1, r: 1)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[2].find("/e (e: 1, r: 0)"), std::string::npos) << lines[2];
}

TEST_F(ProjectSearchPath, RecursiveFoldersSkipHiddenDiscardedAndLinkedFolders)
{
    std::string own = projectFolder("P", {{"media/a.wav", "RIFF"},
                                          {".git/x.txt", "x"},
                                          {".svn/x.txt", "x"},
                                          {"_DeletedItems/x.txt", "x"},
                                          {"duplicates_2014-03-05/x.txt", "x"},
                                          {"discarded/x.txt", "x"},
                                          {"deep/er/y.txt", "y"}});
    // A link back to the project folder makes a loop that no walk may follow.
    std::filesystem::create_directory_symlink(real(own), real(own + "/deep/loop"));
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    long count = 0;
    short *paths = nullptr;
    object_method(x, gensym("getsearchpath"), &count, &paths);
    std::vector<short> got(paths, paths + count);
    // The array of ids belongs to the caller, who has to free it.
    sysmem_freeptr(paths);
    // A folder walked twice would make the set smaller than the array. Comparing sets also leaves
    // the order of the walk open.
    std::set<short> unique(got.begin(), got.end());
    EXPECT_EQ(unique.size(), got.size());
    std::set<short> expected{folderId(real(own)), folderId(real(own + "/media")), folderId(real(own + "/deep")),
                             folderId(real(own + "/deep/er"))};
    EXPECT_EQ(unique, expected);
    // y.txt lies two levels down and is reached only through the recursive project folder. x.txt
    // exists only in folders the walk skips, so it must not be found.
    char name[MAX_PATH_CHARS] = "y.txt";
    short found = 0;
    EXPECT_EQ(project_doresolvefile(x, name, &found, 1), 0);
    EXPECT_EQ(found, folderId(real(own + "/deep/er")));
    EXPECT_NE(project_doresolvefile(x, "x.txt", &found, 1), 0) << "skipped folders are not searched";
}

// The destructor also runs when a failed ASSERT leaves the test early, so a small limit set in one
// test does not carry over to the next.
struct RestoredLimits {
    ~RestoredLimits()
    {
        zov::files::setPathTableSlotLimitForTests(0);
        zov::projects::setWalkFolderBoundForTests(0);
    }
};

/* A recursive search folder as large as "/" stands for itself here: the walk ends at its
   bound, with one row, however many folders lie below. */
TEST_F(ProjectSearchPath, ARecursiveWalkStopsAtItsBoundWithOneRow)
{
    RestoredLimits restore;
    zov::projects::setWalkFolderBoundForTests(40);
    std::string own = projectFolder("P");
    // Thirty folders with one folder in each make 60 below the project, more than the bound of 40,
    // so the walk has to stop early.
    for (int i = 0; i < 30; ++i)
        zovtest::makeFolders(real(own + "/f" + std::to_string(i) + "/g"));
    zov::ConsoleSink::instance().clear();
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    std::vector<std::string> rows = consoleTexts();
    const long stopped = std::count_if(rows.begin(), rows.end(), [](const std::string &row) {
        return row.find("stopped looking for folders") != std::string::npos;
    });
    EXPECT_EQ(stopped, 1);
    long count = 0;
    short *paths = nullptr;
    object_method(x, gensym("getsearchpath"), &count, &paths);
    sysmem_freeptr(paths);
    EXPECT_EQ(count, 41) << "the project folder and the bound";
}

/* A table filled by a project's walk refuses new folders with an error, never id 0, and has
   room again once the project is freed. */
TEST_F(ProjectSearchPath, AFullTableRefusesFoldersUntilTheProjectThatFilledItIsFreed)
{
    std::string own = projectFolder("P");
    // The folder is on disk but has no id yet, so asking for it later needs a new slot. The parent
    // and the project folder get their ids now, which keeps them out of the count.
    std::filesystem::create_directory(real(base + "/later"));
    const short parent = folderId(real(base));
    folderId(real(own));
    // A first project's load asks for folders (its own, the support folders) that then keep
    // their ids for good: made and freed once first, so that the count below is the walk's alone.
    t_project *first = newProject("P", own);
    ASSERT_NE(first, nullptr);
    // The fixture frees what is listed in made, so a project freed by hand has to leave that list
    // first.
    made.erase(std::find(made.begin(), made.end(), first));
    object_free(first);
    RestoredLimits restore;
    // The limit is set relative to the highest slot in use, since earlier tests may have filled
    // any number of slots.
    zov::files::setPathTableSlotLimitForTests(zov::files::pathTableHighestSlot() + 11);
    const std::size_t free = zov::files::pathTableFreeSlots();
    // Ten more folders than free slots, so the project's walk is sure to use up the table.
    for (std::size_t i = 0; i < free + 10; ++i)
        std::filesystem::create_directory(real(own + "/s" + std::to_string(i)));
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(zov::files::pathTableFull());
    short later = 0;
    char file[MAX_PATH_CHARS] = {};
    EXPECT_EQ(path_getpath(parent, "later", &later), -1);
    EXPECT_EQ(path_frompathname((pathName(base) + "/later").c_str(), &later, file), -1);
    EXPECT_EQ(later, 0) << "no id is handed out";

    made.erase(std::find(made.begin(), made.end(), x));
    object_free(x);
    // Exactly as many slots are free as before the project was made: every id its walk took has
    // been given back.
    EXPECT_EQ(zov::files::pathTableFreeSlots(), free);
    ASSERT_EQ(path_getpath(parent, "later", &later), 0);
    // A folder's id is negative here, which sets it apart from the 0 that a refusal leaves.
    EXPECT_LT(later, 0);
    EXPECT_EQ(zov::projects::realPathOf(later), real(base + "/later"));
}

TEST_F(ProjectSearchPath, WalksEnterNoPseudoFileSystem)
{
    // These are paths of the running system itself, not folders made by the test. /proc/self shows
    // that a path inside such a file system counts as well as its root.
    const struct {
        const char *real;
        bool pseudo;
    } cases[] = {{"/proc", true}, {"/proc/self", true}, {"/sys", true}, {"/dev", true}, {"/tmp", false}};
    for (const auto &c : cases)
        EXPECT_EQ(zov::projects::pseudoFileSystem(c.real), c.pseudo) << c.real;
    EXPECT_FALSE(zov::projects::pseudoFileSystem(real(base)));
}

} // namespace
