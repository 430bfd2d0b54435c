/* The dictionary view: the rows a dictionary makes (entries, arrays, nested and self-holding
   dictionaries), the stripes, lookups by name with their errors, rebuilding on "modified",
   dictionaries and views that go while shown, and the developer window's "read". */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <fstream>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "kernel/atomarray.h"
#include "kernel/dispatch.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/methodforms.h"
#include "object/objects.h"
#include "objects/dictobj.h"
#include "toolkit/boxes/dictview.h"
#include "toolkitboxestest.h"
#include "zov/stringobject.h"

namespace zovtest {
namespace {

using zov::toolkitboxes::BranchItem;
using zov::toolkitboxes::DictionaryViewComponent;
using zov::toolkitboxes::LeafItem;

// A parse failure is recorded along with the parser's message but does not end the test, so a
// caller can still get null back. The result belongs to the caller, who hands it to keep, frees it
// or registers it.
t_dictionary *fromJson(const char *json)
{
    t_dictionary *d = nullptr;
    char error[256] = "";
    EXPECT_EQ(dictobj_dictionaryfromstring(&d, json, 1, error), ZOV_ERR_NONE) << error;
    return d;
}

/* The rows under an item, one line each, indented two blanks a level: a branch's title, a
   leaf's "label: value". */
void dictViewOutline(juce::TreeViewItem *item, int depth, std::vector<std::string> &lines)
{
    // Each row is pushed before its own children, so the lines come out in the order the tree
    // reads from top to bottom. A row that is neither branch nor leaf would leave a line of
    // blanks, which makes the comparison fail instead of hiding it.
    for (int i = 0; i < item->getNumSubItems(); ++i) {
        juce::TreeViewItem *sub = item->getSubItem(i);
        std::string line(static_cast<size_t>(depth) * 2, ' ');
        if (auto *b = dynamic_cast<BranchItem *>(sub))
            line += b->getName().toStdString();
        else if (auto *l = dynamic_cast<LeafItem *>(sub))
            line += l->getName().toStdString() + ": " + l->valueText().toStdString();
        lines.push_back(line);
        dictViewOutline(sub, depth + 1, lines);
    }
}

// Fixture with one dictionary box and one open view on it. Tests feed the box through show or send
// and compare what rows reads back from the live component.
class DictView : public ToolkitBoxTest {
protected:
    void SetUp() override
    {
        ToolkitBoxTest::SetUp();
        t_jbox *b = make(R"({"zovclass": "dict.view", "patching_rect": [0, 0, 300, 200]})");
        ASSERT_NE(b, nullptr);
        box = reinterpret_cast<t_dict_view *>(b);
        // The component belongs to the view, not the box, so it can be fetched only once a view is
        // open.
        view = newView();
        component = box->d_component.getComponent();
        ASSERT_NE(component, nullptr);
        component->setBounds(0, 0, 300, 200);
    }
    void TearDown() override
    {
        // A dictionary that a test frees or releases itself must stay out of this list, or it
        // would be freed twice here.
        for (t_dictionary *d : owned)
            object_free(d);
        ToolkitBoxTest::TearDown();
    }
    t_dictionary *keep(t_dictionary *d)
    {
        owned.push_back(d);
        return d;
    }
    // An empty result means either a tree without rows or no component at all. A test that must
    // tell these apart has to look at d_component as well.
    std::vector<std::string> rows()
    {
        std::vector<std::string> lines;
        if (DictionaryViewComponent *c = box->d_component.getComponent())
            dictViewOutline(c->getRoot(), 0, lines);
        return lines;
    }
    // Hands over the pointer itself and takes effect at once, so rows can be read on the next
    // line. A name given through send needs runQueues first.
    void show(t_dictionary *d) { object_method(box, gensym("setdictionary"), d); }
    void send(const char *message, const char *name)
    {
        t_atom a = symbolAtom(name);
        object_method_typed(box, gensym(message), 1, &a, nullptr);
    }

    t_dict_view *box = nullptr;
    t_object *view = nullptr;
    // A plain pointer taken in SetUp, which dangles once the view is freed. That is why rows asks
    // d_component again on each call.
    DictionaryViewComponent *component = nullptr;
    std::vector<t_dictionary *> owned;
};

TEST_F(DictView, EntriesAndArraysMakeRows)
{
    struct Case {
        const char *json;
        std::vector<std::string> rows;
    };
    // An array of plain values is one leaf, but a dictionary anywhere in it turns it into a branch
    // titled with its element count, its elements numbered from 1. So [1, {"b": 2}] gives "a (2)",
    // then "1: 1", then a bare "2" with "b: 2" one level deeper.
    const Case cases[] = {
        {R"({"a": [1, 2, 3]})", {"a: 1 2 3"}},
        {R"({"a": [1, {"b": 2}]})", {"a (2)", "  1: 1", "  2", "    b: 2"}},
        {R"({"n": 5, "f": 2.5, "s": "word"})", {"n: 5", "f: 2.5", "s: word"}},
        {R"({"d": {"x": {"y": 1}}, "after": 0})", {"d", "  x", "    y: 1", "after: 0"}},
        {R"({"outer": [[1, {"k": 2}], 7]})", {"outer (2)", "  1 (2)", "    1: 1", "    2", "      k: 2", "  2: 7"}},
        {R"({})", {}},
    };
    // The same box shows the cases in turn, so leftover rows from the previous one would fail the
    // comparison. The final empty dictionary checks that the tree is cleared.
    for (const Case &c : cases) {
        show(keep(fromJson(c.json)));
        EXPECT_EQ(rows(), c.rows) << c.json;
    }
}

TEST_F(DictView, ArrayObjectsShowTheirTextOrClass)
{
    t_dictionary *d = keep(dictionary_new());
    t_atom items[5];
    atom_setobj(items, string_new("sometext"));
    atom_setobj(items + 1, dictionary_new());
    atom_setobj(items + 2, nullptr);
    atom_setobj(items + 3, linklist_new());
    atom_setlong(items + 4, 9);
    t_atomarray *array = atomarray_new(5, items);
    // With this flag the array frees the objects it holds, so freeing the dictionary in TearDown
    // takes the string, the inner dictionary and the list along with it.
    atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
    dictionary_appendatomarray(d, gensym("a"), reinterpret_cast<t_object *>(array));
    show(d);
    EXPECT_EQ(rows(), (std::vector<std::string>{"a (5)", "  1: sometext", "  2", "  3: <empty>", "  4: <linklist>",
                                                "  5: 9"}));
}

TEST_F(DictView, UnknownEntriesAreSkippedWithAWarning)
{
    t_dictionary *d = keep(fromJson(R"({"before": 1})"));
    // The list sits between two plain entries to show that skipping it does not end the walk.
    // Inside an array the same class gets a row of its own, "<linklist>".
    dictionary_appendobject(d, gensym("list"), reinterpret_cast<t_object *>(linklist_new()));
    dictionary_appendlong(d, gensym("after"), 2);
    show(d);
    EXPECT_EQ(rows(), (std::vector<std::string>{"before: 1", "after: 2"}));
    bool warned = false;
    for (const std::string &line : consoleTexts())
        warned = warned || line.find("unknown dictionary element type linklist") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(DictView, ADictionaryHoldingItselfStopsAtTheDepthShown)
{
    t_dictionary *d = keep(dictionary_new());
    // Without the not-owned flag, freeing the dictionary would reach itself again through its own
    // entry.
    dictionary_appendobject_flags(d, gensym("self"), reinterpret_cast<t_object *>(d), DICTIONARY_ENTRY_NOT_OWNED);
    show(d);
    std::vector<std::string> lines = rows();
    // Rows run from depth 0 to kDictViewMaxDepth inclusive, hence the one extra. The last of them
    // is a leaf that stands in for the levels left out.
    ASSERT_EQ(lines.size(), static_cast<size_t>(zov::toolkitboxes::kDictViewMaxDepth) + 1);
    EXPECT_EQ(lines.front(), "self");
    EXPECT_EQ(lines.back(), std::string(zov::toolkitboxes::kDictViewMaxDepth * 2, ' ') + "self: <...>");
    // Takes the entry out without freeing its value, so the dictionary no longer refers to itself
    // when TearDown frees it.
    dictionary_chuckentry(d, gensym("self"));
}

TEST_F(DictView, TextIsCutAtACharacterBoundary)
{
    struct Case {
        std::string text;
        size_t limit;
        std::string cut;
    };
    // The limit counts bytes. In "ab\xC3\xA9" a limit of 3 falls between the two bytes of the last
    // character, so the cut moves back to 2. The literals ending in "b" are written in two pieces
    // because b is a hex digit and would otherwise be read as part of the \xAC escape.
    const Case cases[] = {
        {"short", 511, "short"},
        {"abcdef", 3, "abc"},
        {"ab\xC3\xA9", 3, "ab"},              // a two-byte character would be split
        {"a\xE2\x82\xAC" "b", 3, "a"},         // a three-byte character
        {"a\xE2\x82\xAC" "b", 4, "a\xE2\x82\xAC"},
        {"", 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zov::toolkitboxes::cutUtf8(c.text, c.limit), c.cut) << c.text << " " << c.limit;
}

TEST_F(DictView, RowsAlternateStripeThenBackground)
{
    object_attr_setparse(box, gensym("bgcolor"), "0 0 1 1");
    object_attr_setparse(box, gensym("stripecolor"), "1 0 0 1");
    // Alpha 0 makes the text invisible, so no glyph can colour a sampled pixel.
    object_attr_setparse(box, gensym("textcolor"), "0 1 0 0");
    show(keep(fromJson(R"({"a": 1, "b": 2, "c": 3})")));
    // Gives the tree a turn of the message loop to lay out its rows before the snapshot is taken.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    const juce::Image shot = component->createComponentSnapshot(component->getLocalBounds(), true, 1.0f);
    const juce::Colour red(255, 0, 0), blue(0, 0, 255);
    // The samples lie 20 pixels apart, one in each of the three rows: the first and third are
    // striped, the second shows the background.
    EXPECT_EQ(pixel(shot, 250, 10), red);
    EXPECT_EQ(pixel(shot, 250, 30), blue);
    EXPECT_EQ(pixel(shot, 250, 50), red);
    EXPECT_EQ(pixel(shot, 2, 30), blue) << "a row fills its indent too";
    EXPECT_EQ(pixel(shot, 250, 150), blue) << "below the rows: the background";
}

TEST_F(DictView, NamesAreLookedUpLaterAndUnknownNamesKeepTheTree)
{
    t_symbol *name = gensym("dictviewtestnamed");
    t_dictionary *d = fromJson(R"({"k": "v"})");
    // The test edits d directly later on, so d itself must be the object registered under the
    // name.
    ASSERT_EQ(dictobj_register(d, &name), d);
    send("dictionary", name->s_name);
    EXPECT_TRUE(rows().empty()) << "looked up on the main thread's queue, not at once";
    runQueues();
    EXPECT_EQ(rows(), (std::vector<std::string>{"k: v"}));

    send("dictionary", "dictviewtestnobody");
    runQueues();
    EXPECT_EQ(rows(), (std::vector<std::string>{"k: v"}));
    bool reported = false;
    for (const std::string &line : consoleTexts())
        reported = reported || line.find("no dictionary named dictviewtestnobody") != std::string::npos;
    EXPECT_TRUE(reported);

    // This change comes after the failed lookup, so it reaches the rows only if the box is still
    // attached to d.
    dictionary_appendlong(d, gensym("added"), 1);
    object_notify(d, gensym("modified"), nullptr);
    runQueues();
    EXPECT_EQ(rows(), (std::vector<std::string>{"k: v", "added: 1"})) << "the name kept is the one found";
    dictobj_release(d);
}

TEST_F(DictView, AModifiedDictionaryRebuildsAndScrollsToTheTop)
{
    t_symbol *name = gensym("dictviewtestscrolled");
    std::string json = "{";
    // Builds "k0": 0, "k1": 1 and so on, with a comma before each entry but the first. Forty rows
    // are taller than the 200 pixel component, which leaves room to scroll.
    for (int i = 0; i < 40; ++i)
        json += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
    t_dictionary *d = fromJson((json + "}").c_str());
    ASSERT_EQ(dictobj_register(d, &name), d);
    send("dictionary", name->s_name);
    runQueues();
    ASSERT_EQ(rows().size(), 40u);
    juce::Viewport *port = component->getTree().getViewport();
    // The rows are laid out on the message loop (the bound is a hang guard only).
    for (int i = 0; i < 200 && port->getViewPositionY() == 0; ++i) {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        // The viewport limits the position to its content, so this has no effect until the rows
        // are laid out. Hence the retry, up to 200 turns of 5 ms.
        port->setViewPosition(0, 400);
    }
    ASSERT_GT(component->getTree().getViewport()->getViewPositionY(), 0);
    // The selection is kept by the row item, so it disappears only if the old items are replaced.
    // Rows merely updated in place would still count one selected.
    component->getRoot()->getSubItem(0)->setSelected(true, true);
    dictionary_appendlong(d, gensym("last"), 40);
    object_notify(d, gensym("modified"), nullptr);
    runQueues();
    EXPECT_EQ(rows().back(), "last: 40");
    EXPECT_EQ(component->getTree().getViewport()->getViewPositionY(), 0);
    EXPECT_EQ(component->getTree().getNumSelectedItems(), 0) << "the rows were made again";
    dictobj_release(d);
}

TEST_F(DictView, ABorrowedDictionaryFreedIsForgotten)
{
    // Not passed to keep, because the test frees it while the box is still showing it.
    t_dictionary *d = fromJson(R"({"a": 1})");
    show(d);
    object_free(d);
    EXPECT_EQ(box->d_dictionary, nullptr);
    EXPECT_EQ(rows(), (std::vector<std::string>{"a: 1"})) << "the rows hold copies";
    // The new view has to build its tree from the box, whose dictionary pointer is now null, and
    // from here on rows reads this newer component.
    t_object *second = newView();
    EXPECT_NE(second, nullptr);
    EXPECT_TRUE(rows().empty()) << "the newest view shows nothing";
    object_free(second);
}

TEST_F(DictView, AViewGoneLeavesNothingToRebuild)
{
    t_dictionary *d = keep(fromJson(R"({"a": [1, 2], "b": {"c": 3}})"));
    show(d);
    // The box outlives its view, so the later messages arrive at a box with no component to draw
    // into.
    object_free(view);
    view = nullptr;
    EXPECT_EQ(box->d_component.getComponent(), nullptr);
    show(keep(fromJson(R"({"z": 0})")));
    object_method(box, gensym("bang"));
    runQueues();
    // Neither the new dictionary nor the bang may build a tree when no view is there to hold it.
    EXPECT_EQ(box->d_root, nullptr);
}

TEST_F(DictView, TheAliasMakesTheSameClass)
{
    // No patching_rect is given, so the 100 by 100 checked below is the class's own default size.
    t_jbox *b = make(R"({"zovclass": "dictionaryview"})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_classname(b), gensym("dict.view"));
    t_rect r{};
    object_attr_get_rect(&b->b_ob, gensym("patching_rect"), &r);
    EXPECT_EQ(r.width, 100);
    EXPECT_EQ(r.height, 100);
}

// Needs no box or view, so it starts from the plain base fixture and creates the window object
// itself.
class DvWindowRead : public ToolkitBoxTest {};

TEST_F(DvWindowRead, BadFilesAndNamesLeaveTheWindowWhole)
{
    t_object *w = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("dvwindow"), 0, nullptr));
    ASSERT_NE(w, nullptr);
    const std::string folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getFullPathName().toStdString();
    const std::string damaged = folder + "/dvwindow-damaged.json";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the read. It breaks off inside a dictionary nested in an array, leaving the parser
    // with half-built values at several levels.
    std::ofstream(damaged) << "{\"a\": [1, 2, {\"b\": ";
    // Three ways to fail: a file that does not parse, a name of 300 characters and a name with no
    // file behind it. The same window takes them one after another, so each read also starts from
    // what the previous failure left.
    for (const std::string &name : {damaged, std::string(300, 'n'), std::string("dvwindow-nothing-here.json")}) {
        t_atom a = symbolAtom(name.c_str());
        object_method_typed(w, gensym("read"), 1, &a, nullptr);
    }
    // Nothing is compared from here on; the test passes if the window object still takes both
    // double clicks and can then be freed.
    object_method(w, gensym("dblclick"));
    object_method(w, gensym("dblclick"));
    object_free(w);
    std::remove(damaged.c_str());
}

} // namespace
} // namespace zovtest
