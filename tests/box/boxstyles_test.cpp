/* Boxes and styles together: what an object box inherits it does not write, what it sets
   itself it does, and the values reach it along its style, its patcher and the global
   style. */
#include <string>
#include <vector>

#include "boxtest.h"
#include "box/boxdictionary.h"
#include "box/style.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "style_fixture.h"

namespace {

using zovtest::BoxTest;
using zovtest::numbers;

// Each test makes boxes in the fixture's patcher and judges inheritance from outside, by whether
// an attribute's key turns up in the text the box writes.
class BoxStyleTest : public BoxTest {
protected:
    /* Merges a style into the test's patcher from its dictionary form. */
    void addStyle(const std::string &json)
    {
        t_dictionary *d = zovtest::fromJson(json);
        // A failed assertion leaves only this helper, not the test that called it, but it does
        // keep a null dictionary from being merged.
        ASSERT_NE(d, nullptr) << json;
        style_mergetopatcher(&patcher->ob, d, nullptr);
        // The dictionary remains the caller's after the merge, so it is freed here.
        object_free(d);
    }

    // The extra text goes in just before the closing brace, so it has to begin with a comma; left
    // empty, the JSON is still valid.
    t_jbox *objectBox(const std::string &extra = "")
    {
        return make(R"({"zovclass": "newobj", "patching_rect": [10, 20, 80, 22], "text": "")" + extra + "}");
    }

    static std::string written(t_jbox *b) { return zovtest::boxJson(&b->b_ob); }

    static bool writes(t_jbox *b, const char *key)
    {
        // The quotes and the colon belong to the search: without the opening quote "color" would
        // be found inside "bgcolor", and without the colon a value with the same text would count
        // as a key.
        return written(b).find(std::string("\"") + key + "\" :") != std::string::npos;
    }
};

std::vector<double> rgba(double r, double g, double b, double a) { return {r, g, b, a}; }

TEST_F(BoxStyleTest, ANewObjectBoxWritesNoneOfTheValuesItInherits)
{
    t_jbox *b = objectBox();
    ASSERT_NE(b, nullptr);
    for (const char *key : {"fontname", "fontsize", "fontface", "textjustification", "color", "textcolor", "bgcolor"}) {
        EXPECT_EQ(object_attr_getinherited(&b->b_ob, gensym(key)), 1) << key;
        EXPECT_FALSE(writes(b, key)) << key << "\n" << written(b);
    }
    EXPECT_TRUE(writes(b, "style")) << "a box without a style names the empty one";
}

TEST_F(BoxStyleTest, GlobalStyleValuesReachABoxThroughItsPatcher)
{
    t_jbox *b = objectBox();
    ASSERT_NE(b, nullptr);
    // The expected numbers are compared exactly, so they are written as the same divisions by 255
    // rather than as rounded decimals.
    struct Case {
        const char *attr;
        std::vector<double> value;
    } cases[] = {
        // The object box maps its border colour to the accent colour, its text colour to the
        // inverse text colour.
        {"color", rgba(125 / 255.0, 127 / 255.0, 132 / 255.0, 1)},
        {"textcolor", rgba(235 / 255.0, 234 / 255.0, 238 / 255.0, 1)},
        {"bgcolor", rgba(74 / 255.0, 79 / 255.0, 77 / 255.0, 1)},
        {"textjustification", {0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(numbers(&b->b_ob, c.attr), c.value) << c.attr;
    // Compared with what the global style holds rather than with a fixed name, so the test does
    // not depend on which font that is.
    EXPECT_EQ(zovtest::symbolOf(&b->b_ob, "fontname"),
              zovtest::symbolOf(reinterpret_cast<t_object *>(style_getglobal()), "fontname"));

    // The patcher's own value comes before the global one.
    zovtest::setColor(&patcher->ob, "accentcolor", 0.5, 0.25, 0.125, 1);
    // The box itself was not touched: its "color" is looked up through the patcher's accent
    // colour, so the new value shows at once and still counts as inherited.
    EXPECT_EQ(numbers(&b->b_ob, "color"), rgba(0.5, 0.25, 0.125, 1));
    EXPECT_FALSE(writes(b, "color")) << written(b);
}

TEST_F(BoxStyleTest, ABoxTakingAColourFromItsStyleDoesNotWriteItButWritesItsOwn)
{
    // The style is merged before the box is made, so its name can already be resolved when the box
    // reads its dictionary.
    addStyle(R"({"name": "warm", "default": {"bgcolor": [1.0, 0.5, 0.0, 1.0]}})");
    t_jbox *b = objectBox(R"(, "style": "warm")");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(zovtest::symbolOf(&b->b_ob, "style"), "warm");
    EXPECT_EQ(numbers(&b->b_ob, "bgcolor"), rgba(1, 0.5, 0, 1));
    EXPECT_FALSE(writes(b, "bgcolor")) << written(b);

    // Set to exactly what it inherits: still inherited.
    zovtest::setColor(&b->b_ob, "bgcolor", 1, 0.5, 0, 1);
    EXPECT_FALSE(writes(b, "bgcolor")) << written(b);

    // Blue differs from the style's orange, which makes the value the box's own and brings the key
    // into the text.
    zovtest::setColor(&b->b_ob, "bgcolor", 0, 0, 1, 1);
    const std::string once = written(b);
    EXPECT_NE(once.find("\"bgcolor\" : [ 0.0, 0.0, 1.0, 1.0 ]"), std::string::npos) << once;
    object_free(b);
    t_jbox *again = make(once);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(object_attr_getinherited(&again->b_ob, gensym("bgcolor")), 0);
    // Writing, reading and writing again must give the same text, which also shows that the
    // style's name did not override the blue on reading.
    EXPECT_EQ(written(again), once);
}

TEST_F(BoxStyleTest, ValuesOfItsOwnInTheDictionarySurviveTheStyleItNames)
{
    addStyle(R"({"name": "big", "default": {"fontsize": 20.0, "bgcolor": [0.0, 0.0, 0.0, 1.0]}})");
    t_jbox *b = objectBox(R"(, "style": "big", "fontsize": 9.0, "bgcolor": [1.0, 1.0, 0.0, 1.0])");
    ASSERT_NE(b, nullptr);
    // The style offers 20 and the dictionary 9; the box's own value wins, whatever the style it
    // names supplies.
    EXPECT_EQ(numbers(&b->b_ob, "fontsize"), std::vector<double>{9});
    EXPECT_EQ(numbers(&b->b_ob, "bgcolor"), rgba(1, 1, 0, 1));
    EXPECT_EQ(object_attr_getinherited(&b->b_ob, gensym("fontsize")), 0);
    EXPECT_TRUE(writes(b, "fontsize")) << written(b);
    EXPECT_TRUE(writes(b, "bgcolor")) << written(b);

    // Naming the style again through the attribute makes every style attribute inherited.
    t_atom big = zov::symbolAtom(gensym("big"));
    object_attr_setvalueof(b, gensym("style"), 1, &big);
    // The own size of 9 is given up for the style's 20, although the style's name did not change,
    // and the key then disappears from the text.
    EXPECT_EQ(numbers(&b->b_ob, "fontsize"), std::vector<double>{20});
    EXPECT_FALSE(writes(b, "fontsize")) << written(b);
}

TEST_F(BoxStyleTest, AStyleNamedByABoxButNowhereDefinedLeavesTheChainToThePatcher)
{
    t_jbox *b = objectBox(R"(, "style": "nowhere")");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(zovtest::symbolOf(&b->b_ob, "style"), "nowhere");
    // This is the same background the global style test expects, since neither the missing style
    // nor the patcher supplies one.
    EXPECT_EQ(numbers(&b->b_ob, "bgcolor"), rgba(74 / 255.0, 79 / 255.0, 77 / 255.0, 1));
    // The unknown name is written back as it was read, so saving does not lose it.
    EXPECT_NE(written(b).find("\"style\" : \"nowhere\""), std::string::npos) << written(b);
}

} // namespace
