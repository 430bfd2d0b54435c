/* The find bar's per-box step and the file list. */
#include <string>
#include <vector>

#include <sstream>

#include "files/uistandins.h"
#include "panels/texteditor/jed.h"
#include "panels/texteditor/texteditorstartup.h"
#include "box/boxaccessors.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/boxsearch.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "servicetest.h"

using namespace zovtest;

namespace {

class BoxSearch : public PatcherTest {
protected:
    void SetUp() override
    {
        PatcherTest::SetUp();
        registerServiceProbes();
    }
    // Takes the first subpatcher of the box with this id, as index starts at 0. The result can be
    // null, so callers assert on it before they use it.
    static t_jpatcher *subOf(t_jpatcher *p, const char *id)
    {
        long index = 0;
        return static_cast<t_jpatcher *>(object_subpatcher(objectWithId(p, id), &index, nullptr));
    }
};

struct FindResult {
    std::vector<std::string> found; // ids in the target
    long others;                    // matches elsewhere
};

// Runs one search from start to end. The iteration descends into subpatchers and hands each box to
// jpatcher_find_cb with the context. Matches in p itself are kept as boxes, in found; those in
// nested patchers are kept only as counts, so they are summed into others.
FindResult find(t_jpatcher *p, const char *text, long flags)
{
    t_jpatcher_findcontext *c = jpatcher_findcontext_new(p, text, flags);
    jpatcher_iterate(p, zov::asMethod(&jpatcher_find_cb), c, JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_BOXES, nullptr);
    FindResult r{{}, 0};
    for (long i = 0; i < c->foundcount; ++i)
        r.found.push_back(jbox_get_id(c->found[i])->s_name);
    for (long i = 0; i < c->othercount; ++i)
        r.others += c->othermatches[i];
    // The ids were copied into strings above, so the result outlives the context.
    jpatcher_findcontext_free(c);
    return r;
}

TEST_F(BoxSearch, FindMatchesClassTextAndNameAsAsked)
{
    // m1, m3 and m5 read "bquiet Bright", m0, m2 and m4 "bquiet dim", and sub holds two lower-case
    // boxes. So "BRIGHT" in any case gives 3 found and 2 others, while a case-sensitive "Bright"
    // gives 3 and 0.
    std::string boxes;
    for (int i = 0; i < 6; ++i)
        boxes += objectBox("m" + std::to_string(i), "bquiet " + std::string(i % 2 ? "Bright" : "dim")) + ",";
    boxes += subpatcherBox("sub", "inner", objectBox("s1", "bquiet bright") + "," + objectBox("s2", "bquiet bright"));
    t_jpatcher *p = patcherFromJson(patcherJson(boxes));
    ASSERT_NE(p, nullptr);
    struct Case {
        const char *name;
        const char *text;
        long flags;
        size_t found;
        long others;
    };
    // Flag 1 searches the class and 2 the text; 0x10000 makes case count and 0x20000 asks for the
    // whole text. "p inner" is the text of the subpatcher box, which lies in the target itself, so
    // it is found and not counted under others.
    const Case cases[] = {
        {"class and text: the class match counts once", "bquiet", 1 | 2, 6, 2},
        {"substring of the text, any case", "BRIGHT", 2, 3, 2},
        {"case-sensitive", "Bright", 2 | 0x10000, 3, 0},
        {"case-sensitive misses other cases", "BRIGHT", 2 | 0x10000, 0, 0},
        {"whole match", "bquiet bright", 2 | 0x20000, 3, 2},
        {"whole match needs the whole text", "bright", 2 | 0x20000, 0, 0},
        {"class only does not read the text", "bright", 1, 0, 0},
        {"text of a subpatcher box", "p inner", 2, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FindResult r = find(p, c.text, c.flags);
        EXPECT_EQ(r.found.size(), c.found);
        EXPECT_EQ(r.others, c.others);
    }
    // More than the first capacity of 4: the arrays grow and keep the box-list order.
    FindResult all = find(p, "bquiet", 1);
    // The box list runs from the newest box to the oldest, hence m5 first.
    EXPECT_EQ(all.found, (std::vector<std::string>{"m5", "m4", "m3", "m2", "m1", "m0"}));
    object_free(p);
}

TEST_F(BoxSearch, CandidatesAreCutAndLowerCasedPerCodePoint)
{
    EXPECT_EQ(zov::patcher::searchCandidate("ÄÖÜ Straße", false), "äöü straße");
    EXPECT_EQ(zov::patcher::searchCandidate("ÄÖÜ", true), "ÄÖÜ");
    // With the two bytes of "é" the text is 2048 bytes long. The result has 2046: the character is
    // dropped whole, as half of it would be invalid UTF-8.
    std::string longText(2046, 'a');
    longText += "é"; // two bytes across the cut
    EXPECT_EQ(zov::patcher::searchCandidate(longText.c_str(), true).size(), 2046u);
}

TEST_F(BoxSearch, FileListNamesEachAbstractionAndExternalOnceInOrder)
{
    // e3 repeats e1, e4 repeats e2 from inside a1, and a3 will share a2's file. Two externals and
    // two abstractions remain, which with the heading makes the 5 lines expected below.
    t_jpatcher *p = patcherFromJson(patcherJson(
        objectBox("e1", "bext2") + "," + objectBox("e2", "bext1") + "," + objectBox("e3", "bext2") + "," +
        subpatcherBox("a1", "zeta", objectBox("e4", "bext1")) + "," + subpatcherBox("a2", "alpha", "") + "," +
        subpatcherBox("a3", "alpha", "") + "," + subpatcherBox("plain", "nofile", "")));
    ASSERT_NE(p, nullptr);
    for (const char *id : {"a1", "a2", "a3"}) {
        t_jpatcher *sub = subOf(p, id);
        ASSERT_NE(sub, nullptr);
        sub->name = sub->title;
        // The file name is what gets a subpatcher listed: "plain" is given none and does not
        // appear.
        sub->filename = gensym((std::string(sub->title->s_name) + ".zovpat").c_str());
    }
    p->name = gensym("top");
    zov::texteditor::installLayer();
    zov::ConsoleSink::instance().clear();
    jpatcher_listfiles(p);
    EXPECT_TRUE(consoleTexts().empty()) << "the list goes to a text window";
    t_object *window = zov::texteditor::newestEditor();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(object_attr_getsym(window, gensym("title")), gensym("File List (top)"));
    EXPECT_EQ(object_attr_getlong(window, gensym("dirty")), 0);
    std::vector<std::string> lines;
    std::istringstream text(zov::texteditor::editorText(window));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    object_free(window);
    zov::files::setTextEditorLayer({});
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Externals and subpatcher files for top:");
    // longest name "bext1.zvo" (9) plus 19
    EXPECT_EQ(lines[1], "Abstraction    alpha        alpha.zovpat");
    // The kind takes 15 characters and the name 13 (the longest, 9, plus 4), so the file column
    // starts at 28.
    EXPECT_EQ(lines[2], "Abstraction    zeta         zeta.zovpat");
    EXPECT_EQ(lines[3].rfind("Zov Object     bext1.zvo   ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4].rfind("Zov Object     bext2.zvo   ", 0), 0u) << lines[4];
    EXPECT_EQ(lines[3].size() >= 28u, true);
    object_free(p);
}

} // namespace
