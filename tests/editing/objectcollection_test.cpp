/* Object collections: the "recent" list of a class namespace keeps 20 texts (each later one at
   position 0), other lists grow, and the lists are saved into and restored from the simple
   preferences. */
#include "editing/editingtest.h"

#include "editing/editingseams.h"
#include "editing/objectcollection.h"
#include "object/atomaccessors.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "time/mainqueue.h"

using namespace zovtest;

namespace {

// The preferences seam returns this dictionary through a lambda that captures nothing, hence a
// global. Each test gets a fresh one, so lists saved by one test cannot be restored in another.
t_dictionary *g_prefs = nullptr;

class ObjectCollections : public EditingTest {
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        saved = zov::editing::editingSeams();
        // One seam is replaced in a copy; the others keep their current functions.
        zov::editing::EditingSeams s = saved;
        s.simplePreferences = [] { return g_prefs; };
        zov::editing::setEditingSeams(s);
        g_prefs = dictionary_new();
    }
    void TearDown() override
    {
        // The seams go back first, so that nothing can reach the dictionary through them once it
        // is freed.
        zov::editing::setEditingSeams(saved);
        object_free(g_prefs);
        g_prefs = nullptr;
        EditingTest::TearDown();
    }
    /* Adds a text to the "recent" list of a namespace's object boxes, as entering it does. */
    static void enter(const char *nameSpace, const std::string &text)
    {
        objectcollection_addtext(gensym(nameSpace), gensym("newobj"), gensym("recent"), gensym(text.c_str()));
    }
    static std::vector<std::string> recent(const char *nameSpace)
    {
        return zov::editing::collectionTexts(gensym(nameSpace), gensym("newobj"), gensym("recent"));
    }
    zov::editing::EditingSeams saved;
};

TEST_F(ObjectCollections, TheRecentListKeepsTwentyTextsPerNamespace)
{
    enter("colltest", "metro 100");
    enter("colltest", "metro 100");
    enter("colltest", "");
    EXPECT_EQ(recent("colltest"), std::vector<std::string>{"metro 100"}) << "one entry, no empty text";
    // Together with "metro 100" these 19 texts fill the list to 20. From then on a new text
    // replaces position 0: t21 takes the place of "metro 100", and t22 that of t21.
    for (int i = 2; i <= 20; ++i)
        enter("colltest", "t" + std::to_string(i));
    enter("colltest", "t21");
    enter("colltest", "t22");
    std::vector<std::string> expected{"t22"};
    for (int i = 2; i <= 20; ++i)
        expected.push_back("t" + std::to_string(i));
    EXPECT_EQ(recent("colltest"), expected) << "positions 1 to 19 keep their texts";

    // A namespace that merely begins with another's name has a list of its own, and adding to it
    // leaves the full one alone.
    enter("colltest.other", "line");
    EXPECT_EQ(recent("colltest.other"), std::vector<std::string>{"line"});
    EXPECT_EQ(recent("colltest").size(), 20u);
}

TEST_F(ObjectCollections, OtherListsGrowAndEveryListIsSavedAndRestored)
{
    t_symbol *ns = gensym("collsave"), *cls = gensym("newobj"), *fav = gensym("favorite");
    // 25 texts go past the limit of 20 that holds for "recent".
    for (int i = 0; i < 25; ++i)
        objectcollection_addtext(ns, cls, fav, gensym(("f" + std::to_string(i)).c_str()));
    objectcollection_addtext(ns, cls, gensym("recent"), gensym("r"));
    EXPECT_EQ(zov::editing::collectionTexts(ns, cls, fav).size(), 25u);
    objectcollection_save(nullptr);

    // A later run: the stored lists come back, a full "recent" list keeps replacing position 0.
    const std::vector<std::string> favorites = zov::editing::collectionTexts(ns, cls, fav);
    // Making the collection anew empties its lists, so what is found after the restore can come
    // just from the preferences.
    objectcollection_new(ns, cls);
    EXPECT_TRUE(zov::editing::collectionTexts(ns, cls, fav).empty());
    objectcollection_restore();
    EXPECT_EQ(zov::editing::collectionTexts(ns, cls, fav), favorites);
    EXPECT_EQ(zov::editing::collectionTexts(ns, cls, gensym("recent")), std::vector<std::string>{"r"});

    // Builds the stored form by hand: a "namespace|class" key holds a dictionary of lists, each an
    // array of symbols. This gives a full list that no call to add a text has filled.
    t_dictionary *full = dictionary_new();
    t_dictionary *lists = dictionary_new();
    std::vector<t_atom> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(zov::symbolAtom(gensym(("s" + std::to_string(i)).c_str())));
    dictionary_appendatoms(lists, gensym("recent"), 20, twenty.data());
    dictionary_appenddictionary(full, gensym("collfull|newobj"), reinterpret_cast<t_object *>(lists));
    dictionary_deleteentry(g_prefs, gensym("objectcollection"));
    // The preferences now own both new dictionaries, so TearDown frees them along with g_prefs.
    dictionary_appenddictionary(g_prefs, gensym("objectcollection"), reinterpret_cast<t_object *>(full));
    objectcollection_restore();
    // The restored list already has 20 texts, so this one replaces s0 and s19 stays last.
    objectcollection_addtext(gensym("collfull"), cls, gensym("recent"), gensym("new"));
    const std::vector<std::string> restored = recent("collfull");
    ASSERT_EQ(restored.size(), 20u);
    EXPECT_EQ(restored[0], "new");
    EXPECT_EQ(restored[19], "s19");
}

TEST_F(ObjectCollections, KeysSplitAtTheirFirstBar)
{
    struct Case {
        std::string key;
        long result;
        const char *nameSpace, *className;
    };
    const Case cases[] = {
        {"box|newobj", 0, "box", "newobj"},
        {"|newobj", 0, "", "newobj"},
        {"a|b|c", 0, "a", "b|c"},
        {"nobar", -1, nullptr, nullptr},
        {std::string(300, 'n') + "|late", -1, nullptr, nullptr}, // the bar lies past the 256 bytes kept
    };
    // The two symbols are compared just for keys that parse. Text before the first bar is the
    // namespace, which may be empty, and later bars stay in the class name: "a|b|c" gives "a" and
    // "b|c".
    for (const Case &c : cases) {
        t_symbol *ns = nullptr, *cls = nullptr;
        EXPECT_EQ(objectcollection_parsekey(gensym(c.key.c_str()), &ns, &cls), c.result) << c.key;
        if (c.result == 0) {
            EXPECT_EQ(ns, gensym(c.nameSpace)) << c.key;
            EXPECT_EQ(cls, gensym(c.className)) << c.key;
        }
    }
}

} // namespace
