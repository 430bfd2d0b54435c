/* Snippets dragged onto patchers: which name spaces take which snippet types, answers repeated
   from the one-entry caches and forgotten with their patcher, "snippet:" URLs through the file
   database, and the drop placing the snippet's boxes 10 units above and left of the point. */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "docs/snippets/snippetactions.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "snippettest.h"
#include "zov/boxaccessors.h"
#include "zov/patcher.h"

namespace zovtest {
namespace {

// Provides one factory snippet for each type a name space may take. "plain" is written without a
// type.
class SnippetDrops : public SnippetTest {
protected:
    void SetUp() override
    {
        SnippetTest::SetUp();
        writeSnippet(factory, "plain.zovsnip", "plain");
        writeSnippet(factory, "audio.zovsnip", "audio", "ulkaudio");
        writeSnippet(factory, "vorlen.zovsnip", "vorlen", "ulkvorlen");
        writeSnippet(factory, "gen.zovsnip", "gen", "ulkpatcher");
        addRow(1, "plain.zovsnip", factory, "plain");
        // The type stands in the file and again in the row, so a drag of the file and a drag of
        // its URL can be held to the same answer.
        addRow(2, "audio.zovsnip", factory, "audio", R"({ "type" : "ulkaudio" })");
        addRow(3, "vorlen.zovsnip", factory, "vorlen", R"({ "type" : "ulkvorlen" })");
        addRow(4, "gen.zovsnip", factory, "gen", R"({ "type" : "ulkpatcher" })");
    }
    // The caller frees the patcher. The name space is set before any drag is asked about, since it
    // decides the answer.
    t_object *patcherIn(const char *space)
    {
        t_object *p = reinterpret_cast<t_object *>(newPatcher());
        object_attr_setsym(p, gensym("classnamespace"), gensym(space));
        return p;
    }
    std::string path(const char *file) const { return factory + "/" + file; }
};

TEST_F(SnippetDrops, EachNameSpaceTakesItsOwnSnippetTypes)
{
    struct Case {
        const char *space;
        int plain, audio, vorlen, gen;
    } cases[] = {
        {"box", 1, 0, 0, 0},
        {"dsp.ulk", 0, 1, 0, 0},
        {"vor.ulk", 0, 0, 1, 0},
    };
    for (const Case &c : cases) {
        t_object *p = patcherIn(c.space);
        // Same order as files below, so wanted[i] is the answer for files[i].
        const int wanted[] = {c.plain, c.audio, c.vorlen, c.gen};
        const char *files[] = {"plain.zovsnip", "audio.zovsnip", "vorlen.zovsnip", "gen.zovsnip"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(jpatcher_wantsdrag_snippet(p, &drag("snippetfile", path(files[i]))->ob), wanted[i])
                << c.space << " " << files[i];
            // Text after the tab is no part of the name: "snippet:plain.zovsnip\tignored" still
            // means plain.zovsnip.
            const std::string url = std::string("snippet:") + files[i] + "\tignored";
            EXPECT_EQ(jpatcher_wantsdrag_url(p, &drag("url", "", url)->ob, 0, nullptr), wanted[i])
                << c.space << " " << url;
        }
        object_free(p);
    }
}

TEST_F(SnippetDrops, DragsThatNameNoSnippetAreRefused)
{
    t_object *p = patcherIn("box");
    // A readable patcher that lacks the snippetinfo entry, so being a patcher file isn't enough.
    std::ofstream(factory + "/nosnippet.zovsnip") << R"({ "patcher" : { "boxes" : [] } })";
    for (const std::string &item : {path("nosnippet.zovsnip"), path("missing.zovsnip"), std::string()})
        EXPECT_EQ(jpatcher_wantsdrag_snippet(p, &drag("snippetfile", item)->ob), 0) << item;
    char url[528] = "untouched";
    // In turn another scheme, a name with no row, quotes that would make an SQL condition true for
    // every row, and a text far longer than the 528 character buffer.
    for (const std::string &text : {std::string("http://example.com/plain.zovsnip"), std::string("snippet:missing"),
                                    std::string("snippet:plain.zovsnip\" OR \"\" = \""), std::string(10000, 'x')})
        EXPECT_EQ(jpatcher_wantsdrag_url(p, &drag("url", "", text)->ob, 0, url), 0) << text.substr(0, 40);
    EXPECT_EQ(jpatcher_wantsdrag_url(p, &drag("url", "")->ob, 0, url), 0);
    // The buffer is written only when a drag is accepted; none of the refusals above may change
    // it.
    EXPECT_STREQ(url, "untouched");
    object_free(p);
}

TEST_F(SnippetDrops, RepeatedQuestionsAreAnsweredFromTheCacheUntilThePatcherGoes)
{
    const auto asked = [this](t_object *p) { return jpatcher_wantsdrag_snippet(p, &drag("snippetfile", path("plain.zovsnip"))->ob); };
    const auto askedUrl = [this](t_object *p, char *url) {
        return jpatcher_wantsdrag_url(p, &drag("url", "", "snippet:plain.zovsnip")->ob, 0, url);
    };
    t_object *p = patcherIn("box");
    ASSERT_EQ(asked(p), 1);
    char url[528] = {0};
    ASSERT_EQ(askedUrl(p, url), 1);
    EXPECT_STREQ(url, "snippet:plain.zovsnip");
    // Gone from disk and database: the same patcher and text are still answered.
    std::filesystem::remove(path("plain.zovsnip"));
    ASSERT_EQ(db_query_direct(db, nullptr, "DELETE FROM _things"), 0);
    EXPECT_EQ(asked(p), 1);
    // Emptied so that the text checked below has to be written again by the cached answer.
    url[0] = '\0';
    EXPECT_EQ(askedUrl(p, url), 1);
    EXPECT_STREQ(url, "snippet:plain.zovsnip");
    // Another patcher asks again; so does any patcher once the cached one is freed.
    t_object *other = patcherIn("box");
    // With file and rows gone, a 1 here would mean that the cache ignores which patcher is asking.
    EXPECT_EQ(asked(other), 0);
    EXPECT_EQ(askedUrl(other, nullptr), 0);
    object_free(other);
    // The question about the other patcher displaced p's entry, so p is looked up anew and needs
    // the file back.
    writeSnippet(factory, "plain.zovsnip", "plain");
    EXPECT_EQ(asked(p), 1);
    object_free(p);
    std::filesystem::remove(path("plain.zovsnip"));
    // The new patcher may get the address of the freed one. An entry that outlived its patcher
    // would then answer 1 for a missing file.
    t_object *next = patcherIn("box");
    EXPECT_EQ(asked(next), 0);
    object_free(next);
}

TEST_F(SnippetDrops, DropsPlaceTheBoxesAboveAndLeftOfThePoint)
{
    t_object *v = newView();
    ASSERT_TRUE(v);
    t_object *p = reinterpret_cast<t_object *>(patcher);
    // 200, 150 less 10 each way gives 190, 140; the URL drop below turns 400, 300 into 390, 290.
    jpatcher_snippet_drop(p, &drag("snippetfile", path("plain.zovsnip"), "", 200, 150)->ob, 0, v,
                          path("plain.zovsnip").c_str());
    jpatcher_drag_url(p, &drag("url", "", "snippet:plain.zovsnip\tmore", 400, 300)->ob, 0, v);
    std::vector<std::pair<double, double>> placed;
    for (t_object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b)) {
        t_rect r{};
        object_attr_get_rect(b, gensym("patching_rect"), &r);
        placed.emplace_back(r.x, r.y);
    }
    // Sorted so that the check doesn't depend on the order of boxes in the patcher.
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(placed, (std::vector<std::pair<double, double>>{{190, 140}, {390, 290}}));
}

} // namespace
} // namespace zovtest
