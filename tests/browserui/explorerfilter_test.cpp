/* The Explorer's text match and its tag filter over record flags. */
#include <gtest/gtest.h>

#include "browserui/explorer/objdata.h"
#include "browserui/explorer/searchtext.h"
#include "kernel/symbols.h"

namespace {

using zov::browserui::ExplorerFilterState;
using zov::browserui::explorerFilter;

// The nameflag matters for a one-letter search: with it the letter has to begin the text or the
// part after its first dot, and without it even "route" / "r" fails. Longer searches match
// anywhere in the text, ignoring case.
TEST(ObcSearchText, MatchesByContainingOrByFirstLetter)
{
    // The dotted rows pin the narrow cases. After the dot case counts, so "vor.movie" takes "m"
    // but not "M", and only the first dot counts, so "a.b.movie" takes "b" but not "m". "é" is one
    // letter although UTF-8 stores it in two bytes.
    const struct {
        const char *text, *search;
        long nameflag, matches;
    } cases[] = {
        {"route", "rou", 1, 1},      {"Route", "rOU", 1, 1},       {"metro", "rou", 1, 0},
        {"A route picker", "ROUTE", 0, 1},                           {"anything", "", 0, 1},
        {"route", "r", 1, 1},        {"Route", "r", 1, 1},         {"route", "R", 1, 1},
        {"route", "r", 0, 0},        {"trigger", "r", 1, 0},       {"vor.movie", "m", 1, 1},
        {"vor.movie", "M", 1, 0},    {"vor.", "m", 1, 0},          {"vor", "m", 1, 0},
        {"a.b.movie", "m", 1, 0},    {"a.b.movie", "b", 1, 1},     {"élan", "é", 1, 1},
        {"x.élan", "é", 1, 1},       {"elan", "é", 1, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(obc_searchtext(c.text, c.search, c.nameflag), c.matches)
            << "\"" << c.text << "\" / \"" << c.search << "\" name " << c.nameflag;
}

TEST(ExplorerFilter, TagsPassByFlagsAndTheSearchByNameOrDigest)
{
    ExplorerFilterState state;
    auto keeps = [&state](const char *name, const char *digest, long flags) {
        return explorerFilter(&state, gensym(name), digest ? gensym(digest) : nullptr, flags, gensym("object"));
    };
    EXPECT_EQ(keeps("metro", "A clock", 0), 1) << "All passes everything";
    // A single tag is on, so the audio flag alone decides: the record with it passes and the one
    // without it fails.
    state.selected = {false, false, false, true, false, false};
    EXPECT_EQ(keeps("cycle~", nullptr, OBJDATA_FLAG_AUDIO), 1);
    EXPECT_EQ(keeps("metro", nullptr, 0), 0);
    // This tag takes records with no flags or with the UI flag, and turns away video and file
    // records.
    state.selected = {false, false, true, false, false, false};
    EXPECT_EQ(keeps("metro", nullptr, 0), 1);
    EXPECT_EQ(keeps("metro", nullptr, OBJDATA_FLAG_UI), 1);
    EXPECT_EQ(keeps("vor.movie", nullptr, OBJDATA_FLAG_VIDEO), 0);
    EXPECT_EQ(keeps("x.zovpat", nullptr, OBJDATA_FLAG_FILE), 0);
    // Two tags widen the result: a record needs to satisfy just one of them, so UI and video both
    // pass while an unflagged record fails.
    state.selected = {false, true, false, false, true, false};
    EXPECT_EQ(keeps("dial", nullptr, OBJDATA_FLAG_UI), 1);
    EXPECT_EQ(keeps("vor.movie", nullptr, OBJDATA_FLAG_VIDEO), 1);
    EXPECT_EQ(keeps("metro", nullptr, 0), 0);

    state.selected = {true, false, false, false, false, false};
    state.search = "clock";
    EXPECT_EQ(keeps("metro", "A Clock that bangs", 0), 1) << "a longer search reads the digest";
    EXPECT_EQ(keeps("metro", nullptr, 0), 0);
    // One letter goes by the name: "metro" starts with it, and "vor.movie" has it after the dot.
    state.search = "m";
    EXPECT_EQ(keeps("metro", nullptr, 0), 1);
    EXPECT_EQ(keeps("vor.movie", nullptr, 0), 1);
    EXPECT_EQ(keeps("line", "makes ramps", 0), 0) << "one letter never matches a digest";
}

TEST(ExplorerFilter, ExampleFilesPassThePatchersTagOnlyWhenListed)
{
    ExplorerFilterState state;
    state.selected = {false, false, false, false, false, true};
    // The plus turns the captureless lambda into a plain function pointer. Comparing symbols by
    // address works because gensym returns the same symbol for equal text.
    state.isExample = +[](t_symbol *name) { return name == gensym("demo.zovpat"); };
    EXPECT_EQ(explorerFilter(&state, gensym("demo.zovpat"), nullptr, OBJDATA_FLAG_FILE, gensym("patcher")), 0);
    EXPECT_EQ(explorerFilter(&state, gensym("mine.zovpat"), nullptr, OBJDATA_FLAG_FILE, gensym("patcher")), 1);
    EXPECT_EQ(explorerFilter(&state, gensym("metro"), nullptr, 0, gensym("object")), 0);
    // Nothing else changes between the two "demo.zovpat" checks, so the switch from 0 to 1 comes
    // from this flag alone.
    state.listExamples = true;
    EXPECT_EQ(explorerFilter(&state, gensym("demo.zovpat"), nullptr, OBJDATA_FLAG_FILE, gensym("patcher")), 1);
}

} // namespace
