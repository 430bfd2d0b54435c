/* The tokeniser's trees, its bounds, and texts it never rejects. */
#include <string>

#include "object/objects.h"
#include "searchtest.h"

namespace {

using zovtest::SearchTest;
using zovtest::tokenTree;

// Turns search texts into token lists and compares them, written out as text by tokenTree, with
// the trees expected. Most cases go through treeOf, which builds, prints and frees one list per
// text; tests that need the raw tokens call the tokeniser directly and free the list themselves.
// The checks cover how operators, keys and brackets shape a tree, where long words and deep
// nesting are cut, and that huge or malformed input still gives a list.
class SearchTokeniser : public SearchTest {};

std::string treeOf(const std::string &text)
{
    t_linklist *list = unibrowser_search_searchstring_to_tokenlist(text.c_str());
    std::string tree = tokenTree(list);
    object_free(list);
    return tree;
}

TEST_F(SearchTokeniser, TreesTable)
{
    struct Case {
        const char *text, *tree;
    };
    // The number after "#" tells which operator stood before the entry: 1 for NOT, 2 for AND, 4
    // for OR, and "a AND NOT b" leaves only the 1. A group's key or flag is repeated on its first
    // child alone, as in "Gname:{name:osc noise#4}".
    const Case cases[] = {
        {"kind:audio", "kind:audio"},
        {"kind: audio", "kind:audio"},
        {"kind: \"drum loop\"", "kind:drum loop"},
        {"a:b:c", "a:b:c"},
        {"name:(osc OR noise)", "Gname:{name:osc noise#4}"},
        {"NOT (a b)", "G#1{a#1 b}"},
        {"(a)", "a"},
        {"((a b))", "G{a b}"},
        {"NOTE ANDROID ORANGE and or not", "NOTE ANDROID ORANGE and or not"},
        {"a OR b", "a b#4"},
        {"a AND NOT b", "a b#1"},
        {"a AND", "a"},
        {"a OR", "a"},
        {"a) b", "a b"},
        {"(a b", "G{a b}"},
        {"  \t \n", ""},
        {"", ""},
        {"kind:", "kind:"},
        {"\"\"", ""},
        {"\"drum loop", "drum loop"},
        {"a\tAND b", "a b#2"},
        {"a AND\tb", "a AND b"},
        {"NOT(a b) c", "G#1{a#1 b} c"},
        {"()", "G{}"},
        {"x (a) y", "x a y"},
        {"kind:(audio video)", "Gkind:{kind:audio video}"},
        {"te\tst:v", "te\tst:v"},
        {"it's", "it's"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(treeOf(c.text), c.tree) << c.text;
}

TEST_F(SearchTokeniser, BoundsOnKeysValuesAndNesting)
{
    const std::string run255(255, 'k'), run256(256, 'k');
    EXPECT_EQ(treeOf(run255 + ":v"), run255 + ":v");
    EXPECT_EQ(treeOf(run256 + ":v"), run256 + ":v") << "too long for a key: one word";
    // The printed text is the same whether "k...:v" was split or not, so only the null key proves
    // that the 256-letter case stayed one word.
    t_linklist *list = unibrowser_search_searchstring_to_tokenlist((run256 + ":v").c_str());
    auto *word = static_cast<t_searchterm_token *>(linklist_getindex(list, 0));
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->key, nullptr);
    object_free(list);

    EXPECT_EQ(treeOf(std::string(3000, 'w')), std::string(2047, 'w'));
    EXPECT_EQ(treeOf("\"" + std::string(3000, 'p') + "\" next"), std::string(2047, 'p') + " next");

    // 16 groups nest; the 17th "(" opens nothing and its ")" closes nothing.
    std::string deep = std::string(300, '(') + "a b" + std::string(300, ')') + " c";
    // The outer groups each hold one child and give their place to it.
    EXPECT_EQ(treeOf(deep), "G{a b} c");
    EXPECT_EQ(treeOf(std::string(16, '(') + "(x y) z)"), "G{x y z}")
        << "the ignored 17th group's \")\" leaves z in the 16th";
}

TEST_F(SearchTokeniser, HostileBytesMakeAFiniteTree)
{
    const std::string inputs[] = {std::string(100000, '('), std::string(100000, ')'), "\xff\xfe kind:\xc3",
                                  std::string(1 << 20, 'a'), std::string(1000, ':')};
    for (const std::string &text : inputs) {
        t_linklist *list = unibrowser_search_searchstring_to_tokenlist(text.c_str());
        ASSERT_NE(list, nullptr);
        // The text is dropped; the call is made for the walk over each child and its parent.
        tokenTree(list);
        object_free(list);
    }
    EXPECT_EQ(treeOf("\xff\xfe kind:\xc3"), "\xff\xfe kind:\xc3");
}

} // namespace
