/* "obc" over a small store: sections in display order, header titles, open states across
   refilters and boxes, disclosing, counting, and what a click tells the owner. */
#include "boxlistener.h"
#include "browseruitest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "box/jbox.h"
#include "browserui/boxes/boxkit.h"
#include "browserui/explorer/obc.h"
#include "browserui/explorer/objdata.h"
#include "browserui/explorer/searchtext.h"
#include "data/jsonreader.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "toolkit/dataview/sectionedlist.h"
#include "toolkit/dragobject.h"

namespace {

using namespace zov::browserui;
using Strings = std::vector<std::string>;

// Runs each test on a freshly loaded store of 28 records that fill 29 rows: 25 in Math, one each
// in Basic and Sliders, and two in Timing. The extra row is metro, which is listed under both
// Timing and Basic.
class Obc : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Open states outlive a box, so they are cleared here and again in TearDown; otherwise a
        // section closed in one test would start closed in the next.
        obcForgetOpenStates();
        std::string json = "{";
        for (int i = 0; i < 25; ++i)
            json += "\"m" + std::to_string(100 + i) + "\": {\"category\": [\"Math\"]}, ";
        json += R"("metro": {"digest": "A clock", "category": ["Timing", "Basic"]}, "line": {"category": ["Timing"]},
                   "dial": {"palette": {"category": ["Sliders"]}}})";
        ASSERT_EQ(objdataLoad(dictionary_fromjson(json.c_str())), 0);
        patcher = browseruitest::controlPatcher();
    }
    void TearDown() override
    {
        // The components go first, while the patcher holding the boxes they were made for still
        // exists.
        for (juce::Component *c : components)
            delete c;
        object_free(patcher);
        obcForgetOpenStates();
        // SetUp replaced the store that the whole program shares, so it is loaded anew for the
        // tests that follow.
        objdata_init();
    }

    // Returns the object inside the box, which is what takes the messages, not the box that
    // newobject_sprintf gives. The component belongs to the fixture; with false there is none, and
    // listOf then gives null.
    t_object *box(bool withComponent = true)
    {
        t_object *made = newobject_sprintf(patcher, "@zovclass obc @patching_rect 0 0 200 300");
        EXPECT_NE(made, nullptr);
        t_object *b = made ? jbox_get_object(made) : nullptr;
        if (withComponent) {
            juce::Component *c = newBoxComponent(reinterpret_cast<BrowserBox *>(b));
            c->setSize(200, 600);
            components.push_back(c);
        }
        return b;
    }
    void filter(t_object *b, ExplorerFilterState &state)
    {
        object_method(b, gensym("performfilter"), &explorerFilter, &state, 0L, 0L, nullptr);
    }
    // Relies on the list being the component's first child. The result is null without a component
    // or with another kind of child; modelOf does not check for that, so it needs a box made with
    // its component.
    static zov::toolkit::HierarchicalListBox *listOf(t_object *b)
    {
        juce::Component *c = obcComponent(b);
        return c ? dynamic_cast<zov::toolkit::HierarchicalListBox *>(c->getChildComponent(0)) : nullptr;
    }
    static zov::toolkit::HierarchicalListBoxModel *modelOf(t_object *b) { return listOf(b)->getSectionModel(); }
    // The method's result comes back in a pointer-sized value, so it is cast to an integer and
    // never followed as a pointer.
    static long count(t_object *b) { return reinterpret_cast<t_ptr_int>(object_method(b, gensym("count"))); }

    t_object *patcher = nullptr;
    std::vector<juce::Component *> components;
};

Strings categories(t_object *b)
{
    long n = 0;
    t_symbol **names = nullptr;
    object_method(b, gensym("getcategories"), &n, &names);
    Strings out;
    for (long i = 0; i < n; ++i)
        out.push_back(names[i]->s_name);
    // The method allocates the array and the caller frees it. The names have been copied to
    // strings by then, and the symbols themselves are not freed.
    sysmem_freeptr(names);
    return out;
}

TEST_F(Obc, SectionsComeInDisplayOrderAndCountTheirRows)
{
    t_object *b = box();
    ExplorerFilterState state;
    filter(b, state);
    EXPECT_EQ(categories(b), (Strings{"Basic", "Math", "Sliders", "Timing"}));
    // Rows are counted, not objects: metro adds one to Basic and one to Timing. The search for
    // "metro" below therefore counts 2 for a single object.
    EXPECT_EQ(count(b), 25 + 1 + 1 + 2);
    state.search = "metro";
    filter(b, state);
    EXPECT_EQ(categories(b), (Strings{"Basic", "Timing"}));
    EXPECT_EQ(count(b), 2);
    state.search = "nothing at all";
    filter(b, state);
    EXPECT_EQ(categories(b), Strings{});
    EXPECT_EQ(count(b), 0);
    EXPECT_EQ(count(box(false)), 0) << "no component counts nothing";
}

TEST_F(Obc, HeaderTitlesShowTheFirstTenOfALongSection)
{
    t_object *b = box();
    ExplorerFilterState state;
    filter(b, state);
    EXPECT_EQ(obcHeaderTitle(b, 1), "Math (25)");
    auto *model = modelOf(b);
    // Index 1 is Math, after Basic. Once cut it shows 10 of its 25 rows, and count follows what is
    // shown: 10 + 1 + 1 + 2 = 14. Basic has a single row and keeps the plain title.
    model->sectionSetShowsAll(model->getSectionAtIndex(1), false);
    EXPECT_EQ(obcHeaderTitle(b, 1), "Math (10 of 25)");
    EXPECT_EQ(obcHeaderTitle(b, 0), "Basic (1)");
    EXPECT_EQ(count(b), 10 + 1 + 1 + 2);
}

TEST_F(Obc, OpenStatesSurviveRefiltersAndBoxes)
{
    t_object *b = box();
    ExplorerFilterState state;
    filter(b, state);
    filter(b, state);
    auto *model = modelOf(b);
    model->sectionSetOpen(model->getSectionAtIndex(3), false); /* Timing */
    filter(b, state);
    EXPECT_FALSE(obcSections(b)[3].open);
    state.search = "dial";
    filter(b, state);
    // The Timing section is gone at this point, so its closed state can't come from the previous
    // list of sections when it returns; it has to be remembered by category name.
    EXPECT_EQ(categories(b), Strings{"Sliders"});
    state.search = "";
    filter(b, state);
    ASSERT_EQ(obcSections(b)[3].name, "Timing");
    EXPECT_FALSE(obcSections(b)[3].open) << "a category back from a filter keeps its last open state";
    EXPECT_TRUE(obcSections(b)[1].open);

    t_object *other = box();
    filter(other, state);
    filter(other, state);
    EXPECT_FALSE(obcSections(other)[3].open) << "another box reads the shared states";

    // Disclosing opens the named section and closes all the others: before this call Timing was
    // closed and Math open, after it Math alone is open.
    object_method(other, gensym("disclosecategory"), gensym("Math"));
    const auto sections = obcSections(other);
    for (size_t i = 0; i < sections.size(); ++i)
        EXPECT_EQ(sections[i].open, sections[i].name == "Math") << sections[i].name;
    object_method(other, gensym("disclosecategory"), gensym("Nowhere"));
    EXPECT_TRUE(obcSections(other)[1].open) << "an unknown name changes nothing";
    object_method(other, gensym("disclosecategory"), gensym(""));
    for (const auto &s : obcSections(other))
        EXPECT_TRUE(s.open) << s.name;
}

TEST_F(Obc, ClicksSelectAndTellTheOwner)
{
    t_object *b = box();
    browseruitest::BoxListener listener(b);
    std::vector<std::string> &heard = listener.heard;
    ExplorerFilterState state;
    filter(b, state);
    auto *model = modelOf(b);
    void *timing = model->getSectionAtIndex(3);
    juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    // Builds a left-to-default mouse event at the origin in which only the modifier keys differ.
    // The component is looked up on each call, and source is held by reference, so the lambda must
    // not outlive the test.
    auto event = [&source, b](juce::ModifierKeys mods) {
        juce::Component *c = obcComponent(b);
        return juce::MouseEvent(source, {}, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, c, c, juce::Time(), {}, juce::Time(), 1,
                                false);
    };
    // Filtering may already have told the listener something; from here on only the clicks are
    // recorded.
    heard.clear();
    // Rows within Timing are sorted by name, so row 0 is line and row 1 is metro, although metro
    // comes first in the JSON.
    model->sectionItemClicked(timing, 1, event({}));
    EXPECT_EQ(object_attr_getsym(b, gensym("selectedname")), gensym("metro"));
    model->sectionItemClicked(timing, 0, event(juce::ModifierKeys::altModifier));
    EXPECT_EQ(object_attr_getsym(b, gensym("selectedname")), gensym("line"));
    model->sectionItemDoubleClicked(timing, 0, event({}));
    // The alt click selects first and then reports the alt click. The double click falls on line,
    // which is already selected, so no third attr_modified comes before its action.
    EXPECT_EQ(heard, (Strings{"attr_modified selectedname", "attr_modified selectedname", "iconaltclicked line",
                              "action makeone"}));
    t_symbol *name = nullptr;
    object_method(b, gensym("getname"), &name);
    EXPECT_EQ(name, gensym("line"));

    juce::SparseSet<int> rows;
    EXPECT_EQ(model->getSectionDragSourceDescription(timing, rows), "") << "nothing selected, nothing dragged";
    // The end of a juce::Range is exclusive, so {1, 2} selects row 1 alone, which is metro.
    rows.addRange({1, 2});
    t_jdrag *drag = jdrag_fromstring(model->getSectionDragSourceDescription(timing, rows).toRawUTF8());
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(zov::toolkit::dragItemName(&drag->ob, 0), gensym("metro"));
    t_object *item = zov::toolkit::dragItemObject(&drag->ob, 0);
    EXPECT_EQ(object_attr_getsym(item, gensym("dragrole")), gensym("object"));
    // The drop side tells the dragged item of the object it made; the list tells its owner.
    heard.clear();
    // The message goes to the dragged item, not to the box, yet the box's listener must hear it:
    // this checks the link from the item back to the list.
    object_method(item, gensym("dragobjectcreated"), patcher);
    EXPECT_EQ(heard, Strings{"dragobjectcreated"});
}

} // namespace
