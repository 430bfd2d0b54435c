/* The optimiser's gathered trees, normalised texts and elements. */
#include <string>

#include "object/objects.h"
#include "searchtest.h"

namespace {

using zovtest::optimised;
using zovtest::SearchTest;
using zovtest::tokenTree;

class SearchOptimiser : public SearchTest {};

TEST_F(SearchOptimiser, NormalisedTextsElementsAndTrees)
{
    struct Case {
        const char *text, *normalised, *elements, *tree;
    };
    // The tree column is what tokenTree writes: G for a group, then the key, # with the flags, and
    // the members in braces. Separate terms with one key are gathered into a group flagged 2, the
    // later term first, while a group typed by the user keeps its order. Flag 1 marks NOT and 4
    // marks OR. Negated terms are missing from the elements, and the tag key is listed there as
    // tags.
    const Case cases[] = {
        {"kind:audio kind:video", "kind:(video OR audio) ", "kind=video,audio", "Gkind:#2{kind:video#4 kind:audio#4}"},
        {"kind:audio", "kind:audio ", "kind=audio", "kind:audio"},
        {"kind:(audio video)", "kind:(audio OR video) ", "kind=audio,video", "Gkind:{kind:audio#4 video#4}"},
        {"NOT kind:audio NOT kind:video", "kind:(NOT video NOT audio) ", "", "Gkind:#2{kind:video#1 kind:audio#1}"},
        {"foo tag:bar", "foo tag:bar ", "other=foo;tags=bar", "foo tag:bar"},
        {"NOT (a b) c", "NOT (NOT a b) c ", "other=c", "G#1{a#1 b} c"},
        {"kind:(audio sound) NOT kind:(video movie)", "kind:(audio OR sound) NOT kind:(NOT video OR movie) ",
         "kind=audio,sound", "Gkind:{kind:audio#4 sound#4} Gkind:#1{kind:video#1 movie#4}"},
        {"package:a foo package:b", "package:(b OR a) foo ", "package=b,a;other=foo",
         "Gpackage:#2{package:b#4 package:a#4} foo"},
        {"a OR b", "a OR b ", "other=a,b", "a b#4"},
        {"name:(osc OR noise)", "name:(osc OR noise) ", "name=osc,noise", "Gname:{name:osc noise#4}"},
        {"()", "", "", "G{}"},
        {"tags:x tag:y other z", "tags:x tag:y other z ", "tags=x,y;other=other,z", "tags:x tag:y other z"},
    };
    for (const Case &c : cases) {
        std::string normalised, elements;
        optimised(c.text, normalised, elements);
        EXPECT_EQ(normalised, c.normalised) << c.text;
        EXPECT_EQ(elements, c.elements) << c.text;
        // The text is tokenised again because optimised frees its own list. This second run passes
        // no dictionary, which must not change the tree.
        t_linklist *list = unibrowser_search_searchstring_to_tokenlist(c.text);
        std::string ignored;
        zov::browser::optimizeInto(list, ignored, nullptr, nullptr);
        EXPECT_EQ(tokenTree(list), c.tree) << c.text;
        object_free(list);
    }
}

TEST_F(SearchOptimiser, PiecesAreCutWholeCharactersAtTheBound)
{
    // 1,021 bytes of "a", then a three-byte character: the piece keeps only the whole "a"s.
    const std::string value = std::string(1021, 'a') + "\xe2\x82\xac" + "tail";
    std::string normalised, elements;
    optimised(value.c_str(), normalised, elements);
    // 1,021 bytes and the 3 of the next character make 1,024, one more than the 1,023 that the
    // ASCII value below shows to be the limit. The character is dropped whole, and so is the space
    // that otherwise ends a piece.
    EXPECT_EQ(normalised, std::string(1021, 'a'));
    EXPECT_EQ(elements, "other=" + value) << "the elements keep the whole value";
    const std::string ascii(1500, 'b');
    optimised(ascii.c_str(), normalised, elements);
    EXPECT_EQ(normalised, std::string(1023, 'b'));
}

} // namespace
