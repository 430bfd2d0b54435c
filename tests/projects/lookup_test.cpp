/*
 * Checks how a name is resolved to a file through a project: its items, its folders, and the
 * global search path. Most tests call locate, which wraps project_locatefile_flags and gathers its
 * outputs in a Found, so each case can compare result, name, folder, type and local flag. One test
 * goes through locatefile_extended instead, with the project made current by an event context.
 * Folders put on the global path outlive a project, so the fixture records them and takes them off
 * again.
 */
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <filesystem>

#include "files/fileformats.h"
#include "files/filekinds.h"
#include "files/searchpath.h"
#include "object/eventcontext.h"
#include "projectstest.h"

namespace {

using zovtest::code;
using zovtest::folderId;
using zovtest::real;

// The starting values show when a lookup filled nothing in: -1 for result and local, 0 for folder
// and type.
struct Found {
    long result = -1;
    std::string name;
    short folder = 0;
    long local = -1;
    uint32_t type = 0;
};

class ProjectLookup : public zovtest::ProjectsTest {
protected:
    // The search path is shared by the whole process, so a folder left on it could answer lookups
    // in later tests.
    void TearDown() override
    {
        for (short folder : global)
            path_removepath(folder);
        ProjectsTest::TearDown();
    }
    short onGlobalPath(const std::string &folder)
    {
        short id = folderId(real(folder));
        path_addpath(id, 0, 0);
        global.push_back(id);
        return id;
    }
    // The buffer goes both ways: it carries the name asked for and may come back holding the name
    // found. It starts zeroed and the copy stops one short, so it stays terminated. A negative
    // local passes null, meaning no preference; 0 asks for the global copy and 1 for the local
    // one.
    static Found locate(t_project *x, const std::string &name, std::vector<uint32_t> types = {}, long local = -1)
    {
        Found f;
        char buffer[MAX_PATH_CHARS] = {};
        name.copy(buffer, sizeof buffer - 1);
        f.local = local;
        f.result = project_locatefile_flags(x, buffer, &f.folder, &f.type, types.data(), static_cast<long>(types.size()),
                                            local < 0 ? nullptr : &f.local, 0);
        f.name = buffer;
        return f;
    }
    std::vector<short> global;
};

TEST_F(ProjectLookup, FindsItemsByNameWithoutCaseAndWithTheirSuffixes)
{
    std::string own = projectFolder("P", {{"Synth", "x"},
                                          {"patchers/drums.zovpat", zovtest::patcherText()},
                                          {"old.zovpat", zovtest::patcherText()},
                                          {"guide.zovhelp", zovtest::patcherText()}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    t_dataspec *synth = project_create_dataspec(x, gensym("Synth"), gensym("patcher"), 1, 1, 0, 0);
    ASSERT_NE(synth, nullptr);
    ASSERT_EQ(project_add_dataspec(x, synth), 0);
    ASSERT_EQ(project_add_file(x, "drums.zovpat", folderId(real(own + "/patchers")), -1, nullptr), 1);
    // Only Synth and drums.zovpat were added as items. The other two files just lie in the project
    // folder and are found there, under a changed suffix: old.pat gives old.zovpat, and guide.help
    // gives guide.zovhelp.
    const std::vector<uint32_t> patchers{code("JSON"), code("TEXT"), code("zovb")};
    const struct {
        const char *asked;
        std::vector<uint32_t> types;
        const char *name;
        const char *folder;
    } rows[] = {
        {"synth", {}, "Synth", ""},
        {"drums", patchers, "drums.zovpat", "/patchers"},
        {"old.pat", patchers, "old.zovpat", ""},
        {"guide.help", patchers, "guide.zovhelp", ""},
    };
    for (const auto &row : rows) {
        Found f = locate(x, row.asked, row.types);
        ASSERT_EQ(f.result, 0) << row.asked;
        EXPECT_EQ(f.name, row.name) << row.asked;
        EXPECT_EQ(f.folder, folderId(real(own + row.folder))) << row.asked;
    }
    Found missing = locate(x, "nothing.txt", {}, 1);
    EXPECT_EQ(missing.result, -1);
    EXPECT_EQ(missing.name, "nothing.txt") << "a failure leaves the name as handed in";
}

TEST_F(ProjectLookup, AGlobalItemIsTheSearchPathsCopyUnlessTheLocalOneIsAskedFor)
{
    std::string lib = projectFolder("lib", {{"shared.txt", "global"}});
    short libId = onGlobalPath(lib);
    std::string own = projectFolder("P", {{"data/shared.txt", "local"}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    // The fifth argument is 0 here, where the local items of the other tests pass 1. That makes
    // this a global item although the project has its own file of that name.
    t_dataspec *shared = project_create_dataspec(x, gensym("shared.txt"), nullptr, 1, 0, 0, 0);
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(project_add_dataspec(x, shared), 0);
    // With no preference given, the item's own setting decides, so the copy in lib wins over the
    // one in data.
    Found plain = locate(x, "shared.txt");
    EXPECT_EQ(plain.result, 0);
    EXPECT_EQ(plain.folder, libId);
    Found local = locate(x, "shared.txt", {}, 1);
    EXPECT_EQ(local.result, 0);
    EXPECT_EQ(local.folder, folderId(real(own + "/data")));
    EXPECT_EQ(local.local, 1);
    Found wantsGlobal = locate(x, "shared.txt", {}, 0);
    EXPECT_EQ(wantsGlobal.folder, libId);
    EXPECT_EQ(wantsGlobal.local, 0);
}

TEST_F(ProjectLookup, ANameWithAFolderIsTriedWholeThenByItsLastName)
{
    std::string own = projectFolder("P", {{"data/x.txt", "x"}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    // The project has no folder named sub, so the whole name fails and x.txt alone is tried. The
    // buffer comes back as "x.txt", without the folder.
    Found f = locate(x, "sub/x.txt");
    ASSERT_EQ(f.result, 0);
    EXPECT_EQ(f.name, "x.txt");
    EXPECT_EQ(f.folder, folderId(real(own + "/data")));
}

TEST_F(ProjectLookup, TheFileLayersLookupAsksTheCurrentProjectFirst)
{
    std::string own = projectFolder("P", {{"media/only-here.txt", "x"}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    char name[MAX_PATH_CHARS] = "only-here.txt";
    short folder = 0;
    uint32_t type = 0;
    // A nonzero answer means not found: no project is current yet, and the media folder is not on
    // the search path.
    EXPECT_NE(locatefile_extended(name, &folder, &type, nullptr, 0), 0);
    // Makes x the current project until the matching end. The check in between is an EXPECT, so a
    // failure cannot skip eventcontext_end and leave x current for later tests.
    eventcontext_begin(EVENTCONTEXT_CLASS_UNKNOWN, 0, 0, &x->ob);
    EXPECT_EQ(locatefile_extended(name, &folder, &type, nullptr, 0), 0);
    eventcontext_end();
    EXPECT_EQ(folder, folderId(real(own + "/media")));
}

/* The type answered is the registry's for the file found (by suffix, else by content), and an
   item's kind is the one its file gives, whether the project's cache or a stored folder found
   it; a file deleted before its folder's change notice is not found. */
TEST_F(ProjectLookup, AnswersTheFilesTypeAndNeverADeletedFile)
{
    std::string own = projectFolder("P", {{"data/song.zovpat", zovtest::patcherText()},
                                          {"data/notes.txt", "text"},
                                          {"data/README", "plain words\n"},
                                          {"data/tagged.txt", "text"}});
    // Another attribute on the file: its type codes are then read one by one.
    setxattr(real(own + "/data/tagged.txt").c_str(), "user.zov.note", "1", 1, 0);
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    const short data = folderId(real(own + "/data"));
    const std::vector<uint32_t> patchers{code("JSON"), code("TEXT")};
    const struct {
        const char *asked;
        std::vector<uint32_t> types;
        const char *file;
    } rows[] = {
        {"song.zovpat", {}, "song.zovpat"}, {"song", patchers, "song.zovpat"}, {"notes.txt", {}, "notes.txt"},
        {"README", {}, "README"},           {"tagged.txt", {}, "tagged.txt"},
    };
    for (int pass = 0; pass < 2; ++pass) // the second pass meets the cache's remembered checks
        for (const auto &row : rows) {
            Found f = locate(x, row.asked, row.types);
            ASSERT_EQ(f.result, 0) << row.asked;
            ASSERT_EQ(f.folder, data) << row.asked;
            uint32_t expected = 0;
            // The expected type is asked of the registry with the same type list, and counts as 0
            // when the registry has no answer.
            if (!fileformat_filetype(row.file, data, &expected, row.types.data(),
                                     static_cast<long>(row.types.size()), 1))
                expected = 0;
            EXPECT_EQ(f.type, expected) << row.asked;
        }
    // The loop compares two computed answers, which could be wrong in the same way; these lines
    // pin two of them to fixed codes.
    EXPECT_EQ(locate(x, "song.zovpat").type, code("JSON"));
    EXPECT_EQ(locate(x, "notes.txt").type, code("TEXT"));
    for (const char *name : {"song.zovpat", "notes.txt", "README"}) {
        // These items are never added to the project, so the test has to free each one itself.
        t_dataspec *item = project_create_dataspec(x, gensym(name), nullptr, 1, 1, 0, 0);
        ASSERT_NE(item, nullptr) << name;
        t_symbol *kind = nullptr;
        filekind_getname(name, data, &kind);
        // A file for which the registry names no kind must give the kind "file".
        EXPECT_EQ(item->kind, kind ? kind : gensym("file")) << name;
        project_free_dataspec(x, item);
    }
    std::filesystem::remove(real(own + "/data/notes.txt"));
    // Both passes above had already found this file, so a remembered result alone must not be
    // enough to answer.
    EXPECT_EQ(locate(x, "notes.txt").result, -1);
}

TEST_F(ProjectLookup, ItemNamesAreIndexedWithoutCase)
{
    std::string own = projectFolder("P", {{"a.txt", "a"}, {"B.txt", "b"}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    project_add_file(x, "a.txt", folderId(real(own)), -1, nullptr);
    project_add_file(x, "B.txt", folderId(real(own)), -1, nullptr);
    t_dataspec *found = nullptr;
    // 0 means the name is taken, and the item holding it is handed back: "A.TXT" meets a.txt.
    EXPECT_EQ(project_itemname_is_unique(x, "A.TXT", &found), 0);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name->s_name, "a.txt");
    EXPECT_EQ(project_itemname_is_unique(x, "c.txt", &found), 1);
    // found still held a.txt from the call before, so null shows that a free name resets it.
    EXPECT_EQ(found, nullptr);
}

} // namespace
