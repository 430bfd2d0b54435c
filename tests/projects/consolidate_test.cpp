/*
 * Checks that consolidating a project copies outside files in, sets unused ones aside and can pack
 * the result into an archive that opens again. The fixture fixes the clock, which makes the dated
 * suggestion predictable, and answers the save dialog through recordingSave. Each test lays out a
 * project folder, calls project_consolidate and looks at the files on disk and the project's
 * items. The last argument of that call is 0 to work on the project in place and 1 to make a
 * snapshot.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "files/filedialogs.h"
#include "files/pathtable.h"
#include "files/projectservices.h"
#include "kernel/datetime.h"
#include "object/classes.h"
#include "projects/projectinternal.h"
#include "projectstest.h"

namespace {

using zovtest::folderId;
using zovtest::patcherText;
using zovtest::real;

std::string g_consolidateSuggested;
// Decides what recordingSave does: 0 cancels the dialog, a folder id accepts it with the name
// "Snap" in that folder.
short g_chosenFolder = 0;

long recordingSave(char *name, short *path, uint32_t *, const uint32_t *, long, short, const char *, const char *, long)
{
    g_consolidateSuggested = name;
    if (!g_chosenFolder)
        return 1; // cancelled
    // Overwrites the suggestion in the same buffer, so that had to be recorded first. The name has
    // no extension, yet the archive is expected as Snap.zovzip: adding the ending is left to the
    // code under test.
    std::strcpy(name, "Snap");
    *path = g_chosenFolder;
    return 0;
}

/* A patcher that stays open whatever it is asked. */
struct Stubborn {
    t_object ob;
};
// Bound to "wclose" below, so a request to close arrives, does nothing and leaves the object as it
// was.
void ignoreClose(Stubborn *) {}

t_object *newStubborn()
{
    static t_class *c = [] {
        t_class *made = class_new("projects_test_stubborn", nullptr, nullptr, sizeof(Stubborn), nullptr, 0);
        class_addmethod(made, zov::asMethod(&ignoreClose), "wclose", 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

class ProjectConsolidate : public zovtest::ProjectsTest {
protected:
    void SetUp() override
    {
        ProjectsTest::SetUp();
        fixTheClock();
        zov::files::DialogPanels panels;
        panels.saveFile = &recordingSave;
        zov::files::setDialogPanels(panels);
        g_consolidateSuggested.clear();
        g_chosenFolder = 0;
    }
    void TearDown() override
    {
        zov::files::setDialogPanels({});
        ProjectsTest::TearDown();
    }
    bool exists(const std::string &path) { return std::filesystem::exists(real(path)); }
};

TEST_F(ProjectConsolidate, CopiesOutsideItemsInAndSetsAsideWhatNoItemUses)
{
    std::string lib = projectFolder("lib", {{"outside.txt", "o"}});
    // One file for each case: the project file, a file that becomes an item, one that no item
    // names, and one inside a dot folder. Only stranger.txt is to be set aside.
    std::string own = projectFolder("Song", {{"Song.zovproj", "{\"name\":\"Song\",\"autoorganize\":0}"},
                                             {"patchers/main.zovpat", patcherText()},
                                             {"stranger.txt", "s"},
                                             {".git/config.txt", "g"}});
    t_project *x = newProject("Song", own);
    ASSERT_NE(x, nullptr);
    // Turned off so that adding outside.txt leaves it in lib; project_consolidate then has a file
    // to bring in.
    x->autoorganize = 0;
    project_add_file(x, "main.zovpat", folderId(real(own + "/patchers")), -1, nullptr);
    ASSERT_EQ(project_add_file(x, "outside.txt", folderId(real(lib)), -1, nullptr), 1);
    EXPECT_EQ(item(x, "outside.txt")->folder, folderId(real(lib))) << "stored where it lies";
    EXPECT_EQ(project_consolidate(x, 1, 0), 0);
    EXPECT_TRUE(exists(own + "/data/outside.txt"));
    EXPECT_TRUE(exists(lib + "/outside.txt")) << "a file outside the project is copied, never moved";
    EXPECT_TRUE(item(x, "outside.txt")->local);
    // A local item stores no folder id of its own: the id of lib gives way to 0 once the file lies
    // in the project.
    EXPECT_EQ(item(x, "outside.txt")->folder, 0);
    EXPECT_TRUE(exists(own + "/patchers/main.zovpat"));
    EXPECT_TRUE(exists(own + "/_DeletedItems/stranger.txt"));
    // No item names this file or the project file either, yet both stay where they are.
    EXPECT_TRUE(exists(own + "/.git/config.txt"));
    EXPECT_TRUE(exists(own + "/Song.zovproj"));
    EXPECT_FALSE(exists(own + "/_ConsolidateTemp"));
}

TEST_F(ProjectConsolidate, APatcherThatStaysOpenAbortsBeforeAnythingMoves)
{
    std::string own = projectFolder("Song", {{"Song.zovproj", "{\"name\":\"Song\",\"autoorganize\":0}"},
                                             {"patchers/main.zovpat", patcherText()},
                                             {"stranger.txt", "s"}});
    t_project *x = newProject("Song", own);
    ASSERT_NE(x, nullptr);
    project_add_file(x, "main.zovpat", folderId(real(own + "/patchers")), -1, nullptr);
    t_object *stubborn = newStubborn();
    // Set by hand together with openpatchers, so that the project takes the object for the item's
    // open patcher.
    item(x, "main.zovpat")->patcher = stubborn;
    x->openpatchers = 1;
    // An aborted run returns 0 just as a finished one does, so the files have to show that nothing
    // moved.
    EXPECT_EQ(project_consolidate(x, 1, 0), 0);
    EXPECT_TRUE(exists(own + "/stranger.txt"));
    EXPECT_FALSE(exists(own + "/_ConsolidateTemp"));
    EXPECT_EQ(item(x, "main.zovpat")->patcher, stubborn);
    // Both fields are undone before the object is freed, so that the project keeps no pointer to
    // it.
    item(x, "main.zovpat")->patcher = nullptr;
    x->openpatchers = 0;
    object_free(stubborn);
}

TEST_F(ProjectConsolidate, ASnapshotSuggestsADatedNameAndLeavesNoTemporaryCopy)
{
    std::string own = projectFolder(
        "Song", {{"Song.zovproj", "{\"name\":\"Song\",\"autoorganize\":0,"
                                  "\"contents\":{\"data\":{\"a.txt\":{\"kind\":\"textfile\",\"local\":1}}}}"},
                 {"data/a.txt", "a"}});
    t_project *x = newProject("Song", own);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(project_consolidate(x, 1, 1), 0) << "cancelled";
    // Recorded although the dialog was cancelled: the project's name, then the date and time of
    // the fixed clock, padded with zeros.
    EXPECT_EQ(g_consolidateSuggested, "Song_20140305_090702.zovzip");
    g_chosenFolder = folderId(real(projectFolder("out")));
    zov::ConsoleSink::instance().clear();
    EXPECT_EQ(project_consolidate(x, 1, 1), 0);
    std::string temp = zov::projects::realPathOf(path_tempfolder());
    ASSERT_FALSE(temp.empty());
    EXPECT_FALSE(std::filesystem::exists(temp + "/Snap")) << "the clone is deleted once archived";
    ASSERT_TRUE(exists(base + "/out/Snap.zovzip"));
    EXPECT_GT(std::filesystem::file_size(real(base + "/out/Snap.zovzip")), 0u);
    // The return value is 0 for a cancel and for a finished snapshot, so the console is searched
    // for the failure message as well.
    for (const std::string &line : consoleTexts())
        EXPECT_EQ(line.find("could not create project snapshot"), std::string::npos) << line;
    // The archive opens again as the consolidated copy, in a folder of its own.
    auto *opened = reinterpret_cast<t_project *>(project_unpack("Snap.zovzip", g_chosenFolder));
    ASSERT_NE(opened, nullptr);
    // The copy is named after the archive and not after the project it was made from, and its
    // project file carries the new name too.
    EXPECT_STREQ(opened->name->s_name, "Snap");
    const std::string unpacked = zov::projects::realPathOf(project_getprojectfolder(opened));
    EXPECT_NE(unpacked, real(own));
    EXPECT_TRUE(std::filesystem::exists(unpacked + "/data/a.txt"));
    EXPECT_TRUE(std::filesystem::exists(unpacked + "/Snap.zovproj"));
    object_free(opened);
}

} // namespace
