/*
 * Checks the project object apart from its file: which category a file kind falls into, which
 * folders and names project_new refuses, what a new project starts with, and which project an
 * event belongs to. The tests are independent of one another. Projects made through newProject or
 * added to made are freed by the fixture, but event contexts are global state that a test must end
 * itself.
 */
#include <gtest/gtest.h>

#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/eventcontext.h"
#include "projects/project.h"
#include "projectstest.h"

namespace {

using zovtest::folderId;
using zovtest::real;

class Project : public zovtest::ProjectsTest {};

TEST_F(Project, SortsKindsIntoTheFirstCategoryThatAcceptsThem)
{
    // The kind collective has no category at all, so "other" is not a catch-all for whatever the
    // remaining categories decline.
    const struct {
        const char *kind;
        const char *category; // null: none
    } rows[] = {{"patcher", "patchers"},    {"clipping", "patchers"}, {"zovforuvra", "patchers"},
                {"audiofile", "media"},     {"lua", "code"},          {"json", "data"},
                {"object", "externals"},    {"folder", "other"},      {"file", "other"},
                {"collective", nullptr},    {"ulkdsp", "code"}};
    for (const auto &row : rows) {
        t_projectcategory *c = project_category_forkind(gensym(row.kind));
        // The word "none" stands in for null on both sides, because a null category has no name to
        // read.
        EXPECT_STREQ(c ? c->name->s_name : "none", row.category ? row.category : "none") << row.kind;
    }
    // The headers follow the category index, and the loop below runs to PROJECT_NUM_CATEGORIES, so
    // a new category needs its header here at the same position.
    const char *headers[] = {"Patchers", "Media", "Code", "Data", "Externals", "Other"};
    for (long i = 0; i < PROJECT_NUM_CATEGORIES; ++i) {
        char text[64] = "x";
        string_firstupper(project_getcategory(i)->name->s_name, text);
        EXPECT_STREQ(text, headers[i]);
    }
    // The buffer starts as "x" so that an empty input is seen to clear it rather than leave it
    // untouched.
    char text[8] = "x";
    string_firstupper("", text);
    EXPECT_STREQ(text, "");
}

TEST_F(Project, RefusesHomeRootDesktopAndTheEmptyName)
{
    // The folder has to exist before folderId can give an id for it in the third row.
    zovtest::makeFolders(real("/Users/someone/Desktop"));
    const struct {
        const char *folder;
        const char *name;
        const char *console;
    } rows[] = {
        {"/Users/someone", "P", "The project 'P' appears to have been moved to an inappropriate location"},
        {"/", "P", "The project 'P' appears to have been moved to an inappropriate location"},
        {"/Users/someone/Desktop", "P", "The project 'P' appears to have been moved to an inappropriate location"},
        {nullptr, "", "a project without a name is like a day without sunshine. fatal."},
    };
    for (const auto &row : rows) {
        zov::ConsoleSink::instance().clear();
        // A row without a folder gets an ordinary one, so that its refusal can only come from the
        // empty name.
        std::string folder = row.folder ? row.folder : projectFolder("Fine");
        EXPECT_EQ(project_new(gensym(row.name), folderId(real(folder)), 1), nullptr) << folder;
        std::vector<std::string> lines = consoleTexts();
        ASSERT_FALSE(lines.empty()) << folder;
        EXPECT_NE(lines[0].find(row.console), std::string::npos) << lines[0];
        // Refusing a location prints a second line of advice, which the empty name does not. Using
        // at makes a missing line fail with an exception instead of reading past the end.
        if (row.folder) {
            EXPECT_NE(lines.at(1).find("Please put the P.zovproj file back in its original enclosing folder"),
                      std::string::npos);
        }
    }
}

TEST_F(Project, StartsWithItsDefaultsAndItsFolderFirstOnItsSearchPath)
{
    std::string folder = projectFolder("Song");
    t_project *x = newProject("Song", folder);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->autoorganize, 1);
    EXPECT_EQ(x->showdependencies, 1);
    EXPECT_EQ(x->hideprojectwindow, 0);
    EXPECT_EQ(x->viewrect[3], 500);
    EXPECT_EQ(project_has_path(x), 1);
    ASSERT_EQ(linklist_getsize(x->searchpath), 1);
    // The project's own folder is entry 0, marked self and searched recursively; added search
    // folders follow from index 1.
    auto *self = static_cast<t_projectsearchentry *>(linklist_getindex(x->searchpath, 0));
    EXPECT_EQ(self->self, 1);
    EXPECT_EQ(self->recursive, 1);
    EXPECT_EQ(self->folder, folderId(real(folder)));
    t_symbol *path = object_attr_getsym(x, gensym("filepath"));
    ASSERT_NE(path, nullptr) << x->folder;
    EXPECT_NE(std::string(path->s_name).find("Song/Song.zovproj"), std::string::npos) << path->s_name;

    // A project held in memory has no folder. Its filepath getter reports a nonzero result, yet
    // still delivers one atom with the empty symbol, and the caller must free that atom array.
    t_project *memory = project_new(gensym("Dev"), PROJECT_MEMORY_FOLDER, 1);
    ASSERT_NE(memory, nullptr);
    made.push_back(memory);
    long count = 0;
    t_atom *atoms = nullptr;
    EXPECT_NE(object_attr_getvalueof(memory, gensym("filepath"), &count, &atoms), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atom_getsym(atoms), gensym(""));
    sysmem_freeptr(atoms);
    EXPECT_EQ(project_has_path(memory), 0);
}

TEST_F(Project, TheCurrentProjectIsTheInnermostOneOfTheEvent)
{
    t_project *a = newProject("A", projectFolder("A"));
    t_project *b = newProject("B", projectFolder("B"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(event_getproject(), nullptr);
    // Contexts nest like a stack, and event_getproject searches from the innermost outwards. With
    // a and then b begun the answer is b; once b's context has ended it is a again.
    eventcontext_begin(EVENTCONTEXT_CLASS_UNKNOWN, 0, 0, &a->ob);
    EXPECT_EQ(event_getproject(), &a->ob);
    eventcontext_begin(EVENTCONTEXT_CLASS_UNKNOWN, 0, 0, &b->ob);
    EXPECT_EQ(event_getproject(), &b->ob);
    // A plain object inside names no project: the enclosing context still decides.
    t_object *plain = static_cast<t_object *>(object_new(gensym("nobox"), gensym("linklist")));
    eventcontext_begin(EVENTCONTEXT_CLASS_UNKNOWN, 0, 0, plain);
    EXPECT_EQ(event_getproject(), &b->ob);
    // The first end closes the plain object's context, the second closes b's. The contexts must be
    // closed before the objects they name are freed.
    eventcontext_end();
    eventcontext_end();
    EXPECT_EQ(event_getproject(), &a->ob);
    eventcontext_end();
    object_free(plain);
    EXPECT_EQ(event_getproject(), nullptr);
}

} // namespace
