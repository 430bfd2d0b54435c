/*
 * Checks how a fill passes between its dictionary, its t_fillspec record and the attributes of a
 * styled object. The first two tests work on the record alone: JSON is parsed, read into a record,
 * then compared field by field or written back. The others make a thing in a new patcher, set or
 * read its colours, and look at what it owns, inherits or saves. Dictionaries are compared as JSON
 * text without line breaks and tabs, so the order of keys counts as well as their values.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "box/fill.h"
#include "box/style.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "style_fixture.h"

using namespace zovtest;

namespace {

// The dictionary is freed before the record is returned, so the checks on the record rely on it
// holding values of its own.
t_fillspec specOf(const std::string &json)
{
    t_dictionary *d = fromJson(json);
    t_fillspec f{};
    fillspec_fromdictionary(d, &f);
    object_free(d);
    return f;
}

std::string withoutLayout(std::string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\t'; }), text.end());
    return text;
}

std::string entriesOf(t_dictionary *d) { return withoutLayout(toJson(d)); }
// Expected text goes through rewrittenJson before it is stripped, so a test can write its JSON
// compactly and still match a dictionary's output.
std::string entriesOf(const char *json) { return withoutLayout(rewrittenJson(json)); }

} // namespace

TEST_F(StyleTest, FillRecordsFollowTheirDictionaries)
{
    // Angle and points are derived from each other. With y growing downwards, 270 runs from (0.5,
    // 0.05) to (0.5, 0.95), and 90 swaps the two ends. Given points win instead: (0,0) to (1,1)
    // yields 315 and sets the points flag. A type that is not a string counts as a plain colour
    // with the default angle.
    struct Case {
        const char *json;
        char gradient;
        char points;
        double angle;
        t_pt pt1, pt2;
    };
    const Case cases[] = {
        {R"({"type":"gradient"})", 1, 0, 270.0, {0.5, 0.05}, {0.5, 0.95}},
        {R"({"type":"gradient","angle":90})", 1, 0, 90.0, {0.5, 0.95}, {0.5, 0.05}},
        {R"({"type":"gradient","pt1":[0,0],"pt2":[1,1]})", 1, 1, 315.0, {0, 0}, {1, 1}},
        {R"({"type":"color","angle":0})", 0, 0, 0.0, {0.05, 0.5}, {0.95, 0.5}},
        {R"({"type":7})", 0, 0, 270.0, {0.5, 0.05}, {0.5, 0.95}},
    };
    for (const Case &c : cases) {
        const t_fillspec f = specOf(c.json);
        EXPECT_EQ(f.gradient, c.gradient) << c.json;
        EXPECT_EQ(f.points, c.points) << c.json;
        EXPECT_NEAR(f.angle, c.angle, 1e-9) << c.json;
        EXPECT_NEAR(f.pt1.x, c.pt1.x, 1e-9) << c.json;
        EXPECT_NEAR(f.pt1.y, c.pt1.y, 1e-9) << c.json;
        EXPECT_NEAR(f.pt2.x, c.pt2.x, 1e-9) << c.json;
        EXPECT_NEAR(f.pt2.y, c.pt2.y, 1e-9) << c.json;
        EXPECT_EQ(f.color1.alpha, 1.0) << "colours default to opaque black";
        EXPECT_EQ(f.color2.red, 0.0);
        EXPECT_EQ(f.proportion, 0.5);
    }
}

TEST_F(StyleTest, FillRecordWritesItsKeysInOrder)
{
    t_fillspec f = specOf(R"({"type":"gradient","autogradient":0.7,"proportion":0.3,"color1":[1,0,0,1]})");
    t_dictionary *d = dictionary_new();
    fillspec_setdictionary(&f, d);
    // Keys missing from the input are written with their defaults, such as black for "color" and
    // "color2". The autogradient of 0.7 comes out as 0, and no points are written because none
    // were given.
    EXPECT_EQ(entriesOf(d), entriesOf(R"({"type":"gradient","color":[0.0,0.0,0.0,1.0],)"
                                      R"("color1":[1.0,0.0,0.0,1.0],"color2":[0.0,0.0,0.0,1.0],)"
                                      R"("angle":270.0,"proportion":0.3,"autogradient":0})"));
    object_free(d);

    t_fillspec pointed = specOf(R"({"type":"gradient","pt1":[0.1,0.2],"pt2":[0.3,0.4]})");
    t_dictionary *withPoints = dictionary_new();
    fillspec_setdictionary(&pointed, withPoints);
    // Seven keys, from "type" to "autogradient", take positions 0 to 6, so the points follow at 7
    // and 8.
    EXPECT_EQ(dictionary_getorderedkey(withPoints, 7), gensym("pt1"));
    EXPECT_EQ(dictionary_getorderedkey(withPoints, 8), gensym("pt2"));
    object_free(withPoints);
}

TEST_F(StyleTest, FourNumbersTurnADefaultFillIntoAPlainColour)
{
    t_object *thing = newThing(newPatcher());
    setColor(thing, "bgfillcolor", 0.1, 0.2, 0.3, 1);
    EXPECT_EQ(object_attr_getinherited(thing, gensym("bgfillcolor")), 0);
    t_dictionary *own = inheritab_getfilldictionary(thing, gensym("bgfillcolor"), nullptr);
    ASSERT_NE(own, nullptr);
    // The type and "color" come from the four numbers. The two gradient colours, the angle and the
    // proportion of 0.39 were not set here; they are carried over from the default fill.
    EXPECT_EQ(entriesOf(own), entriesOf(R"({"type":"color","color1":[0.3764705882352941,0.3843137254901961,)"
                                        R"(0.4,1.0],"color2":[0.2901960784313726,0.3098039215686275,)"
                                        R"(0.3019607843137255,1.0],"color":[0.1,0.2,0.3,1.0],)"
                                        R"("angle":270.0,"proportion":0.39})"));
    EXPECT_EQ(numbers(thing, "bgcolor"), (std::vector<double>{0.1, 0.2, 0.3, 1}))
        << "the hidden plain colour reads the fill's colour";
}

TEST_F(StyleTest, SettingAnEntryOfAnInheritedFillCopiesIt)
{
    t_object *thing = newThing(newPatcher());
    t_atom angle;
    atom_setfloat(&angle, 45.0);
    // One entry is set on a fill the thing does not own yet. The whole fill must be copied first,
    // or the new angle would land in the dictionary shared through the global style.
    object_attr_setvalueof(thing, gensym("bgfillcolor_angle"), 1, &angle);
    EXPECT_EQ(object_attr_getinherited(thing, gensym("bgfillcolor")), 0);
    EXPECT_EQ(numbers(thing, "bgfillcolor_angle"), std::vector<double>{45.0});
    t_dictionary *global = nullptr;
    t_atom buffer;
    // Offers room for one atom. The pointer is passed by address, so the answer is read through
    // argv afterwards, not from buffer.
    t_atom *argv = &buffer;
    long argc = 1;
    style_getvalueof(style_getglobal(), gensym("bgfillcolor"), gensym("bgfillcolor"), gensym("x"), &argc, &argv,
                     nullptr);
    global = static_cast<t_dictionary *>(atom_getobj(argv));
    double globalAngle = 0;
    dictionary_getfloat(global, gensym("angle"), &globalAngle);
    EXPECT_EQ(globalAngle, 270.0) << "the global style's fill is left alone";
}

TEST_F(StyleTest, OnlyOwnFillsAreSaved)
{
    t_object *thing = newThing(newPatcher());
    t_dictionary *inherited = dictionary_new();
    // The thing has set no fill, so saving must add no keys.
    fill_jsave(thing, inherited);
    EXPECT_EQ(dictionary_getentrycount(inherited), 0);
    object_free(inherited);

    t_dictionary *gradient = fromJson(R"({"type":"gradient","color1":[1,0,0,1],"color2":[0,1,0,1],"angle":90})");
    t_atom a;
    atom_setobj(&a, gradient);
    object_attr_setvalueof(thing, gensym("bgfillcolor_dictionary"), 1, &a);
    // Freed before the save below, so the thing must have kept a copy of its own for the saved
    // values to be right.
    object_free(gradient);
    t_dictionary *saved = dictionary_new();
    object_method(thing, gensym("jsave"), saved);
    // An own fill is saved as separate prefixed keys, not as a nested dictionary, and entries that
    // were never given, such as the proportion, are left out.
    EXPECT_EQ(entriesOf(saved), entriesOf(R"({"bgfillcolor_type":"gradient","bgfillcolor_color1":[1,0,0,1],)"
                                          R"("bgfillcolor_color2":[0,1,0,1],"bgfillcolor_angle":90})"));
    object_free(saved);
}

TEST_F(StyleTest, FillEntriesWithWrongCountsAreHarmless)
{
    t_object *thing = newThing(newPatcher());
    t_atom one;
    atom_setfloat(&one, 0.5);
    object_attr_setvalueof(thing, gensym("bgfillcolor_color1"), 1, &one);
    object_attr_setvalueof(thing, gensym("bgcolor"), 1, &one);
    t_fillspec f{};
    // A result of 0 means success here: the short colour still makes a readable fill, with 0.5 as
    // red and alpha left at 1.
    EXPECT_EQ(object_attr_getfillspec(thing, gensym("bgfillcolor"), &f), 0);
    EXPECT_EQ(f.color1.red, 0.5) << "the numbers present are taken";
    EXPECT_EQ(f.color1.alpha, 1.0);
}

TEST_F(StyleTest, AMappedColourReadsTheColourOfAnInheritedFill)
{
    t_object *plain = newThing(newPatcher(), "styletest_plain");
    EXPECT_EQ(object_attr_stylemapname(plain, gensym("bgcolor")), gensym("bgfillcolor"));
    EXPECT_EQ(object_attr_attrname_forstylemap(plain, gensym("bgfillcolor")), gensym("bgcolor"));
    // A name without a mapping comes back unchanged, so callers need no special case for it.
    EXPECT_EQ(object_attr_attrname_forstylemap(plain, gensym("color")), gensym("color"));
    // Nothing is set on the object yet, so bgcolor is read through its mapped fill. Once set, as
    // below, its own value takes over.
    EXPECT_EQ(numbers(plain, "bgcolor"), (std::vector<double>{74 / 255.0, 79 / 255.0, 77 / 255.0, 1}));
    setColor(plain, "bgcolor", 1, 1, 0, 1);
    EXPECT_EQ(numbers(plain, "bgcolor"), (std::vector<double>{1, 1, 0, 1})) << "its own value once set";
}
