/* "details": defaults and a selection, the class's reference texts, links laid out in a row
   from the attributes read once, and a link's click told to the listeners. */
#include "boxlistener.h"
#include "browseruitest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "box/jbox.h"
#include "browserui/boxes/boxkit.h"
#include "browserui/explorer/details.h"
#include "data/jsonreader.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/neighbourservices.h"
#include "object/objects.h"

namespace {

using namespace zov::browserui;

// Kept at namespace scope because the service callback is a plain function pointer: its lambda can
// capture nothing, so it cannot reach a fixture member.
t_dictionary *g_metroInfo = nullptr;

class Details : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = zov::neighbourServices();
        g_metroInfo = dictionary_fromjson(R"({"digest": "A clock", "description": "Bangs at an interval."})");
        zov::NeighbourServices s = saved;
        // Just "metro" has reference texts here; another name gets null, which the "unknownthing"
        // step depends on.
        s.refpageClassInfoEx = [](t_symbol *, t_symbol *name) -> struct dictionary * {
            return name == gensym("metro") ? g_metroInfo : nullptr;
        };
        zov::setNeighbourServices(s);
        patcher = browseruitest::controlPatcher();
    }
    void TearDown() override
    {
        // The component goes before the patcher that holds its box. It is still null in a test
        // that made no view, and deleting null does nothing. The dictionary is freed once the box
        // is gone, and the saved services go back last.
        delete component;
        object_free(patcher);
        object_free(g_metroInfo);
        g_metroInfo = nullptr;
        zov::setNeighbourServices(saved);
    }
    // Makes the box with fixed default texts, adds the caller's attributes to the same text, and
    // gives the box a 300 by 200 component. Call it at most once in a test, since TearDown deletes
    // just the component last stored.
    t_object *box(const char *attributes)
    {
        t_object *made = newobject_sprintf(
            patcher, "@zovclass details @patching_rect 0 0 300 200 @deftitle Objects @defdigest \"All of them\" "
                     "@defdesc \"Pick one.\" %s",
            attributes);
        EXPECT_NE(made, nullptr);
        t_object *b = made ? jbox_get_object(made) : nullptr;
        component = newBoxComponent(reinterpret_cast<BrowserBox *>(b));
        component->setSize(300, 200);
        return b;
    }
    // Without a name the message carries zero atoms, which returns the box to its defaults; the
    // atom set above the call is then not counted.
    static void show(t_object *b, const char *name = nullptr)
    {
        t_atom a;
        atom_setsym(&a, gensym(name ? name : ""));
        object_method_typed(b, gensym("show"), name ? 1 : 0, &a, nullptr);
    }

    zov::NeighbourServices saved;
    t_object *patcher = nullptr;
    juce::Component *component = nullptr;
};

TEST_F(Details, ShowsTheSelectionOrTheDefaultsAndLaysTheLinksOut)
{
    t_object *b = box("@button1 help Help @button2 \"\" Hidden @button3 ref Reference");
    show(b);
    DetailsShown d = detailsShown(b);
    EXPECT_EQ(d.title, "Objects - All of them");
    EXPECT_EQ(d.description, "Pick one.");
    EXPECT_TRUE(d.defaults);
    ASSERT_EQ(d.links.size(), 2u) << "an empty action makes no link";
    EXPECT_FALSE(d.links[0].visible || d.links[1].visible) << "the defaults show no links";

    show(b, "metro");
    d = detailsShown(b);
    EXPECT_EQ(d.title, "metro - A clock");
    EXPECT_EQ(d.description, "Bangs at an interval.");
    EXPECT_FALSE(d.defaults);
    ASSERT_EQ(d.links.size(), 2u);
    EXPECT_EQ(d.links[0].label, "Help");
    EXPECT_EQ(d.links[1].label, "Reference");
    EXPECT_TRUE(d.links[0].visible && d.links[1].visible);
    EXPECT_EQ(d.links[0].x, 5);
    // The row is placed from the bottom edge: 200 - 25 puts the top at 175, and a height of 20
    // ends it at 195, 5 above the edge.
    EXPECT_EQ(d.links[0].y, 200 - 25);
    EXPECT_EQ(d.links[0].height, 20);
    EXPECT_EQ(d.links[1].x, d.links[0].x + d.links[0].width + 10) << "a 10-pixel gap, side by side";
    t_symbol *name = nullptr;
    object_method(b, gensym("getname"), &name);
    EXPECT_EQ(name, gensym("metro"));

    show(b, "unknownthing");
    d = detailsShown(b);
    EXPECT_EQ(d.title, "unknownthing") << "no reference information: the name alone";
    EXPECT_EQ(d.description, "");

    show(b);
    d = detailsShown(b);
    EXPECT_EQ(d.title, "Objects - All of them");
    EXPECT_FALSE(d.links[0].visible || d.links[1].visible);
    object_method(b, gensym("getname"), &name);
    EXPECT_EQ(name, gensym(""));
}

TEST_F(Details, LinksAreMadeOnceAndTellTheirActions)
{
    // The second button starts with two numbers, so the first show makes a link for "help" alone
    // and leaves the second slot without one.
    t_object *b = box("@button1 help Help @button2 1 2");
    browseruitest::BoxListener listener(b);
    show(b, "metro");
    t_atom changed[2];
    atom_setsym(changed, gensym("open"));
    atom_setsym(changed + 1, gensym("Open"));
    // Both attributes now say "open", but only the second slot is still without a link. The next
    // show therefore fills that one and leaves the first with "Help".
    object_attr_setvalueof(b, gensym("button1"), 2, changed);
    object_attr_setvalueof(b, gensym("button2"), 2, changed);
    show(b, "metro");
    DetailsShown d = detailsShown(b);
    ASSERT_EQ(d.links.size(), 2u) << "numbers make no link; a slot without one reads its attribute again";
    EXPECT_EQ(d.links[0].label, "Help") << "a made link keeps its attribute's first value";
    EXPECT_EQ(d.links[1].label, "Open");
    // Drops what the listener heard during the shows and the attribute changes, so that the
    // comparison below holds clicks alone.
    listener.heard.clear();
    d.links[0].button->triggerClick();
    d.links[1].button->triggerClick();
    // triggerClick posts its click as a message instead of running it at once, so the message loop
    // has to run before the listener can have heard anything.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"action help", "action open"}));
}

TEST_F(Details, WithoutAViewShowAndGetnameHaveNothingToActOn)
{
    // Made directly and not through box(), so no component exists for this box.
    t_object *made = newobject_sprintf(patcher, "@zovclass details @patching_rect 0 0 300 200");
    t_object *b = jbox_get_object(made);
    show(b, "metro");
    // Starts as a wrong symbol, so the empty one expected below can only come from getname writing
    // it.
    t_symbol *name = gensym("stale");
    object_method(b, gensym("getname"), &name);
    EXPECT_EQ(name, gensym(""));
    EXPECT_EQ(detailsComponent(b), nullptr);
}

} // namespace
