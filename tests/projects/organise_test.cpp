/*
 * Builds small project folders on disk, runs project_organize, the file usage messages and
 * project_clone over them, and judges the outcome mainly by which paths exist afterwards. A test
 * first writes its files with projectFolder, then opens a project over that folder with
 * newProject, which also hands it to the fixture for freeing. The clock is fixed during set-up
 * because the folder that takes duplicates is named after the date and time. Console text is
 * checked only where two files clash.
 */
#include <gtest/gtest.h>

#include "kernel/datetime.h"
#include "object/attributeapi.h"
#include "projects/projectinternal.h"
#include "projectstest.h"

namespace {

using zovtest::folderId;
using zovtest::patcherText;
using zovtest::real;

class ProjectOrganise : public zovtest::ProjectsTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it prepares the test world and base; its TearDown
        // later puts the default seams back, which also ends the fixed clock.
        ProjectsTest::SetUp();
        fixTheClock();
    }
    // Takes a path of the test world and maps it through real, so tests never spell out where the
    // world lies on disk.
    bool exists(const std::string &path) { return std::filesystem::exists(real(path)); }
};

TEST_F(ProjectOrganise, MovesEachFileIntoItsCategoryFolderAndLeavesTheRest)
{
    std::string own = projectFolder("P", {{"a.wav", "RIFF"},
                                          {"notes.txt", "n"},
                                          {"openactions.txt", ""},
                                          {"P.zovproj", "{\"name\":\"P\",\"autoorganize\":0}"},
                                          {".hidden.txt", "h"},
                                          {".git/config.txt", "g"},
                                          {"deep/er/code.js", "js"}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    // Three files move here, yet the expected result is 1: it tells that something moved, not how
    // many.
    EXPECT_EQ(project_organize(x, 1), 1);
    for (const char *path : {"/media/a.wav", "/data/notes.txt", "/openactions.txt", "/P.zovproj", "/.hidden.txt",
                             "/.git/config.txt", "/code/code.js"})
        EXPECT_TRUE(exists(own + path)) << path;
    // The old places must be empty, which tells a move from a copy.
    for (const char *path : {"/a.wav", "/notes.txt", "/deep/er/code.js"})
        EXPECT_FALSE(exists(own + path)) << path;
    EXPECT_TRUE(exists(own + "/deep/er")) << "a folder that is no category folder stays";
    EXPECT_EQ(project_organize(x, 1), 0) << "nothing left to move";
}

TEST_F(ProjectOrganise, OnlyItemsMoveWithoutForceAndNothingWhilePatchersAreOpen)
{
    std::string own = projectFolder("P", {{"P.zovproj", "{\"name\":\"P\",\"autoorganize\":0}"},
                                          {"item.txt", "i"},
                                          {"stranger.txt", "s"}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    x->autoorganize = 0;
    // Makes item.txt an item of the project, while stranger.txt is merely a file in the folder.
    // Without force that difference decides which one moves.
    project_add_file(x, "item.txt", folderId(real(own)), -1, nullptr);
    // An open patcher holds organising back completely: the result is 0 and the item stays in the
    // root.
    x->openpatchers = 1;
    EXPECT_EQ(project_organize(x, 0), 0);
    EXPECT_TRUE(exists(own + "/item.txt"));
    x->openpatchers = 0;
    // The item moves although autoorganize is 0, so that setting does not hold back a direct call.
    EXPECT_EQ(project_organize(x, 0), 1);
    EXPECT_TRUE(exists(own + "/data/item.txt"));
    EXPECT_TRUE(exists(own + "/stranger.txt"));
}

TEST_F(ProjectOrganise, DuplicatesGoToADatedFolderOrMerge)
{
    std::string own = projectFolder("P", {{"P.zovproj", "{\"name\":\"P\",\"autoorganize\":0}"},
                                          {"patchers/song.zovpat", patcherText()},
                                          {"song.zovpat", patcherText({"a-longer-text.txt"})},
                                          {"data/same.txt", "same"},
                                          {"same.txt", "same"}});
    // Gives both same.txt files one modification time, so they agree in date as well as in
    // content. The two song.zovpat files differ in their text, which leads to the other outcome.
    auto stamp = std::filesystem::last_write_time(real(own + "/data/same.txt"));
    std::filesystem::last_write_time(real(own + "/same.txt"), stamp);
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    zov::ConsoleSink::instance().clear();
    EXPECT_EQ(project_organize(x, 1), 1);
    // The name follows from the fixed time 2014, 3, 5, 9, 7, 2, with each part after the year
    // padded to two digits.
    EXPECT_TRUE(exists(own + "/duplicates/duplicates_2014-03-05_09-07-02/song.zovpat"));
    // The copy already in the category folder keeps its text; the one from the root is set aside.
    EXPECT_EQ(zovtest::readFile(real(own + "/patchers/song.zovpat")), patcherText());
    EXPECT_FALSE(exists(own + "/same.txt"));
    EXPECT_TRUE(exists(own + "/data/same.txt"));
    std::vector<std::string> lines = consoleTexts();
    // Looks for the text anywhere in the console lines, so the order of the two messages does not
    // matter.
    auto has = [&](const std::string &text) {
        for (const std::string &l : lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has("Multiple files named song.zovpat were found in the project folder. The copy in the root was "
                    "disabled to duplicates_2014-03-05_09-07-02."));
    EXPECT_TRUE(has("Multiple identical files named same.txt were found in the project folder. Merged to data."));
}

TEST_F(ProjectOrganise, ALinkedFolderIsNeverWalkedOrEmptied)
{
    std::string outside = projectFolder("outside", {{"keep.txt", "k"}});
    std::string own = projectFolder("P", {{"P.zovproj", "{\"name\":\"P\",\"autoorganize\":0}"}});
    // The link sits inside the project but leads to a sibling folder. Were it walked, keep.txt
    // would go to data like other .txt files.
    std::filesystem::create_directory_symlink(real(outside), real(own + "/linked"));
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    project_organize(x, 1);
    EXPECT_TRUE(exists(outside + "/keep.txt"));
    EXPECT_FALSE(exists(own + "/data/keep.txt"));
}

TEST_F(ProjectOrganise, FileUsageCopiesReportedFilesIntoTheProject)
{
    std::string lib = projectFolder("lib", {{"sound.wav", "RIFF"}});
    std::string own = projectFolder("P", {{"P.zovproj", "{\"name\":\"P\",\"autoorganize\":0}"}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    // The arguments are a number, a file name and the id of the folder holding the file; the
    // second call below changes only the name.
    t_atom args[3];
    atom_setlong(args, 0);
    atom_setsym(args + 1, gensym("sound.wav"));
    atom_setlong(args + 2, folderId(real(lib)));
    object_method_typed(x, gensym("addfiletype"), 3, args, nullptr);
    EXPECT_TRUE(exists(own + "/media/sound.wav"));
    // A step up from the project folder P leads to base, so that is where a file would turn up if
    // the name were followed as written.
    atom_setsym(args + 1, gensym("../sound.wav"));
    object_method_typed(x, gensym("addfile"), 3, args, nullptr);
    EXPECT_FALSE(exists(base + "/sound.wav"));
}

TEST_F(ProjectOrganise, ACloneIsANewProjectInAFolderOfItsOwn)
{
    std::string own = projectFolder("P", {{"P.zovproj", "{\"name\":\"P\",\"autoorganize\":0}"}, {"data/a.txt", "a"}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    t_project *copy = project_clone(x, gensym("Q"), folderId(real(base)));
    ASSERT_NE(copy, nullptr);
    // project_clone does not go through newProject, so the copy must be added to made by hand to
    // be freed in TearDown.
    made.push_back(copy);
    EXPECT_EQ(copy->name, gensym("Q"));
    // The project file takes the new name, while the other files keep their places below the
    // folder.
    EXPECT_TRUE(exists(base + "/Q/Q.zovproj"));
    EXPECT_TRUE(exists(base + "/Q/data/a.txt"));
    EXPECT_EQ(project_clone(x, gensym("Q"), folderId(real(base))), nullptr) << "never over an existing folder";
    // The new name must be a plain name: one that steps out of the given folder yields null.
    EXPECT_EQ(project_clone(x, gensym("../R"), folderId(real(base))), nullptr);
}

} // namespace
