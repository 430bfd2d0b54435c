#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colourtest.h"
#include "data/jsonreader.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patchertest.h"
#include "object/classes.h"
#include "toolkit/colourboxes/colourpanel.h"
#include "toolkit/colourboxes/colourselectorwithswatches.h"

namespace {

std::vector<double> &heardReds()
{
    static std::vector<double> reds;
    return reds;
}

// Messages without a colour are skipped, so the list holds only the colours that arrived.
void recordRed(void *, long, t_jrgba *colour)
{
    if (colour)
        heardReds().push_back(colour->red);
}

/* A view as far as a contained component goes: it keeps the component it is given (and owns
   it, as the patcher view does). */
struct FakeView {
    // Has to stay first, since the object functions treat a pointer to the view as a pointer to
    // its t_object.
    t_object ob;
    juce::Component *contained;
};

// Only stores the pointer and deletes nothing, so a test must delete the component itself.
void fakeSetContained(FakeView *v, t_object *, juce::Component *c) { v->contained = c; }
void fakeGetContained(FakeView *v, t_object *, juce::Component **out) { *out = v->contained; }

t_class *fakeViewClass()
{
    // The static makes the registration happen once, however many views the tests create.
    static t_class *c = [] {
        t_class *k = class_new("colourtest_view", nullptr, nullptr, sizeof(FakeView), nullptr, 0, 0);
        class_addmethod(k, zov::asMethod(&fakeSetContained), "setcontainedcomponent", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&fakeGetContained), "getcontainedcomponent", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

class ColourSelectorBoxTest : public zovtest::ColourTest {
protected:
    void SetUp() override
    {
        ColourTest::SetUp();
        heardReds().clear();
        patcher = zovtest::newPatcher();
        t_dictionary *d = dictionary_fromjson(R"({"zovclass": "colorselector", "patching_rect": [10, 10, 300, 420]})");
        ASSERT_NE(d, nullptr);
        t_atom a, result;
        atom_setobj(&a, d);
        // Starts as null, so the check below catches a call that made no box. A failed ASSERT in
        // SetUp skips the test body, but TearDown still runs.
        atom_setobj(&result, nullptr);
        jpatcher_newobject(patcher, gensym("newobject"), 1, &a, &result);
        object_free(d);
        box = static_cast<t_object *>(atom_getobj(&result));
        ASSERT_NE(box, nullptr);
    }
    void TearDown() override
    {
        // The patcher owns the box and frees it too, so the box must not be freed separately.
        object_free(patcher);
        zovtest::runQueues();
    }
    std::vector<double> colour() const
    {
        // Starts outside the colour range, so a read that fills in nothing cannot pass for a real
        // colour.
        double c[4] = {-1, -1, -1, -1};
        object_attr_getdouble_array(box, gensym("color"), 4, c);
        return {c[0], c[1], c[2], c[3]};
    }
    static std::vector<t_atom> numbers(const std::vector<double> &values)
    {
        std::vector<t_atom> atoms(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            atom_setfloat(&atoms[i], values[i]);
        return atoms;
    }
    t_jpatcher *patcher = nullptr;
    t_object *box = nullptr;
};

TEST_F(ColourSelectorBoxTest, ListAndColourTakeFourNumbersOrNothing)
{
    EXPECT_EQ(colour(), (std::vector<double>{0, 0, 0, 0}));
    struct Case {
        const char *how;
        std::vector<double> sent;
        std::vector<double> after;
    };
    const double nan = std::nan("");
    // Each row starts from the colour the row before left. Three numbers or a NaN leave the colour
    // untouched as a whole, five sent to the attribute use the first four, and two are refused.
    const std::vector<Case> cases = {
        {"list", {0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4}},
        {"list", {0.9, 0.9, 0.9}, {0.1, 0.2, 0.3, 0.4}},
        {"list", {0.9, nan, 0.9, 1}, {0.1, 0.2, 0.3, 0.4}},
        {"attr", {0.5, 0.6, 0.7, 0.8, 0.9}, {0.5, 0.6, 0.7, 0.8}},
        {"attr", {1, 1}, {0.5, 0.6, 0.7, 0.8}},
    };
    for (const Case &c : cases) {
        std::vector<t_atom> atoms = numbers(c.sent);
        if (std::string(c.how) == "list")
            object_method_typed(box, gensym("list"), static_cast<long>(atoms.size()), atoms.data(), nullptr);
        else
            object_attr_setvalueof(box, gensym("color"), static_cast<long>(atoms.size()), atoms.data());
        // Compared exactly, so values must come back unrounded; a NaN that got in would fail too,
        // as it equals nothing.
        EXPECT_EQ(colour(), c.after) << c.how << " of " << c.sent.size();
    }
}

// The client claims the panel, the box is given the same panel, and a colour set on the box must
// then reach the client. Only 0.25 is expected: the starting colour of the claim is not sent back.
TEST_F(ColourSelectorBoxTest, ANewColourReachesThePanelItWasGiven)
{
    t_colorproxy *client = colorproxy_new(&recordRed, nullptr);
    t_jrgba start{0, 0, 0, 1};
    colorpanel_enable(reinterpret_cast<t_object *>(client), &start, 0);
    object_method(box, gensym("setpanel"), zov::toolkitboxes::colourPanel());
    std::vector<t_atom> atoms = numbers({0.25, 0.5, 0.75, 1});
    object_attr_setvalueof(box, gensym("color"), 4, atoms.data());
    EXPECT_EQ(heardReds(), (std::vector<double>{0.25}));
    object_free(client);
}

TEST_F(ColourSelectorBoxTest, EveryViewsSelectorSetsTheColourAndNoneOutlivesTheBoxsListener)
{
    auto *first = static_cast<FakeView *>(object_alloc(fakeViewClass()));
    auto *second = static_cast<FakeView *>(object_alloc(fakeViewClass()));
    // The box answers by making a selector for this view and handing it over through
    // "setcontainedcomponent".
    object_method(box, gensym("newpatcherview"), first);
    object_method(box, gensym("newpatcherview"), second);
    ASSERT_NE(first->contained, nullptr);
    ASSERT_NE(second->contained, nullptr);
    // Turns null by itself if the component is deleted, which lets the test ask later whether the
    // selector outlived the box.
    juce::Component::SafePointer<juce::Component> firstSelector(first->contained);
    auto *selector = dynamic_cast<zov::toolkitboxes::ColourSelectorWithSwatches *>(first->contained);
    ASSERT_NE(selector, nullptr);

    // The first view's selector is not the last made, and is still heard.
    selector->setCurrentColour(juce::Colour(juce::uint8(255), juce::uint8(0), juce::uint8(0)));
    // Delivers the change at once, so the box has its new colour before the next check.
    selector->dispatchPendingMessages();
    EXPECT_EQ(colour(), (std::vector<double>{1, 0, 0, 1}));

    // The second view goes; the box is freed while the first view still shows its selector.
    object_method(box, gensym("freepatcherview"), second);
    delete second->contained;
    object_free(patcher);
    // Gives TearDown a live patcher to free. The fixture's box pointer is stale from here on, so
    // colour() must not be called again.
    patcher = zovtest::newPatcher();
    ASSERT_NE(firstSelector.getComponent(), nullptr);
    // Blue differs from the red set earlier; the same colour again would broadcast nothing and
    // test nothing.
    selector->setCurrentColour(juce::Colour(juce::uint8(0), juce::uint8(0), juce::uint8(255)));
    selector->dispatchPendingMessages(); // reaches no freed listener or box
    delete first->contained;
    object_free(first);
    object_free(second);
}

} // namespace
