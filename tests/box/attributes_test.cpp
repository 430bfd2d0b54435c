/*
 * Checks the attributes and messages of boxes, mostly by writing through the public attribute or
 * message call and then reading the box's fields directly. That shows both the returned error and
 * what was really stored. Many tests run a table of inputs, including ones that must be refused,
 * and expect the old value to survive a refusal. Boxes come from the fixture's test classes, which
 * differ in the optional attribute groups they ask for.
 */
#include <cmath>
#include <string>
#include <vector>

#include "boxtest.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherboxes.h"

namespace {

using zovtest::BoxTest;

// Three classes with different flags are compared: the bare one must have the common attributes
// and none of the optional ones, while the other two show that their flags add the colour and font
// groups.
TEST_F(BoxTest, OptionalAttributeGroupsFollowTheClassFlags)
{
    t_class *bare = class_findbyname(gensym("box"), gensym(zovtest::kBareBox));
    t_class *plain = class_findbyname(gensym("box"), gensym(zovtest::kPlainBox));
    t_class *fonts = class_findbyname(gensym("box"), gensym(zovtest::kFontBox));
    for (const char *always : {"hidden", "hint", "varname", "id", "background", "ignoreclick", "presentation",
                               "annotation", "patching_rect", "presentation_rect", "rect", "patching_size"})
        EXPECT_NE(class_attr_get(bare, gensym(always)), nullptr) << always;
    for (const char *optional : {"fontname", "fontface", "fontsize", "textcolor", "boxatoms", "color",
                                 "textjustification"})
        EXPECT_EQ(class_attr_get(bare, gensym(optional)), nullptr) << optional;
    // "color" exists twice, as an attribute and as a message, and the flag controls both.
    EXPECT_EQ(class_getmethod_object(bare, gensym("color")), nullptr);
    EXPECT_NE(class_getmethod_object(plain, gensym("color")), nullptr);
    EXPECT_NE(class_attr_get(plain, gensym("color")), nullptr);
    EXPECT_NE(class_attr_get(fonts, gensym("fontname")), nullptr);
    EXPECT_NE(class_attr_get(fonts, gensym("textjustification")), nullptr);
}

// One value is a palette index; three or four are components, with alpha 1 when it is left out.
// Both 16 and -1 lie outside the palette and give white. Two values fit neither form, so the write
// fails.
TEST_F(BoxTest, ColourAttributeTakesAPaletteIndexOrComponents)
{
    struct Case {
        std::vector<double> atoms;
        t_zov_err result;
        t_jrgba colour;
    };
    const Case cases[] = {
        {{3}, 0, {204 / 255.0, 140 / 255.0, 140 / 255.0, 1}},
        {{16}, 0, {1, 1, 1, 1}},
        {{-1}, 0, {1, 1, 1, 1}},
        {{0.1, 0.2, 0.3}, 0, {0.1, 0.2, 0.3, 1}},
        {{0.1, 0.2, 0.3, 0.4}, 0, {0.1, 0.2, 0.3, 0.4}},
        {{0.5, 0.5}, -1, {0.9, 0.8, 0.7, 0.6}},
    };
    t_jbox *b = makeAt(zovtest::kPlainBox, 0, 0);
    ASSERT_NE(b, nullptr);
    for (const Case &c : cases) {
        // Set before every case, so a refused write is recognised by these four values still being
        // there.
        b->b_color = {0.9, 0.8, 0.7, 0.6};
        std::vector<t_atom> atoms;
        // A single value is sent as an integer because it is an index; components are sent as
        // floats.
        for (double v : c.atoms)
            atoms.push_back(c.atoms.size() == 1 ? zov::longAtom(static_cast<t_atom_long>(v)) : zov::floatAtom(v));
        EXPECT_EQ(object_attr_setvalueof(b, gensym("color"), static_cast<long>(atoms.size()), atoms.data()), c.result)
            << c.atoms[0];
        EXPECT_DOUBLE_EQ(b->b_color.red, c.colour.red) << c.atoms[0];
        EXPECT_DOUBLE_EQ(b->b_color.green, c.colour.green) << c.atoms[0];
        EXPECT_DOUBLE_EQ(b->b_color.blue, c.colour.blue) << c.atoms[0];
        EXPECT_DOUBLE_EQ(b->b_color.alpha, c.colour.alpha) << c.atoms[0];
    }
}

// The message form reads numbers differently from the attribute. Indexes go through an older
// table, where 99 gives the same colour as 15. Components may run to 255: 255, 128, 0 become 1,
// about 0.502, and 0, while values up to 1 are taken as they are. Two values change nothing.
TEST_F(BoxTest, LegacyColourMessageMapsOldIndexesAndByteComponents)
{
    struct Case {
        std::vector<double> atoms;
        t_jrgba colour;
    };
    const Case cases[] = {
        {{0}, {1, 1, 1, 1}},
        {{1}, {204 / 255.0, 156 / 255.0, 97 / 255.0, 1}},
        {{15}, {1, 138 / 255.0, 215 / 255.0, 1}},
        {{99}, {1, 138 / 255.0, 215 / 255.0, 1}},
        {{255, 128, 0}, {1, 128 * 0.00392156862745098, 0, 1}},
        {{0.5, 1, 0.25, 0.5}, {0.5, 1, 0.25, 0.5}},
        {{0.3, 0.3}, {0.9, 0.8, 0.7, 0.6}},
    };
    t_jbox *b = makeAt(zovtest::kPlainBox, 0, 0);
    ASSERT_NE(b, nullptr);
    for (const Case &c : cases) {
        b->b_color = {0.9, 0.8, 0.7, 0.6};
        std::vector<t_atom> atoms;
        for (double v : c.atoms)
            atoms.push_back(c.atoms.size() == 1 ? zov::longAtom(static_cast<t_atom_long>(v)) : zov::floatAtom(v));
        // Sent as a message, not as an attribute write, since this is the path that keeps the
        // older numbering.
        object_method_typed(b, gensym("color"), static_cast<long>(atoms.size()), atoms.data(), nullptr);
        EXPECT_NEAR(b->b_color.red, c.colour.red, 1e-9) << c.atoms.size() << " " << c.atoms[0];
        EXPECT_NEAR(b->b_color.green, c.colour.green, 1e-9) << c.atoms[0];
        EXPECT_NEAR(b->b_color.blue, c.colour.blue, 1e-9) << c.atoms[0];
        EXPECT_NEAR(b->b_color.alpha, c.colour.alpha, 1e-9) << c.atoms[0];
    }
}

// Bold is 1, italic is 2 and both together are 3. The box is not reset between cases, so each
// starts with the face the last one left; "heavy" is no known name and turns the 2 before it into
// 0.
TEST_F(BoxTest, FontfaceTakesNumbersAndFaceNamesAndIgnoresOtherAtoms)
{
    t_jbox *b = makeAt(zovtest::kFontBox, 0, 0);
    ASSERT_NE(b, nullptr);
    struct Case {
        t_atom atom;
        long face;
    };
    const Case cases[] = {
        {zov::symbolAtom(gensym("bold")), 1},     {zov::symbolAtom(gensym("italic")), 2},
        {zov::symbolAtom(gensym("bold_italic")), 3}, {zov::floatAtom(2.5), 3},
        {zov::symbolAtom(gensym("regular")), 0},  {zov::longAtom(2), 2},
        {zov::symbolAtom(gensym("heavy")), 0},
    };
    for (const Case &c : cases) {
        // Copied because the table is const and the setter takes a pointer to a writable atom.
        t_atom a = c.atom;
        object_attr_setvalueof(b, gensym("fontface"), 1, &a);
        EXPECT_EQ(b->b_fontface, c.face);
    }
}

TEST_F(BoxTest, FontSizeHasAFloorAndOldFilesConvertTheirPoints)
{
    t_jbox *b = makeAt(zovtest::kFontBox, 0, 0);
    ASSERT_NE(b, nullptr);
    object_attr_setfloat(b, gensym("fontsize"), 2);
    // A size of 2 is raised to the smallest one allowed, 4.
    EXPECT_EQ(b->b_fontsize, 4);
    // File version 0 marks the patcher as an old file, whose font sizes are converted on writing:
    // 12 becomes about 16. This has to be set before the second write.
    object_attr_setlong(patcher, gensym("fileversion"), 0);
    object_attr_setfloat(b, gensym("fontsize"), 12);
    // The headless font's height-to-character-height ratio is 1.
    EXPECT_NEAR(b->b_fontsize, 12 * 1.333333333333, 1e-9);
}

// One value and three values are refused and leave the width at 30. With a count of two the same
// array is accepted, and the position stays where it was.
TEST_F(BoxTest, SizeAttributesNeedExactlyTwoValues)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 10, 20, 30, 40);
    ASSERT_NE(b, nullptr);
    t_atom three[3] = {zov::floatAtom(50), zov::floatAtom(60), zov::floatAtom(70)};
    EXPECT_EQ(object_attr_setvalueof(b, gensym("patching_size"), 1, three), ZOV_ERR_GENERIC);
    EXPECT_EQ(object_attr_setvalueof(b, gensym("patching_size"), 3, three), ZOV_ERR_GENERIC);
    EXPECT_EQ(b->b_patching_rect.width, 30);
    EXPECT_EQ(object_attr_setvalueof(b, gensym("patching_size"), 2, three), ZOV_ERR_NONE);
    EXPECT_EQ(b->b_patching_rect.x, 10);
    EXPECT_EQ(b->b_patching_rect.width, 50);
    EXPECT_EQ(b->b_patching_rect.height, 60);
}

// Punctuation and dollar arguments have to survive as separate symbols. Note the blank kept in "$1
// ", which "$foo" does not get.
TEST_F(BoxTest, BoxatomsGivesSeparatorsAndDollarsAsSymbols)
{
    t_jbox *b = make(R"({"zovclass": "testfontbox", "text": "set $1 $foo; go, x 2"})");
    ASSERT_NE(b, nullptr);
    zov::OwnedAtoms atoms;
    ASSERT_EQ(object_attr_getvalueof(b, gensym("boxatoms"), &atoms.count, &atoms.atoms), ZOV_ERR_NONE);
    // Symbols are taken as they are and other atoms are printed as integers, so the closing 2
    // compares as a text too.
    std::vector<std::string> texts;
    for (long i = 0; i < atoms.count; ++i)
        texts.push_back(atom_gettype(atoms.atoms + i) == ATOM_SYMBOL ? atom_getsym(atoms.atoms + i)->s_name
                                                                       : std::to_string(atom_getlong(atoms.atoms + i)));
    const std::vector<std::string> expected{"set", "$1 ", "$foo", ";", "go", ",", "x", "2"};
    EXPECT_EQ(texts, expected);
    t_jbox *plain = makeAt(zovtest::kPlainBox, 0, 0);
    // A box of a class without text has no such attribute, so the same read fails.
    EXPECT_EQ(object_attr_getvalueof(plain, gensym("boxatoms"), &atoms.count, &atoms.atoms), ZOV_ERR_GENERIC);
}

// "understands" answers 0 when no message name is given. "message" passes its arguments on to the
// held object, which records what it hears.
TEST_F(BoxTest, SmallMessagesAnswerForTheHeldObject)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 0, 0);
    ASSERT_NE(b, nullptr);
    t_atom result{};
    EXPECT_EQ(object_method_typed(b, gensym("understands"), 0, nullptr, &result), ZOV_ERR_NONE);
    EXPECT_EQ(atom_getlong(&result), 0);
    t_atom sel = zov::symbolAtom(gensym("int"));
    object_method_typed(b, gensym("understands"), 1, &sel, &result);
    EXPECT_EQ(atom_getlong(&result), 1);
    t_atom message[2] = {zov::symbolAtom(gensym("int")), zov::longAtom(3)};
    EXPECT_EQ(object_method_typed(b, gensym("message"), 2, message, nullptr), ZOV_ERR_NONE);
    EXPECT_EQ(zovtest::heard().size(), 1u);
    // A message has to start with a name. The number alone is refused, and the record must still
    // hold the single earlier entry.
    t_atom notASymbol = zov::longAtom(3);
    object_method_typed(b, gensym("message"), 1, &notASymbol, nullptr);
    EXPECT_EQ(jbox_message(b, gensym("message"), 1, &notASymbol), ZOV_ERR_GENERIC);
    EXPECT_EQ(zovtest::heard().size(), 1u);
}

TEST_F(BoxTest, HintAndAnnotationNeedOneSymbol)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 0, 0);
    t_atom two[2] = {zov::symbolAtom(gensym("a")), zov::symbolAtom(gensym("b"))};
    EXPECT_EQ(object_attr_setvalueof(b, gensym("hint"), 2, two), ZOV_ERR_GENERIC);
    EXPECT_EQ(object_attr_setvalueof(b, gensym("hint"), 1, two), ZOV_ERR_NONE);
    EXPECT_EQ(object_attr_getsym(b, gensym("hint")), gensym("a"));
    // Passes the second atom alone, so the annotation becomes "b".
    EXPECT_EQ(object_attr_setvalueof(b, gensym("annotation"), 1, two + 1), ZOV_ERR_NONE);
    EXPECT_EQ(object_attr_getsym(b, gensym("annotation")), gensym("b"));
}

// The first box to ask gets the plain name, and later ones get the lowest free number after it.
TEST_F(BoxTest, ScriptingNamesStayUniqueWithBracketedNumbers)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 0, 0);
    t_jbox *b = makeAt(zovtest::kPlainBox, 0, 0);
    t_jbox *c = makeAt(zovtest::kPlainBox, 0, 0);
    t_jbox *d = makeAt(zovtest::kPlainBox, 0, 0);
    jbox_setname(a, gensym("osc"));
    jbox_setname(b, gensym("osc"));
    jbox_setname(c, gensym("osc"));
    EXPECT_EQ(b->b_name, gensym("osc[1]"));
    EXPECT_EQ(c->b_name, gensym("osc[2]"));
    // A taken name ending in [1] loses the suffix and tries [1], then [2]...
    jbox_setname(d, gensym("osc[1]"));
    EXPECT_EQ(d->b_name, gensym("osc[3]"));
    // Asking again for a name this box already holds under a number changes nothing.
    jbox_setname(c, gensym("osc"));
    EXPECT_EQ(c->b_name, gensym("osc[2]"));
    // Renaming must release the old name: "osc" finds nothing afterwards, and the numbered boxes
    // keep their names instead of moving up.
    jbox_setname(a, gensym("lfo"));
    EXPECT_EQ(jpatcher_getnamedbox(patcher, gensym("osc")), nullptr);
    EXPECT_EQ(jpatcher_getnamedbox(patcher, gensym("lfo")), &a->b_ob);
    EXPECT_EQ(jpatcher_getnamedbox(patcher, gensym("osc[1]")), &b->b_ob);
}

} // namespace
