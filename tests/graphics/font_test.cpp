/*
 * Tests fonts made, changed and measured through the jfont calls, the font held inside a drawing
 * context, and the queries on font lists and names. Many expectations rest on one relation: a font
 * is sized by its character height, and the toolkit height is that size times a ratio that depends
 * on the typeface. Changing the family therefore moves the height while the size read back stays.
 * The exact figures depend on the installed test fonts and on the font service, which must be
 * running before the tests start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "graphicstest.h"
#include "graphics/graphicsinternal.h"
#include "kernel/memory.h"
#include "testconsole.h"
#include "toolkit/desktop.h"
#include "toolkit/fonttables.h"

namespace {

using zovtest::Canvas;

// Owns one reference and gives it back at the end of the scope, also when an ASSERT leaves the
// test early. Copying is deleted because two holders would release the same reference twice. The
// conversion lets a holder be passed straight to the jfont calls.
struct FontHolder {
    explicit FontHolder(t_jfont *f) : font(f) {}
    ~FontHolder() { jfont_destroy(font); }
    FontHolder(const FontHolder &) = delete;
    FontHolder &operator=(const FontHolder &) = delete;
    t_jfont *operator->() const { return font; }
    operator t_jfont *() const { return font; }
    t_jfont *font;
};

// The toolkit height, not the character height that jfont_get_font_size reports. The extents start
// zeroed, so a call that writes nothing gives 0.
double heightOf(t_jfont *f)
{
    t_jgraphics_font_extents e{};
    jfont_extents(f, &e);
    return e.height;
}

TEST(Fonts, SizesAreCharacterHeights)
{
    // Liberation Sans (the test fonts' Arial): ascent 1854, descent 434 at 2048 units.
    FontHolder arial(jfont_create("Arial", 0, 0, 12));
    // 12 * (1854 + 434) / 2048 = 13.40625.
    EXPECT_NEAR(heightOf(arial), 13.40625, 1e-4);
    EXPECT_NEAR(jfont_get_font_size(arial), 12.0, 1e-5);
    EXPECT_NEAR(jfont_get_heighttocharheightratio(arial), 13.40625 / 12, 1e-5);
    t_jgraphics_font_extents e{};
    jfont_extents(arial, &e);
    EXPECT_NEAR(e.ascent + e.descent, e.height, 1e-4);
    EXPECT_EQ(e.max_x_advance, 0);
    EXPECT_EQ(e.max_y_advance, 0);
    // Starting at -1 shows that both values are really written: an empty string has no width but
    // keeps the full line height.
    double width = -1, height = -1;
    jfont_text_measure(arial, "", &width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_NEAR(height, 13.40625, 1e-4);

    // Whatever the typeface, the size read back is the size given.
    for (const char *family : {"Arial", "DejaVu Sans", "Lato", "Times", "no such family at all"}) {
        FontHolder f(jfont_create(family, 0, 1, 17));
        EXPECT_NEAR(jfont_get_font_size(f), 17.0, 1e-4) << family;
        EXPECT_NEAR(heightOf(f), 17.0 * jfont_get_heighttocharheightratio(f), 1e-3) << family;
    }
}

TEST(Fonts, ChangingFamilyOrStyleKeepsTheCharacterHeight)
{
    FontHolder f(jfont_create("Arial", 0, 0, 20));
    jfont_set_family(f, gensym("DejaVu Sans"));
    EXPECT_EQ(jfont_get_family(f), gensym("DejaVu Sans"));
    EXPECT_NEAR(jfont_get_font_size(f), 20.0, 1e-4);
    // DejaVu Sans is taller per em than Liberation Sans: the toolkit height follows.
    EXPECT_GT(heightOf(f), 20.0 * 13.40625 / 12 + 0.5);
    jfont_set_weight(f, 1);
    jfont_set_slant(f, 1);
    EXPECT_EQ(jfont_get_weight(f), 1);
    EXPECT_EQ(jfont_get_slant(f), 1);
    EXPECT_NEAR(jfont_get_font_size(f), 20.0, 1e-4);
    // A null family and a null font are both ignored, so the family set before must still be
    // there.
    jfont_set_family(f, nullptr);
    jfont_set_family(nullptr, gensym("Arial"));
    EXPECT_EQ(jfont_get_family(f), gensym("DejaVu Sans"));
}

TEST(Fonts, SlantAndWeightAreAnyNonzeroOnCreationButExactlyOneWhenSet)
{
    // The arguments are slant, then weight. The values 2 and 7 count as on here, while the same
    // values given to the setters below switch the style off.
    FontHolder f(jfont_create("Arial", 2, 7, 12));
    EXPECT_EQ(jfont_get_slant(f), 1);
    EXPECT_EQ(jfont_get_weight(f), 1);
    jfont_set_slant(f, 2);
    jfont_set_weight(f, 7);
    EXPECT_EQ(jfont_get_slant(f), 0);
    EXPECT_EQ(jfont_get_weight(f), 0);
    jfont_set_underline(f, 0x100); // the low byte is 0
    EXPECT_EQ(jfont_get_underline(f), 0);
    jfont_set_underline(f, 0x101);
    EXPECT_EQ(jfont_get_underline(f), 1);
}

TEST(Fonts, SizesOutOfRangeAreLimited)
{
    // Character heights are kept within 0.1...10,000; the toolkit height (the character height
    // times the ratio) is limited to the same range by the toolkit.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double size;
        double expected;
    } cases[] = {{std::nan(""), 0.1}, {-inf, 0.1}, {inf, 10000}, {1e300, 10000},
                 {0, 0.1},            {-5, 0.1},   {0.05, 0.1},  {5000, 5000}};
    for (const Case &c : cases) {
        // Each size is tried on both routes, set on an existing font and given at creation, and
        // the two must be limited alike.
        FontHolder f(jfont_create("Arial", 0, 0, 30));
        jfont_set_font_size(f, c.size);
        FontHolder made(jfont_create("Arial", 0, 0, c.size));
        const double ratio = jfont_get_heighttocharheightratio(f);
        // The second limit shows only at the top. For 1e300 the size becomes 10,000, the height
        // would be 11,172 and is cut to 10,000, and the size read back is 10,000 / 1.1172 = 8951.
        // For 5000 the height is 5586 and stays.
        const double height = std::min(c.expected * ratio, 10000.0);
        for (t_jfont *font : {f.font, made.font}) {
            EXPECT_NEAR(heightOf(font), height, height * 1e-4) << c.size;
            EXPECT_NEAR(jfont_get_font_size(font), height / ratio, height * 1e-4) << c.size;
        }
    }
}

TEST(Fonts, EqualityCountsAndNulls)
{
    FontHolder a(jfont_create("Arial", 0, 0, 12));
    FontHolder b(jfont_create("Arial", 0, 0, 12));
    EXPECT_EQ(jfont_isequalto(a, b), 1);
    jfont_set_underline(b, 1);
    EXPECT_EQ(jfont_isequalto(a, b), 0);
    EXPECT_EQ(jfont_isequalto(a, nullptr), 0);
    EXPECT_EQ(jfont_isequalto(nullptr, nullptr), 0);
    // A toolkit font of the same height but not given as a character height differs.
    t_jfont plain;
    // Only the toolkit font is taken over, so the two have the same height and differ just in how
    // the size was given.
    plain.font = zov::toolkit::Font(a->font.juceFont());
    EXPECT_EQ(jfont_isequalto(a, &plain), 0);

    // Taking a reference returns the same font, not a copy. The destroy below drops only that
    // extra reference, so the holder's own must still keep the font usable.
    EXPECT_EQ(jfont_reference(a), a.font);
    jfont_destroy(a); // back to one reference
    EXPECT_NEAR(jfont_get_font_size(a), 12, 1e-4);

    jfont_destroy(nullptr);
    jfont_set_font_size(nullptr, 3);
    // A null font answers with neutral values: size 0, the empty symbol, no slant, and a ratio of
    // 1.
    EXPECT_EQ(jfont_get_font_size(nullptr), 0.0);
    EXPECT_EQ(jfont_get_family(nullptr), gensym(""));
    EXPECT_EQ(jfont_get_slant(nullptr), 0);
    EXPECT_EQ(jfont_get_heighttocharheightratio(nullptr), 1.0);
}

TEST(Fonts, EmDimensionsAreTheLetterM)
{
    FontHolder f(jfont_create("Arial", 0, 0, 12));
    double w = -1, h = -1, mw = 0, mh = 0;
    jfont_get_em_dimensions(f, &w, &h);
    jfont_text_measure(f, "M", &mw, &mh);
    EXPECT_NEAR(h, 13.40625, 1e-4);
    EXPECT_NEAR(w, mw, 1e-3);
    EXPECT_GT(w, 8);
    // A null font must leave the outputs alone, so the -7 has to survive.
    double untouched = -7;
    jfont_get_em_dimensions(nullptr, &untouched, &untouched);
    EXPECT_EQ(untouched, -7);
}

TEST(Fonts, OldFontNumbersGoThroughTheFontTables)
{
    // Covers three outcomes: a number with a name gives that family, a number registered with an
    // empty name gives Courier, and numbers not added here give Arial.
    fontinfo_add(nullptr, 4242, gensym("DejaVu Serif"));
    fontinfo_add(nullptr, 4243, gensym(""));
    struct Case {
        int number;
        const char *family;
    } cases[] = {{4242, "DejaVu Serif"}, {4243, "Courier"}, {31000, "Arial"}, {1 << 20, "Arial"}};
    for (const Case &c : cases) {
        FontHolder f(jfont_create_from_zovfont(c.number, 10));
        EXPECT_STREQ(jfont_get_family(f)->s_name, c.family) << c.number;
        EXPECT_NEAR(jfont_get_font_size(f), 10, 1e-4);
    }
}

TEST(Fonts, TheContextFontIsAFontInPlace)
{
    Canvas c;
    jgraphics_select_font_face(c.g, "Arial", 0, 0);
    jgraphics_set_font_size(c.g, 18);
    jgraphics_set_underline(c.g, 1);
    // The address of the context's own font goes straight to the jfont calls. It lives inside the
    // state, so it must not be put in a FontHolder, which would destroy it.
    EXPECT_EQ(jfont_get_underline(&c.g->state->font), 1);
    // Choosing a new face keeps the size of 18 but clears the underline.
    jgraphics_select_font_face(c.g, "DejaVu Sans", 1, 0);
    EXPECT_NEAR(jfont_get_font_size(&c.g->state->font), 18, 1e-4);
    EXPECT_EQ(jfont_get_underline(&c.g->state->font), 0);
    EXPECT_EQ(jfont_get_slant(&c.g->state->font), 1);

    FontHolder arial(jfont_create("Arial", 0, 0, 12));
    // The font is part of the saved state: size 12 applies until the restore, after which 18 is
    // back.
    jgraphics_save(c.g);
    jgraphics_select_jfont(c.g, arial);
    t_jgraphics_font_extents e{};
    jgraphics_font_extents(c.g, &e);
    EXPECT_NEAR(e.height, 13.40625, 1e-4);
    double w1 = 0, w2 = 0, h = 0;
    jgraphics_text_measure(c.g, "hello", &w1, &h);
    jfont_text_measure(arial, "hello", &w2, &h);
    // Compared without a tolerance: the context and the font itself must measure the same text
    // identically.
    EXPECT_EQ(w1, w2);
    jgraphics_restore(c.g);
    EXPECT_NEAR(jfont_get_font_size(&c.g->state->font), 18, 1e-4);
    EXPECT_EQ(jgraphics_getfontscale(), 1.0);
}

TEST(FontList, StyleFacesMergeIntoTheirFamilies)
{
    // The first list is what is installed, the second what must remain, compared in order and with
    // exact case. A style face goes only when its family is itself in the list.
    struct Case {
        std::vector<const char *> installed;
        std::vector<const char *> listed;
    } cases[] = {
        {{"Alpha", "Alpha Bold", "Alpha Bold Oblique", "Alpha Italic", "Alpha BoldItalic"}, {"Alpha"}},
        {{"Alpha", "Alpha Oblique"}, {"Alpha", "Alpha Oblique"}}, // no ending matches " Oblique"
        {{"Beta Bold"}, {"Beta Bold"}},
        {{"beta", "Beta Bold"}, {"beta", "Beta Bold"}},            // the base must match in case
        {{"BETA PLAIN", "Beta Bold"}, {"BETA PLAIN"}},             // "plain" in any case
        {{"Gamma  ", "Gamma Bold"}, {"Gamma  ", "Gamma Bold"}},    // the list must hold the base exactly
        {{"Gamma", "Gamma   Bold"}, {"Gamma"}},                    // trailing blanks of the base go
        {{"Delta Bold", "Delta Bold Italic"}, {"Delta Bold"}},     // base "Delta Bold" is listed
        {{}, {}},
    };
    for (const Case &c : cases) {
        juce::StringArray names;
        for (const char *n : c.installed)
            names.add(n);
        zov::graphics::mergeStyleFaces(names);
        juce::StringArray expected;
        for (const char *n : c.listed)
            expected.add(n);
        EXPECT_EQ(names, expected) << names.joinIntoString("|");
    }
}

TEST(FontList, InstalledFacesAreListedByFamilyOrFullName)
{
    long count = 0;
    t_symbol **list = nullptr;
    ASSERT_EQ(jfont_getfontlist(&count, &list), ZOV_ERR_NONE);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> names;
    for (long i = 0; i < count; ++i)
        names.push_back(list[i]->s_name);
    // The array is the caller's to free. The names are copied into strings first, so the checks
    // below don't depend on it.
    sysmem_freeptr(list);
    const auto has = [&names](const char *n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    // Lato's plain face is "Lato Regular" to fontconfig: listed as its family, its styles merged.
    for (const char *n : {"Lato", "DejaVu Sans", "Liberation Sans", "Liberation Mono"})
        EXPECT_TRUE(has(n)) << n;
    for (const char *n : {"Lato Regular", "Lato Bold", "DejaVu Sans Bold", "Liberation Sans Bold Italic"})
        EXPECT_FALSE(has(n)) << n;
}

TEST(FontNames, FixedWidthAndDefaults)
{
    EXPECT_EQ(jfont_isfixedwidth("Courier"), 1);
    EXPECT_EQ(jfont_isfixedwidth("DejaVu Sans Mono"), 1);
    EXPECT_EQ(jfont_isfixedwidth("Arial"), 0);
    EXPECT_EQ(jfont_isfixedwidth(nullptr), 0);
    EXPECT_STREQ(jfont_get_default_fixedwidth_name(), "DejaVu Sans Mono");
    EXPECT_EQ(jfont_isfixedwidth(jfont_get_default_fixedwidth_name()), 1);

    // Room for five characters and the terminator, so the name must be cut to fit and still be
    // terminated.
    char small[6];
    jfont_copy_juce_default_fontname(small, sizeof small);
    EXPECT_EQ(std::strlen(small), 5u);
    char name[128] = "x";
    jfont_copy_juce_platform_fontname(nullptr, 0);
    jfont_copy_juce_platform_fontname(name, sizeof name);
    char expected[128];
    jfont_copy_juce_default_fontname(expected, sizeof expected);
    EXPECT_STREQ(name, expected);
    EXPECT_GT(std::strlen(name), 0u);
}

TEST(FontNames, HasGlyphAnswersArialOnlyWithoutNativeText)
{
    // The setting is shared by the whole process, so it is put back at the end. The checks are
    // EXPECT and not ASSERT, which would return early and leave it changed for later tests.
    const long saved = jgraphics_getnativetextrendering();
    jgraphics_setnativetextrendering(0);
    // With native text off the character isn't looked at: only the exact name "Arial" gives 1, and
    // "arial" gives 0.
    EXPECT_EQ(jgraphics_fontname_hasglyph("Arial", 'a'), 1);
    EXPECT_EQ(jgraphics_fontname_hasglyph("Arial", 0x2603), 1);
    EXPECT_EQ(jgraphics_fontname_hasglyph("DejaVu Sans", 'a'), 0);
    EXPECT_EQ(jgraphics_fontname_hasglyph("arial", 'a'), 0);
    EXPECT_EQ(jgraphics_fontname_hasglyph(nullptr, 'a'), 0);
    jgraphics_setnativetextrendering(1);
    EXPECT_NE(jgraphics_fontname_hasglyph("DejaVu Sans", 'a'), 0);
    jgraphics_setnativetextrendering(saved);
}

} // namespace
