/* Saving snippets from patchers: the Save Snippet strip's save of the selected boxes with the
   cords between them, and a snippet patcher written to its file, which renews its info first
   and tells the file browser's page after. */
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <string>
#include <vector>

#include "docs/snippets/snippetfiles.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "snippettest.h"

namespace zovtest {
namespace {

/* What the file browser's page heard: "snippet_callback" with its first argument and the info's
   name, objects and id. */
std::vector<std::string> g_pageHeard;
t_class *g_snippetPageClass = nullptr;

void pageCallback(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 2 || atom_gettype(argv + 1) != ATOM_OBJECT)
        return;
    auto *info = static_cast<t_dictionary *>(atom_getobj(argv + 1));
    const char *name = nullptr, *objects = nullptr;
    t_atom_long id = 0;
    dictionary_getstring(info, gensym("name"), &name);
    dictionary_getstring(info, gensym("objects"), &objects);
    dictionary_getlong(info, gensym("id"), &id);
    g_pageHeard.push_back(std::string(atom_getsym(argv)->s_name) + " " + (name ? name : "") + " [" +
                      (objects ? objects : "") + "] " + std::to_string(id));
}
void *pageNew(t_symbol *, long, t_atom *) { return object_alloc(g_snippetPageClass); }

class SnippetSave : public SnippetTest {
protected:
    static void SetUpTestSuite()
    {
        SnippetTest::SetUpTestSuite();
        if (g_snippetPageClass)
            return;
        g_snippetPageClass = class_new("snippettestpage", zov::asMethod(&pageNew), nullptr, sizeof(t_object), nullptr,
                                ATOM_VARLIST, 0);
        class_addmethod(g_snippetPageClass, zov::asMethod(&pageCallback), "snippet_callback", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), g_snippetPageClass);
    }
    void SetUp() override
    {
        SnippetTest::SetUp();
        g_pageHeard.clear();
        page = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("snippettestpage"), 0, nullptr));
        gensym("##virerorud_file##")->s_thing = page;
    }
    void TearDown() override
    {
        gensym("##virerorud_file##")->s_thing = nullptr;
        object_free(page);
        SnippetTest::TearDown();
    }
    static juce::var patcherOf(const std::string &path)
    {
        return juce::JSON::parse(juce::String(read(path)))["patcher"];
    }
    t_object *page = nullptr;
};

TEST_F(SnippetSave, TheStripSavesTheSelectedBoxesWithTheirCords)
{
    t_jbox *a = makeAt(kPlainBox, 10, 10);
    t_jbox *b = makeAt(kPlainBox, 10, 80);
    t_jbox *c = makeAt(kPlainBox, 300, 80);
    connect(a, 0, b, 0);
    connect(a, 0, c, 0);
    t_object *v = newView();
    ASSERT_TRUE(v);
    t_atom chosen[2];
    atom_setobj(chosen, a);
    atom_setobj(chosen + 1, b);
    canvas(v)->setSelectedBoxes(2, chosen);
    long id = -1;
    ASSERT_EQ(patcherview_savesnippetwithname(v, "Pair", 0, &id), 0);
    EXPECT_EQ(id, 0); // the program's file database gives no ids
    const juce::var saved = patcherOf(userFolder(false) + "/Pair.zovsnip");
    EXPECT_EQ(saved["boxes"].size(), 2);
    EXPECT_EQ(saved["lines"].size(), 1);
    EXPECT_EQ(saved["snippetinfo"]["name"].toString(), "Pair");
    EXPECT_EQ(saved["snippetinfo"]["description"].toString(), "40 x 90, containing 2 objects");
    EXPECT_EQ(saved["snippetinfo"]["objects"].toString(), kPlainBox);

    id = -1;
    EXPECT_EQ(patcherview_savesnippetwithname(v, "", 0, &id), -1);
    EXPECT_EQ(id, -1);
    // The database takes no file, yet holds a row for the one the next save writes (kept by
    // whatever indexes the folder): the save answers that row's id.
    addRow(5, "Pair 1.zovsnip", userFolder(false), "Pair 1");
    ASSERT_EQ(patcherview_savesnippetwithname(v, "Pair", 0, &id), 0);
    EXPECT_TRUE(exists(userFolder(false) + "/Pair 1.zovsnip"));
    EXPECT_EQ(id, 5);
}

TEST_F(SnippetSave, WritingASnippetPatcherRenewsItsInfoAndTellsThePage)
{
    makeAt(kPlainBox, 10, 10, 40, 20);
    makeAt(kPlainBox, 100, 50, 40, 20);
    auto *x = reinterpret_cast<t_jpatcher *>(patcher);
    x->snippetinfo = dictionary_new();
    dictionary_appendstring(x->snippetinfo, gensym("name"), "Kept");
    const std::string user = userFolder();
    addRow(7, "Kept.zovsnip", user, "Kept");
    ASSERT_EQ(jpatcher_saveto(x, nullptr, "Kept.zovsnip", folderId(user), 0), ZOV_ERR_NONE);
    const juce::var saved = patcherOf(user + "/Kept.zovsnip");
    EXPECT_EQ(saved["snippetinfo"]["name"].toString(), "Kept");
    EXPECT_EQ(saved["snippetinfo"]["objects"].toString(), kPlainBox);
    EXPECT_EQ(saved["snippetinfo"]["description"].toString(), "130 x 60, containing 2 objects");
    EXPECT_EQ(saved["description"].toString(), "130 x 60, containing 2 objects");
    EXPECT_EQ(g_pageHeard, (std::vector<std::string>{std::string("snippet_edited Kept [") + kPlainBox + "] 7"}));

    gensym("##virerorud_file##")->s_thing = nullptr;
    ASSERT_EQ(jpatcher_saveto(x, nullptr, "Other.zovsnip", folderId(user), 0), ZOV_ERR_NONE);
    EXPECT_EQ(g_pageHeard.size(), 1u);
}

} // namespace
} // namespace zovtest
