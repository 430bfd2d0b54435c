/*
 * Checks that boxes take their text sizes and font faces from real fonts. Text boxes are made from
 * JSON and set to Arial 12, and the same text measured directly through the font interface gives
 * the expected width. One test compares a text field's layout with that measurement, then makes a
 * box narrow enough to wrap. The other sets face numbers and reads weight and slant back from the
 * box and from the font made for it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "boxtest.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"

namespace {

// Boxes measure their text through the toolkit's font measurer, which the drawing layer fills
// at start-up (the environment's installSeams): real fonts, here the test fonts.
class BoxFonts : public zovtest::BoxTest {
protected:
    // The text goes into the JSON unescaped, so it must hold no quotes or backslashes.
    t_jbox *textBox(const char *text, double width)
    {
        t_jbox *b = make(std::string(R"({"zovclass": "testtextbox", "text": ")") + text +
                         R"(", "patching_rect": [10, 10, )" + std::to_string(width) + ", 20]}");
        jbox_set_fontname(&b->b_ob, gensym("Arial"));
        jbox_set_fontsize(&b->b_ob, 12);
        return b;
    }
};

// Uses the family, size and plain face of textBox, or the widths could not be compared.
double measured(const char *text)
{
    t_jfont *f = jfont_create("Arial", 0, 0, 12);
    double w = 0, h = 0;
    jfont_text_measure(f, text, &w, &h);
    jfont_destroy(f);
    return w;
}

TEST_F(BoxFonts, PrintHelloGetsItsWidthAndLinesFromRealFonts)
{
    t_jbox *b = textBox("print hello", 200);
    ASSERT_NE(b->b_textfield, nullptr);
    double margins[4] = {};
    ASSERT_EQ(object_attr_getdouble_array(b->b_textfield, gensym("textmargins"), 4, margins), 4);
    // Width and height go in as the box's size and come back as the laid-out text with its
    // margins.
    double w = 200, h = 20, oneW = 0, oneH = 0;
    long lines = 0;
    object_method(b->b_textfield, gensym("getlayoutinfo"), reinterpret_cast<void *>(1), &w, &h, &lines, &oneW,
                  &oneH);
    EXPECT_EQ(lines, 1);
    // The width is rounded up to a whole pixel; taking off 0.0001 first keeps 60.00005 at 60
    // instead of 61.
    EXPECT_EQ(w, std::ceil(measured("print hello") - 0.0001) + margins[0] + margins[2]);
    EXPECT_EQ(h, std::ceil(13.40625) + margins[1] + margins[3]);
    EXPECT_GT(measured("print hello"), 40); // not the size the headless measurer leaves

    // Narrower than the text (but wider than "print"), it wraps onto two lines.
    long count = 0;
    double ratio = 0;
    t_jbox *narrow = textBox("print hello", measured("print ") + margins[0] + margins[2] + 2);
    jbox_measuretext(narrow, gensym("patching_rect"), &count, &ratio);
    EXPECT_EQ(count, 2);
    jbox_measuretext(b, gensym("patching_rect"), &count, &ratio);
    EXPECT_EQ(count, 1);
}

TEST_F(BoxFonts, FontFacesGiveWeightAndSlant)
{
    t_jbox *b = textBox("x", 100);
    struct Case {
        // Faces 0 to 3 combine weight (1) and slant (2). Face 5 gives neither although its lowest
        // bit is set, while 259 acts as 259 - 256 = 3.
        long face, weight, slant;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {259, 1, 1}};
    for (const Case &c : cases) {
        object_attr_setlong(&b->b_ob, gensym("fontface"), c.face);
        // Neither -1 is a valid answer, so a value left unwritten fails.
        long weight = -1, slant = -1;
        jbox_fontface_to_weight_slant(&b->b_ob, &weight, &slant);
        const long face = object_attr_getlong(&b->b_ob, gensym("fontface"));
        EXPECT_EQ(weight, c.weight) << c.face << " read as " << face;
        EXPECT_EQ(slant, c.slant) << c.face << " read as " << face;
        EXPECT_EQ(jbox_get_font_weight(&b->b_ob), c.weight);
        EXPECT_EQ(jbox_get_font_slant(&b->b_ob), c.slant);
        t_jfont *f = jbox_createfont(&b->b_ob);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(jfont_get_family(f), gensym("Arial"));
        EXPECT_NEAR(jfont_get_font_size(f), 12, 1e-4);
        EXPECT_EQ(jfont_get_weight(f), c.weight);
        EXPECT_EQ(jfont_get_slant(f), c.slant);
        jfont_destroy(f);
    }
    EXPECT_EQ(jbox_createfont(nullptr), nullptr);
}

} // namespace
