/* The font service without a display: resolution through fontconfig, typeface metrics,
   character-height fonts, glyph positions with fallback faces, the glyph line, JUCE's own
   fonts through the service, and bad names and texts. */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "fontexercise.h"
#include "fontstest.h"
#include "testconsole.h"
#include "toolkit/font.h"
#include "toolkit/fontservice.h"
#include "toolkit/glyphline.h"
#include "toolkit/typeface.h"

using namespace zovtest;
using zov::toolkit::CharacterHeightFont;
using zov::toolkit::FaceMetrics;
using zov::toolkit::Font;
using zov::toolkit::Typeface;
using zov::toolkit::typefaceFor;

namespace {

// The font service is installed once, before the first test of the suite, so typefaces looked up
// by the tests and by JUCE come from it.
class Fonts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zov::toolkit::installFontService(); }
};

/* A font over a typeface with the given metrics (no glyphs). */
Font fontWithMetrics(double ascender, double descender)
{
    // The descender is passed as a negative number, since it lies below the baseline, and the line
    // height is the sum of both distances.
    Typeface::Ptr typeface = new Typeface("Injected", FaceMetrics{ascender, -descender, ascender + descender});
    return Font(juce::Font(juce::Typeface::Ptr(typeface.get())));
}

// Gives "A", which the Arial face has, followed by a character that it lacks, so that one text
// needs both the face itself and a fallback.
juce::String twoCharacters()
{
    juce::String text("A");
    text << juce::String::charToString(dejaVuOnlyCharacter());
    return text;
}

} // namespace

TEST_F(Fonts, MetricsFollowTheTruncatedAscentAndTheDescent)
{
    Font font = fontWithMetrics(952.7, 243.3);
    auto *typeface = dynamic_cast<Typeface *>(font.juceFont().getTypefacePtr().get());
    ASSERT_NE(typeface, nullptr);
    EXPECT_FLOAT_EQ(typeface->getAscent(), static_cast<float>(952.0 / 1195.3));
    EXPECT_FLOAT_EQ(typeface->getDescent(), static_cast<float>(243.3 / 1195.3));
    EXPECT_FLOAT_EQ(typeface->getHeightToCharHeightRatio(), static_cast<float>(1195.3 / 1024.0));
    EXPECT_FLOAT_EQ(typeface->getHeightToPointsFactor(), static_cast<float>(1024.0 / 1195.3));
    font.setCharacterHeight(12.0f);
    // A character height of 12 becomes a font height of 12 * 1195.3 / 1024, about 14.007. Reading
    // the character height back must undo this exactly enough to give 12 again.
    EXPECT_NEAR(font.juceFont().getHeight(), 14.007, 0.001);
    EXPECT_FLOAT_EQ(font.getCharacterHeight(), 12.0f);
    EXPECT_NEAR(font.juceFont().getHeightInPoints(), 12.0f, 1e-4);
}

// With zero metrics the ratio is 0, and multiplying or dividing by it would give a height of
// nothing or a value that is not finite. The character height is then used as the font height, and
// the factor to points falls back to 1.
TEST_F(Fonts, ARatioOfZeroTakesTheCharacterHeightAsTheHeight)
{
    Font font = fontWithMetrics(0.0, 0.0);
    font.setCharacterHeight(12.0f);
    EXPECT_FLOAT_EQ(font.juceFont().getHeight(), 12.0f);
    EXPECT_FLOAT_EQ(font.getCharacterHeight(), 12.0f);
    auto *typeface = dynamic_cast<Typeface *>(font.juceFont().getTypefacePtr().get());
    ASSERT_NE(typeface, nullptr);
    EXPECT_EQ(typeface->getAscent(), 0.0f);
    EXPECT_EQ(typeface->getHeightToPointsFactor(), 1.0f);
    EXPECT_EQ(typeface->getStringWidth("abc"), 0.0f);
}

TEST_F(Fonts, FamiliesResolveThroughTheAliases)
{
    // The expected file names depend on the fonts and aliases that fontconfig offers the test run.
    // A family it does not know ends at DejaVu Sans.
    const struct {
        const char *family;
        bool bold, italic;
        const char *file;
    } cases[] = {
        {"Arial", false, false, "LiberationSans-Regular.ttf"},
        {"Arial", true, false, "LiberationSans-Bold.ttf"},
        {"Arial", false, true, "LiberationSans-Italic.ttf"},
        {"Times New Roman", false, false, "LiberationSerif-Regular.ttf"},
        {"Courier", false, false, "LiberationMono-Regular.ttf"},
        {"Courier New", false, false, "LiberationMono-Regular.ttf"},
        {"Geneva", false, false, "DejaVuSans.ttf"},
        {"Sans Serif", false, false, "DejaVuSans.ttf"},
        {"<Sans-Serif>", false, false, "DejaVuSans.ttf"},
        {"<Serif>", false, false, "DejaVuSerif.ttf"},
        {"<Monospaced>", false, false, "DejaVuSansMono.ttf"},
        {"Lato", false, false, "Lato-Regular.ttf"},
        /* Never parsed as a fontconfig name: no weight is picked from it. */
        {"Arial:weight=200", false, false, "DejaVuSans.ttf"},
        {"No Such Family", false, false, "DejaVuSans.ttf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(faceFileOf(c.family, c.bold, c.italic), c.file) << c.family << " " << c.bold << c.italic;
}

TEST_F(Fonts, PinnedFacesHaveTheirRatios)
{
    const struct {
        const char *family;
        double ratio;
    } cases[] = {
        {"Arial", 1144.0 / 1024.0},
        {"DejaVu Sans", 1191.5 / 1024.0},
        {"Lato", 1023.68 / 1024.0},
    };
    for (const auto &c : cases) {
        Typeface::Ptr typeface = typefaceFor(c.family, false, false);
        EXPECT_NEAR(typeface->getHeightToCharHeightRatio(), c.ratio, 1e-5) << c.family;
    }
    Typeface::Ptr arial = typefaceFor("Arial", false, false);
    // The numbers hang together: 927 above and 217 below the baseline make 1144, and 1144 / 1024
    // is 1.1171875. A character height of 12 therefore gives a font height of 13.40625, a value
    // that other tests here reuse.
    EXPECT_FLOAT_EQ(arial->getHeightToCharHeightRatio(), 1.1171875f);
    EXPECT_FLOAT_EQ(arial->getAscent(), 927.0f / 1144.0f);
    EXPECT_FLOAT_EQ(arial->getDescent(), 217.0f / 1144.0f);
    EXPECT_FLOAT_EQ(arial->getAscent() + arial->getDescent(), 1.0f);
    CharacterHeightFont font("Arial", 12.0f, juce::Font::plain);
    EXPECT_FLOAT_EQ(font.juceFont().getHeight(), 13.40625f);
    EXPECT_FLOAT_EQ(font.getCharacterHeight(), 12.0f);
    EXPECT_TRUE(font.isCharacterHeight());
}

TEST_F(Fonts, FixedWidthAndTheWidthOfM)
{
    EXPECT_TRUE(typefaceFor("Courier New", false, false)->isFixedWidth());
    EXPECT_FALSE(typefaceFor("Arial", false, false)->isFixedWidth());
    Typeface::Ptr arial = typefaceFor("Arial", false, false);
    // The ratio is the width of "M" in font heights, so it must equal the measured string width
    // exactly. It is asked for again at the end to show that a repeated call answers the same.
    const float m = arial->getWidthToHeightRatioForM();
    EXPECT_GT(m, 0.5f);
    EXPECT_LT(m, 1.0f);
    EXPECT_EQ(m, arial->getStringWidth("M"));
    EXPECT_EQ(arial->getWidthToHeightRatioForM(), m);
}

/* DejaVu Math TeX Gyre has no italic: asked for one, its outlines lean right. */
TEST_F(Fonts, AMissingItalicIsSynthesisedByShearing)
{
    Typeface::Ptr upright = typefaceFor("DejaVu Math TeX Gyre", false, false);
    Typeface::Ptr italic = typefaceFor("DejaVu Math TeX Gyre", false, true);
    // Both typefaces share one face, so any difference between their outlines comes from the shear
    // and not from another font file.
    ASSERT_EQ(upright->face(), italic->face());
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    upright->getGlyphPositions("l", glyphs, offsets);
    ASSERT_EQ(glyphs.size(), 1);
    juce::Path straight, leaning;
    ASSERT_TRUE(upright->getOutlineForGlyph(glyphs[0], straight));
    ASSERT_TRUE(italic->getOutlineForGlyph(glyphs[0], leaning));
    /* Outlines are in font heights, y down: the ascender is above the baseline, and the
       shear moves it right. */
    EXPECT_LT(straight.getBounds().getY(), -0.5f);
    // The shear adds -0.15 * y to x. With y pointing down, a point 0.6 above the baseline has y =
    // -0.6 and moves right by 0.09, while points on the baseline stay where they are.
    straight.applyTransform(juce::AffineTransform::shear(-0.15f, 0.0f));
    const auto a = straight.getBounds(), b = leaning.getBounds();
    EXPECT_FLOAT_EQ(a.getX(), b.getX());
    EXPECT_FLOAT_EQ(a.getRight(), b.getRight());
    EXPECT_FLOAT_EQ(a.getY(), b.getY());
    EXPECT_GT(b.getRight(), upright->getStringWidth("l") * 0.5f);
    /* Liberation Sans has an italic face: nothing is synthesised. */
    EXPECT_EQ(faceFileOf("Arial", false, true), "LiberationSans-Italic.ttf");
}

TEST_F(Fonts, FlagsTakePartInEquality)
{
    /* Made the same way, but with its height set as the toolkit's. */
    juce::Font same;
    same.setTypefaceName("Arial");
    // This is 12 * 1144 / 1024, the height that a character height of 12 gives Arial. The two JUCE
    // fonts are therefore equal, and the flag alone makes the toolkit fonts differ.
    same.setHeight(13.40625f);
    Font byHeight{same};
    CharacterHeightFont byCharacterHeight("Arial", 12.0f, juce::Font::plain);
    EXPECT_FALSE(byHeight.isCharacterHeight());
    EXPECT_EQ(byHeight.juceFont(), byCharacterHeight.juceFont());
    EXPECT_NE(byHeight, byCharacterHeight);
    Font copy = byCharacterHeight;
    EXPECT_EQ(copy, byCharacterHeight);
    EXPECT_TRUE(copy.isCharacterHeight());
    CharacterHeightFont bold("Arial", 12.0f, juce::Font::bold);
    EXPECT_TRUE(bold.juceFont().isBold());
    EXPECT_EQ(bold.juceFont().getTypefaceName(), "Arial");
}

// A font set by character height recomputes its height when the typeface changes: 12 * 1191.5 /
// 1024 is about 13.963 for DejaVu Sans, against 13.406 for Arial. A font set by plain height keeps
// its 20 whatever the ratio of the new face.
TEST_F(Fonts, ATypefaceChangeKeepsTheCharacterHeight)
{
    CharacterHeightFont font("Arial", 12.0f, juce::Font::plain);
    font.setTypefaceName("DejaVu Sans");
    EXPECT_FLOAT_EQ(font.getCharacterHeight(), 12.0f);
    EXPECT_FLOAT_EQ(font.juceFont().getHeight(), 12.0f * 1191.5f / 1024.0f);
    Font byHeight{juce::Font("Arial", 20.0f, juce::Font::plain)};
    byHeight.setTypefaceName("DejaVu Sans");
    EXPECT_FLOAT_EQ(byHeight.juceFont().getHeight(), 20.0f);
}

TEST_F(Fonts, CharacterHeightsIgnoreNonFiniteValuesAndClamp)
{
    CharacterHeightFont font("Arial", 12.0f, juce::Font::plain);
    // None of these values may reach the stored height, so the font still reports the 12 it was
    // made with after each of them.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        font.setCharacterHeight(bad);
        EXPECT_FLOAT_EQ(font.getCharacterHeight(), 12.0f);
    }
    // The limits apply to the font height, after the ratio is taken in: the huge value ends at
    // 10000, and 0 ends at 0.1 instead of a font without height.
    font.setCharacterHeight(1.0e9f);
    EXPECT_FLOAT_EQ(font.juceFont().getHeight(), 10000.0f);
    font.setCharacterHeight(0.0f);
    EXPECT_FLOAT_EQ(font.juceFont().getHeight(), 0.1f);
}

TEST_F(Fonts, FallbackGlyphsReportTheirFace)
{
    // Zero would mean that no character was found that the Arial face lacks and DejaVu Sans has,
    // and the rest of the test would prove nothing.
    ASSERT_NE(dejaVuOnlyCharacter(), 0);
    Typeface::Ptr arial = typefaceFor("Arial", false, false);
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    juce::StringArray names;
    bool usedFallback = false;
    arial->getGlyphPositions(twoCharacters(), glyphs, offsets, usedFallback, names);
    ASSERT_EQ(glyphs.size(), 2);
    // There is one offset more than there are glyphs. The last one is where the text ends, so
    // offsets[1] is the width of "A" and offsets[2] that of both characters.
    ASSERT_EQ(offsets.size(), 3);
    EXPECT_TRUE(usedFallback);
    // An empty name stands for the typeface's own face, and a fallback glyph carries the family it
    // was taken from.
    EXPECT_EQ(names, juce::StringArray({"", "DejaVu Sans"}));
    EXPECT_EQ(offsets[0], 0.0f);
    EXPECT_FLOAT_EQ(offsets[1], arial->getStringWidth("A"));
    EXPECT_GT(offsets[2], offsets[1]);
    // A glyph number also carries the slot of the face it belongs to, with 0 for the typeface's
    // own. That is how the outline call below finds the fallback face from the number alone.
    EXPECT_EQ(Typeface::slotOf(glyphs[0]), 0);
    EXPECT_GT(Typeface::slotOf(glyphs[1]), 0);
    juce::Path outline;
    ASSERT_TRUE(arial->getOutlineForGlyph(glyphs[1], outline));
    EXPECT_FALSE(outline.isEmpty());

    /* The font's form scales the offsets by the height. */
    CharacterHeightFont font("Arial", 12.0f, juce::Font::plain);
    juce::Array<int> fontGlyphs;
    juce::Array<float> fontOffsets;
    juce::StringArray fontNames;
    font.getGlyphPositions(twoCharacters(), fontGlyphs, fontOffsets, usedFallback, fontNames);
    ASSERT_EQ(fontOffsets.size(), 3);
    // The typeface measures in font heights, so the font's own offsets are the same numbers
    // multiplied by 13.40625.
    EXPECT_FLOAT_EQ(fontOffsets[2], offsets[2] * font.juceFont().getHeight());
    EXPECT_EQ(fontNames, names);

    /* Text the face has whole reports no fallback. */
    names.clear();
    glyphs.clear();
    offsets.clear();
    arial->getGlyphPositions("AV", glyphs, offsets, usedFallback, names);
    EXPECT_FALSE(usedFallback);
    EXPECT_EQ(names, juce::StringArray({"", ""}));
}

/* The face each character of a mixed line is drawn from, default-ignorable characters
   included: which face shows a character is part of how text looks, so it stays put. */
TEST_F(Fonts, EachCharacterKeepsItsFace)
{
    struct Case {
        juce::juce_wchar character;
        const char *face; /* "" for the line's own face */
    };
    const std::vector<Case> cases = {
        {'a', ""},
        {0x00ad, ""},                 /* soft hyphen */
        {0x200b, ""},                 /* zero-width space */
        {0x200d, ""},                 /* zero-width joiner */
        {0xfe0f, "DejaVu Sans"},      /* variation selector */
        {0x2060, "DejaVu Sans"},      /* word joiner */
        {0x0431, ""},                 /* Cyrillic */
        {0x05d0, ""},                 /* Hebrew */
        {0x0627, "DejaVu Sans"},      /* Arabic */
        {0x2603, "DejaVu Sans"},      /* snowman */
        {0x4e2d, ""},                 /* no test font has it */
        {'z', ""},
    };
    juce::String line;
    for (const Case &c : cases)
        line << juce::String::charToString(c.character);
    Typeface::Ptr arial = typefaceFor("Arial", false, false);
    /* Twice: the second answer comes from what the first remembered. */
    for (int pass = 0; pass < 2; ++pass) {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        juce::StringArray names;
        bool usedFallback = false;
        arial->getGlyphPositions(line, glyphs, offsets, usedFallback, names);
        // Default-ignorable characters get an entry too, so position i in the line and row i of
        // the table are the same character. The loop below relies on this.
        ASSERT_EQ(names.size(), static_cast<int>(cases.size()));
        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_EQ(names[static_cast<int>(i)], juce::String(cases[i].face))
                << std::hex << static_cast<unsigned>(cases[i].character) << " pass " << pass;
        EXPECT_EQ(arial->getStringWidth(line), offsets.getLast()) << "the width alone is the last offset";
    }
}

TEST_F(Fonts, EmptyTextHasNoOffsets)
{
    Typeface::Ptr arial = typefaceFor("Arial", false, false);
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    juce::StringArray names;
    // Starts as true, so the check at the end shows that the call itself sets it to false even for
    // empty text.
    bool usedFallback = true;
    arial->getGlyphPositions("", glyphs, offsets, usedFallback, names);
    EXPECT_TRUE(offsets.isEmpty());
    EXPECT_TRUE(glyphs.isEmpty());
    EXPECT_FALSE(usedFallback);
}

/* Kerning is on and ligatures are off: "AV" is narrower than its letters apart, and "fi"
   stays two glyphs. */
TEST_F(Fonts, PositionsKernWithoutLigatures)
{
    Typeface::Ptr arial = typefaceFor("Arial", false, false);
    // Widths are compared with no fixed number, so the test holds for any kerning amount as long
    // as the pair moves closer together.
    EXPECT_LT(arial->getStringWidth("AV"), arial->getStringWidth("A") + arial->getStringWidth("V"));
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    arial->getGlyphPositions("fi", glyphs, offsets);
    EXPECT_EQ(glyphs.size(), 2);
    EXPECT_EQ(offsets.size(), 3);
}

/* A long text shaped after an earlier version of it (typing, deleting, replacing) gets the
   positions it gets after an unrelated text: kerning across the edit included ("A" then "AV"). */
TEST_F(Fonts, AnEditedLongTextShapesAsAFreshOne)
{
    Typeface::Ptr arial = typefaceFor("Arial", false, false);
    const juce::String base = juce::String::repeatedString("Typing into a long message box keeps its AVATAR words, ", 3);
    const juce::String fallback = juce::String::charToString(dejaVuOnlyCharacter());
    struct Edit {
        juce::String before, after;
    };
    // The edits append, delete, replace the last letter, add a word, insert at the front, change
    // the middle and bring in a fallback character. Appending "V" after "A" matters most, because
    // kerning changes the advance of a glyph that was already there.
    const Edit edits[] = {
        {base + "A", base + "AV"},
        {base + "AV", base + "A"},
        {base + "To", base + "Ta"},
        {base + "word", base + "word V"},
        {base, "X" + base},
        {base + "end", base.replace("long", "LONG") + "end"},
        {base + "A", base + "A" + fallback + "V"},
    };
    auto positions = [&](const juce::String &text) {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        arial->getGlyphPositions(text, glyphs, offsets);
        return std::make_pair(glyphs, offsets);
    };
    const juce::String unrelated = juce::String::repeatedString("0123456789", 10);
    for (const Edit &e : edits) {
        // Shaping the unrelated text first leaves nothing of the sentence to build on, so the next
        // result is a full shaping. The second round shapes the earlier version first, which gives
        // the call something to reuse. Both results must match exactly, with no tolerance for
        // rounding.
        positions(unrelated);
        const auto fresh = positions(e.after);
        positions(e.before);
        const auto edited = positions(e.after);
        EXPECT_EQ(edited.first, fresh.first) << e.after;
        EXPECT_EQ(edited.second, fresh.second) << e.after;
    }
}

TEST_F(Fonts, TheGlyphLineGivesFallbackGlyphsTheirOwnFont)
{
    CharacterHeightFont font("Arial", 12.0f, juce::Font::plain);
    juce::GlyphArrangement line;
    // The line starts at x = 10 with its baseline at y = 20, and the width of 1000 is wide enough
    // that nothing is cut.
    zov::toolkit::addLineOfGlyphs(line, font, twoCharacters(), 10.0f, 20.0f, 1000.0f, false);
    ASSERT_EQ(line.getNumGlyphs(), 2);
    /* A glyph's bounds are as high as its font: the first Arial's, the second DejaVu Sans's
       at the same character height. */
    EXPECT_FLOAT_EQ(line.getGlyph(0).getBounds().getHeight(), 13.40625f);
    // About 13.963, against 13.40625 for Arial. The fallback glyph keeps the character height of
    // 12 and so needs a font height of its own.
    const float dejaVuHeight = 12.0f * 1191.5f / 1024.0f;
    EXPECT_FLOAT_EQ(line.getGlyph(1).getBounds().getHeight(), dejaVuHeight);
    EXPECT_FLOAT_EQ(line.getGlyph(0).getLeft(), 10.0f);
    EXPECT_FLOAT_EQ(line.getGlyph(0).getBaselineY(), 20.0f);
    /* The glyph draws DejaVu Sans's outline of the character. */
    Typeface::Ptr dejaVu = typefaceFor("DejaVu Sans", false, false);
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    dejaVu->getGlyphPositions(juce::String::charToString(dejaVuOnlyCharacter()), glyphs, offsets);
    juce::Path expected, drawn;
    ASSERT_TRUE(dejaVu->getOutlineForGlyph(glyphs[0], expected));
    // Outlines are in font heights around the origin, so the expected one is scaled by the font
    // height and then moved to the glyph's left edge and the baseline at 20.
    expected.applyTransform(juce::AffineTransform::scale(dejaVuHeight).translated(line.getGlyph(1).getLeft(), 20.0f));
    line.getGlyph(1).createPath(drawn);
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_NEAR(drawn.getBounds().getX(), expected.getBounds().getX(), 1e-3);
    EXPECT_NEAR(drawn.getBounds().getBottom(), expected.getBounds().getBottom(), 1e-3);
    EXPECT_NEAR(drawn.getBounds().getWidth(), expected.getBounds().getWidth(), 1e-3);
}

TEST_F(Fonts, TheGlyphLineCurtailsWithAnEllipsisAsJuceDoes)
{
    CharacterHeightFont font("Arial", 12.0f, juce::Font::plain);
    // The text has no full stop of its own, so a dot at the end of a laid-out line can come only
    // from the ellipsis.
    const juce::String text("A line of text much wider than the limit");
    for (bool ellipsis : {false, true}) {
        juce::GlyphArrangement ours, juces;
        zov::toolkit::addLineOfGlyphs(ours, font, text, 0.0f, 0.0f, 60.0f, ellipsis);
        juces.addCurtailedLineOfText(font.juceFont(), text, 0.0f, 0.0f, 60.0f, ellipsis);
        ASSERT_EQ(ours.getNumGlyphs(), juces.getNumGlyphs()) << ellipsis;
        for (int i = 0; i < ours.getNumGlyphs(); ++i) {
            EXPECT_EQ(ours.getGlyph(i).getCharacter(), juces.getGlyph(i).getCharacter()) << i;
            EXPECT_FLOAT_EQ(ours.getGlyph(i).getLeft(), juces.getGlyph(i).getLeft()) << i;
        }
        // Makes sure the line was really cut at 60. Without this the comparison with JUCE could
        // pass on an uncut text.
        EXPECT_LT(ours.getNumGlyphs(), text.length());
        EXPECT_EQ(ours.getGlyph(ours.getNumGlyphs() - 1).getCharacter() == '.', ellipsis);
    }
}

/* Headless, JUCE's own fonts get their typefaces from the service. */
TEST_F(Fonts, JuceFontsMeasureThroughTheService)
{
    juce::Font font("Arial", 20.0f, juce::Font::plain);
    auto *typeface = dynamic_cast<Typeface *>(font.getTypefacePtr().get());
    ASSERT_NE(typeface, nullptr);
    // Comparing the faces shows that the JUCE font got the service's Arial and not just some
    // typeface of the right class. The width is then the typeface's width per font height, times
    // 20.
    EXPECT_EQ(typeface->face(), typefaceFor("Arial", false, false)->face());
    EXPECT_FLOAT_EQ(font.getStringWidthFloat("Hello"), typeface->getStringWidth("Hello") * 20.0f);
    EXPECT_GT(font.getStringWidthFloat("Hello"), 0.0f);
}

/* A look and feel made headless (a popup menu's) points JUCE's typeface lookup at the default
   look: the fonts measured after it still come from the service. */
TEST_F(Fonts, ALookAndFeelMadeLaterLeavesJuceFontsWithTheService)
{
    { juce::LookAndFeel_V2 another; }
    // The cache is emptied so that the font below has to look its typeface up again. A typeface
    // cached by an earlier test would hide what the new look and feel changed.
    juce::Typeface::clearTypefaceCache();
    juce::Font font("Arial", 20.0f, juce::Font::bold);
    auto *typeface = dynamic_cast<Typeface *>(font.getTypefacePtr().get());
    ASSERT_NE(typeface, nullptr) << "the font's typeface is JUCE's own";
    EXPECT_EQ(typeface->face(), typefaceFor("Arial", true, false)->face());
}

TEST_F(Fonts, ASecondLayoutOpensNoFile)
{
    CharacterHeightFont font("Arial", 12.0f, juce::Font::plain);
    juce::GlyphArrangement first, second;
    zov::toolkit::addLineOfGlyphs(first, font, twoCharacters() + " text", 0.0f, 0.0f, 1000.0f, false);
    // Read after the first layout, which may open files for Arial and for the fallback. The second
    // layout has the same text and must find everything already loaded.
    const long opened = zov::toolkit::fontFilesOpened();
    zov::toolkit::addLineOfGlyphs(second, font, twoCharacters() + " text", 0.0f, 0.0f, 1000.0f, false);
    EXPECT_EQ(zov::toolkit::fontFilesOpened(), opened);
    EXPECT_EQ(second.getNumGlyphs(), first.getNumGlyphs());
}

/* Names come from patcher files: any bytes give a typeface with a face. */
TEST_F(Fonts, NamesOfAnyBytesGiveATypeface)
{
    // The third name gives its length of 10 because a zero byte sits in its middle. The others are
    // broken UTF-8, a name of 10 KB and an empty one.
    const std::string names[] = {
        std::string("\xff\xfe\xc0\x80 broken"),
        std::string(10 * 1024, 'x'),
        std::string("Arial\0Bold", 10),
        std::string("\xed\xa0\x80"), /* a lone surrogate */
        std::string(),
    };
    for (const std::string &name : names) {
        Typeface::Ptr typeface = typefaceFor(name, false, false);
        ASSERT_NE(typeface, nullptr);
        EXPECT_TRUE(typeface->hasFace()) << name.size();
        // Having a face is not enough: the typeface must also give ordinary text a width.
        EXPECT_GT(typeface->getStringWidth("abc"), 0.0f) << name.size();
    }
}

/* Four threads measure the same typefaces, fallbacks included, and agree. */
TEST_F(Fonts, ThreadsMeasureAlike)
{
    const juce::String text = twoCharacters() + juce::String(" and some text");
    // Measured on this thread before the others start, so it is a reference that no concurrent
    // call has touched.
    const float expected = typefaceFor("Arial", false, false)->getStringWidth(text);
    std::vector<float> widths(4);
    std::vector<std::thread> threads;
    // Each thread writes just its own element of widths, and the elements are read after the
    // joins, so the vector needs no lock.
    for (size_t t = 0; t < widths.size(); ++t)
        threads.emplace_back([&widths, &text, t] {
            float w = 0.0f;
            for (int i = 0; i < 50; ++i) {
                // Mixes lookups of different typefaces into the measuring: step 0 asks for Lato
                // italic, step 1 for upright Arial and step 3 for Arial italic. The width measured
                // right after must not be affected.
                Typeface::Ptr typeface = typefaceFor(i % 2 ? "Arial" : "Lato", false, i % 3 == 0);
                w = typefaceFor("Arial", false, false)->getStringWidth(text);
                typeface->getWidthToHeightRatioForM();
            }
            widths[t] = w;
        });
    for (std::thread &t : threads)
        t.join();
    for (float w : widths)
        EXPECT_EQ(w, expected);
}

/* The fuzz target's checks (tests/fuzz/fonts.cpp) on its seeds and on names and texts of
   every awkward kind. */
/* Long texts, each thread editing its own, share a face's kept text: every width is the one
   measured alone. */
TEST_F(Fonts, ThreadsShapeLongTextsAlike)
{
    Typeface::Ptr arial = typefaceFor("Arial", false, false);
    const juce::String base = juce::String::repeatedString("AVATAR To Ta words ", 5);
    // The texts of one thread differ in the last digit alone, which runs from 0 to 6 and starts
    // again, so each step is a small edit of the one before. The thread number in front of it
    // keeps the texts of two threads apart.
    auto textOf = [&](size_t thread, int step) { return base + juce::String(thread) + juce::String(step % 7); };
    constexpr size_t kThreads = 4;
    std::vector<std::vector<float>> expected(kThreads), widths(kThreads);
    // All reference widths are taken on one thread, before any other thread can change what the
    // face remembers.
    for (size_t t = 0; t < kThreads; ++t)
        for (int i = 0; i < 50; ++i)
            expected[t].push_back(arial->getStringWidth(textOf(t, i)));
    std::vector<std::thread> threads;
    // The outer vectors already have their full size, so a thread that appends to its own inner
    // vector moves nothing that another thread uses.
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                widths[t].push_back(arial->getStringWidth(textOf(t, i)));
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(widths, expected);
}

TEST_F(Fonts, ExercisedInputs)
{
    // Up to the first newline is the family name, and its first byte sets the style: 1 is bold, 2
    // italic and 3 both. Some literals are split in two because a letter such as "A" or "b" right
    // after a hexadecimal escape would be read as another digit of it. Those with zero bytes state
    // their length.
    std::vector<std::string> inputs = {
        std::string("Arial\nplain"),
        std::string("\x01" "Arial\nbold \xff\xfe"),
        std::string("\x02No Such\n\xed\xa0\x80 lone"),
        std::string("\x03\n"),
        std::string(10 * 1024, 'n') + "\n" + std::string(2000, 'W'),
        std::string("Lato\0\n\0\0", 8),
        std::string("Courier\n\xf4\x90\x80\x80 \xc0\xaf"),
        std::string("Arial\n\xff\xfe a \xc0\x80"),
        std::string("Arial\na\xed\xa0\x80" "b"),
        std::string("Arial\n\xf4\x8f\xbf\xbf"),
        std::string("Arial\ntab\there\nline"),
    };
    // The seed files directly inside the folder are added as they are, without looking into
    // subfolders. A file that cannot be read stops the test.
    for (const juce::File &seed :
         juce::File(ZOV_FONT_SEEDS).findChildFiles(juce::File::findFiles, false)) {
        juce::MemoryBlock data;
        ASSERT_TRUE(seed.loadFileAsData(data));
        inputs.emplace_back(static_cast<const char *>(data.getData()), data.getSize());
    }
    ASSERT_GE(inputs.size(), 10u);
    for (const std::string &input : inputs) {
        // A failure names the first 40 bytes of its input, which keeps the inputs of several
        // kilobytes out of the report.
        SCOPED_TRACE(input.substr(0, 40));
        exerciseFonts(input);
    }
}

/* With no font file at all (fontconfig without folders, in a child process of its own, so
   that this process's fontconfig keeps its fonts): zero metrics, text without width, and one
   console line naming the family, however often it is asked for. */
TEST(FontsWithoutFilesDeathTest, ATypefaceWithoutAFaceHasZeroMetricsAndSaysSoOnce)
{
    // In this style the child starts the test program anew instead of continuing from a fork, so
    // fontconfig has not been set up there yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child points fontconfig at an empty configuration before the first lookup, because the
    // configuration is read when fontconfig starts. Regular and bold are both asked for, so two
    // lookups of one family must leave a single console line. The child cannot report through the
    // parent's expectations, so its exit code carries the verdict: 0 when both conditions hold, 1
    // otherwise.
    EXPECT_EXIT(
        {
            const juce::File conf = juce::File::createTempFile(".conf");
            conf.replaceWithText("<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
            setenv("FONTCONFIG_FILE", conf.getFullPathName().toRawUTF8(), 1);
            Typeface::Ptr regular = typefaceFor("Arial", false, false);
            Typeface::Ptr bold = typefaceFor("Arial", true, false);
            const std::vector<std::string> texts = consoleTexts();
            conf.deleteFile();
            const bool faceless = !regular->hasFace() && !bold->hasFace() && regular->getAscent() == 0.0f &&
                                  regular->getHeightToCharHeightRatio() == 0.0f &&
                                  regular->getStringWidth("abc") == 0.0f;
            const bool toldOnce = texts.size() == 1 && texts[0].find("\"Arial\"") != std::string::npos;
            std::exit(faceless && toldOnce ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
