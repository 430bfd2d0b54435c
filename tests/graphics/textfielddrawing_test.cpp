/* The text field's layout and painting with real fonts (the test fonts): each case paints a
   box's field into an image that stands for the view's context and reads regions of it. */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>

#include "box/boxaccessors.h"
#include "boxtest.h"
#include "data/stringobject.h"
#include "graphics/graphicsinternal.h"
#include "graphics/viewcontext.h"
#include "graphicstest.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "toolkit/fontmeasure.h"
#include "toolkit/textfield.h"

namespace {

using zovtest::Canvas;

/* The view whose context is the canvas; any other view has none. */
t_object *g_paintedView = nullptr;
t_jgraphics *g_context = nullptr;
// Calls that reached countingMeasure; a test sets it to 0 itself before it counts, since it runs
// on from one test to the next.
long g_measured = 0;
zov::toolkit::FontMeasurer g_realMeasurer{};

// Stands in for the wrapped measuring call and forwards to the real one, so results stay those of
// the real fonts while a test can tell a cached answer from a measured one.
void countingMeasure(void *font, const char *text, long blanks, double wrapWidth, double *width, double *height,
                     long *numlines)
{
    ++g_measured;
    g_realMeasurer.measureWrapped(font, text, blanks, wrapWidth, width, height, numlines);
}

class TextFieldDrawing : public zovtest::BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        saved_ = zov::toolkit::textFieldSeams();
        zov::toolkit::TextFieldSeams seams = saved_;
        // The lock state comes from the view object's own "locked" attribute, so the two views
        // made below differ for the field by that attribute.
        seams.viewLocked = [](t_object *view) { return long(object_attr_getlong(view, gensym("locked"))); };
        zov::toolkit::setTextFieldSeams(seams);
        zov::graphics::setViewContextSeams(
            {[](t_object *view) { return view && view == g_paintedView ? g_context : nullptr; }});
        // The real measurer has to be read before the counting one is installed; the other way
        // round countingMeasure would forward to itself without end. The copy keeps the measurer's
        // other functions unchanged.
        g_realMeasurer = zov::toolkit::fontMeasurer();
        zov::toolkit::FontMeasurer counting = g_realMeasurer;
        counting.measureWrapped = &countingMeasure;
        zov::toolkit::setFontMeasurer(counting);
        unlocked_ = view(0, 0);
        locked_ = view(1, 0);
    }
    void TearDown() override
    {
        // The hooks go back before the base class takes its part down, and the context pointer is
        // cleared because the canvas it pointed to belonged to the finished test.
        zov::toolkit::setFontMeasurer(g_realMeasurer);
        zov::graphics::setViewContextSeams({nullptr});
        zov::toolkit::setTextFieldSeams(saved_);
        g_paintedView = nullptr;
        g_context = nullptr;
        BoxTest::TearDown();
        object_free(unlocked_);
        object_free(locked_);
    }

    /* A text box in Arial 12 at (0, 0) of the given size, its field's text set. */
    t_object *field(const std::string &text, double width, double height = 40)
    {
        // The box is made from a JSON description so that its size is there from the start; the
        // font and text follow through the setters. The returned field belongs to the box, which
        // owner() finds again.
        t_jbox *b = make(R"({"zovclass": "testtextbox", "text": "", "patching_rect": [0, 0, )" +
                         std::to_string(width) + ", " + std::to_string(height) + "]}");
        jbox_set_fontname(&b->b_ob, gensym("Arial"));
        jbox_set_fontsize(&b->b_ob, 12);
        object_method(b->b_textfield, gensym("settext"), text.c_str());
        return b->b_textfield;
    }
    static t_object *owner(t_object *f) { return textfield_get_owner(f); }
    // Reads the whole rectangle and writes it back with one member changed, so position and width
    // stay as they were.
    static void setHeight(t_object *f, double height)
    {
        t_rect r{};
        jbox_get_patching_rect(owner(f), &r);
        r.height = height;
        jbox_set_patching_rect(owner(f), &r);
    }
    /* Paints the field into a fresh canvas as seen by view (the unlocked view by default). */
    static void paint(Canvas &c, t_object *f, t_object *view)
    {
        // The view and the context must be set together before the message goes out: the context
        // hook compares the view it is asked about with g_paintedView and gives the canvas to no
        // other.
        g_paintedView = view;
        g_context = c.g;
        object_method(f, gensym("paint"), view);
    }
    void paint(Canvas &c, t_object *f) { paint(c, f, unlocked_); }

    zov::toolkit::TextFieldSeams saved_{};
    t_object *unlocked_ = nullptr;
    t_object *locked_ = nullptr;
};

struct Measured {
    double width, height;
    long lines;
};

// Sends "getlayoutinfo" with the wrap width already in m.width, the variable whose address the
// field is given for the width. The line count starts at -1, so an answer that never came does not
// pass for an empty text.
Measured measure(t_object *f, double width)
{
    Measured m{width, 0, -1};
    double onew = 0, oneh = 0;
    object_method(f, gensym("getlayoutinfo"), reinterpret_cast<void *>(1), &m.width, &m.height, &m.lines, &onew,
                  &oneh);
    return m;
}

/* The layout "newtextlayout" builds for view; the caller destroys it. */
t_jtextlayout *layoutOf(t_object *f, t_object *view, t_zov_err *err = nullptr)
{
    void *layout = nullptr;
    const auto e = t_zov_err(reinterpret_cast<t_ptr_int>(object_method(f, gensym("newtextlayout"), view, &layout)));
    if (err)
        *err = e;
    return static_cast<t_jtextlayout *>(layout);
}

// Starts from -1 for the same reason as measure() does, and passes null for the width and height
// it has no use for.
long linesOf(t_jtextlayout *tl)
{
    t_atom_long n = -1;
    jtextlayout_measuretext(tl, 0, -1, 1, nullptr, nullptr, &n);
    return long(n);
}

/* The pixel with the most ink. */
juce::Colour inkiest(const Canvas &c)
{
    // Starts from a fully transparent colour and takes a pixel only when its alpha is strictly
    // greater, so a blank canvas gives transparent black and among equals the first in row order
    // wins. The edges of glyphs are partly covered; the pixel with the highest alpha shows the
    // text colour best.
    juce::Colour best = juce::Colours::transparentBlack;
    for (int y = 0; y < c.image().getHeight(); ++y)
        for (int x = 0; x < c.image().getWidth(); ++x)
            if (c.at(x, y).getAlpha() > best.getAlpha())
                best = c.at(x, y);
    return best;
}

// Walks the size of the first canvas only, so both must have been made with the same size for the
// answer to mean equality.
bool sameImage(const Canvas &a, const Canvas &b)
{
    for (int y = 0; y < a.image().getHeight(); ++y)
        for (int x = 0; x < a.image().getWidth(); ++x)
            if (a.at(x, y) != b.at(x, y))
                return false;
    return true;
}

const char *const kLong = "metro 500 trigger bang bang pack 0 0 unpack route one two three select 1 2 3";

TEST_F(TextFieldDrawing, InkStaysInsideTheBoxLessItsMargins)
{
    // Margins are in the order of textfield_set_textmargins; horizontally the first and third
    // count, vertically the second and fourth.
    struct Case {
        double width;
        double margins[4];
        char wordwrap, ellipsis;
    } cases[] = {
        {100, {4, 3, 4, 3}, 1, 0}, {100, {0, 0, 0, 0}, 1, 0}, {120, {10, 8, 20, 1}, 1, 0},
        {90, {4, 3, 4, 3}, 0, 0},  {90, {2, 6, 30, 2}, 0, 1}, {60, {1, 1, 1, 1}, 1, 1},
    };
    for (const Case &k : cases) {
        t_object *f = field(kLong, k.width);
        textfield_set_textmargins(f, k.margins[0], k.margins[1], k.margins[2], k.margins[3]);
        textfield_set_wordwrap(f, k.wordwrap);
        textfield_set_useellipsis(f, k.ellipsis);
        const Measured m = measure(f, k.width); // the height the box would take for its text
        // The box takes the measured height before painting, so the vertical check compares the
        // ink with the height the field itself asked for.
        setHeight(f, m.height);
        Canvas c(300, 300);
        paint(c, f);
        // The allowed area starts at the canvas origin and is only as large as the box less its
        // margins. In the first case that is 100 - 4 - 4 = 92 pixels wide, so ink at x = 92 or
        // beyond fails.
        const juce::Rectangle<int> room(0, 0, int(k.width - k.margins[0] - k.margins[2]),
                                        int(std::ceil(m.height - k.margins[1] - k.margins[3])));
        const juce::Rectangle<int> ink = c.ink();
        EXPECT_FALSE(ink.isEmpty()) << k.width;
        EXPECT_TRUE(room.contains(ink)) << k.width << ": " << ink.toString() << " in " << room.toString();
    }
    // Margins wider or taller than the box leave no room: nothing is laid out or drawn.
    for (auto margins : {std::array<double, 4>{60, 0, 50, 0}, std::array<double, 4>{0, 30, 0, 20}}) {
        t_object *f = field("abc", 100, 40);
        textfield_set_textmargins(f, margins[0], margins[1], margins[2], margins[3]);
        Canvas c(200, 100);
        paint(c, f);
        EXPECT_TRUE(c.blank());
        t_jtextlayout *tl = layoutOf(f, unlocked_);
        EXPECT_EQ(jtextlayout_getnumchars(tl), 0);
        jtextlayout_destroy(tl);
    }
}

TEST_F(TextFieldDrawing, PaintsInTheOwnersColourAndTheEmptyTextInGrey)
{
    struct Case {
        const char *text, *emptytext;
        double textcolor[4];
        int red, green, blue; // of the pixel with the most ink; -1: nothing drawn
    } cases[] = {
        {"abc", "", {0, 0, 0, 1}, 0, 0, 0},
        {"abc", "hint", {0, 0, 1, 1}, 0, 0, 255},
        {"", "hint", {0, 0, 1, 1}, 128, 128, 128}, // the empty text is grey, whatever the colour
        {"", "", {0, 0, 0, 1}, -1, -1, -1},
    };
    for (const Case &k : cases) {
        t_object *f = field(k.text, 100);
        textfield_set_emptytext(f, gensym(k.emptytext));
        // The setter takes a pointer to non-const doubles; the cast lets it read the case's
        // constant array.
        object_attr_setdouble_array(owner(f), gensym("textcolor"), 4, const_cast<double *>(k.textcolor));
        Canvas c(120, 40);
        paint(c, f);
        // Nothing may be drawn here, so there is no pixel whose colour could be compared.
        if (k.red < 0) {
            EXPECT_TRUE(c.blank()) << k.text;
            continue;
        }
        const juce::Colour p = inkiest(c); // unpremultiplied: the colour itself
        // A high alpha shows that a pixel is nearly covered, without which its colour would say
        // little; the colour itself then gets a tolerance of 3 steps per channel.
        EXPECT_GE(p.getAlpha(), 200) << k.text;
        EXPECT_NEAR(p.getRed(), k.red, 3) << k.text << "/" << k.emptytext;
        EXPECT_NEAR(p.getGreen(), k.green, 3) << k.text << "/" << k.emptytext;
        EXPECT_NEAR(p.getBlue(), k.blue, 3) << k.text << "/" << k.emptytext;
    }
}

TEST_F(TextFieldDrawing, PaintsNothingInTheEditViewNorWithoutAContext)
{
    t_object *f = field("abc", 100);
    t_object *other = view(0, 0);
    object_method(f, gensym("seteditview"), unlocked_);
    Canvas editing(120, 40);
    paint(editing, f, unlocked_);
    EXPECT_TRUE(editing.blank());
    Canvas elsewhere(120, 40);
    // Another view must still show the field while one view edits it, which proves that the blank
    // canvas above comes from the edit view and not from the field.
    paint(elsewhere, f, other);
    EXPECT_FALSE(elsewhere.blank());
    // A view without a context: nothing reaches the canvas the seam keeps for another view.
    Canvas none(120, 40);
    g_paintedView = unlocked_;
    g_context = none.g;
    // The edit view is cleared first, so that the blank canvas can only come from the missing
    // context.
    object_method(f, gensym("seteditview"), nullptr);
    object_method(f, gensym("paint"), other);
    EXPECT_TRUE(none.blank());
    // The layout needs no context.
    t_zov_err err = -9;
    t_jtextlayout *tl = layoutOf(f, other, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(jtextlayout_getnumchars(tl), 3);
    jtextlayout_destroy(tl);
    object_free(other);
}

TEST_F(TextFieldDrawing, ShowsFrozenTextInUnlockedViewsAndItsOwnInLockedOnes)
{
    t_object *f = field("own", 100);
    // The attribute is added to this one box, and the string object is then set as its value; only
    // the owner of f has frozen text, the reference boxes have none.
    t_object *attr = attribute_new("frozen_text", gensym("object"), 0, nullptr, nullptr);
    ASSERT_EQ(object_addattr(owner(f), attr), 0);
    object_attr_setobj(owner(f), gensym("frozen_text"), reinterpret_cast<t_object *>(string_new("WWWW frozen")));

    // The references are painted from boxes that hold the expected text as their own, so the
    // comparison covers the place and look of the text and not just its wording.
    Canvas frozenRef(120, 40), ownRef(120, 40);
    paint(frozenRef, field("WWWW frozen", 100));
    paint(ownRef, field("own", 100));
    Canvas unlocked(120, 40), locked(120, 40);
    paint(unlocked, f, unlocked_);
    paint(locked, f, locked_);
    EXPECT_FALSE(unlocked.blank());
    EXPECT_TRUE(sameImage(unlocked, frozenRef));
    EXPECT_TRUE(sameImage(locked, ownRef));
    // Guards the two comparisons above: if both texts gave the same picture, they would pass
    // whatever the field showed.
    EXPECT_FALSE(sameImage(locked, unlocked));
}

TEST_F(TextFieldDrawing, WrapAndEllipsisFlagsShapeTheLayout)
{
    // Word wrap gives several lines only without the ellipsis; with both set the ellipsis wins and
    // the text stays on one line. Wrapped or merely cut text must not end in a dot, and kLong
    // holds none, so a final dot can only come from the ellipsis.
    struct Case {
        char wordwrap, ellipsis;
        bool oneLine, endsInDots;
    } cases[] = {{1, 0, false, false}, {0, 0, true, false}, {1, 1, true, true}, {0, 1, true, true}};
    for (const Case &k : cases) {
        t_object *f = field(kLong, 90);
        textfield_set_wordwrap(f, k.wordwrap);
        textfield_set_useellipsis(f, k.ellipsis);
        t_jtextlayout *tl = layoutOf(f, unlocked_);
        ASSERT_NE(tl, nullptr);
        const long n = long(jtextlayout_getnumchars(tl));
        // More than three glyphs means that some of the text is left beside the dots, and that n -
        // 1 below is a valid index.
        ASSERT_GT(n, 3);
        EXPECT_EQ(linesOf(tl) == 1, k.oneLine) << int(k.wordwrap) << int(k.ellipsis);
        t_atom_long last = 0;
        jtextlayout_getchar(tl, n - 1, &last);
        EXPECT_EQ(last == '.', k.endsInDots) << int(k.wordwrap) << int(k.ellipsis);
        double w = 0;
        jtextlayout_measuretext(tl, 0, -1, 0, &w, nullptr, nullptr);
        // The box is 90 wide and the side margins take 8, which leaves 82; half a pixel is allowed
        // for rounding.
        EXPECT_LE(w, 90 - 8 + 0.5);
        jtextlayout_destroy(tl);
    }
}

TEST_F(TextFieldDrawing, LaysOutInThePresentationRectangleInPresentation)
{
    t_object *f = field(kLong, 200);
    t_rect shown{0, 0, 50, 40};
    object_attr_setchar(owner(f), gensym("presentation"), 1);
    jbox_set_presentation_rect(owner(f), &shown);
    // Without wrapping the long text fills its one line up to the available width, which is what
    // makes that width visible in the measurement.
    textfield_set_wordwrap(f, 0);
    t_object *presenting = view(0, 1);
    // The expected room is the rectangle's width less 8 for the margins: 50 - 8 = 42 in
    // presentation and 200 - 8 = 192 in the patching view.
    for (auto [v, room] : {std::pair<t_object *, double>{presenting, 42}, {unlocked_, 192}}) {
        t_jtextlayout *tl = layoutOf(f, v);
        double w = 0;
        jtextlayout_measuretext(tl, 0, -1, 0, &w, nullptr, nullptr);
        EXPECT_LE(w, room);
        // The lower bound makes sure that the right rectangle was used: 42 also fits within 192,
        // but a width of at most 42 fails the 172 asked for in the patching view.
        EXPECT_GT(w, room - 20);
        jtextlayout_destroy(tl);
    }
    object_free(presenting);
}

TEST_F(TextFieldDrawing, UnderlineDrawsALineUnderTheText)
{
    Canvas plain(120, 40), underlined(120, 40);
    paint(plain, field("acem", 100));
    t_object *f = field("acem", 100);
    textfield_set_underline(f, 1);
    paint(underlined, f);
    // "acem" has no descenders: only the underline reaches below the baseline.
    EXPECT_GT(underlined.ink().getBottom(), plain.ink().getBottom());
    // A line of some length is wanted, not a stray mark below the text.
    EXPECT_GT(underlined.ink().getWidth(), 20);
}

TEST_F(TextFieldDrawing, TextEndingInALineBreakMeasuresOneLineTallerWhileEditing)
{
    // "seteditview" keeps the cache: the editing layer measures after it sends "textchanged".
    for (const char *text : {"abc\n", "two\nlines\r", "\n"}) {
        t_object *f = field(text, 100);
        const Measured idle = measure(f, 100);
        object_method(f, gensym("seteditview"), unlocked_);
        // Without this message the cached idle height would be returned, since changing the edit
        // view does not drop the cache.
        object_method(f, gensym("textchanged"));
        const Measured editing = measure(f, 100);
        // The line after a trailing break has no glyphs, yet while editing it counts as a line;
        // the height must grow by more than 10, most of a line at size 12. A carriage return ends
        // a line just as a line feed does.
        EXPECT_EQ(editing.lines, idle.lines + 1) << text;
        EXPECT_GT(editing.height, idle.height + 10) << text;
        object_method(f, gensym("seteditview"), nullptr);
        // The way back needs the same two messages, and must give exactly the idle height again.
        object_method(f, gensym("textchanged"));
        EXPECT_EQ(measure(f, 100).height, idle.height) << text;
    }
    // Without a trailing line break editing changes nothing.
    t_object *f = field("abc", 100);
    const Measured idle = measure(f, 100);
    object_method(f, gensym("seteditview"), unlocked_);
    object_method(f, gensym("textchanged"));
    EXPECT_EQ(measure(f, 100).height, idle.height);
}

TEST_F(TextFieldDrawing, TheCacheAnswersWithoutMeasuringUntilTheTextChanges)
{
    t_object *f = field("print hello", 100);
    // Reset after the field is made, so that any measuring done while building it is not counted.
    g_measured = 0;
    const Measured first = measure(f, 100);
    EXPECT_EQ(g_measured, 1);
    const Measured again = measure(f, 100);
    // Same text and same width: the count stays at 1, so the answer came from the cache, and it
    // must match the first one in all three values.
    EXPECT_EQ(g_measured, 1);
    EXPECT_EQ(again.width, first.width);
    EXPECT_EQ(again.height, first.height);
    EXPECT_EQ(again.lines, first.lines);
    // New text at the same width has to be measured once more, and being longer than 100 pixels
    // allow, it wraps onto more lines.
    object_method(f, gensym("settext"), "print hello world, and more words to wrap");
    const Measured changed = measure(f, 100);
    EXPECT_EQ(g_measured, 2);
    EXPECT_GT(changed.lines, first.lines);
    measure(f, 60); // another wrap width is another key
    EXPECT_EQ(g_measured, 3);
}

TEST_F(TextFieldDrawing, AnyBytesArePaintedAndMeasuredAlsoAfterAShrinkingResize)
{
    // A fixed seed makes the bytes the same on each run, so a failure can be repeated.
    std::mt19937 random(51);
    for (size_t size : {size_t(1), size_t(700), size_t(100 * 1024)}) {
        std::string text(size, ' ');
        for (char &ch : text)
            ch = char(1 + random() % 255);
        t_object *f = field(text, 150, 60);
        textfield_set_wordwrap(f, size == 700 ? 0 : 1);
        Canvas c(200, 80);
        paint(c, f);
        // The wrap width less the margins, and a pixel for a glyph whose ink overhangs its advance.
        const juce::Rectangle<int> room(0, 0, 143, 80);
        EXPECT_TRUE(room.contains(c.ink())) << size << ": " << c.ink().toString();
        const Measured m = measure(f, 150);
        EXPECT_TRUE(std::isfinite(m.width) && std::isfinite(m.height)) << size;
        EXPECT_GE(m.lines, 1) << size;

        // Halves the buffer: 700 bytes become 350, and the single byte becomes an empty text, so
        // shrinking to nothing is covered as well.
        ASSERT_EQ(reinterpret_cast<t_ptr_int>(object_method(f, gensym("resizetextbuffer"), reinterpret_cast<void *>(
                                                                                              t_ptr_int(size / 2)))),
                  0);
        // Painting comes before "textchanged" on purpose of the order tested: the field has to
        // paint properly straight after the resize, with nothing else telling it that its text is
        // shorter.
        Canvas after(200, 80);
        paint(after, f);
        EXPECT_TRUE(room.contains(after.ink())) << size << ": " << after.ink().toString();
        // Drops the cached measurement, which still belongs to the longer text, before measuring
        // again.
        object_method(f, gensym("textchanged"));
        const Measured shrunk = measure(f, 150);
        EXPECT_LE(shrunk.lines, m.lines) << size;
    }
}

} // namespace
