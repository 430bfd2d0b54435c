/* "rolodex": the tab under the mouse (nearest boundary), one report per new index however the
   mouse moves, "int" of any size, and a strip without height. */
#include "boxlistener.h"
#include "browseruitest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "box/jbox.h"
#include "browserui/boxes/boxkit.h"
#include "browserui/explorer/rolodex.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"

namespace {

using namespace zov::browserui;
using Strings = std::vector<std::string>;

// A strip of 20 by 280 made straight from a box, without a window. Mouse events are built by hand
// and given to the component, and the outcome is read back from the box's "selectedtab", so a case
// covers the way from pixel to attribute.
class Rolodex : public ::testing::Test {
protected:
    void SetUp() override
    {
        patcher = browseruitest::controlPatcher();
        b = jbox_get_object(newobject_sprintf(patcher, "@zovclass rolodex @patching_rect 0 0 20 280"));
        component = newBoxComponent(reinterpret_cast<BrowserBox *>(b));
        component->setSize(20, 280);
    }
    void TearDown() override
    {
        // The component was made for the box, and the box goes with the patcher, so the component
        // is deleted first.
        delete component;
        object_free(patcher);
    }
    // The point serves as both the current and the pressed position, with one click and the
    // dragged flag off; x stays at 5 because only y varies between the cases.
    juce::MouseEvent at(float y) const
    {
        juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
        return juce::MouseEvent(source, {5.0f, y}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, component, component, juce::Time(),
                                {5.0f, y}, juce::Time(), 1, false);
    }
    t_atom_long selected() const { return object_attr_getlong(b, gensym("selectedtab")); }

    t_object *patcher = nullptr;
    t_object *b = nullptr;
    juce::Component *component = nullptr;
};

TEST_F(Rolodex, AClickSelectsTheNearestTab)
{
    // A tab is 10 pixels high here, and y is rounded to the nearest multiple: 14 gives 1, 16 gives
    // 2, 275 (27.5) gives 28. Nothing is clamped, so -30 above the strip gives -3.
    const struct {
        float y;
        t_atom_long tab;
    } cases[] = {{14, 1}, {16, 2}, {0, 0}, {275, 28}, {-30, -3}};
    for (const auto &c : cases) {
        component->mouseDown(at(c.y));
        EXPECT_EQ(selected(), c.tab) << "y " << c.y;
    }
}

TEST_F(Rolodex, ADragReportsEachNewTabOnce)
{
    browseruitest::BoxListener listener(b);
    component->mouseDown(at(1));
    for (float y = 1; y <= 41; y += 2)
        component->mouseDrag(at(y));
    component->mouseUp(at(41));
    // The press at 1 lands on tab 0 and reports nothing; the drag up to 41 then enters 1, 2, 3 and
    // 4, which makes four reports for 21 moves.
    EXPECT_EQ(listener.heard, Strings(4, "attr_modified selectedtab"));
    EXPECT_EQ(selected(), 4);
    listener.heard.clear();
    // 41 and 43 both round to tab 4, which is already selected.
    component->mouseDown(at(41));
    component->mouseDrag(at(43));
    EXPECT_EQ(listener.heard, Strings{}) << "within one tab nothing more is reported";
}

TEST_F(Rolodex, IntSelectsAnyIndexAndTheSameOneChangesNothing)
{
    // Four messages but three reports, as the second 5 changes nothing. The last value needs more
    // than 32 bits and must come back whole.
    browseruitest::BoxListener listener(b);
    for (t_atom_long n : {t_atom_long{5}, t_atom_long{5}, t_atom_long{-7}, t_atom_long{1} << 40})
        object_method(b, gensym("int"), n);
    EXPECT_EQ(listener.heard, Strings(3, "attr_modified selectedtab"));
    EXPECT_EQ(selected(), t_atom_long{1} << 40) << "out of range, stored as it is";
}

TEST_F(Rolodex, OnlyTheSelectedTabIsRaised)
{
    // Paints onto a clear image and looks at one pixel, at x 16 in the middle of the tab's band (y
    // 35 for tab 3); paint there means that the tab is raised.
    auto raised = [this](int tab) {
        juce::Image image(juce::Image::ARGB, 20, 280, true);
        juce::Graphics g(image);
        component->paintEntireComponent(g, false);
        return image.getPixelAt(16, tab * 10 + 5).getAlpha() > 0;
    };
    object_method(b, gensym("int"), t_atom_long{3});
    EXPECT_TRUE(raised(3));
    EXPECT_FALSE(raised(5));
    object_method(b, gensym("int"), t_atom_long{-1});
    for (int tab : {0, 3, 27})
        EXPECT_FALSE(raised(tab)) << "an index out of range raises no tab: " << tab;
}

TEST_F(Rolodex, AStripWithoutHeightSelectsNothing)
{
    // With no height a y cannot be turned into a tab, so the press and the drag must leave the 3
    // set by "int".
    component->setSize(20, 0);
    object_method(b, gensym("int"), t_atom_long{3});
    component->mouseDown(at(0));
    component->mouseDrag(at(12));
    EXPECT_EQ(selected(), 3);
}

} // namespace
