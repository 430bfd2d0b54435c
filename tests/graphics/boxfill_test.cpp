/* Painting with the fill attributes of boxes: a fill as source, the rectangle fill, the colour
   at a position and the colour transformations. */
#include <gtest/gtest.h>

#include "graphicstest.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "style_fixture.h"

namespace {

using zovtest::Canvas;

// Gives the fill tests a box-like object whose background fill is written as JSON, so that each
// case reads as the dictionary it sets.
class BoxFill : public zovtest::StyleTest {
protected:
    // The parsed dictionary stays this helper's own and is freed once the attribute is set. Tests
    // then name the fill without the "_dictionary" suffix.
    t_object *thingWithFill(const std::string &json)
    {
        t_object *thing = newThing(newPatcher());
        t_dictionary *fill = zovtest::fromJson(json);
        t_atom a;
        atom_setobj(&a, fill);
        object_attr_setvalueof(thing, gensym("bgfillcolor_dictionary"), 1, &a); // copied
        object_free(fill);
        return thing;
    }
};

TEST_F(BoxFill, AGradientFillBecomesTheSourceOverTheRectangle)
{
    t_object *thing = thingWithFill(R"({"type":"gradient","color1":[1,0,0,1],"color2":[0,0,1,1],"angle":270})");
    Canvas canvas(20, 40);
    t_rect r{0, 0, 20, 40};
    // A gradient comes back as a pattern that the caller must destroy, here after the paint that
    // uses it. A plain colour gives null.
    t_jpattern *p = jgraphics_attr_setfill(thing, canvas.g, gensym("bgfillcolor"), &r);
    ASSERT_NE(p, nullptr);
    jgraphics_paint(canvas.g);
    // Pixel centres lie half a pixel inside the ends: row 0 is at 0.5 / 40 of the way, so red is
    // about 255 * 0.9875 = 251, not 255.
    EXPECT_GT(canvas.at(10, 0).getRed(), 250) << "270 runs from the top down";
    EXPECT_GT(canvas.at(10, 39).getBlue(), 245);
    jgraphics_pattern_destroy(p);
}

TEST_F(BoxFill, FillRectPaintsOnlyTheRectangle)
{
    // Both ends of the gradient are the same green, so the two kinds of fill must give identical
    // pixels.
    for (const char *json : {R"({"type":"color","color":[0,1,0,1]})",
                             R"({"type":"gradient","color1":[0,1,0,1],"color2":[0,1,0,1]})"}) {
        t_object *thing = thingWithFill(json);
        Canvas canvas(32, 32);
        t_rect r{5, 6, 10, 12};
        jgraphics_attr_fillrect(thing, canvas.g, gensym("bgfillcolor"), &r);
        EXPECT_EQ(canvas.ink(), juce::Rectangle<int>(5, 6, 10, 12)) << json;
        EXPECT_EQ(canvas.at(10, 10), juce::Colours::lime);
        t_jmatrix m;
        jgraphics_get_matrix(canvas.g, &m);
        // The rectangle starts at x = 5; a translation to its corner left in place would show
        // here.
        EXPECT_EQ(m.x0, 0) << "translated back";
    }
}

TEST_F(BoxFill, AnAttributeWithoutAFillPaintsOpaqueBlack)
{
    t_object *thing = newThing(newPatcher());
    Canvas canvas(4, 4);
    t_rect r{0, 0, 4, 4};
    // Null does not mean that the source is untouched: the paint that follows must still come out
    // black.
    EXPECT_EQ(jgraphics_attr_setfill(thing, canvas.g, gensym("nosuchfill"), &r), nullptr);
    jgraphics_paint(canvas.g);
    EXPECT_EQ(canvas.at(1, 1), juce::Colours::black);
    // The sevens are markers: a failed lookup returns nonzero and must leave the caller's colour
    // as it was.
    t_jrgba c{7, 7, 7, 7};
    EXPECT_NE(object_attr_getfillcolor_atposition(thing, "nosuchfill", 0.5, &c), 0);
    EXPECT_EQ(c.red, 7);
}

TEST_F(BoxFill, ColourAtAPositionOfTheTwoEndColours)
{
    // From black to white each channel equals the position, so 0.5 must give 0.5 whatever the
    // proportion of 0.1 says.
    t_object *thing = thingWithFill(R"({"type":"gradient","color1":[0,0,0,1],"color2":[1,1,1,1],"proportion":0.1})");
    t_jrgba c{};
    EXPECT_EQ(object_attr_getfillcolor_atposition(thing, "bgfillcolor", 0.5, &c), 0);
    EXPECT_NEAR(c.red, 0.5, 0.003) << "the proportion takes no part";
    // A zeroed spec is not a gradient, so position 0.9 has no effect and the plain colour comes
    // back.
    t_fillspec plain{};
    plain.color = {0.1, 0.2, 0.3, 0.4};
    fillspec_getfillcolor_atposition(&plain, 0.9, &c);
    EXPECT_EQ(c.blue, 0.3);
}

TEST_F(BoxFill, TransformationsApplyInTheirFixedOrder)
{
    struct Case {
        const char *json;
        t_jrgba expected;
    };
    // Darkening by 1.0 halves each channel in eight bits and drops the fraction: 0.8, 0.4, 0.2 are
    // 204, 102, 51 and become 102, 51, 25. In the fourth case the alpha is exactly 0.5, which is
    // no multiple of 1/255, so it is set after the darkening although its key is written first.
    // The last case mixes a colour with itself, so any proportion gives it back.
    const Case cases[] = {
        {R"({"darker":1.0})", {102 / 255.0, 51 / 255.0, 25 / 255.0, 1}},
        {R"({"withalpha":0.25})", {0.8, 0.4, 0.2, 0.25}},
        {R"({"overlay":[0,0,0,1]})", {0, 0, 0, 1}},
        {R"({"withalpha":0.5,"darker":1.0})", {102 / 255.0, 51 / 255.0, 25 / 255.0, 0.5}},
        {R"({"interpolated":[0.8,0.4,0.2,1],"proportion":0.9})", {204 / 255.0, 102 / 255.0, 51 / 255.0, 1}},
    };
    for (const Case &c : cases) {
        t_dictionary *t = zovtest::fromJson(c.json);
        t_fillspec plain{};
        plain.color = {0.8, 0.4, 0.2, 1};
        fillspec_transform(&plain, t);
        EXPECT_NEAR(plain.color.red, c.expected.red, 1e-9) << c.json;
        EXPECT_NEAR(plain.color.green, c.expected.green, 1e-9) << c.json;
        EXPECT_NEAR(plain.color.blue, c.expected.blue, 1e-9) << c.json;
        EXPECT_NEAR(plain.color.alpha, c.expected.alpha, 1e-9) << c.json;
        // Both end colours start as the plain case's colour, so the same expected values hold for
        // the gradient.
        t_fillspec gradient{};
        gradient.gradient = 1;
        gradient.color1 = {0.8, 0.4, 0.2, 1};
        gradient.color2 = {0.8, 0.4, 0.2, 1};
        gradient.color = {0.5, 0.5, 0.5, 1};
        fillspec_transform(&gradient, t);
        EXPECT_NEAR(gradient.color2.red, c.expected.red, 1e-9) << c.json;
        EXPECT_EQ(gradient.color.red, 0.5) << "a gradient's plain colour is left";
        object_free(t);
    }
}

TEST_F(BoxFill, TransformedFillsPaintTheDerivedColours)
{
    t_object *thing = thingWithFill(R"({"type":"color","color":[1,1,1,1]})");
    t_dictionary *t = zovtest::fromJson(R"({"darker":1.0})");
    Canvas canvas(4, 4);
    t_rect r{0, 0, 4, 4};
    EXPECT_EQ(jgraphics_attr_setfill_transformed(thing, canvas.g, gensym("bgfillcolor"), &r, t), nullptr);
    jgraphics_paint(canvas.g);
    // White halved is 127.5, and the fraction is dropped.
    EXPECT_EQ(canvas.at(0, 0).getRed(), 127);
    object_free(t);
}

} // namespace
