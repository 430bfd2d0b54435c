/*
 * Checks text drawing, glyph layout and text measuring through the jgraphics, jfont and
 * jtextlayout calls, reading pixels back from small canvases and glyph positions from the layouts.
 * Most cases fill a Layout, which holds one t_jtextlayout and the font last given to it, and
 * compare its boxes, lines and characters with widths that widthOf measures without a layout.
 * Drawing cases then put the same layout on one or more canvases and compare the ink. The last two
 * tests touch shared state: one flips the process-wide rendering switches, the other runs
 * measuring and drawing on two threads at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "graphicstest.h"
#include "graphics/graphicsinternal.h"
#include "testconsole.h"
#include "toolkit/desktop.h"

namespace {

using zovtest::Canvas;

const char *const kSnowman = "\xE2\x98\x83"; // U+2603: DejaVu Sans has it, Liberation Sans (Arial) lacks it

// Owns a text layout and the font it was last set with, and frees both at the end of the scope, so
// a failed ASSERT that leaves a test early leaks neither. The layout exists from construction on,
// the font only after set, so fontHeight and ascent need a set before them.
struct Layout {
    Layout() : tl(jtextlayout_create()) {}
    ~Layout()
    {
        jtextlayout_destroy(tl);
        jfont_destroy(font);
    }
    // A copy would hold the same two pointers, and the second destructor would free them again.
    Layout(const Layout &) = delete;
    Layout &operator=(const Layout &) = delete;

    // Lays the text out anew, with the box corner at x, y. May be called repeatedly: the previous
    // font is released first, which on the first call means passing the initial null. The new font
    // is kept because fontHeight and ascent query it later. Text arrives as a std::string, so a
    // null text has to go through jtextlayout_set directly.
    Layout &set(const std::string &text, double x, double y, double w, double h, long j, long flags,
                const char *family = "Arial", double size = 12)
    {
        jfont_destroy(font);
        font = jfont_create(family, 0, 0, size);
        jtextlayout_set(tl, text.c_str(), font, x, y, w, h, j, flags);
        return *this;
    }
    long count() const { return static_cast<long>(jtextlayout_getnumchars(tl)); }
    t_rect box(long i) const
    {
        // The -1 values stand out in later comparisons if the call fails. The check is an EXPECT
        // because ASSERT cannot be used in a function that returns a value.
        t_rect r{-1, -1, -1, -1};
        EXPECT_EQ(jtextlayout_getcharbox(tl, i, &r), 0) << i;
        return r;
    }
    t_atom_long character(long i) const
    {
        t_atom_long c = -1;
        EXPECT_EQ(jtextlayout_getchar(tl, i, &c), 0) << i;
        return c;
    }
    // Rebuilds the text from the characters the layout holds rather than from the input, so
    // characters cut off at the width and added dots show up in the result, which is UTF-8.
    std::string text() const
    {
        juce::String s;
        for (long i = 0; i < count(); ++i)
            s += juce::String::charToString(static_cast<juce::juce_wchar>(character(i)));
        return s.toStdString();
    }
    /* The union of the glyph boxes, blanks left out. */
    juce::Rectangle<float> bounds() const { return tl->glyphs.getBoundingBox(0, -1, false); }
    // A count of -1 measures from glyph 0 to the end. Width and height are not wanted, and the
    // call takes null for them.
    t_atom_long lines() const
    {
        t_atom_long n = -1;
        jtextlayout_measuretext(tl, 0, -1, 1, nullptr, nullptr, &n);
        return n;
    }
    double fontHeight() const
    {
        t_jgraphics_font_extents e{};
        jfont_extents(font, &e);
        return e.height;
    }
    double ascent() const
    {
        t_jgraphics_font_extents e{};
        jfont_extents(font, &e);
        return e.ascent;
    }

    t_jtextlayout *tl;
    t_jfont *font = nullptr;
};

// Measures on a font of its own, apart from any layout, which makes it an independent yardstick
// for layout widths. The default family and size match those of Layout::set, so plain calls to
// both can be compared directly.
double widthOf(const char *text, const char *family = "Arial", double size = 12)
{
    t_jfont *f = jfont_create(family, 0, 0, size);
    double w = 0, h = 0;
    jfont_text_measure(f, text, &w, &h);
    jfont_destroy(f);
    return w;
}

// The second text must start where the first one's advance ended, with y unchanged, and neither
// may disturb the path already begun in the context.
TEST(ShowText, TwiceInARowPlacesTheSecondAfterTheFirst)
{
    Canvas c(200, 40);
    jgraphics_select_font_face(c.g, "Arial", 0, 0);
    jgraphics_set_font_size(c.g, 12);
    jgraphics_set_source_rgba(c.g, 0, 0, 0, 1);
    jgraphics_rectangle(c.g, 180, 0, 5, 5); // an earlier sub-path stays
    jgraphics_move_to(c.g, 10, 25);
    jgraphics_show_text(c.g, "ab");
    double x = 0, y = 0;
    jgraphics_get_current_point(c.g, &x, &y);
    EXPECT_NEAR(x, 10 + widthOf("ab"), 1e-3);
    EXPECT_EQ(y, 25);
    jgraphics_show_text(c.g, "cd");
    jgraphics_get_current_point(c.g, &x, &y);
    EXPECT_NEAR(x, 10 + widthOf("ab") + widthOf("cd"), 1e-3);
    // Taken before the fill below: the rectangle spans x 180 to 185 and would otherwise count as
    // ink and break the right-edge check.
    const juce::Rectangle<int> ink = c.ink(60);
    EXPECT_GE(ink.getX(), 10);
    EXPECT_LE(ink.getRight(), static_cast<int>(std::ceil(x)) + 1);
    EXPECT_LE(ink.getBottom(), 25 + 4) << "the baseline is at the current point";
    EXPECT_GE(ink.getY(), 25 - 12);
    // Something was drawn right of the first text: the second one.
    Canvas first(200, 40);
    jgraphics_select_font_face(first.g, "Arial", 0, 0);
    jgraphics_set_font_size(first.g, 12);
    jgraphics_move_to(first.g, 10, 25);
    jgraphics_show_text(first.g, "ab");
    EXPECT_GT(ink.getRight(), first.ink(60).getRight() + 5);
    jgraphics_fill(c.g);
    // Pixel (182, 2) lies inside the rectangle of 180..185 by 0..5, so it is opaque only if the
    // sub-path outlived both show_text calls.
    EXPECT_EQ(c.alpha(182, 2), 255);
}

TEST(ShowText, TextPathAddsOutlinesInUserSpace)
{
    Canvas c(100, 60);
    jgraphics_select_font_face(c.g, "DejaVu Sans", 0, 0);
    jgraphics_set_font_size(c.g, 20);
    // Doubles what follows: the user point (5, 20) lands on surface pixel (10, 40), which is where
    // the ink's left limit and bottom are expected below.
    jgraphics_scale(c.g, 2, 2);
    jgraphics_move_to(c.g, 5, 20);
    jgraphics_text_path(c.g, "I");
    double x = 0, y = 0;
    jgraphics_get_current_point(c.g, &x, &y);
    // The current point is read back in user space, so the advance is the plain width at size 20,
    // not twice that.
    EXPECT_NEAR(x, 5 + widthOf("I", "DejaVu Sans", 20), 1e-3);
    EXPECT_TRUE(c.blank()) << "a path draws nothing until filled";
    jgraphics_set_source_rgba(c.g, 0, 0, 1, 1);
    jgraphics_fill(c.g);
    const juce::Rectangle<int> ink = c.ink(128);
    ASSERT_FALSE(ink.isEmpty());
    // The stem of I at 20 is about 2.7 wide and 14.6 high, twice that on the surface.
    EXPECT_NEAR(ink.getHeight(), 29, 2);
    EXPECT_NEAR(ink.getBottom(), 40, 1);
    EXPECT_GE(ink.getX(), 10);
    // The stem is over 5 pixels wide on the surface, so its centre pixel is fully covered and
    // shows the pure source colour without antialiasing.
    const juce::Colour inside = c.at(ink.getCentreX(), ink.getCentreY());
    EXPECT_EQ(inside.getBlue(), 255);
    EXPECT_EQ(inside.getAlpha(), 255);
}

// One line may mix faces: each glyph's box takes its height from the face that supplies it, and
// drawing uses that same face.
TEST(Layout, AFallbackCharacterComesFromTheFaceThatHasIt)
{
    Layout l;
    l.set(std::string("a") + kSnowman, 2, 2, 200, 40, 1, 0, "Arial", 24);
    ASSERT_EQ(l.count(), 2);
    EXPECT_EQ(l.character(1), 0x2603);
    // The snowman's box is as high as DejaVu Sans at the line's character height, the a's
    // as Arial.
    t_jfont *dejaVu = jfont_create("DejaVu Sans", 0, 0, 24);
    t_jgraphics_font_extents e{};
    jfont_extents(dejaVu, &e);
    jfont_destroy(dejaVu);
    EXPECT_NEAR(l.box(1).height, e.height, 1e-3);
    EXPECT_NEAR(l.box(0).height, l.fontHeight(), 1e-3);
    // Guards the two height checks above: if both faces were about equally high, they would pass
    // whichever face had been used.
    EXPECT_GT(std::fabs(e.height - l.fontHeight()), 1.0);

    Canvas c(80, 40);
    jtextlayout_draw(l.tl, c.g);
    const t_rect box = l.box(1);
    // Ink inside the snowman's box, about as wide as DejaVu Sans draws it alone.
    int inkLeft = 1000, inkRight = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = static_cast<int>(box.x) + 1; x < static_cast<int>(box.x + box.width); ++x)
            if (c.alpha(x, y) > 100) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
    ASSERT_GE(inkRight, 0) << "the snowman was drawn";
    Canvas alone(80, 40);
    Layout d;
    // The same character with its own face asked for by name gives the reference width, so a box
    // or a substitute glyph drawn in its place would be likely to differ.
    d.set(kSnowman, 2, 2, 200, 40, 1, 0, "DejaVu Sans", 24);
    jtextlayout_draw(d.tl, alone.g);
    EXPECT_NEAR(inkRight - inkLeft + 1, alone.ink(100).getWidth(), 2);
}

TEST(Layout, GlyphBoxesFollowEachOtherAndStartAtTheBoxCorner)
{
    Layout l;
    l.set("hello", 10, 20, 300, 50, 1, 0);
    ASSERT_EQ(l.count(), 5);
    const t_rect first = l.box(0);
    EXPECT_NEAR(first.x, 10, 1);
    EXPECT_NEAR(first.y, 20, 1);
    EXPECT_NEAR(first.height, l.fontHeight(), 1e-4);
    // Carries the right edge of the previous box. The first glyph is compared with itself, and
    // from then on a gap or overlap between neighbours fails; at the end the distance covered must
    // equal the measured width.
    double right = first.x;
    for (long i = 0; i < l.count(); ++i) {
        const t_rect b = l.box(i);
        EXPECT_NEAR(b.x, right, 1e-3) << i;
        right = b.x + b.width;
    }
    double w = 0, h = 0;
    t_atom_long lines = 0;
    jtextlayout_measuretext(l.tl, 0, -1, 1, &w, &h, &lines);
    EXPECT_NEAR(w, widthOf("hello"), 1e-3);
    EXPECT_NEAR(right - first.x, w, 1e-3);
    EXPECT_NEAR(h, l.fontHeight(), 1e-4);
    EXPECT_EQ(lines, 1);
}

TEST(Layout, IndexesOutOfRangeAndNullsAnswerMinusOne)
{
    Layout l;
    l.set("ab", 0, 0, 100, 20, 1, 0);
    t_rect r{};
    t_atom_long c = 0;
    // For two glyphs, -1 and 2 are the nearest indexes outside the range. The 1LL << 40 values
    // have 32 zero low bits, so an index narrowed to 32 bits would become 0 and wrongly succeed.
    for (t_atom_long index : {-1LL, 2LL, 1LL << 40, -(1LL << 40)}) {
        EXPECT_EQ(jtextlayout_getcharbox(l.tl, index, &r), -1) << index;
        EXPECT_EQ(jtextlayout_getchar(l.tl, index, &c), -1) << index;
    }
    EXPECT_EQ(jtextlayout_getcharbox(nullptr, 0, &r), -1);
    EXPECT_EQ(jtextlayout_getcharbox(l.tl, 0, nullptr), -1);
    EXPECT_EQ(jtextlayout_getchar(nullptr, 0, &c), -1);
    EXPECT_EQ(jtextlayout_getchar(l.tl, 0, nullptr), -1);
    // A null layout still yields a path object, an empty one, and the caller has to destroy it
    // like any other.
    t_jpath *empty = jtextlayout_createpath(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(jgraphics_path_getlength(empty), 0);
    jgraphics_path_destroy(empty);
    t_jpath *outlines = jtextlayout_createpath(l.tl);
    EXPECT_GT(jgraphics_path_getlength(outlines), 10);
    jgraphics_path_destroy(outlines);
    jtextlayout_destroy(nullptr);
}

// "ab cd" has glyphs 0 to 4 with the blank at 2. A negative start is taken as 0, a count of -1 or
// one too large runs to the end, and a start past the end gives width 0. So first 3 with count -1
// measures "cd", and glyph 2 alone has a width only when blanks are counted. In the last row the
// range ends at 1LL << 40 and covers the whole text, while 32-bit values would make it 0, 0 and
// measure nothing.
TEST(Layout, MeasuringClampsItsRange)
{
    Layout l;
    l.set("ab cd", 0, 0, 300, 20, 1, 0);
    const double whole = widthOf("ab cd");
    struct Case {
        t_atom_long first, count;
        long blanks;
        double width;
    } cases[] = {
        {0, -1, 1, whole},           {-5, -1, 1, whole},           {0, 1000, 1, whole},
        {3, -1, 1, widthOf("cd")},   {5, -1, 1, 0},                {1000, 3, 1, 0},
        {0, 0, 1, 0},                {2, 1, 1, widthOf(" ")},      {2, 1, 0, 0},
        {-(1LL << 40), 1LL << 41, 1, whole},
    };
    for (const Case &c : cases) {
        double w = -1, h = -1;
        t_atom_long lines = -1;
        jtextlayout_measuretext(l.tl, c.first, c.count, c.blanks, &w, &h, &lines);
        EXPECT_NEAR(w, c.width, 0.05) << c.first << " " << c.count;
        // The line count is 1 even for the rows whose range is empty, such as count 0 or start
        // 1000.
        EXPECT_EQ(lines, 1);
    }
}

// Null or empty text and a zero or NaN width or height all end in no glyphs and in measures of
// exactly 0, lines included.
TEST(Layout, EmptyTextOrBoxGivesAnEmptyLayout)
{
    struct Case {
        const char *text;
        double w, h;
    } cases[] = {{"", 100, 20},          {"abc", 0, 20}, {"abc", 100, 0}, {nullptr, 100, 20},
                 {"abc", std::nan(""), 20}, {"abc", 100, std::nan("")}};
    for (const Case &c : cases) {
        Layout l;
        t_jfont *f = jfont_create("Arial", 0, 0, 12);
        // Called directly because Layout::set takes a std::string, which must not be built from
        // null. The font therefore belongs to this loop and is destroyed at its end, not by the
        // Layout.
        jtextlayout_set(l.tl, c.text, f, 0, 0, c.w, c.h, 1, 0);
        EXPECT_EQ(l.count(), 0);
        // Starting at -1 proves that the call writes its zeros instead of leaving the outputs
        // alone.
        double w = -1, h = -1;
        t_atom_long lines = -1;
        jtextlayout_measuretext(l.tl, 0, -1, 1, &w, &h, &lines);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_EQ(lines, 0);
        jfont_destroy(f);
    }
    t_jfont *f = jfont_create("Arial", 0, 0, 12);
    double w = -1, h = -1;
    t_atom_long lines = -1;
    jfont_text_measuretext_wrapped(f, "some text", 0, 1, &w, &h, &lines);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(lines, 0);
    jfont_destroy(f);
}

// Each byte that cannot be decoded becomes one U+FFFD of its own: the two-byte overlong form gives
// two, the three-byte surrogate gives three, and the valid z after it is kept. The valid pair c3
// a9 still gives a single character.
TEST(Layout, InvalidUtf8ShowsReplacementCharacters)
{
    struct Case {
        std::string bytes;
        std::vector<t_atom_long> characters;
    } cases[] = {
        {"a\xff", {'a', 0xfffd}},
        {"\xe2\x98", {0xfffd, 0xfffd}},             // cut short at the end
        {"\xc0\xaf", {0xfffd, 0xfffd}},             // overlong
        {"\xed\xa0\x80z", {0xfffd, 0xfffd, 0xfffd, 'z'}}, // a surrogate
        {"\xc3\xa9", {0xe9}},
    };
    for (const Case &c : cases) {
        Layout l;
        l.set(c.bytes, 0, 0, 500, 20, 1, 1);
        ASSERT_EQ(l.count(), static_cast<long>(c.characters.size()));
        for (size_t i = 0; i < c.characters.size(); ++i)
            EXPECT_EQ(l.character(static_cast<long>(i)), c.characters[i]) << i;
    }
}

// Flag 1 keeps the text on one line and cuts it at the width, and adding 2 ends the cut line in
// dots. Flag 2 without 1 has no effect, so that row must wrap just like flags 0.
TEST(Layout, OneLineIsCutAtTheWidthWithAnEllipsisWhenAsked)
{
    const std::string text = "the quick brown fox jumps";
    const double narrow = widthOf("the quick");
    struct Case {
        long flags;
        bool oneLine;
        bool dots;
    } cases[] = {{1, true, false}, {3, true, true}, {2, false, false}, {0, false, false}};
    // Reference for the rows that wrap: they must have as many lines as this layout with flags 0.
    Layout wrapped;
    wrapped.set(text, 5, 5, narrow, 200, 1, 0);
    for (const Case &c : cases) {
        Layout l;
        l.set(text, 5, 5, narrow, 200, 1, c.flags);
        const std::string shown = l.text();
        if (c.oneLine) {
            EXPECT_EQ(l.lines(), 1) << c.flags;
            EXPECT_LT(shown.size(), text.size()) << c.flags;
            EXPECT_LE(l.bounds().getRight(), 5 + narrow + 1) << c.flags;
            const bool endsWithDots = shown.size() >= 3 && shown.substr(shown.size() - 3) == "...";
            EXPECT_EQ(endsWithDots, c.dots) << shown;
            if (!c.dots) {
                // Searching backwards from position 0 can match only at the start, so this tests
                // for a prefix. It is limited to the rows without dots, as the dots are not part
                // of the input.
                EXPECT_EQ(text.rfind(shown, 0), 0u) << "a prefix: " << shown;
            }
        } else {
            EXPECT_EQ(shown, text) << "every glyph kept";
            EXPECT_EQ(l.lines(), wrapped.lines());
            EXPECT_GT(l.lines(), 1);
        }
    }
}

TEST(Layout, WrappedLinesStayWithinTheWidthOneFontHeightApart)
{
    Layout l;
    // One unit more than "one two" needs, so the two words fit despite rounding while the blank
    // after them may hang over the edge. That is why the loop below exempts whitespace from the
    // width check.
    const double width = widthOf("one two") + 1;
    l.set("one two three four five", 3, 4, width, 200, 1, 0);
    EXPECT_EQ(l.text(), "one two three four five");
    std::vector<float> baselines;
    for (const juce::PositionedGlyph &g : l.tl->glyphs) {
        if (!g.isWhitespace()) {
            EXPECT_LE(g.getRight(), 3 + width + 0.01) << static_cast<char>(g.getCharacter());
        }
        // Glyphs come line by line, so a baseline that differs from the last one recorded marks a
        // new line, and the vector ends up with one entry per line.
        if (baselines.empty() || baselines.back() != g.getBaselineY())
            baselines.push_back(g.getBaselineY());
    }
    ASSERT_EQ(baselines.size(), 3u); // "one two ", "three four ", "five"
    EXPECT_EQ(l.lines(), 3);
    // The top line's baseline is rounded to a whole number; the later ones follow at the unrounded
    // font height from it.
    EXPECT_NEAR(baselines[0], jgraphics_round(4 + l.ascent()), 1e-4);
    EXPECT_NEAR(baselines[1] - baselines[0], l.fontHeight(), 1e-3);
    EXPECT_NEAR(baselines[2] - baselines[1], l.fontHeight(), 1e-3);
    EXPECT_NEAR(l.box(0).x, 3, 1e-4);
    // "one two " takes glyphs 0 to 7, so glyph 8 is the t of "three", the first on the second
    // line.
    EXPECT_NEAR(l.box(8).x, 3, 1e-4) << "every line starts at the left edge";

    // "\r\n" counts as a single break and "\n\n" leaves an empty line that counts too. A lines
    // value of 0 marks the overlong word: it is set in the width of "avery" and has to be broken
    // inside the word, into at least 5 lines.
    struct Breaks {
        const char *text;
        t_atom_long lines;
    } breaks[] = {{"a\nb", 2}, {"a\r\nb", 2}, {"a\rb", 2}, {"a\n\nb", 3}, {"averyveryverylongwordindeed", 0}};
    for (const Breaks &b : breaks) {
        Layout m;
        m.set(b.text, 0, 0, b.lines ? 500 : widthOf("avery"), 200, 1, 0);
        if (b.lines)
            EXPECT_EQ(m.lines(), b.lines) << b.text;
        else
            EXPECT_GE(m.lines(), 5) << "a word longer than the width is broken";
    }
}

/* Measuring wrapped text lays out bare glyph boxes instead of a layout: every figure must be
   the layout's own, to the bit, whatever the font (fallback faces included), width and text. */
TEST(Layout, MeasuringWrappedTextGivesWhatItsLayoutMeasures)
{
    // Numbered words of varying width, with a hard break after each thirteenth ("word12", then
    // "word25" and so on), so that wrapping and explicit breaks mix in one text.
    std::string longText;
    for (int i = 0; longText.size() < 2000; ++i)
        longText += "word" + std::to_string(i % 97) + (i % 13 == 12 ? "\n" : " ");
    const std::string snowmen = std::string(kSnowman) + kSnowman + " " + kSnowman;
    const std::string texts[] = {"",
                                 "a",
                                 "some text",
                                 longText,
                                 "one\ntwo\r\n\r\nthree\rfour",
                                 "   ",
                                 "trailing blanks   ",
                                 "\xC2\xA0no\xC2\xA0" "break\xC2\xA0here",
                                 snowmen,
                                 "a" + snowmen + " mixed \xE2\x86\x90 b\xCE\xA9 text",
                                 "averyveryverylongwordthatfitsnowhere",
                                 "bad \xFF\xFE bytes"};
    // Holds plain pointers so that null can be a case as well. They point into texts, which must
    // stay alive and unchanged while the loops run.
    std::vector<const char *> cases{nullptr};
    for (const std::string &text : texts)
        cases.push_back(text.c_str());
    const std::vector<t_jfont *> fonts{nullptr, jfont_create("Arial", 0, 0, 12), jfont_create("Arial", 1, 1, 14.5),
                                       jfont_create("DejaVu Sans", 0, 0, 9), jfont_create("Lato", 0, 1, 31)};
    const double widths[] = {0, -20, std::nan(""), 1, 37.5, 120, 400, 1e9, std::numeric_limits<double>::infinity()};
    int wrapped = 0;
    for (t_jfont *f : fonts) {
        for (const char *text : cases)
            for (double width : widths)
                for (long blanks : {0L, 1L}) {
                    t_jtextlayout *tl = jtextlayout_create();
                    jtextlayout_set(tl, text, f, 0, 0, width, 100, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0);
                    // The two sets start from different values, -1 and -2, so outputs that neither
                    // call wrote could not pass as equal.
                    double lw = -1, lh = -1, mw = -2, mh = -2;
                    t_atom_long ll = -1, ml = -2;
                    jtextlayout_measuretext(tl, 0, -1, blanks, &lw, &lh, &ll);
                    jtextlayout_destroy(tl);
                    jfont_text_measuretext_wrapped(f, text, width, blanks, &mw, &mh, &ml);
                    const std::string which = (f ? jfont_get_family(f)->s_name : "no font") + std::string(" w=") +
                                              std::to_string(width) + " blanks=" + std::to_string(blanks) + ": " +
                                              std::string(text ? text : "(null)").substr(0, 40);
                    // EXPECT_EQ on doubles is exact on purpose: a tolerance would hide a sum taken
                    // in another order or precision than the layout's.
                    EXPECT_EQ(mw, lw) << which;
                    EXPECT_EQ(mh, lh) << which;
                    EXPECT_EQ(ml, ll) << which;
                    wrapped += ll > 3 ? 1 : 0;
                }
        // Each of the three outputs may be null; the call just has to return.
        jfont_text_measuretext_wrapped(f, "text", 100, 1, nullptr, nullptr, nullptr);
        jfont_destroy(f);
    }
    EXPECT_GT(wrapped, 0) << "some cases must wrap into several lines";
}

// With x 10, y 20, w 200 and h 100 the right edge is 210, the vertical centre 70 and the bottom
// 120. So j 36 expects the text centred both ways, around y 70 with its left edge at 10 + (200 -
// ink) / 2, and j 17 expects it at the left with its bottom at 120.
TEST(Layout, JustificationPlacesLinesAndTheBlock)
{
    const double x = 10, y = 20, w = 200, h = 100;
    const double ink = widthOf("hi there");
    struct Case {
        long j;
        long flags;
        double left;     // expected left edge of the text; NaN: not checked
        double firstTop; // expected top of the first line; NaN: not checked
        double centreY;  // expected vertical centre of the block; NaN: not checked
        double bottom;   // expected bottom of the block; NaN: not checked
    };
    // NaN marks a column to skip. It compares unequal to everything, itself included, hence the
    // isnan tests in the loop.
    const double none = std::nan("");
    Layout probe;
    probe.set("hi there", x, y, w, h, 1, 0);
    const double lineHeight = probe.fontHeight();
    Case cases[] = {
        {1, 0, x, y, none, none},
        {2, 0, x + w - ink, y, none, none},
        {4, 0, x + (w - ink) / 2, y, none, none},
        {36, 0, x + (w - ink) / 2, none, y + h / 2, none},
        {33, 0, x, none, y + h / 2, none},
        {17, 0, x, none, none, y + h},
        {9, 1, x, y, none, none},
        {2, 1, x + w - ink, none, y + h / 2, none}, // one line: the block pass moves it
        {1, 1, x, y, none, none},                   // left: stays where it was cut
    };
    for (const Case &c : cases) {
        Layout l;
        l.set("hi there", x, y, w, h, c.j, c.flags);
        const juce::Rectangle<float> b = l.bounds();
        if (!std::isnan(c.left)) {
            EXPECT_NEAR(b.getX(), c.left, 1.0) << "j " << c.j << " flags " << c.flags;
        }
        if (!std::isnan(c.firstTop)) {
            EXPECT_NEAR(b.getY(), c.firstTop, 1.0) << "j " << c.j << " flags " << c.flags;
        }
        if (!std::isnan(c.centreY)) {
            EXPECT_NEAR(b.getCentreY(), c.centreY, 1.0) << "j " << c.j << " flags " << c.flags;
        }
        if (!std::isnan(c.bottom)) {
            EXPECT_NEAR(b.getBottom(), c.bottom, 1.0) << "j " << c.j << " flags " << c.flags;
        }
        // The text fits in the width of 200, so whatever the placement the block stays exactly one
        // line high.
        EXPECT_NEAR(b.getHeight(), lineHeight, 1e-3);
    }

    // Fully justified: every line but the last is spread to the width.
    Layout l;
    // The extra 2 lets "one two three" fit on the first line and leaves something to spread:
    // unjustified, that line would end about 2 short of the edge, outside the 0.5 allowed below.
    const double narrow = widthOf("one two three") + 2;
    l.set("one two three four five six", x, y, narrow, h, 64 + 8, 0);
    ASSERT_EQ(l.lines(), 2);
    float firstLineRight = 0, lastLineRight = 0;
    const float firstBaseline = l.tl->glyphs.getGlyph(0).getBaselineY();
    // Each glyph overwrites the right edge kept for its line, so the last non-blank glyph of the
    // line decides. The conditional picks which of the two variables is assigned, by comparing
    // with the first line's baseline.
    for (const juce::PositionedGlyph &g : l.tl->glyphs)
        if (!g.isWhitespace())
            (g.getBaselineY() == firstBaseline ? firstLineRight : lastLineRight) = g.getRight();
    EXPECT_NEAR(firstLineRight, x + narrow, 0.5);
    EXPECT_LT(lastLineRight, x + narrow - 5);
    EXPECT_NEAR(l.bounds().getY(), y, 1.0);
}

// The text colour replaces the source colour but still passes through the source factors: white
// times 0.5 is 127.5, seen as 128 in each channel. Drawn with the red source instead, green and
// blue would be 0.
TEST(Layout, DrawingUsesTheTextColourThroughTheSourceFactors)
{
    Canvas c(64, 64);
    jgraphics_set_source_rgba(c.g, 1, 0, 0, 1);
    jgraphics_scale_source_rgba(c.g, 0.5, 0.5, 0.5, 1);
    Layout l;
    l.set("I", 10, 0, 60, 64, 1, 0, "DejaVu Sans", 48);
    const t_jrgba white{1, 1, 1, 1};
    jtextlayout_settextcolor(l.tl, &white);
    jtextlayout_draw(l.tl, c.g);
    const juce::Rectangle<int> ink = c.ink(254);
    ASSERT_FALSE(ink.isEmpty());
    const juce::Colour stem = c.at(ink.getCentreX(), ink.getCentreY());
    EXPECT_NEAR(stem.getRed(), 128, 1);
    EXPECT_NEAR(stem.getGreen(), 128, 1);
    EXPECT_NEAR(stem.getBlue(), 128, 1);
    EXPECT_EQ(stem.getAlpha(), 255);
    // The context's own source and factors are as before.
    jgraphics_rectangle(c.g, 0, 0, 4, 4);
    jgraphics_fill(c.g);
    EXPECT_EQ(c.at(1, 1).getRed(), 255);
    // Had the white text colour stayed behind as the source, green would not be 0 here.
    EXPECT_EQ(c.at(1, 1).getGreen(), 0);
}

TEST(Layout, DrawingFollowsTheUserTransform)
{
    Layout l;
    l.set("I", 0, 0, 60, 30, 1, 0, "DejaVu Sans", 20);
    Canvas plain(100, 100), moved(100, 100);
    jtextlayout_draw(l.tl, plain.g);
    // Translating before scaling sends a layout point p to 30 + 2 * p.x, 40 + 2 * p.y. In the
    // other order the offset would be doubled as well, to 60 and 80.
    jgraphics_translate(moved.g, 30, 40);
    jgraphics_scale(moved.g, 2, 2);
    jtextlayout_draw(l.tl, moved.g);
    const juce::Rectangle<int> a = plain.ink(128), b = moved.ink(128);
    ASSERT_FALSE(a.isEmpty());
    // Both canvases draw the same layout, so the ink may differ only by the transform. Two pixels
    // are allowed because edges are rounded on each canvas and the error of the plain one is
    // doubled.
    EXPECT_NEAR(b.getX(), 30 + 2 * a.getX(), 2);
    EXPECT_NEAR(b.getY(), 40 + 2 * a.getY(), 2);
    EXPECT_NEAR(b.getHeight(), 2 * a.getHeight(), 2);
}

TEST(Layout, HugeGlyphsReachingPastTheSurfaceAreDrawn)
{
    // DejaVu Sans draws I as one stem; at 3000 it is far taller than the surface. Its middle
    // is put on the surface's centre.
    Layout l;
    // The box is made larger than the glyph so that neither cutting nor wrapping gets in the way.
    l.set("I", 0, 0, 20000, 5000, 1, 0, "DejaVu Sans", 3000);
    t_jpath *outlines = jtextlayout_createpath(l.tl);
    const juce::Rectangle<float> stem = jgraphics_juce_path_from_path(outlines)->getBounds();
    jgraphics_path_destroy(outlines);
    ASSERT_GT(stem.getHeight(), 1000);
    Canvas c(64, 64);
    // The outline's bounds are in layout coordinates, so this offset moves the stem's middle to
    // (32, 32). At about 2.7 wide for size 20, the stem is some 400 wide at 3000 and covers the 64
    // pixel surface out to its corners.
    jgraphics_translate(c.g, 32 - stem.getCentreX(), 32 - stem.getCentreY());
    jtextlayout_draw(l.tl, c.g);
    for (juce::Point<int> p : {juce::Point<int>(32, 32), {32, 0}, {32, 63}, {0, 0}, {63, 63}})
        EXPECT_GE(c.alpha(p.x, p.y), 250) << p.x << "," << p.y;
}

TEST(RenderingSwitches, ForwardToTheDesktop)
{
    zovtest::consoleTexts();
    jgraphics_settriggerrepaintsfrommainthread(0);
    jgraphics_settriggerrepaintsfrommainthread(0);
    jgraphics_settriggerrepaintsfrommainthread(1);
    const std::vector<std::string> posted = zovtest::consoleTexts();
    // Two calls with 0 give two warnings, so repeating the same setting is not silenced, and the
    // call with 1 adds none.
    EXPECT_EQ(std::count(posted.begin(), posted.end(), "warning: triggering repaints from secondary thread!"), 2);
    EXPECT_TRUE(zov::toolkit::Desktop::getTriggerRepaintsFromMainThread());

    jgraphics_setmaxcharheightforsubpixelantialiasing(22.5f);
    EXPECT_EQ(jgraphics_getmaxcharheightforsubpixelantialiasing(), 22.5f);
    jgraphics_setcoalescerepaintrectangles(static_cast<char>(0x01));
    EXPECT_TRUE(zov::toolkit::Desktop::getCoalesceRepaintRectangles());
    jgraphics_setcoalescerepaintrectangles(0);
    EXPECT_FALSE(zov::toolkit::Desktop::getCoalesceRepaintRectangles());
    jgraphics_setscrollmultiplier(3.0);
    EXPECT_EQ(zov::toolkit::Desktop::getScrollMultiplier(), 3.0f);
    jgraphics_setscrollmultiplier(6.0);
    EXPECT_EQ(jgraphics_system_canantialiastexttotransparentbg(), 1);

    // Static so that the lambda, which captures nothing, can still reach it.
    static std::vector<long> engines;
    zov::graphics::setTextRenderingSeams({[](long on) { engines.push_back(on); }});
    const long saved = jgraphics_getnativetextrendering();
    jgraphics_setnativetextrendering(0);
    EXPECT_EQ(jgraphics_getnativetextrendering(), 0);
    // The getter reports any on value as 1, while the seam receives the number as passed, hence 5
    // in the recorded list.
    jgraphics_setnativetextrendering(5);
    EXPECT_EQ(jgraphics_getnativetextrendering(), 1);
    EXPECT_EQ(engines, (std::vector<long>{0, 5}));
    // The seam is removed before the saved setting goes back, so the test's lambda does not stay
    // installed for later tests.
    zov::graphics::setTextRenderingSeams({nullptr});
    jgraphics_setnativetextrendering(saved);
}

TEST(TextThreads, TwoThreadsMeasureAndDrawTextWithFallbackFaces)
{
    // Each thread its own surface and layouts; the font service, typefaces and faces shared.
    const std::string text = std::string("a") + kSnowman + " \xE2\x86\x90 b\xCE\xA9 " + kSnowman;
    std::atomic<int> failures{0};
    // Each thread writes just its own element, and the values are read after both joins, so no
    // lock is needed; the failure counter is shared and therefore atomic.
    std::vector<double> widths(2, 0);
    auto work = [&](int which) {
        for (int round = 0; round < 30; ++round) {
            // Both threads walk the same sequence of fonts, sizes 10 to 16 in turn. Round 29,
            // whose width is kept, uses Arial at size 11 in each, so the two widths must be
            // identical.
            t_jfont *f = jfont_create(round % 2 ? "Arial" : "Lato", 0, round % 3 == 0, 10 + round % 7);
            t_jtextlayout *tl = jtextlayout_create();
            jtextlayout_set(tl, text.c_str(), f, 1, 1, 60, 60, 36, 0);
            double w = 0, h = 0;
            t_atom_long lines = 0;
            // At width 1000 the text fits on one line, unlike in the 60 wide box of the layout.
            // The negated comparison below also counts a NaN width as a failure.
            jfont_text_measuretext_wrapped(f, text.c_str(), 1000, 1, &w, &h, &lines);
            if (lines != 1 || !(w > 0))
                ++failures;
            if (round == 29)
                widths[static_cast<size_t>(which)] = w;
            Canvas c(64, 64);
            jtextlayout_draw(tl, c.g);
            jgraphics_move_to(c.g, 2, 30);
            jgraphics_select_jfont(c.g, f);
            jgraphics_show_text(c.g, text.c_str());
            if (c.blank())
                ++failures;
            jtextlayout_destroy(tl);
            jfont_destroy(f);
        }
    };
    // The threads run copies of the lambda, but those refer to text, failures and widths in this
    // function, so both must be joined before the results are read or the locals go away.
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(widths[0], widths[1]);
}

} // namespace
