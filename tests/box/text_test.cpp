/*
 * Checks how text boxes lay out, resize and save their text. The fixture replaces two functions of
 * the font measurer with simple arithmetic, so the expected widths and line counts can be worked
 * out by hand, and restores the measurer after each test. The replacement counts its calls, which
 * lets a test tell a fresh layout from a cached answer. The tests of headless behaviour put the
 * original measurer back before making their box, because there the line count loaded from the
 * file is what matters.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "box/boxdictionary.h"
#include "box/boxseams.h"
#include "boxtest.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/standins.h"
#include "toolkit/fontmeasure.h"
#include "toolkit/textfield.h"

namespace {

using zovtest::BoxTest;

/* A font whose every character advances half its point size and whose lines are its size
   high; text wraps at blanks only. */
double advanceOf(void *font) { return static_cast<zov::toolkit::HeadlessFont *>(font)->size / 2; }

long g_measured = 0; // layouts made by fakeMeasure

// Fills each line with as many words as fit. At size 12 a character takes 6, so "aaaa bbbb" is 24
// + 6 + 24 = 54 wide. The length argument is ignored: the text is read up to its terminating zero.
void fakeMeasure(void *font, const char *text, long, double wrap, double *width, double *height, long *numlines)
{
    ++g_measured;
    const double advance = advanceOf(font);
    std::vector<std::string> words;
    std::string word;
    // Each blank ends a word, even an empty one, and the last word is added after the loop. An
    // empty text thus becomes one empty word, giving width 0 and one line.
    for (const char *p = text; *p; ++p) {
        if (*p == ' ') {
            words.push_back(word);
            word.clear();
        } else {
            word += *p;
        }
    }
    words.push_back(word);
    long lines = 1;
    double line = 0, widest = 0;
    for (const std::string &w : words) {
        const double needed = w.size() * advance;
        // A word breaks to a new line only if the current line has something on it, so a word
        // wider than wrap stays alone on its line and no empty line comes before it. The blank at
        // a break takes no width.
        if (line > 0 && line + advance + needed > wrap) {
            widest = std::max(widest, line);
            ++lines;
            line = needed;
        } else {
            line += (line > 0 ? advance : 0) + needed;
        }
    }
    // The last line never reaches a break, so it is compared here.
    widest = std::max(widest, line);
    *width = widest;
    *height = lines * static_cast<zov::toolkit::HeadlessFont *>(font)->size;
    *numlines = lines;
}

class Text : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        // Must be read before the replacement is installed, or TearDown would restore the fake.
        saved = zov::toolkit::fontMeasurer();
        // Starts from the headless measurer, so the functions not replaced below keep working on
        // the same kind of font.
        zov::toolkit::FontMeasurer fake = zov::toolkit::headlessFontMeasurer();
        fake.measureWrapped = &fakeMeasure;
        fake.emDimensions = [](void *font, double *w, double *h) {
            *w = advanceOf(font);
            *h = static_cast<zov::toolkit::HeadlessFont *>(font)->size;
        };
        zov::toolkit::setFontMeasurer(fake);
    }
    void TearDown() override
    {
        // The base class cleans up while the fake measurer is still installed; the original comes
        // back after that.
        BoxTest::TearDown();
        zov::toolkit::setFontMeasurer(saved);
    }
    // The text goes into the JSON as it is, so it must not hold quotation marks or backslashes
    // that are not already escaped.
    t_jbox *textBox(const char *text, double width, double height = 20)
    {
        std::string json = std::string(R"({"zovclass": "testtextbox", "text": ")") + text +
                           R"(", "patching_rect": [10, 10, )" + std::to_string(width) + ", " +
                           std::to_string(height) + "]}";
        t_jbox *b = make(json);
        // Written straight to the field, not through the "fontsize" attribute, because setting the
        // attribute refits the width, and the tests need the width they asked for.
        b->b_fontsize = 12; // advance 6, line height 12
        return b;
    }
    long lines(t_jbox *b)
    {
        long n = 0;
        double ratio = 0;
        jbox_measuretext(b, gensym("patching_rect"), &n, &ratio);
        return n;
    }
    zov::toolkit::FontMeasurer saved;
};

TEST_F(Text, TheFieldShowsTheTextAtomsOrTheDictionaryText)
{
    t_jbox *b = textBox("set 1 2", 100);
    ASSERT_NE(b->b_textfield, nullptr);
    char *text = nullptr;
    object_method(b->b_textfield, gensym("gettextptr"), &text, nullptr);
    // The text is one word and two numbers, and has to come back from the field in the same
    // spelling.
    EXPECT_STREQ(text, "set 1 2");
    EXPECT_EQ(object_attr_getlong(b->b_textfield, gensym("ready")), 1);
    jbox_settext(b, "other");
    object_method(b->b_textfield, gensym("gettextptr"), &text, nullptr);
    EXPECT_STREQ(text, "other");
}

TEST_F(Text, TheFieldAnnouncesChangesOnlyOnceTheBoxIsReady)
{
    // The view has to exist before the box is made, or it would not hear the box being announced.
    t_atom a = zov::objectAtom(patcher);
    auto *v = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a));
    t_jbox *b = textBox("hello", 100);
    std::vector<std::string> heard = zov::patcher::viewNotifications(v);
    auto ready = std::find(heard.begin(), heard.end(), "boxnotify newobject");
    ASSERT_NE(ready, heard.end());
    // The search ends at the "newobject" entry and returns that end if nothing was found, so
    // equality means that no text change was announced earlier.
    EXPECT_EQ(std::find(heard.begin(), ready, "boxnotify textchanged"), ready);
    jbox_settext(b, "changed");
    heard = zov::patcher::viewNotifications(v);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "boxnotify textchanged"), heard.end());
}

TEST_F(Text, JustificationOutsideItsRangeIsLeft)
{
    t_jbox *b = textBox("x", 100);
    struct Case {
        long value, stored, code;
    };
    // The box and its field number the justifications differently: a stored 1 is code 4 in the
    // field, 2 is 2, and 0 is 1. The values 7 and -1 are out of range and are stored as 0.
    for (const Case c : {Case{1, 1, 4}, Case{2, 2, 2}, Case{7, 0, 1}, Case{-1, 0, 1}}) {
        jbox_settextjustification(b, c.value);
        EXPECT_EQ(b->b_textjustification, c.stored) << c.value;
        EXPECT_EQ(textfield_get_justification(b->b_textfield), c.code) << c.value;
    }
}

TEST_F(Text, MeasuringWithoutATextFieldReportsNothing)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 0, 0, 100, 20);
    // Both results start at 5, so the zeros below prove that the call wrote them.
    long n = 5;
    double ratio = 5;
    jbox_measuretext(b, gensym("patching_rect"), &n, &ratio);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ratio, 0);
}

TEST_F(Text, FixWidthFitsTheTextWithinTheRoomItHas)
{
    t_jbox *empty = textBox("", 77);
    jbox_bfixwidth(empty, nullptr, 0, nullptr);
    EXPECT_EQ(empty->b_patching_rect.width, 77) << "an empty text changes nothing";

    // 11 characters of 6 plus the margins of 4 and 4, plus 2.
    t_jbox *b = textBox("hello world", 300);
    jbox_bfixwidth(b, nullptr, 0, nullptr);
    EXPECT_EQ(b->b_patching_rect.width, 66 + 8 + 2);

    // A text 300 wide in a view whose visible canvas ends 200 right of the box: laid out in 195.
    zov::box::BoxServices s = zov::box::boxServices();
    // The services are shared by the whole process, so the original set is kept and put back right
    // after the one call that needs the changed edge.
    const zov::box::BoxServices kept = s;
    s.visibleCanvasRight = [](t_object *) { return 210.0; };
    zov::box::setBoxServices(s);
    t_jbox *wide = textBox("aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee", 300);
    t_object *v = view(0, 0);
    t_atom a = zov::objectAtom(v);
    jbox_bfixwidth(wide, nullptr, 1, &a);
    zov::box::setBoxServices(kept);
    EXPECT_LE(wide->b_patching_rect.width, 197);
    // Three words of 54 and two blanks of 6 make 174; a fourth would make 234, more than the 195
    // available. The five words therefore stand as three and two.
    EXPECT_EQ(wide->b_patching_rect.width, 174 + 8 + 2) << "three words of 54 a line";
    EXPECT_EQ(lines(wide), 2);
    object_free(v);
}

TEST_F(Text, RelineNarrowsInStepsOfTwoUntilTheLinesAreThere)
{
    // Four words of 4: one line needs 114, two lines 54, three... four words on 3 lines need
    // a line of two words, 54, with two lines holding one each: reached below 54.
    t_jbox *b = textBox("aaaa bbbb cccc dddd", 200);
    b->b_state &= static_cast<unsigned char>(~JBOX_STATE_SIZECHECKS_SUSPENDED);
    // The whole text is 19 characters, 114 wide, which fits on one line in a box of 200.
    ASSERT_EQ(lines(b), 1);
    jbox_reline(b, gensym("patching_rect"), 2);
    EXPECT_EQ(lines(b), 2);
    EXPECT_EQ(std::fmod(200 - b->b_patching_rect.width, 2.0), 0) << "steps of 2 from the start width";
    const double twoLines = b->b_patching_rect.width;
    // Asking for fewer lines than there are has to widen the box again.
    jbox_reline(b, gensym("patching_rect"), 1);
    EXPECT_EQ(lines(b), 1);
    EXPECT_GT(b->b_patching_rect.width, twoLines);
}

TEST_F(Text, RelineThatCannotReachTheCountKeepsTheWidth)
{
    t_jbox *b = textBox("unbreakable", 150);
    // The word has no blank to break at, so it stays on one line however narrow the box gets. The
    // width must come back to 150 after the failed attempt.
    jbox_reline(b, gensym("patching_rect"), 3);
    EXPECT_EQ(b->b_patching_rect.width, 150);
    EXPECT_EQ(lines(b), 1);
}

TEST_F(Text, AFontChangeKeepsTheLinesAndTheWidthRatio)
{
    t_jbox *b = textBox("aaaa bbbb cccc dddd", 70);
    // Of the 70, the margins take 8 and leave 62: two words need 54 and fit, three need 84 and do
    // not.
    ASSERT_EQ(lines(b), 2);
    long before = 0;
    double ratioBefore = 0;
    jbox_measuretext(b, gensym("patching_rect"), &before, &ratioBefore);
    // Set through the attribute, which triggers the refit. Twice the size doubles two words from
    // 54 to 108, so the box has to grow to keep two lines.
    object_attr_setfloat(b, gensym("fontsize"), 24);
    long after = 0;
    double ratioAfter = 0;
    jbox_measuretext(b, gensym("patching_rect"), &after, &ratioAfter);
    EXPECT_EQ(after, 2);
    EXPECT_NEAR(ratioAfter, ratioBefore, 0.02);
    EXPECT_GT(b->b_patching_rect.width, 70);
}

TEST_F(Text, TextColourLivesInTheField)
{
    t_jbox *b = textBox("x", 100);
    t_atom c[4] = {zov::floatAtom(0.25), zov::floatAtom(0.5), zov::floatAtom(0.75), zov::floatAtom(1)};
    // A colour needs four atoms; three are refused with an error.
    EXPECT_EQ(object_attr_setvalueof(b, gensym("textcolor"), 3, c), ZOV_ERR_GENERIC);
    EXPECT_EQ(object_attr_setvalueof(b, gensym("textcolor"), 4, c), ZOV_ERR_NONE);
    t_jrgba got{};
    textfield_get_textcolor(b->b_textfield, &got);
    EXPECT_EQ(got.green, 0.5);
    zov::OwnedAtoms back;
    object_attr_getvalueof(b, gensym("textcolor"), &back.count, &back.atoms);
    ASSERT_EQ(back.count, 4);
    EXPECT_EQ(atom_getfloat(back.atoms + 2), 0.75);
}

TEST_F(Text, SavingLaysATextOutAgainOnlyOnceItChanged)
{
    t_jbox *b = textBox("aaaa bbbb cccc dddd", 70); // wraps at 62: two words a line
    auto savedLineCount = [b] {
        t_dictionary *d = dictionary_new();
        jbox_appendtodictionary(b, d);
        // Starts at 1 so that a dictionary without the entry reads as one line.
        t_atom_long lines = 1;
        dictionary_getlong(d, gensym("linecount"), &lines);
        object_free(d);
        return lines;
    };
    EXPECT_EQ(savedLineCount(), 2);
    // Taken after the first save, which has already laid the text out, so the next save can be
    // checked for doing no layout at all.
    const long measured = g_measured;
    EXPECT_EQ(savedLineCount(), 2);
    EXPECT_EQ(g_measured, measured) << "nothing changed: the field answers from its cache";

    jbox_settext(b, "aaaa bbbb cccc dddd eeee ffff");
    EXPECT_EQ(savedLineCount(), 3) << "the edited text is laid out at the next save";
    const long edited = g_measured;
    EXPECT_GT(edited, measured);
    object_attr_setfloat(b, gensym("fontsize"), 30);
    // The count it returns is not used; the call is made for the layout it causes.
    savedLineCount();
    EXPECT_GT(g_measured, edited) << "a new font is laid out too";
}

TEST_F(Text, HeadlessLayoutKeepsTheLoadedLineCount)
{
    zov::toolkit::setFontMeasurer(saved);
    t_jbox *b = make(R"({"zovclass": "testtextbox", "text": "one line", "patching_rect": [0, 0, 40, 50],
                         "linecount": 3})");
    // The text has no line break, so 3 can only be the loaded "linecount".
    EXPECT_EQ(lines(b), 3);
    jbox_setrect(b, gensym("patching_rect"), 0, 0, 60, 50);
    EXPECT_EQ(lines(b), 1) << "the width changed: line breaks + 1";
}

} // namespace

/* What a headless save writes for a box loaded with three lines: the loaded count while the
   text and the width are as loaded (the field is not asked), else the field's own count; a
   field marked "dontsave" writes no count. */
TEST_F(Text, HeadlessSaveWritesTheLoadedLineCountUntilTextOrWidthChange)
{
    zov::toolkit::setFontMeasurer(saved);
    struct Case {
        const char *what;
        const char *newText; // null: unchanged
        double newWidth;     // 0: unchanged
        long dontsave;
        t_atom_long linecount; // 0: no "linecount" written
    };
    // Once text or width has changed, the field counts line breaks plus one: "one\ntwo" gives 2
    // and is written, while a count of one leaves the entry out, shown here as 0.
    const Case cases[] = {
        {"unchanged", nullptr, 0, 0, 3},
        {"text changed", "other words", 0, 0, 0},
        {"text with a break", "one\ntwo", 0, 0, 2},
        {"width changed", nullptr, 60, 0, 0},
        {"dontsave", nullptr, 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t_jbox *b = make(R"({"zovclass": "testtextbox", "text": "one line", "patching_rect": [0, 0, 40, 50],
                             "linecount": 3})");
        if (c.newText)
            jbox_settext(b, c.newText);
        // Position and height stay as loaded, so the width is the only thing that changes.
        if (c.newWidth > 0)
            jbox_setrect(b, gensym("patching_rect"), 0, 0, c.newWidth, 50);
        object_attr_setlong(b->b_textfield, gensym("dontsave"), c.dontsave);
        t_dictionary *d = dictionary_new();
        jbox_appendtodictionary(b, d);
        t_atom_long lines = 0;
        // A missing entry counts as 0, which lets the table use 0 for "not written".
        EXPECT_EQ(dictionary_getlong(d, gensym("linecount"), &lines) == ZOV_ERR_NONE ? lines : 0, c.linecount);
        object_free(d);
    }
}
