/* The SVG colour button: the remap tables its messages fill, the table its painting chooses
   by state (checked in pixels), a toggle's clicks, and the square an image keeps to. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "toolkit/boxes/svgcolor.h"
#include "toolkitboxestest.h"
#include "view/patcherview.h"

namespace zovtest {
namespace {

/* A black square filling the image. */
const char *const kSquare =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><rect x="0" y="0" width="100" height="100" fill="#000000"/></svg>)";

// One remap pair as its message carries it: the source's red, green, blue and alpha, then the
// target's, each from 0 to 1. pair(0, 0, 0, 1, 1, 0, 0, 1) turns opaque black into opaque red.
std::vector<t_atom> pair(double r, double g, double b, double a, double tr, double tg, double tb, double ta)
{
    return {zov::floatAtom(r), zov::floatAtom(g), zov::floatAtom(b), zov::floatAtom(a),
            zov::floatAtom(tr), zov::floatAtom(tg), zov::floatAtom(tb), zov::floatAtom(ta)};
}

class SvgColor : public ToolkitBoxTest {
protected:
    // The image is written before any box is made, since the boxes name it by its bare file name
    // and need to find it in the scratch folder.
    void SetUp() override
    {
        ToolkitBoxTest::SetUp();
        folder.write("svgcolortest.svg", kSquare);
    }
    // The box has the same 100 by 100 size as the image, so the black square covers it and any
    // pixel inside shows the remapped colour. Extra attributes must begin with a comma.
    t_svgcolor *button(const std::string &extra = "")
    {
        t_jbox *b = make(R"({"zovclass": "svgcolor", "patching_rect": [0, 0, 100, 100], "filename": "svgcolortest.svg")" +
                         extra + "}");
        return reinterpret_cast<t_svgcolor *>(b);
    }
    static void remap(t_svgcolor *x, const char *table, std::vector<t_atom> atoms)
    {
        object_method_typed(x, gensym(table), static_cast<long>(atoms.size()), atoms.data(), nullptr);
    }
    // The component is read from the box, not from the view. A box that is not shown gives null,
    // which the callers check for.
    static zov::toolkitboxes::SvgButtonComponent *shown(t_svgcolor *x, t_object *view)
    {
        (void)view;
        return x->s_component.getComponent();
    }
    static juce::MouseEvent event(juce::Component *c, juce::Point<float> at)
    {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(),
                                juce::MouseInputSource::defaultPressure, 0, 0, 0, 0, c, c, juce::Time::getCurrentTime(),
                                at, juce::Time::getCurrentTime(), 1, false);
    }
    // Paints the component anew on each call, at scale 1, so that a pixel's coordinates are the
    // component's own units.
    static juce::Colour pixel(juce::Component *c, int x, int y)
    {
        return c->createComponentSnapshot(c->getLocalBounds(), true, 1.0f).getPixelAt(x, y);
    }

    // As a fixture member it exists before SetUp() writes into it and lasts until after
    // TearDown().
    ScratchDefaultFolder folder;
};

TEST_F(SvgColor, RemapPairsReplaceBySourceClampAndStopAtEight)
{
    t_svgcolor *x = button();
    ASSERT_NE(x, nullptr);
    // Table 1 is the one "remap_mouseover" fills, and table 3 below belongs to "remap_on". Being a
    // reference, it shows the table as it is after each message.
    const t_svgcolor_remap &over = x->s_remaps[1];
    remap(x, "remap_mouseover", pair(0, 0, 0, 1, 1, 0, 0, 1));
    remap(x, "remap_mouseover", pair(0, 0, 0, 1, 1, 0, 0, 1));
    EXPECT_EQ(over.count, 1) << "the same source twice is one pair";
    remap(x, "remap_mouseover", pair(0, 0, 0, 1, 0, 1, 0, 1));
    EXPECT_EQ(over.count, 1);
    // The pair was replaced in place: the source is still black at index 0, and its target went
    // from red to green.
    EXPECT_EQ(over.targets[0].green, 1) << "the second target replaced the first";
    // A red of 0.5 makes this a new source, so it takes index 1. Its target's 2 is held to 1 and
    // its -1 to 0.
    remap(x, "remap_mouseover", pair(0.5, 0, 0, 1, 2, -1, 0.5, 1));
    ASSERT_EQ(over.count, 2);
    EXPECT_EQ(over.targets[1].red, 1) << "components clamp to 1";
    EXPECT_EQ(over.targets[1].green, 0) << "components clamp to 0";
    // The source 0.1 is not in the table yet, so if either malformed message were accepted the
    // count would rise to 3.
    std::vector<t_atom> seven = pair(0.1, 0, 0, 1, 0, 0, 0, 1);
    seven.pop_back();
    remap(x, "remap_mouseover", seven);
    std::vector<t_atom> word = pair(0.1, 0, 0, 1, 0, 0, 0, 1);
    word[2] = zov::symbolAtom(gensym("blue"));
    remap(x, "remap_mouseover", word);
    EXPECT_EQ(over.count, 2) << "seven atoms or a word add nothing";
    // Ten more sources, red 0.01 to 0.10 with green 0.2, differ from each other and from the two
    // already held. Six of them fill the table to eight and the last four are dropped.
    for (int i = 0; i < 10; ++i)
        remap(x, "remap_mouseover", pair(0.01 * (i + 1), 0.2, 0, 1, 0, 0, 0, 1));
    EXPECT_EQ(over.count, SVGCOLOR_PAIRS) << "a ninth pair is dropped";

    remap(x, "remap_on", pair(0, 0, 0, 1, 1, 0, 0, 1));
    object_method(x, gensym("clear"), gensym("remap_on"));
    EXPECT_EQ(x->s_remaps[3].count, 0);
    EXPECT_EQ(over.count, SVGCOLOR_PAIRS) << "clearing one table keeps the others";
    object_method(x, gensym("clear"), gensym(""));
    EXPECT_EQ(over.count, 0);
}

TEST_F(SvgColor, PaintingChoosesTheTableByStateAndAToggleFlips)
{
    t_svgcolor *x = button(R"(, "togglemode": 1)");
    ASSERT_NE(x, nullptr);
    // Each state gets its own target for black: yellow under the mouse, green while pressed, red
    // when on. Off and away has no pair and stays black, so one pixel tells which table the
    // painting chose.
    remap(x, "remap_mouseover", pair(0, 0, 0, 1, 1, 1, 0, 1));
    remap(x, "remap_mousedown", pair(0, 0, 0, 1, 0, 1, 0, 1));
    remap(x, "remap_on", pair(0, 0, 0, 1, 1, 0, 0, 1));
    t_object *view = newView();
    zov::toolkitboxes::SvgButtonComponent *c = shown(x, view);
    ASSERT_NE(c, nullptr);
    // Attached before the first step, so it hears the whole sequence compared after the loop.
    NotificationRecorder owner(&x->s_box.b_ob);
    const juce::Colour black(0xff000000), yellow(0xffffff00), green(0xff00ff00), red(0xffff0000);
    const juce::Point<float> inside(50, 50), outside(150, 50);
    // The action is a pointer to a juce::Component member; the call through it is virtual and so
    // reaches the button's own handler.
    struct Step {
        const char *what;
        void (juce::Component::*action)(const juce::MouseEvent &);
        juce::Point<float> at;
        juce::Colour colour;
    } steps[] = {
        {"off and away: the image as drawn", nullptr, inside, black},
        {"the mouse over it", &juce::Component::mouseEnter, inside, yellow},
        {"pressed", &juce::Component::mouseDown, inside, green},
        {"released: on, still over it", &juce::Component::mouseUp, inside, yellow},
        {"on, the mouse gone", &juce::Component::mouseExit, outside, red},
        {"back over it", &juce::Component::mouseEnter, inside, yellow},
        {"pressed while on", &juce::Component::mouseDown, inside, green},
        {"dragged off while on: the on colours", &juce::Component::mouseDrag, outside, red},
        {"released off it: off again", &juce::Component::mouseUp, outside, black},
        {"pressed while off", &juce::Component::mouseDown, inside, green},
        {"dragged off while off: still pressed", &juce::Component::mouseDrag, outside, green},
    };
    // Every step starts from the state the one before left, so the order matters. The first
    // release turns the button on, yet it paints yellow, as the mouse over it counts before the on
    // state; red appears only once the mouse leaves. Releasing outside after a press while on
    // turns it off, hence black.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.action)
            (c->*s.action)(event(c, s.at));
        EXPECT_EQ(pixel(c, 50, 50), s.colour) << pixel(c, 50, 50).toString();
    }
    // Eight names for ten actions: the two drags send nothing under this prefix, and the release
    // outside the box still sends "mouseup".
    EXPECT_EQ(owner.heard("mouse"), (std::vector<std::string>{"mouseenter", "mousedown", "mouseup", "mouseleave",
                                                               "mouseenter", "mousedown", "mouseup", "mousedown"}));
    // "int" sets the state from outside.
    c->mouseUp(event(c, outside));
    // object_method() passes its arguments as pointers, so the integer travels cast to one.
    object_method(x, gensym("int"), reinterpret_cast<void *>(1));
    EXPECT_EQ(c->getState(), 1);
    EXPECT_EQ(pixel(c, 50, 50), red);
}

TEST_F(SvgColor, WithoutFreesizeTheImageKeepsToTheSquareAtTheLeft)
{
    t_jbox *b = make(R"({"zovclass": "svgcolor", "patching_rect": [0, 0, 200, 100], "filename": "svgcolortest.svg"})");
    ASSERT_NE(b, nullptr);
    auto *x = reinterpret_cast<t_svgcolor *>(b);
    newView();
    zov::toolkitboxes::SvgButtonComponent *c = x->s_component.getComponent();
    ASSERT_NE(c, nullptr);
    // In a box of 200 by 100 the square has the side of the height, so it covers x from 0 to 100:
    // 50 is black and 150 lies outside it.
    EXPECT_EQ(pixel(c, 50, 50), juce::Colour(0xff000000));
    EXPECT_NE(pixel(c, 150, 50), juce::Colour(0xff000000));
    c->setKeepSquare(false);
    // Now the image is centred across the 200 units and spans x from 50 to 150. At 100 it is
    // black, where the square kept to the left had just ended.
    EXPECT_EQ(pixel(c, 100, 50), juce::Colour(0xff000000)) << "freesize fills the box, centred in proportion";
}

} // namespace
} // namespace zovtest
