/* The search's records and text functions: tokens and their ownership, the query record's
   statement and hand-over, and trim, escape_forlike and unquote. */
#include <cstring>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "searchtest.h"

namespace {

using zovtest::SearchTest;

class SearchRecords : public SearchTest {};

// Takes over a string that the caller has to free: copies it, then releases it. A null result
// becomes "<null>", so it fails the comparison with a readable message.
std::string owned(char *text)
{
    std::string s = text ? text : "<null>";
    sysmem_freeptr(text);
    return s;
}

TEST_F(SearchRecords, TextFunctionsTable)
{
    struct Case {
        const char *in, *trimmed, *escaped, *unquoted;
    };
    // Escaping puts a backslash before %, _ and the backslash itself but doubles the single quote,
    // so 100%_a\'b becomes 100\%\_a\\''b. Unquoting treats the two ends separately: the quotes
    // need not match or even both be there, and a lone quote leaves an empty text.
    const Case cases[] = {
        {"  abc\t\n", "abc", "  abc\t\n", "  abc\t\n"},
        {" \t ", "", " \t ", " \t "},
        {"", "", "", ""},
        {"50% off", "50% off", "50\\% off", "50% off"},
        {"my_file", "my_file", "my\\_file", "my_file"},
        {"it's", "it's", "it''s", "it's"},
        {"\\", "\\", "\\\\", "\\"},
        {"100%_a\\'b", "100%_a\\'b", "100\\%\\_a\\\\''b", "100%_a\\'b"},
        {"'abc'", "'abc'", "''abc''", "abc"},
        {"\"abc\"", "\"abc\"", "\"abc\"", "abc"},
        {"abc'", "abc'", "abc''", "abc"},
        {"'", "'", "''", ""},
        {"\"a'", "\"a'", "\"a''", "a"},
    };
    for (const Case &c : cases) {
        // trim and unquote write into their argument, so each gets a fresh copy. The result of
        // trim is not passed to owned, because the caller does not free it.
        std::string t = c.in;
        EXPECT_STREQ(trim(t.data()), c.trimmed) << '[' << c.in << ']';
        EXPECT_EQ(owned(escape_forlike(c.in)), c.escaped) << c.in;
        std::string u = c.in;
        EXPECT_EQ(owned(unquote(u.data())), c.unquoted) << c.in;
        EXPECT_STREQ(u.c_str(), c.unquoted) << "unquote changes its argument too";
    }
}

TEST_F(SearchRecords, TermsNeedAValueAndGroupsOwnTheirTrees)
{
    EXPECT_EQ(searchterm_token_new(SEARCHTERM_TERM, nullptr, "kind", "", 0), nullptr);
    EXPECT_EQ(searchterm_token_new(SEARCHTERM_TERM, nullptr, "kind", nullptr, 0), nullptr);
    // The kind 7 is neither of the two constants, and the token comes out as a term.
    t_searchterm_token *term = searchterm_token_new(7, nullptr, "kind", "audio", SEARCHTERM_NOT);
    ASSERT_NE(term, nullptr);
    EXPECT_EQ(term->kind, SEARCHTERM_TERM);
    EXPECT_STREQ(term->key, "kind");
    EXPECT_STREQ(term->value.text, "audio");
    object_free(term);

    // A group ignores the value and starts with an empty list of its own.
    t_searchterm_token *outer = searchterm_token_new(SEARCHTERM_GROUP, nullptr, nullptr, "ignored", 0);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(linklist_getsize(outer->value.list), 0);
    t_searchterm_token *inner = searchterm_token_new(SEARCHTERM_GROUP, outer, "name", nullptr, 0);
    // Passing the parent sets only the link upwards. The token must also be appended, or freeing
    // the group would not reach it.
    linklist_append(outer->value.list, inner);
    t_searchterm_token *a = searchterm_token_new(SEARCHTERM_TERM, inner, nullptr, "a", 0);
    t_searchterm_token *b = searchterm_token_new(SEARCHTERM_TERM, inner, nullptr, "b", 0);
    linklist_append(inner->value.list, a);
    linklist_append(inner->value.list, b);
    object_free(outer);
    // The pointers are dangling by now, so they are only looked up as addresses and never
    // followed.
    for (const void *freed : {static_cast<const void *>(inner), static_cast<const void *>(a),
                              static_cast<const void *>(b)})
        EXPECT_FALSE(zov::live_object_contains(freed)) << "every descendant is freed with the group";
}

TEST_F(SearchRecords, QueryStringAndPassTo)
{
    t_unibrowser_queryinfo plain(nullptr, false);
    plain.select = "SELECT x FROM _things WHERE ";
    plain.conditions = "(a) ";
    EXPECT_EQ(plain.querystring(), "SELECT x FROM _things WHERE (a) ");

    t_unibrowser_queryinfo source(nullptr, true);
    source.order = "_added DESC";
    source.limit = 25;
    // With no select or conditions set, only the order and limit are written. The two spaces
    // between them are part of the exact text.
    EXPECT_EQ(source.querystring(), " ORDER BY _added DESC  LIMIT 25 ");
    t_unibrowser_queryinfo empty(nullptr, false);
    source.passto(empty);
    // passto moves the order and limit, clearing them in the source, so that they are written by
    // one record only.
    EXPECT_EQ(source.order, "");
    EXPECT_EQ(source.limit, 0);
    EXPECT_EQ(empty.order, "_added DESC");
    EXPECT_EQ(empty.limit, 25);
    EXPECT_TRUE(empty.factory);

    t_unibrowser_queryinfo again(nullptr, false);
    again.order = "_added DESC";
    again.limit = 25;
    t_unibrowser_queryinfo own(nullptr, true);
    own.order = "_name";
    own.limit = 3;
    again.passto(own);
    // A target that has its own order and limit keeps them. The source is cleared all the same,
    // and factory is copied over whatever the target had.
    EXPECT_EQ(own.order, "_name");
    EXPECT_EQ(own.limit, 3);
    EXPECT_FALSE(own.factory);
    EXPECT_EQ(again.order, "");
    EXPECT_EQ(again.limit, 0);
}

TEST_F(SearchRecords, ObjectOfTheDayIsBoundByName)
{
    // gensym returns the same symbol for the same name, so code that knows only the name can reach
    // the function through s_thing.
    EXPECT_EQ(gensym("##unibrowser_search_ootd##")->s_thing, reinterpret_cast<void *>(&unibrowser_search_ootd));
}

} // namespace
