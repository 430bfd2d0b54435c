/* "querylist" over placed rows: its thirteen sections, their drag roles, and the two filters
   every box shares. */
#include "browseruitest.h"

#include "box/jbox.h"
#include "browserui/explorer/querylist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace {

using namespace zov::browserui;
using Marked = std::vector<std::pair<std::string, std::string>>;

// Places four rows and makes two boxes in one patcher. Filters are sent to a box, but the outcome
// is read from queryListSections(), which takes no box, so a case can filter through one box and
// see what the other one shares.
class QueryList : public browseruitest::OwnerTest {
protected:
    void SetUp() override
    {
        OwnerTest::SetUp();
        // The sections outlast the boxes, so they are forgotten here and again in TearDown; a
        // filter left by an earlier case would otherwise still have rows marked.
        queryListForgetSections();
        placeThings({{"metro", "object", "/o", "metro"},
                     {"a.zovpat", "patcher", "/p", "a", "abstraction,poly"},
                     {"p.zovpat", "patcher", "/p", "p", "pfft,abstraction"},
                     {"loop.wav", "audiofile", "/s", "loop"}});
        patcher = browseruitest::controlPatcher();
        for (int i = 0; i < 2; ++i)
            boxes[i] = jbox_get_object(newobject_sprintf(patcher, "@zovclass querylist @patching_rect 0 0 200 300"));
    }
    void TearDown() override
    {
        object_free(patcher);
        queryListForgetSections();
        OwnerTest::TearDown();
    }
    // An unknown section name gives a pair no section holds instead of an empty list, so a
    // misspelt name fails even where nothing marked is expected.
    static Marked markedIn(const char *section)
    {
        for (const QueryListSection &s : queryListSections())
            if (s.name == section)
                return s.marked;
        return {{"(no section)", ""}};
    }
    t_object *patcher = nullptr;
    t_object *boxes[2] = {};
};

TEST_F(QueryList, SectionsHoldTheirQueriesRowsWithTheirRoles)
{
    long count = 0;
    t_symbol **names = nullptr;
    // The box fills in both the count and the array; the array then belongs to the caller, hence
    // the sysmem_freeptr below.
    object_method(boxes[0], gensym("getcategories"), &count, &names);
    ASSERT_EQ(count, 13);
    EXPECT_EQ(names[0], gensym("objects"));
    EXPECT_EQ(names[12], gensym("audio"));
    sysmem_freeptr(names);
    EXPECT_EQ(markedIn("objects"), Marked{}) << "nothing is marked before a filter";

    // Every name starts with the empty text, so this marks all the rows a section's query finds.
    object_method(boxes[0], gensym("perform_filter_startswith"), gensym(""));
    EXPECT_EQ(markedIn("objects"), (Marked{{"metro", "object"}}));
    EXPECT_EQ(markedIn("abstractions"), (Marked{{"a.zovpat", "patcher"}, {"p.zovpat", "patcher"}}));
    // One file can sit in several sections under different roles: a.zovpat, tagged
    // "abstraction,poly", is a "patcher" among the abstractions and a "poly_patcher" here.
    EXPECT_EQ(markedIn("poly abstractions"), (Marked{{"a.zovpat", "poly_patcher"}}));
    EXPECT_EQ(markedIn("pfft abstractions"), (Marked{{"p.zovpat", "pfft_patcher"}}));
    EXPECT_EQ(markedIn("audio"), (Marked{{"loop.wav", "audiofile"}}));
    EXPECT_EQ(markedIn("clippings"), Marked{});
    // The two special roles exist for dragging; their icon is the plain patcher's.
    EXPECT_EQ(queryListIconKind(gensym("pfft_patcher")), gensym("patcher"));
    EXPECT_EQ(queryListIconKind(gensym("poly_patcher")), gensym("patcher"));
    EXPECT_EQ(queryListIconKind(gensym("audiofile")), gensym("audiofile"));
}

TEST_F(QueryList, FiltersAreCaseSensitiveAndSharedByEveryBox)
{
    object_method(boxes[0], gensym("perform_filter_contains"), gensym(".zov"));
    EXPECT_EQ(markedIn("patchers"), (Marked{{"a.zovpat", "patcher"}, {"p.zovpat", "patcher"}}));
    EXPECT_EQ(markedIn("objects"), Marked{});
    // Sent to the other box, and differing from the filter before it only in case: the two
    // patchers marked by ".zov" must go.
    object_method(boxes[1], gensym("perform_filter_contains"), gensym(".ZOV"));
    for (const QueryListSection &s : queryListSections())
        EXPECT_EQ(s.markedCount, 0) << s.name << ": a filter matching nothing hides every section";
    object_method(boxes[1], gensym("perform_filter_startswith"), gensym("p"));
    EXPECT_EQ(markedIn("patchers"), (Marked{{"p.zovpat", "patcher"}}));
    // "zovpat" occurs in both patchers' names but begins neither, which tells this filter from the
    // contains one.
    object_method(boxes[0], gensym("perform_filter_startswith"), gensym("zovpat"));
    EXPECT_EQ(markedIn("patchers"), Marked{}) << "starts with, not contains";
}

} // namespace
