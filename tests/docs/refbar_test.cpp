/*
 * Drives a list box of reference items, the sidebar window around such a list, and an operator
 * popover by sending them messages, attributes and commands, then compares what the zov::docs
 * inspection functions report. Several cases replace process-wide state: the object bound to a
 * symbol, the neighbour service table, the patcher seams or a class registration. What a fixture
 * or helper object replaces is put back before the replacement is freed, so no global is left
 * pointing at a dead object. Requests for documents are checked through a recorder bound to the
 * application symbol, and work that objects put off is run with runQueues().
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "docs/reference/helpover.h"
#include "docs/reference/refbar.h"
#include "docs/reference/refbarwindow.h"
#include "docstest.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/commands.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherseams.h"
#include "object/liveobjects.h"
#include "zov/objectutilities.h"
#include "testconsole.h"
#include "toolkit/boxes/boxmaking.h"
#include "zov/dictionaryattributes.h"
#include "toolkit/dataview/sectionedlist.h"
#include "zov/patcherview.h"

namespace zovtest {
namespace {

/* Two categories in this order; "OBJARG_NAME" is the argument list's own placeholder. */
const char *const kCategories = R"({
    "methods": {"bang": {"digest": "Output a bang"}, "int": {"digest": "Set the value"}, "OBJARG_NAME": {}},
    "attributes": {"color": {"digest": "TEXT HERE", "displayname": "Colour"}, "size": {"digest": "Box size"}}
})";

/* Class information for one class, as the documentation would hold it. */
const char *const kClassInfo = R"({
    "digest": "Counts things",
    "methods": {"bang": {"digest": "Count one"}},
    "seealsos": {"vignette": {"counting": {"digest": "Counting explained"}}, "object": {"accum": {}}, "bad": 3}
})";

// Kept at file level because classInfo() is installed as a plain function pointer and has no
// context argument to find it by. answerClassInfo() fills it and TearDown() frees it; callers of
// classInfo() get a borrowed pointer.
t_dictionary *g_info = nullptr;
// The first argument is ignored, and a name other than "counter" gets null, which is how an
// undocumented class appears. Comparing pointers is enough because gensym() gives one symbol per
// spelling.
struct dictionary *classInfo(t_symbol *, t_symbol *name) { return name == gensym("counter") ? g_info : nullptr; }

/* The application object while a case runs: a recorder, so "showdoc" is written down. */
class RecordingApplication {
public:
    // The old binding is read in the initialiser list, before the body overwrites it. Create this
    // before the action under test, because requests go to whatever the symbol holds at that
    // moment.
    RecordingApplication() : previous_(gensym("zov")->s_thing), recorder_(newRecorder())
    {
        gensym("zov")->s_thing = recorder_;
    }
    ~RecordingApplication()
    {
        // The symbol is pointed back first, so it does not refer to the recorder once that is
        // freed.
        gensym("zov")->s_thing = previous_;
        object_free(recorder_);
    }

private:
    // Borrowed and possibly null; it is put back but not freed. The recorder below is owned.
    void *previous_;
    t_object *recorder_;
};

class Refbar : public DocsTest {
protected:
    void TearDown() override
    {
        // Non-null just when answerClassInfo() ran, so cases that left the service table alone
        // skip the restore.
        if (services_) {
            zov::setNeighbourServices(*services_);
            delete services_;
            services_ = nullptr;
        }
        // By now the original table is back, so a lookup through it can no longer reach
        // classInfo() and the dictionary being freed.
        if (g_info)
            object_free(g_info);
        g_info = nullptr;
        DocsTest::TearDown();
    }

    /* Class information answered for "counter" until the case ends. */
    void answerClassInfo()
    {
        // The whole table is copied so that TearDown() can put it back, and then one entry is
        // changed in a second copy. Call this at most once per case: a second call would save the
        // changed table as if it were the original.
        services_ = new zov::NeighbourServices(zov::neighbourServices());
        zov::NeighbourServices n = *services_;
        n.refpageClassInfoEx = &classInfo;
        zov::setNeighbourServices(n);
        g_info = dictionary_fromjson(kClassInfo);
    }

    // The argument is raw JSON spliced in after the last entry, so it must start with a comma, for
    // example: , "objectname": "counter". Left empty, the object closes directly after the
    // rectangle.
    t_object *makeList(const std::string &attributes = "")
    {
        return &make(R"({"zovclass": "refbar", "patching_rect": [0, 0, 200, 300])" + attributes + "}")->b_ob;
    }

    static void categories(t_object *box, const char *json)
    {
        t_dictionary *d = dictionary_fromjson(json);
        object_method(box, gensym("dictionary_categories"), d);
        // Freed as soon as the message returns, while the cases read the sections afterwards, so
        // they also check that the list does not need its sender to keep the dictionary.
        object_free(d);
    }

    static void filter(t_object *box, const char *message, const std::string &text)
    {
        t_atom a;
        atom_setsym(&a, gensym(text.c_str()));
        // The text travels as one symbol atom, so spaces in it do not split it into several
        // arguments.
        object_method_typed(box, gensym(message), 1, &a, nullptr);
    }

    // Gives one number per section, in section order. A section where nothing passes still
    // contributes a 0, so the result for two categories has two entries, such as {1, 0}.
    static std::vector<long> counts(t_object *box)
    {
        std::vector<long> out;
        for (const auto &s : zov::docs::refbarSections(box))
            out.push_back(s.count);
        return out;
    }

    // Builds an event at the origin with no modifier keys, a click count of 2 and no drag. The
    // single-click case uses it too, since there the handler is called directly. The event keeps
    // pointers to the component, which must outlive it.
    static juce::MouseEvent mouse(juce::Component &c)
    {
        const juce::Time now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, &c, &c, now, {}, now, 2, false);
    }

    // The saved table, owned here. Null means that nothing was replaced.
    zov::NeighbourServices *services_ = nullptr;
};

TEST_F(Refbar, CategoriesFollowTheDictionaryAndEveryItemIsAnObject)
{
    t_object *box = makeList();
    categories(box, kCategories);
    const auto sections = zov::docs::refbarSections(box);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].key, "methods");
    // The dictionary has three keys under "methods", but the placeholder key is left out, so two
    // items remain.
    EXPECT_EQ(sections[0].items, (std::vector<std::string>{"bang", "int"}));
    EXPECT_EQ(sections[1].items, (std::vector<std::string>{"color", "size"}));
    for (const auto &s : sections)
        for (const auto &kind : s.kinds)
            EXPECT_EQ(kind, "object");
    long count = 0;
    t_symbol **keys = nullptr;
    // Both results come back through pointers. The key array belongs to the caller and is released
    // below with sysmem_freeptr(); the symbols in it are not freed.
    object_method(box, gensym("getcategories"), &count, &keys);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(keys[1], gensym("attributes"));
    sysmem_freeptr(keys);
    // A new dictionary replaces the old categories. Adding to them would give three sections here
    // instead of one.
    categories(box, R"({"tags": {"a": {}}})");
    EXPECT_EQ(zov::docs::refbarSections(box).size(), 1u);
}

TEST_F(Refbar, FiltersMatchNamesAndDigestsAsWritten)
{
    t_object *box = makeList();
    categories(box, kCategories);
    struct Case {
        const char *message;
        const char *text;
        std::vector<long> counts;
    };
    // The rows share one box and run in this order. "si" expects "size" to pass although the last
    // contains text was "alu", which matches neither its name nor its digest, so the two filters
    // do not add up: the latest message decides.
    const Case cases[] = {
        {"perform_filter_contains", "ang", {1, 0}},     // inside a name
        {"perform_filter_contains", "alu", {1, 0}},     // inside a digest only
        {"perform_filter_startswith", "ang", {0, 0}},   // not at the start of the name
        {"perform_filter_startswith", "si", {0, 1}},
        {"perform_filter_startswith", "alu", {0, 0}},   // digests are not searched
        {"perform_filter_contains", "ANG", {0, 0}},     // letter case counts
        {"perform_filter_contains", "", {2, 2}},
        {"perform_filter_startswith", "", {2, 2}},
    };
    for (const Case &c : cases) {
        filter(box, c.message, c.text);
        EXPECT_EQ(counts(box), c.counts) << c.message << " " << c.text;
    }
}

TEST_F(Refbar, ALongFilterIsCutWithoutSplittingACharacter)
{
    t_object *box = makeList();
    // With 62 single bytes in front, the two-byte character takes bytes 63 and 64. The limit is 63
    // bytes, so keeping its first byte would leave broken UTF-8; the whole character goes and 62
    // bytes remain. The plain run of 70 below is cut at exactly 63.
    const std::string ascii(62, 'a');
    filter(box, "perform_filter_contains", ascii + "\xc3\xa9" + "tail");
    EXPECT_EQ(zov::docs::refbarFilterText(box, false), ascii);
    filter(box, "perform_filter_startswith", std::string(70, 'b'));
    EXPECT_EQ(zov::docs::refbarFilterText(box, true), std::string(63, 'b'));
}

TEST_F(Refbar, AViewHidesSectionsWithNothingPassingAndShowsThemAgain)
{
    t_object *box = makeList();
    categories(box, kCategories);
    newView();
    zov::toolkit::HierarchicalListBox *list = zov::docs::refbarList(box);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getNumRows(), 6); // two headers, four rows
    filter(box, "perform_filter_contains", "ize");
    // Just "size" passes, which leaves the "attributes" header and one row. An empty "methods"
    // section that kept its header would make this 3.
    EXPECT_EQ(list->getNumRows(), 2);
    zov::toolkit::HierarchicalListBoxModel *model = zov::docs::refbarModel(box);
    // A hidden section keeps its index, so index 0 is still "methods".
    EXPECT_FALSE(model->isSectionHeaderVisible(model->getSectionAtIndex(0)));
    filter(box, "perform_filter_contains", "");
    EXPECT_EQ(list->getNumRows(), 6);
}

TEST_F(Refbar, RowsShowDisplayNamesAndNoPlaceholderDigest)
{
    t_object *box = makeList();
    categories(box, kCategories);
    newView();
    zov::toolkit::HierarchicalListBoxModel *model = zov::docs::refbarModel(box);
    ASSERT_NE(model, nullptr);
    // The section handle is fetched once and used again after the filter changes, so filtering
    // must not invalidate it.
    void *attributes = model->getSectionAtIndex(1);
    juce::Image icon;
    juce::String text, detail;
    model->getSectionItem(attributes, 0, icon, text, detail);
    EXPECT_EQ(text, "Colour");
    // The digest "TEXT HERE" counts as not written, so the row shows its display name and an empty
    // detail.
    EXPECT_TRUE(detail.isEmpty());
    model->getSectionItem(attributes, 1, icon, text, detail);
    EXPECT_EQ(text, "size");
    EXPECT_EQ(detail, "Box size");
    filter(box, "perform_filter_contains", "ize");
    // Row 0 was "color" before the filter. With that item dropped, the same row number now means
    // "size", so row numbers must not be taken as positions in the unfiltered items.
    model->getSectionItem(attributes, 0, icon, text, detail);
    EXPECT_EQ(text, "size") << "rows count among the items that pass";
}

TEST_F(Refbar, ClickingARowSelectsItsCategoryAndNameEveryTime)
{
    t_object *box = makeList();
    categories(box, kCategories);
    newView();
    zov::toolkit::HierarchicalListBoxModel *model = zov::docs::refbarModel(box);
    juce::Component *c = zov::docs::refbarComponent(box);
    ASSERT_NE(model, nullptr);
    // The same row is clicked twice, because a click must select and not toggle: the second one
    // has to leave the selection as it was.
    for (int i = 0; i < 2; ++i)
        model->sectionItemClicked(model->getSectionAtIndex(1), 1, mouse(*c));
    long n = 0;
    t_atom *pair = nullptr;
    // The value is two atoms, the category key followed by the item name. Starting from a zero
    // count and a null pointer makes the getter allocate the array, which is why it is freed
    // below.
    object_attr_getvalueof(box, gensym("selecteditem"), &n, &pair);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(atom_getsym(pair), gensym("attributes"));
    EXPECT_EQ(atom_getsym(pair + 1), gensym("size"));
    sysmem_freeptr(pair);
    EXPECT_EQ(object_attr_getsym(box, gensym("selectedname")), gensym("size"));
}

TEST_F(Refbar, DoubleClickOpensHelpOnlyInTheBoxNamespace)
{
    struct Case {
        const char *classnamespace;
        bool reports;
    };
    for (const Case &c : {Case{"box", true}, Case{"dsp.ulk", false}}) {
        // The namespace is spliced into the JSON between an opening quote that ends the raw string
        // and the closing quote added here.
        t_object *box = makeList(std::string(R"(, "classnamespace": ")") + c.classnamespace + "\"");
        categories(box, kCategories);
        t_object *view = newView();
        zov::toolkit::HierarchicalListBoxModel *model = zov::docs::refbarModel(box);
        ASSERT_NE(model, nullptr);
        consoleLines();
        // Row 0 of the second section is "color". The expected message names it "Colour", so the
        // report uses the display name and not the key.
        model->sectionItemDoubleClicked(model->getSectionAtIndex(1), 0, mouse(*zov::docs::refbarComponent(box)));
        const auto texts = consoleTexts();
        if (c.reports)
            EXPECT_EQ(texts, (std::vector<std::string>{"no help file found for Colour"}));
        else
            EXPECT_TRUE(texts.empty()) << c.classnamespace;
        // The patcher is shared by both rounds, so the view and then the box are removed here to
        // let the next round start with a single list.
        object_free(view);
        jpatcher_deleteobj(patcher, box);
    }
}

TEST_F(Refbar, DocumentsOpenByKind)
{
    RecordingApplication app;
    struct Case {
        const char *kind;
        const char *heard;
    };
    // "topic" shares the file ending of "vignette", while "argument" has no document and must send
    // nothing at all.
    const Case cases[] = {
        {"tutorial", "showdoc counting.zovtut.xml"},
        {"vignette", "showdoc counting.zovvig.xml"},
        {"topic", "showdoc counting.zovvig.xml"},
        {"argument", nullptr},
    };
    for (const Case &c : cases) {
        // The record grows across rounds, so it is emptied before each one to compare just that
        // round's request.
        recorded().clear();
        t_obc_objectinfo *item = obc_objectinfo_new(gensym("counting"), gensym(c.kind));
        objectinfo_open(item);
        object_free(item);
        if (c.heard)
            EXPECT_EQ(recorded(), (std::vector<std::string>{c.heard})) << c.kind;
        else
            EXPECT_TRUE(recorded().empty()) << c.kind;
    }
}

TEST_F(Refbar, AClassWithInformationListsItsCategoriesAndRelatedDocuments)
{
    // Must come before makeList(): the box is created with its object name already set, so the
    // class may be looked up during creation.
    answerClassInfo();
    t_object *box = makeList(R"(, "objectname": "counter")");
    const auto sections = zov::docs::refbarSections(box);
    // The class information has just two groups, "methods" and "seealsos", yet nine sections are
    // expected. A section therefore does not need an entry there to exist, and the indexes 3 and 6
    // used below count the others too.
    ASSERT_EQ(sections.size(), 9u);
    EXPECT_EQ(sections[3].label, "Messages");
    EXPECT_EQ(sections[3].items, (std::vector<std::string>{"bang"}));
    EXPECT_EQ(sections[3].kinds, (std::vector<std::string>{"message"}));
    EXPECT_EQ(sections[6].label, "See Also");
    // The groups under "seealsos" are flattened in dictionary order, and each item takes its kind
    // from the group it came from. The entry "bad" holds a number instead of a dictionary and adds
    // nothing.
    EXPECT_EQ(sections[6].items, (std::vector<std::string>{"counting", "accum"}));
    EXPECT_EQ(sections[6].kinds, (std::vector<std::string>{"vignette", "object"}));
    newView();
    zov::toolkit::HierarchicalListBoxModel *model = zov::docs::refbarModel(box);
    juce::Image icon;
    juce::String text, detail;
    model->getSectionItem(model->getSectionAtIndex(6), 0, icon, text, detail);
    EXPECT_EQ(text, "Counting explained") << "a document shows its digest";
    EXPECT_TRUE(detail.isEmpty());
}

/* The sidebar of a code-generation patcher whose namespace symbol holds an operator
   dictionary. */
class RefbarSidebar : public Refbar {
protected:
    // The operators are bound to the namespace symbol before the cases build a window, since the
    // window is given no dictionary and has to find them through that symbol.
    void SetUp() override
    {
        Refbar::SetUp();
        jpatcher_setclassnamespace(patcher, gensym("dsp.ulk"));
        operators_ = dictionary_fromjson(R"({"Math": {"+": {"digest": "Add"}, "-": {"digest": "Subtract"}},
                                             "Filters": {"lop": {"digest": "Low pass"}}})");
        previous_ = gensym("dsp.ulk")->s_thing;
        gensym("dsp.ulk")->s_thing = operators_;
        owner_ = newView();
    }
    void TearDown() override
    {
        if (window_)
            object_free(window_);
        // Work still queued after the window is freed runs here, while the operator dictionary is
        // alive and bound. Moving this below the free could let that work read a dead dictionary.
        runQueues();
        // Unbinding comes before the free, so the symbol does not hold a dangling pointer.
        gensym("dsp.ulk")->s_thing = previous_;
        object_free(operators_);
        jpatcher_setclassnamespace(patcher, gensym("box"));
        Refbar::TearDown();
    }

    // Builds the window from four atoms, of which the last is the owner view and the two objects
    // before it are null. The result is kept in window_ for TearDown() to free, so call this once
    // per case.
    t_object *makeWindow()
    {
        t_atom a[4];
        atom_setsym(a, gensym(""));
        atom_setobj(a + 1, nullptr);
        atom_setobj(a + 2, nullptr);
        atom_setobj(a + 3, owner_);
        window_ = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("refbarwindow"), 4, a));
        return window_;
    }

    // The command's return atom is required by the call but not looked at; cases check the effect
    // through enabled() and refbarWindowState().
    void command(const char *name)
    {
        t_atom rv;
        object_handlecommand(window_, gensym(name), 0, nullptr, &rv);
    }
    bool enabled(const char *name) { return object_commandenabled(window_, gensym(name)) != 0; }

    void linkObject(const char *name)
    {
        t_atom a[2];
        atom_setsym(a, gensym("object"));
        atom_setsym(a + 1, gensym(name));
        // The message takes an atom count and an array. object_method() passes pointer-sized
        // arguments, so the count 2 is widened and cast to a pointer.
        object_method(window_, gensym("linkaction"), reinterpret_cast<void *>(static_cast<t_ptr_int>(2)), a);
    }

    // A missing comment box or text gives an empty string, so a comparison fails readably instead
    // of crashing.
    static std::string commentText(t_object *comment)
    {
        t_symbol *s = comment ? object_attr_getsym(comment, gensym("text")) : nullptr;
        return s ? s->s_name : "";
    }

    t_dictionary *operators_ = nullptr;
    void *previous_ = nullptr;
    t_object *owner_ = nullptr;
    t_object *window_ = nullptr;
};

TEST_F(RefbarSidebar, ShowsTheOperatorsByCategoryAndTheSearchNarrowsThem)
{
    const auto s = zov::docs::refbarWindowState(makeWindow());
    ASSERT_NE(s.refbar, nullptr);
    EXPECT_EQ(commentText(s.comment), "operator list");
    const auto sections = zov::docs::refbarSections(s.refbar);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].items, (std::vector<std::string>{"+", "-"}));
    // "Low" occurs in the digest "Low pass" but not in the name "lop", so the search has to cover
    // digests to reach {0, 1}.
    object_method(window_, gensym("performsearch"), gensym("Low"));
    EXPECT_EQ(counts(s.refbar), (std::vector<long>{0, 1}));
}

TEST_F(RefbarSidebar, TheTitleAndTheDetailsAreInTheSystemFontOfTwoWords)
{
    const zov::patcher::PatcherSeams saved = zov::patcher::patcherSeams();
    zov::patcher::PatcherSeams seams = saved;
    seams.systemFontName = [] { return gensym("Lato Regular"); };
    zov::patcher::setPatcherSeams(seams);
    const auto s = zov::docs::refbarWindowState(makeWindow());
    // Put back before the first assertion, because a failing ASSERT returns from the case and
    // would leave the changed font name in place for later ones.
    zov::patcher::setPatcherSeams(saved);
    for (t_object *box : {s.comment, s.details}) {
        ASSERT_NE(box, nullptr);
        long ac = 0;
        t_atom *av = nullptr;
        ASSERT_EQ(object_attr_getvalueof(box, gensym("fontname"), &ac, &av), ZOV_ERR_NONE);
        // A name parsed as message text would come back as two atoms, "Lato" and "Regular".
        ASSERT_EQ(ac, 1) << "the name split into words";
        EXPECT_STREQ(atom_getsym(av)->s_name, "Lato Regular");
        sysmem_freeptr(av);
    }
}

TEST_F(RefbarSidebar, BackAfterTwoPagesShowsTheOperatorsAndEnablesForward)
{
    makeWindow();
    EXPECT_FALSE(enabled("refbar_back"));
    linkObject("+");
    linkObject("-");
    // Each link records the page being left. The first entry is the opening list and the second is
    // the "+" page, which is recorded under the same word, so the two read alike.
    EXPECT_EQ(zov::docs::refbarWindowState(window_).back, (std::vector<std::string>{"operators", "operators"}));
    EXPECT_TRUE(enabled("refbar_back"));
    EXPECT_FALSE(enabled("refbar_fwd"));
    // Going back takes one entry off the back list, from two to one, and makes forward available.
    // Going forward again restores two and uses up the only forward step.
    command("refbar_back");
    const auto s = zov::docs::refbarWindowState(window_);
    EXPECT_EQ(commentText(s.comment), "operator list");
    EXPECT_EQ(zov::docs::refbarSections(s.refbar).size(), 2u);
    EXPECT_TRUE(enabled("refbar_fwd"));
    EXPECT_EQ(s.back.size(), 1u);
    command("refbar_fwd");
    EXPECT_FALSE(enabled("refbar_fwd"));
    EXPECT_EQ(zov::docs::refbarWindowState(window_).back.size(), 2u);
    EXPECT_FALSE(enabled("refbar_help")) << "help is for the box namespace";
}

TEST_F(RefbarSidebar, HiddenDetailsGiveTheListTheWholeHeight)
{
    makeWindow();
    auto s = zov::docs::refbarWindowState(window_);
    ASSERT_NE(s.view, nullptr);
    zov::view::PatcherComponent *shown = canvas(s.view);
    ASSERT_NE(shown, nullptr);
    shown->setSize(250, 400);
    // The component was resized directly, so "rect" is touched to announce the change and have the
    // boxes laid out for the new size.
    object_attr_touch(s.view, gensym("rect"));
    t_rect list{};
    jbox_get_patching_rect(s.refbar, &list);
    // With the details shown the list gets 400 - 153 = 247. Without them it gets 500 - 33 = 467,
    // so hiding them hands 120 back to the list.
    EXPECT_EQ(list.height, 400 - 153);
    EXPECT_FALSE(jbox_get_hidden(s.details));
    object_attr_setchar(window_, gensym("showdetails"), 0);
    // A height different from the first one makes sure the second measurement comes from a new
    // layout and not from the old one.
    shown->setSize(250, 500);
    object_attr_touch(s.view, gensym("rect"));
    jbox_get_patching_rect(s.refbar, &list);
    EXPECT_EQ(list.height, 500 - 33);
    EXPECT_TRUE(jbox_get_hidden(s.details));
    EXPECT_TRUE(jbox_get_hidden(s.panel));
}

TEST_F(RefbarSidebar, DocumentLinksSendTheFoundFileAndNothingForAMissingOne)
{
    ScratchDefaultFolder folder;
    folder.write("counting.zovvig.xml", "<vignette/>");
    RecordingApplication app;
    makeWindow();
    for (const char *name : {"counting", "nowhere"}) {
        // The word "link" is followed by name and value pairs, here type and name, which makes the
        // five atoms announced in the call.
        t_atom a[5];
        atom_setsym(a, gensym("link"));
        atom_setsym(a + 1, gensym("type"));
        atom_setsym(a + 2, gensym("vignette"));
        atom_setsym(a + 3, gensym("name"));
        atom_setsym(a + 4, gensym(name));
        object_method(window_, gensym("linkaction"), reinterpret_cast<void *>(static_cast<t_ptr_int>(5)), a);
    }
    // Two links leave one request, and it carries the full path of the file that was found. The
    // open-by-kind case, in contrast, expects a bare file name.
    EXPECT_EQ(recorded(), (std::vector<std::string>{"showdoc " + folder.path + "/counting.zovvig.xml"}));
}

TEST_F(Refbar, PopoverNamesMapToFileWords)
{
    // The last two rows check the fallback: a name without a word of its own comes back unchanged,
    // and that includes "=", which must not be taken for "==".
    const char *const words[][2] = {{"+", "plus"}, {"-", "minus"}, {"*", "times"}, {"/", "div"}, {"%", "mod"},
                                    {">", "gt"},   {"<", "lt"},    {"==", "eq"},   {"!=", "noteq"}, {"<=", "lte"},
                                    {">=", "gte"}, {"cycle", "cycle"}, {"=", "="}};
    for (const auto &w : words)
        EXPECT_EQ(map_objectname_to_filename(gensym(w[0])), gensym(w[1])) << w[0];
    t_dictionary *info = dictionary_fromjson(R"({"module": ["dsp", "more"]})");
    // The first entry of the "module" array is the answer. When the key is absent, as below, the
    // result is the empty symbol and not null.
    EXPECT_EQ(ulk_class_info_get_domain(info), gensym("dsp"));
    object_free(info);
    info = dictionary_fromjson(R"({"digest": "x"})");
    EXPECT_EQ(ulk_class_info_get_domain(info), gensym(""));
    object_free(info);
}

TEST_F(Refbar, PopoverTextLosesItsTagsAndIsEscaped)
{
    struct Case {
        const char *name;
        const char *description;
        const char *shown;
    };
    // In the first row the paragraph break turns into one space and the bold tags vanish. In the
    // last row the placeholder gives no text, but the link and the line breaks around it stay.
    const Case cases[] = {
        {"+", "<p>Adds</p><p><b>two</b> signals</p>", "Adds two signals"},
        {"<", "true when a < b", "true when a &lt; b"}, // not well-formed once wrapped: kept as written
        {"mix", "TEXT_HERE", ""},
    };
    for (const Case &c : cases) {
        const std::string markup = zov::docs::helpoverMarkup(gensym(c.name), c.description);
        // strcmp() returns non-zero for a different name, so just the "<" row expects the escaped
        // form.
        const std::string name = std::strcmp(c.name, "<") ? c.name : "&lt;";
        EXPECT_EQ(markup, "<a href=\"doc\" title=\"Open Operator Documentation\">" + name + "</a><br /><br />" +
                              c.shown + "<br />")
            << c.description;
    }
}

TEST_F(Refbar, PopoverHeightGrowsByALinePerWrappedLine)
{
    const double one = zov::docs::helpoverHeight("Adds");
    const double line = (one - 32) / 2;
    EXPECT_GT(line, 8);
    EXPECT_EQ(line, std::floor(line)) << "lines are whole pixels";
    std::string three = "word";
    // Words are added until the height has grown by at least two lines. The exact comparison
    // afterwards fails if a wrap ever adds more than a whole line at a time.
    while (zov::docs::helpoverHeight(three.c_str()) < one + 2 * line)
        three += " word";
    EXPECT_EQ(zov::docs::helpoverHeight(three.c_str()), 4 * line + 32);
}

/* An operator box whose object answers "helpname" with g_helpname. */
t_class *g_operator = nullptr;
// At file level because the class method that reads it is a plain function shared by every box of
// the class.
std::string g_helpname;
// The caller must supply at least 256 bytes. Longer text is cut and still terminated, and the "%s"
// keeps percent signs in the name from being read as a format.
void operatorHelpname(t_jbox *, char *out) { std::snprintf(out, 256, "%s", g_helpname.c_str()); }
// Attributes from the dictionary are applied before jbox_ready(), which comes last because it
// declares the box fully set up. A failed allocation returns null before either step.
void *operatorNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    t_jbox *x = zov::toolkitboxes::newWidgetBox(g_operator, argc, argv, &d);
    if (!x)
        return nullptr;
    attr_dictionary_process(x, d);
    jbox_ready(x);
    return x;
}
void operatorFree(t_jbox *x) { jbox_free(x); }

TEST_F(Refbar, PopoverLinkAsksForTheOperatorsDocumentAndCloses)
{
    // The class stays registered for the life of the process, so the pointer doubles as a flag
    // against registering it twice.
    if (!g_operator) {
        g_operator = zov::toolkitboxes::newWidgetClass("docstest_operator", zov::asMethod(&operatorNew),
                                                       zov::asMethod(&operatorFree), sizeof(t_jbox), 0);
        class_addmethod(g_operator, zov::asMethod(&operatorHelpname), "helpname", ATOM_NOTCALLABLE, 0);
        class_register(gensym("box"), g_operator);
    }
    RecordingApplication app;
    t_object *owner = newView();
    t_jbox *op = make(R"({"zovclass": "docstest_operator", "patching_rect": [10, 10, 30, 20]})");
    ASSERT_NE(op, nullptr);
    struct Case {
        std::string helpname;
        std::string heard;
    };
    // An empty help name asks for the document alone. Otherwise the name follows the file name,
    // separated by two spaces, which the comparison requires exactly.
    const Case cases[] = {{"", "showdoc ulk_common_operators.zovvig.xml"},
                          {"plus_help", "showdoc ulk_common_operators.zovvig.xml  plus_help"}};
    for (const Case &c : cases) {
        g_helpname = c.helpname;
        recorded().clear();
        auto *popover = static_cast<t_object *>(object_new(gensym("nobox"), gensym("helpover"), owner,
                                                           gensym("dsp.ulk"), &op->b_ob, gensym("+"), "Adds"));
        ASSERT_NE(popover, nullptr);
        ASSERT_EQ(object_classname(popover), gensym("helpover"));
        ASSERT_NE(zov::docs::helpoverState(popover).markup, nullptr);
        object_method(popover, gensym("linkaction"), reinterpret_cast<void *>(static_cast<t_ptr_int>(0)), nullptr);
        EXPECT_TRUE(recorded().empty()) << "the request waits for the event to end";
        // Runs both the request and the popover's own destruction. After this the pointer may be
        // compared but not used, and the case must not free the popover itself.
        runQueues();
        EXPECT_EQ(recorded(), (std::vector<std::string>{c.heard})) << c.helpname;
        EXPECT_FALSE(zov::live_object_contains(popover)) << "the popover closes";
    }
    // The string outlives the case, so it is emptied for later users of the class.
    g_helpname.clear();
    object_free(owner);
}

TEST_F(Refbar, APopoverGoesWithItsOperatorBox)
{
    t_object *owner = newView();
    t_jbox *op = make(R"({"zovclass": "docstest_operator", "patching_rect": [10, 10, 30, 20]})");
    ASSERT_NE(op, nullptr);
    auto *popover = static_cast<t_object *>(object_new(gensym("nobox"), gensym("helpover"), owner, gensym("dsp.ulk"),
                                                       &op->b_ob, gensym("lop"), "Low pass"));
    ASSERT_NE(popover, nullptr);
    object_method(popover, gensym("patcherview_invis"), nullptr);
    // The box goes while the popover's own destruction is still queued. The check below comes
    // before runQueues(), so it shows that deleting the box, and not the queue, removed the
    // popover.
    jpatcher_deleteobj(patcher, &op->b_ob);
    EXPECT_FALSE(zov::live_object_contains(popover));
    runQueues(); // the destruction asked for by the hiding must not run on the freed popover
    object_free(owner);
}

} // namespace
} // namespace zovtest
