/* Colours: the conversion to 8-bit toolkit colours, the colour arithmetic, records and atoms,
   colour attributes and their setters, and named interface colours. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "graphicstest.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "style_fixture.h"

namespace {

TEST(Colour, DoublesClampAndRoundToBytes)
{
    // 0.5 * 255 is 127.5 and rounds up to 128, while 1.2 and 2 clamp to 255 and -0.3 clamps to 0.
    EXPECT_EQ(juce_color_from_doubles(1.2, -0.3, 0.5, 2), zovtest::bytes(255, 0, 128, 255));
    // 0.2 and 0.4 fall on whole bytes, 51 and 102. NaN has no place in the range and must come out
    // as 0, here giving a fully transparent colour.
    EXPECT_EQ(juce_color_from_doubles(0.2, 0.4, -1, NAN), zovtest::bytes(51, 102, 0, 0));
    const t_jrgba back = jrgba_from_juce_color(zovtest::bytes(51, 0, 255, 128));
    // Exact comparison is sound here: 51 / 255.0 is the correctly rounded quotient of one fifth,
    // the same double as the literal 0.2.
    EXPECT_EQ(back.red, 0.2);
    EXPECT_EQ(back.blue, 1.0);
    EXPECT_EQ(back.alpha, 128 / 255.0);
}

TEST(Colour, ArithmeticOnTheEightBitGrid)
{
    t_jrgba out{};
    const t_jrgba grey{0.2, 0.2, 0.2, 1};
    // Brightening by 1 halves each channel's distance to white. 0.2 is byte 51, which is 204 below
    // 255, so the result is 255 - 102 = 153; alpha stays as it was.
    jgraphics_jrgba_brighter(&out, &grey, 1.0);
    EXPECT_EQ(out.red, 153 / 255.0);
    EXPECT_EQ(out.alpha, 1.0);

    const t_jrgba warm{0.8, 0.4, 0.2, 0.5};
    // Darkening by 1 halves the bytes 204, 102 and 51. The last gives 25.5, which truncates to 25,
    // unlike the conversion from doubles, which rounds. Alpha goes onto the grid as 128 but is not
    // darkened.
    jgraphics_jrgba_darker(&out, &warm, 1.0);
    EXPECT_EQ(out.red, 102 / 255.0);
    EXPECT_EQ(out.green, 51 / 255.0);
    EXPECT_EQ(out.blue, 25 / 255.0);
    EXPECT_EQ(out.alpha, 128 / 255.0);

    t_jrgba same = {0.3, 0.3, 0.3, 1};
    jgraphics_jrgba_set_brightness(&same, 0);
    // 0.3 * 255 is 76.5, which the conversion takes to 77, so even an amount of 0 changes the
    // stored double.
    EXPECT_EQ(same.red, 77 / 255.0) << "darker by 0 only moves onto the grid";

    // Amounts that are negative or not finite count as 0.
    for (double amount : {-1.0, double(NAN), double(INFINITY), -1e300}) {
        // With an amount of 0, all three operations return warm's own red on the byte grid, 0.8 *
        // 255 = 204, so one expected value serves them all.
        jgraphics_jrgba_darker(&out, &warm, amount);
        EXPECT_EQ(out.red, 204 / 255.0) << amount;
        jgraphics_jrgba_brighter(&out, &warm, amount);
        EXPECT_EQ(out.red, 204 / 255.0) << amount;
        jgraphics_jrgba_contrasting(&out, &warm, amount);
        EXPECT_EQ(out.red, 204 / 255.0) << amount;
    }
}

TEST(Colour, ContrastingGoesByTheChannelSum)
{
    struct Case {
        t_jrgba in;
        bool towardsWhite;
    };
    // A saturated yellow looks bright but sums to 255 + 255 = 510; pure green 255 is dark by sum.
    for (const Case &c : {Case{{0, 0, 0, 1}, true}, Case{{0, 1, 0, 1}, true}, Case{{1, 1, 0, 1}, false},
                          Case{{128 / 255.0, 128 / 255.0, 128 / 255.0, 1}, false},
                          Case{{127 / 255.0, 128 / 255.0, 128 / 255.0, 1}, true}}) {
        t_jrgba out{};
        // An amount of 1 goes all the way to white or black, so looking at red alone tells the
        // direction. The two greys pin the threshold: 3 * 128 = 384 goes to black, while 127 + 128
        // + 128 = 383 still goes to white.
        jgraphics_jrgba_contrasting(&out, &c.in, 1.0);
        EXPECT_EQ(out.red, c.towardsWhite ? 1.0 : 0.0) << c.in.red << " " << c.in.green << " " << c.in.blue;
    }
}

TEST(Colour, MixingAndHsb)
{
    t_jrgba out{};
    const t_jrgba black{0, 0, 0, 1}, white{1, 1, 1, 1}, red{1, 0, 0, 1};
    jgraphics_jrgba_interpolate(&out, &black, &white, 0.5);
    // The tolerance is smaller than one byte step (1 / 255 is about 0.0039) but admits both 127 /
    // 255 and 128 / 255, so the midpoint may round either way.
    EXPECT_NEAR(out.red, 0.5, 0.003);
    // A NaN proportion counts as 0 and yields the first colour, black.
    jgraphics_jrgba_interpolate(&out, &black, &white, NAN);
    EXPECT_EQ(out.red, 0.0);
    const t_jrgba halfWhite{1, 1, 1, 0.5};
    // White at half alpha laid over opaque black leaves about half of the white.
    jgraphics_jrgba_overlay(&out, &black, &halfWhite);
    EXPECT_NEAR(out.red, 0.5, 0.003);
    double h = -1, s = -1, b = -1;
    jgraphics_jrgba_gethsb(&red, &h, &s, &b);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(b, 1);
    // Hue runs from 0 to 1 around the circle, so one third is pure green.
    jgraphics_jrgba_fromhsb(&out, 1.0 / 3, 1, 1, 1);
    EXPECT_EQ(out.green, 1.0);
    EXPECT_EQ(out.red, 0.0);
    // Out-of-range and non-finite components must still give a usable colour; the huge alpha
    // clamps to 1.
    jgraphics_jrgba_fromhsb(&out, NAN, INFINITY, -2, 1e300);
    EXPECT_EQ(out.alpha, 1.0);
    // With both inputs black the result still has to stand out from them, so its red must leave 0.
    jgraphics_jrgba_contrastwith(&out, &black, &black);
    EXPECT_GT(out.red, 0.0);
}

TEST(Colour, RecordsAndAtoms)
{
    t_jrgba a{}, b{};
    jrgba_set(&a, NAN, 0, 0, 1);
    jrgba_copy(&b, &a);
    // jrgba_compare returns 1 for equal and 0 for different, the reverse of strcmp. The copy holds
    // the same values, but NaN differs even from itself.
    EXPECT_EQ(jrgba_compare(&a, &b), 0) << "NaN is never equal";
    jrgba_set(&a, 0.5, 0.25, 0, 1);
    jrgba_copy(&b, &a);
    EXPECT_EQ(jrgba_compare(&a, &b), 1);
    EXPECT_EQ(jrgba_compare(&a, nullptr), 0);
    // A null destination must be tolerated; the call passes by not crashing.
    jrgba_copy(nullptr, &a);
    t_jrgba wide{-1, 2, 0.5, 7};
    // Each component is clamped to 0..1 on its own: -1 becomes 0, 2 and 7 become 1, and 0.5 is
    // kept.
    jgraphics_clip_rgba(&wide);
    EXPECT_TRUE(wide.red == 0 && wide.green == 1 && wide.blue == 0.5 && wide.alpha == 1);

    t_atom atoms[4];
    jrgba_to_atoms(&a, atoms);
    EXPECT_EQ(atom_getfloat(atoms + 1), 0.25);
    // The nines lie outside the colour range, so they show whether a call wrote to the record.
    t_jrgba c{9, 9, 9, 9};
    // Fewer than three atoms are refused with -1 and the output is left alone. Three are enough,
    // and alpha then becomes 1 rather than keeping the 9.
    EXPECT_EQ(atoms_to_jrgba(2, atoms, &c), -1);
    EXPECT_EQ(c.red, 9);
    EXPECT_EQ(atoms_to_jrgba(3, atoms, &c), 0);
    EXPECT_EQ(c.alpha, 1.0);
}

TEST(Colour, NamedInterfaceColours)
{
    t_jrgba on{9, 9, 9, 9}, off{9, 9, 9, 9};
    EXPECT_EQ(jcolor_getcolor(gensym("colourtest_unknown"), &on, &off), -1);
    EXPECT_EQ(on.red, 9);
    // The last argument of 1 marks a name with a single colour, so the lookup fills the first
    // output and skips the second, although a second colour was passed.
    zov::graphics::jcolor_define(gensym("colourtest_single"), {1, 0, 0, 1}, {0, 1, 0, 1}, 1);
    EXPECT_EQ(jcolor_getcolor(gensym("colourtest_single"), &on, &off), 0);
    EXPECT_EQ(on.red, 1);
    EXPECT_EQ(off.red, 9) << "one colour only: the second is left";
    // A last argument of 0 keeps both colours. The colour channels truncate, 127.5 to 127 and
    // 254.745 to 254, while alpha rounds 127.5 up to 128.
    zov::graphics::jcolor_define(gensym("colourtest_pair"), {0.5, 0.999, 0, 0.5}, {0, 0, 1, 1}, 0);
    juce::Colour first = juce::Colours::pink, second = juce::Colours::pink;
    jcolor_getjucecolors(gensym("colourtest_pair"), first, second);
    EXPECT_EQ(first, zovtest::bytes(127, 254, 0, 128)) << "truncated bytes, rounded alpha";
    EXPECT_EQ(second, juce::Colours::blue);
    juce::Colour kept = juce::Colours::pink;
    jcolor_getjucecolor(gensym("colourtest_unknown"), kept);
    EXPECT_EQ(kept, juce::Colours::pink);
    ASSERT_NE(jcolor_lookup(gensym("colourtest_pair")), nullptr);
}

/* An object with colour fields behind the colour attribute setters. */
struct Coloured {
    // The object header has to come first, because the same pointer is used both as an object and
    // as a Coloured.
    t_object ob;
    double rgba[4];
    // Backs both the "legacy" and the "redirected" attribute, so a write that fails to redirect
    // shows up here.
    double legacy[4];
    double three[3];
};

// Null until the suite's set-up builds the class; colouredNew allocates from it, so no object can
// be made earlier.
t_class *g_coloured = nullptr;

void *colouredNew(t_symbol *, long, t_atom *) { return object_alloc(g_coloured); }

class ColourAttributes : public zovtest::StyleTest {
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the base's one of the same name, so the base set-up has to be
        // called explicitly.
        StyleTest::SetUpTestSuite();
        // The class outlives the suite in g_coloured, and a repeated set-up must not register it a
        // second time.
        if (g_coloured)
            return;
        g_coloured = class_new("graphicstest_coloured", zov::asMethod(&colouredNew), nullptr, sizeof(Coloured), nullptr,
                               ATOM_VARLIST, 0);
        class_addattr(g_coloured, attr_offset_array_new("rgba", gensym("float64"), 4, 0, nullptr,
                                                        zov::asMethod(&jgraphics_attr_setrgba), 0, offsetof(Coloured, rgba)));
        class_addattr(g_coloured, attr_offset_array_new("legacy", gensym("float64"), 4, 0, nullptr,
                                                        zov::asMethod(&jgraphics_attr_setrgb_alias),
                                                         0, offsetof(Coloured, legacy)));
        class_addattr(g_coloured, attr_offset_array_new("redirected", gensym("float64"), 4, 0, nullptr,
                                                        zov::asMethod(&jgraphics_attr_setrgb_alias),
                                                         0, offsetof(Coloured, legacy)));
        // The alias setter looks at this attribute of the attribute: its value, rgba, names where
        // the colour is stored instead of at the attribute's own offset.
        class_attr_addattr_parse(g_coloured, "redirected", "stylealias", gensym("symbol"), 0, "rgba");
        class_addattr(g_coloured, attr_offset_array_new("three", gensym("float64"), 3, 0, nullptr, nullptr,
                                                         0, offsetof(Coloured, three)));
        class_register(gensym("nobox"), g_coloured);
    }

    Coloured *make()
    {
        auto *o = static_cast<Coloured *>(object_new_typed(gensym("nobox"), gensym("graphicstest_coloured"), 0, nullptr));
        made_.push_back(&o->ob);
        return o;
    }
};

TEST_F(ColourAttributes, TheSetterFillsMissingComponents)
{
    Coloured *o = make();
    t_atom two[2];
    atom_setfloat(two, 0.5);
    atom_setfloat(two + 1, 0.25);
    EXPECT_EQ(object_attr_setvalueof(o, gensym("rgba"), 2, two), 0);
    // Red and green come from the atoms; the missing blue becomes 0 and the missing alpha becomes
    // 1.
    EXPECT_TRUE(o->rgba[0] == 0.5 && o->rgba[1] == 0.25 && o->rgba[2] == 0 && o->rgba[3] == 1);
    t_jrgba c{};
    EXPECT_EQ(object_attr_getjrgba(o, gensym("rgba"), &c), 0);
    EXPECT_EQ(c.green, 0.25);
    const t_jrgba set{0.1, 0.2, 0.3, 0.4};
    EXPECT_EQ(object_attr_setjrgba(o, gensym("rgba"), &set), 0);
    // The colour passes through single precision on its way into the double field, so the stored
    // value is 0.4f widened, which differs from the double 0.4.
    EXPECT_EQ(o->rgba[3], static_cast<double>(0.4f));
}

TEST_F(ColourAttributes, TheRgbAliasTakesBytesAndCanRedirect)
{
    Coloured *o = make();
    t_atom bytes[3];
    atom_setlong(bytes, 255);
    atom_setlong(bytes + 1, 128);
    // 300 is above the byte range and has to clamp to 1.0 instead of giving 300 / 255.
    atom_setlong(bytes + 2, 300);
    object_attr_setvalueof(o, gensym("legacy"), 3, bytes);
    EXPECT_EQ(o->legacy[0], 1.0);
    EXPECT_EQ(o->legacy[1], static_cast<double>(static_cast<float>(128 / 255.0)));
    EXPECT_EQ(o->legacy[2], 1.0);
    EXPECT_EQ(o->legacy[3], 1.0);
    // A different first byte from the earlier 255 lets the last check tell the two writes apart:
    // legacy[0] must keep its 1.0.
    atom_setlong(bytes, 0);
    object_attr_setvalueof(o, gensym("redirected"), 3, bytes);
    EXPECT_EQ(o->rgba[0], 0.0) << "stored in the attribute that stylealias names";
    EXPECT_EQ(o->legacy[0], 1.0);
}

TEST_F(ColourAttributes, MissingComponentsReadAsOpaque)
{
    Coloured *o = make();
    // The fields are written directly because the subject is the getter: it finds three values and
    // must supply alpha 1 over the 0 in c.
    o->three[0] = 0.5;
    o->three[1] = 0.5;
    o->three[2] = 0.5;
    t_jrgba c{};
    EXPECT_EQ(object_attr_getjrgba(o, gensym("three"), &c), 0);
    EXPECT_EQ(c.alpha, 1.0);
    t_jrgba untouched{7, 7, 7, 7};
    EXPECT_NE(object_attr_getjrgba(o, gensym("nosuchattribute"), &untouched), 0);
    EXPECT_EQ(untouched.red, 7);
}

} // namespace
