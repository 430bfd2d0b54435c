/*
 * Checks how a project's item list changes as files are added, deleted, visited and localized.
 * Each test writes a folder to disk, opens a project on it with newProject, calls the project
 * functions, and compares itemsOf, which gives "category/name" strings in list order. Patchers
 * made with patcherText name other files, so adding or deleting a patcher also brings in or drops
 * the items it depends on.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "object/attributeapi.h"
#include "object/notify.h"
#include "projectstest.h"

namespace {

using zovtest::folderId;
using zovtest::patcherText;
using zovtest::real;

class ProjectItems : public zovtest::ProjectsTest {};

TEST_F(ProjectItems, DependenciesAreImplicitUntilAddedAndStayWhileNeeded)
{
    std::string own = projectFolder("P", {{"patchers/main.zovpat", patcherText({"helper.txt", "gone.txt"})},
                                          {"patchers/other.zovpat", patcherText({"helper.txt"})},
                                          {"data/helper.txt", "h"}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    short patchers = folderId(real(own + "/patchers"));
    ASSERT_EQ(project_add_file(x, "main.zovpat", patchers, -1, nullptr), 1);
    // One add makes three items: the patcher, then the two files it names. No gone.txt was written
    // to disk, yet it is listed under data.
    EXPECT_EQ(itemsOf(x), (std::vector<std::string>{"patchers/main.zovpat", "data/helper.txt", "data/gone.txt"}));
    t_dataspec *helper = item(x, "helper.txt");
    ASSERT_NE(helper, nullptr);
    EXPECT_FALSE(helper->isexplicit);
    EXPECT_FALSE(helper->missing);
    EXPECT_TRUE(item(x, "gone.txt")->missing) << "a missing dependency is a missing item";
    EXPECT_TRUE(item(x, "main.zovpat")->toplevel) << "the first patcher is top-level";

    // Adding the dependency makes it explicit; nothing is added twice.
    ASSERT_EQ(project_add_file(x, "helper.txt", folderId(real(own + "/data")), -1, nullptr), 0);
    // The add answered 0 because no item was made: the existing helper only changed its flag, so
    // the pointer taken earlier is still the item.
    EXPECT_TRUE(helper->isexplicit);
    EXPECT_EQ(itemsOf(x).size(), 3u);

    ASSERT_EQ(project_add_file(x, "other.zovpat", patchers, -1, nullptr), 1);
    EXPECT_FALSE(item(x, "other.zovpat")->toplevel) << "only the first patcher is top-level";

    // Deleting the explicit helper while patchers use it leaves it, implicit.
    project_delete_dataspec(x, helper, 0);
    // Comparing pointers shows that the delete kept the same object and did not replace it with a
    // new implicit one.
    ASSERT_EQ(item(x, "helper.txt"), helper);
    EXPECT_FALSE(helper->isexplicit);
    // Deleting main drops what only it used; other still needs the helper.
    project_delete_dataspec(x, item(x, "main.zovpat"), 0);
    // Only main named gone.txt, so it leaves with main, while helper.txt is still named by other.
    EXPECT_EQ(itemsOf(x), (std::vector<std::string>{"patchers/other.zovpat", "data/helper.txt"}));
    project_delete_dataspec(x, item(x, "other.zovpat"), 0);
    // The helper is implicit by now, so it goes with the last patcher that names it.
    EXPECT_TRUE(itemsOf(x).empty());
}

TEST_F(ProjectItems, WithoutShowDependenciesThereIsNoImplicitItem)
{
    std::string own = projectFolder("P", {{"patchers/main.zovpat", patcherText({"helper.txt"})},
                                          {"data/helper.txt", "h"}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    project_add_file(x, "main.zovpat", folderId(real(own + "/patchers")), -1, nullptr);
    ASSERT_EQ(itemsOf(x).size(), 2u);
    // The switch acts on the existing list at once: off removes the implicit helper, on brings it
    // back without adding the patcher again.
    object_attr_setlong(x, gensym("showdependencies"), 0);
    EXPECT_EQ(itemsOf(x), (std::vector<std::string>{"patchers/main.zovpat"}));
    object_attr_setlong(x, gensym("showdependencies"), 1);
    EXPECT_EQ(itemsOf(x), (std::vector<std::string>{"patchers/main.zovpat", "data/helper.txt"}));
}

TEST_F(ProjectItems, AutolocalizeCopiesAnOutsideFileIntoItsCategoryFolder)
{
    std::string outside = projectFolder("elsewhere", {{"notes.txt", "n"}});
    std::string own = projectFolder("P");
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    object_attr_setlong(x, gensym("autolocalize"), 1);
    ASSERT_EQ(project_add_file(x, "notes.txt", folderId(real(outside)), -1, nullptr), 1);
    EXPECT_EQ(zovtest::readFile(real(own + "/data/notes.txt")), "n");
    t_dataspec *notes = item(x, "notes.txt");
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->local);
    // The localized item holds folder 0 beside its local flag, not the id of the outside folder it
    // was copied from.
    EXPECT_EQ(notes->folder, 0);
}

TEST_F(ProjectItems, IterationGoesOnRemovesOrStops)
{
    std::string own = projectFolder("P", {{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    for (const char *n : {"a.txt", "b.txt", "c.txt"})
        project_add_file(x, n, folderId(real(own)), -1, nullptr);
    struct Visit {
        std::vector<std::string> seen;
        const char *removed;
        const char *stop;
    };
    // Captures nothing, so it converts to a plain function pointer; its state travels through arg.
    // Its answer steers the walk: 0 goes on, 1 removes the item just visited, 2 stops.
    auto fn = [](t_project *, t_dataspec *item, t_projectcategory *, void *arg) -> long {
        auto *v = static_cast<Visit *>(arg);
        v->seen.push_back(item->name->s_name);
        if (v->stop && !std::strcmp(item->name->s_name, v->stop))
            return 2;
        return v->removed && !std::strcmp(item->name->s_name, v->removed) ? 1 : 0;
    };
    // The answers are 0 for c.txt, 1 for b.txt and 0 for a.txt, so b.txt is removed in mid-walk
    // and a.txt is still visited.
    Visit first{{}, "b.txt", nullptr};
    EXPECT_EQ(project_iterate_specs(x, fn, &first), 0);
    EXPECT_EQ(first.seen, (std::vector<std::string>{"c.txt", "b.txt", "a.txt"})) << "last to first";
    EXPECT_EQ(itemsOf(x), (std::vector<std::string>{"data/a.txt", "data/c.txt"}));
    // The walk starts at c.txt, which answers 2 straight away: one visit, a result of -1, and
    // nothing removed.
    Visit second{{}, nullptr, "c.txt"};
    EXPECT_EQ(project_iterate_specs(x, fn, &second), -1);
    EXPECT_EQ(second.seen, (std::vector<std::string>{"c.txt"}));
}

TEST_F(ProjectItems, RefusesCollectivesAndNotifiesAdditions)
{
    std::string own = projectFolder("P", {{"x.txt", "x"}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(project_add_file(x, "x.txt", 12, -1, nullptr), 0) << "a collective volume is refused";
    EXPECT_TRUE(itemsOf(x).empty());
    // The message's answer runs opposite to project_add_file, which gives 1 for a new item. The
    // folder id is widened to pointer size because it travels as a pointer argument.
    EXPECT_EQ(object_method(x, gensym("add"), "x.txt", reinterpret_cast<void *>(static_cast<t_ptr_int>(folderId(real(own))))),
              nullptr) << "the message answers 0 when an item was made";
    EXPECT_EQ(itemsOf(x), (std::vector<std::string>{"data/x.txt"}));
}

} // namespace
