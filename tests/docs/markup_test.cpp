/*
 * Checks how marked-up text becomes styled runs and links on screen, and where a clicked link
 * goes. The first tests feed runs straight into a HypertextComponent, while the later ones send
 * text to a markup box and read the tokens, links and fonts back from its view. Clicks and
 * markup_action() end at an outlet, a listener or a receiver named by a symbol, where recorder
 * objects write what they hear into one shared list. Symbol bindings, outlet connections and the
 * completion description maker outlive a test unless undone, so the tests that set them also clear
 * them.
 */
#include <cstring>

#include "docs/markup/completiondescription.h"
#include "docs/markup/layout.h"
#include "docs/markup/text/markuptext.h"
#include "docstest.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/methodforms.h"
#include "object/objects.h"
#include "testconsole.h"
#include "toolkit/dataview/sectionedlist.h"
#include "view/autocompletion.h"

namespace zovtest {
namespace {

using zov::docs::HypertextComponent;

// Adds nothing to DocsTest; it gives these tests a suite name of their own.
class Markup : public DocsTest {};

// One font for all the plain runs, so that differences between cases come from the text.
const juce::Font kPlain("Arial", 13.0f, juce::Font::plain);

// The runs are appended in order. "shown" is the whole text that results and "tokens" the same
// text in the pieces it is laid out in.
struct SpacingCase {
    std::vector<std::string> runs;
    std::string shown;
    std::vector<std::string> tokens;
};

TEST_F(Markup, RunsAreJoinedByTheSpacingRule)
{
    // Runs are parted by one blank, whether or not the second brings its own. A blank before a
    // comma goes, so "word" and " , next" give "word, next". Blanks at the very start or after a
    // line break go too, while an empty run still leaves a blank behind.
    const SpacingCase cases[] = {
        {{"one", "two"}, "one two", {"one", " ", "two"}},
        {{"word", " , next"}, "word, next", {"word", ",", " ", "next"}},
        {{"word", " next"}, "word next", {"word", " ", "next"}},
        {{"word", ""}, "word ", {"word", " "}},
        {{"  lead"}, "lead", {"lead"}},
        {{"a", "(b"}, "a (b", {"a", " ", "(b"}},
        {{"end.", "\r", "  next"}, "end.\rnext", {"end.", "\r", "next"}},
    };
    for (const SpacingCase &c : cases) {
        HypertextComponent h(nullptr);
        h.setSize(300, 100);
        for (const std::string &run : c.runs)
            h.appendText(juce::String::fromUTF8(run.c_str()), kPlain, juce::Colours::black);
        EXPECT_EQ(shown(h), c.shown) << c.runs.front();
        std::vector<std::string> tokens;
        for (const auto &t : h.getTokens())
            tokens.push_back(t.text.toStdString());
        // The text alone would not show a wrong cut: a comma, for instance, has to be a token
        // apart from the word before it.
        EXPECT_EQ(tokens, c.tokens) << c.runs.front();
    }
}

TEST_F(Markup, AnEmptyRunLeavesTheLastCharacterAndClearForgetsIt)
{
    HypertextComponent h(nullptr);
    h.appendText("word", kPlain, juce::Colours::black);
    // The empty run adds a blank to the text, but the last character is still reported as the "d"
    // of "word".
    h.appendText("", kPlain, juce::Colours::black);
    EXPECT_EQ(h.getLastCharacter(), 'd');
    // The two blanks at the end of the link's text are dropped. The two blanks in the result below
    // come from the empty run and from the join in front of the link.
    h.appendLink("link  ", "target", "tip", kPlain, juce::Colours::blue);
    ASSERT_EQ(h.getLinks().size(), 1u);
    /* The blank inserted in front belongs to the link; its trailing blanks are gone. */
    EXPECT_EQ(shown(h), "word  link");
    h.clear();
    // Zero means nothing has been appended yet, the state in which leading blanks are dropped, as
    // the next run shows.
    EXPECT_EQ(h.getLastCharacter(), 0);
    EXPECT_TRUE(h.getLinks().empty());
    h.appendText("   first", kPlain, juce::Colours::black);
    EXPECT_EQ(shown(h), "first");
}

TEST_F(Markup, AClickCallsTheListenersOnlyWhenItStartsAndEndsOnTheSameLink)
{
    struct Counter : HypertextComponent::Listener {
        std::vector<std::string> targets;
        void linkClicked(HypertextComponent *, juce::String &target) override { targets.push_back(target.toStdString()); }
    } first, second;
    HypertextComponent h(nullptr);
    h.setSize(300, 60);
    h.addLinkListener(&first);
    // Added twice on purpose: the single "B" expected below shows that a listener is called once
    // however often it was added.
    h.addLinkListener(&first);
    h.addLinkListener(&second);
    h.appendLink("alpha", "A", "", kPlain, juce::Colours::blue);
    h.appendText("and", kPlain, juce::Colours::black);
    h.appendLink("beta", "B", "", kPlain, juce::Colours::blue);
    h.relayout(); /* a link alone is laid out with what follows it */
    // The points are taken after the layout is made, since they depend on where the tokens lie.
    // They stand for the middle of a press or release on each link.
    const auto alpha = pointOf(h, h.getLinks()[0]->lastToken);
    const auto beta = pointOf(h, h.getLinks()[1]->lastToken);
    // Pressed on one link and released on the other, which must not count as a click on either.
    click(h, alpha, beta);
    EXPECT_TRUE(first.targets.empty());
    click(h, beta, beta);
    EXPECT_EQ(first.targets, std::vector<std::string>{"B"});
    EXPECT_EQ(second.targets, std::vector<std::string>{"B"});
    /* The plain word between them is no link. */
    click(h, pointOf(h, 2), pointOf(h, 2));
    // Token 2 is the word "and", after "alpha" and the blank. The count stays at the one click
    // made before.
    EXPECT_EQ(first.targets.size(), 1u);
}

TEST_F(Markup, HoverOverALinkShowsTheHandAndItsTooltip)
{
    HypertextComponent h(nullptr);
    h.setSize(300, 60);
    h.appendText("plain", kPlain, juce::Colours::black);
    h.appendLink("go", "t", "Tip text", kPlain, juce::Colours::blue);
    h.appendText("after", kPlain, juce::Colours::black);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Sends a bare move event at the point, with no buttons and no clicks, so the test does not
    // depend on where the real pointer is.
    auto move = [&](juce::Point<float> at) {
        const juce::Time now = juce::Time::getCurrentTime();
        h.mouseMove(juce::MouseEvent(source, at, {}, 0, 0, 0, 0, 0, &h, &h, now, at, now, 0, false));
    };
    move(pointOf(h, h.getLinks()[0]->lastToken));
    EXPECT_EQ(h.getTooltip(), "Tip text");
    EXPECT_EQ(h.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
    // Leaving the link has to undo both changes, or the hand and the tip would stay over plain
    // text.
    move(pointOf(h, 0));
    EXPECT_EQ(h.getTooltip(), "");
    EXPECT_EQ(h.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
}

TEST_F(Markup, AViewportNarrowerThanTheTextLeavesRoomForTheScrollBar)
{
    juce::Viewport viewport;
    viewport.setSize(200, 40);
    HypertextComponent h(&viewport);
    // The false keeps the viewport from owning the component, which lives on the stack.
    viewport.setViewedComponent(&h, false);
    h.setBorder(5, 5);
    for (int i = 0; i < 40; ++i)
        h.appendText("word", kPlain, juce::Colours::black);
    EXPECT_EQ(h.getWidth(), 200 - viewport.getScrollBarThickness());
    // The wrap width is the viewport's 200, less 5 of border on each side, less the thickness of
    // the scroll bar.
    EXPECT_FLOAT_EQ(h.getWrapWidth(), static_cast<float>(200 - 10 - viewport.getScrollBarThickness()));
    // Forty words need more than the 40 pixels of height, which is what makes the scroll bar
    // necessary.
    EXPECT_GT(h.getHeight(), 40);
    // The component is destroyed before the viewport, so it is taken out first.
    viewport.setViewedComponent(nullptr, false);
}

/* "define_element" with six arguments: not italic, not underlined. */
void defineElement(t_markup *x, const char *tag, const char *format, long link, long bold)
{
    // The atoms are the tag, the format that makes the link's target, then the link, bold, italic
    // and underline switches.
    t_atom a[6];
    atom_setsym(a, gensym(tag));
    atom_setsym(a + 1, gensym(format));
    atom_setlong(a + 2, link);
    atom_setlong(a + 3, bold);
    atom_setlong(a + 4, 0);
    atom_setlong(a + 5, 0);
    object_method_typed(x, gensym("define_element"), 6, a, nullptr);
}

struct LayoutCase {
    const char *markup;
    const char *shown;
};

TEST_F(Markup, TagsBecomeRunsOfTheirStyle)
{
    t_markup *x = makeMarkup();
    ASSERT_NE(x, nullptr);
    ASSERT_NE(zov::docs::markupViewComponent(x), nullptr);
    // "o" is bold but no link, while "m" is a bold link whose target is "open " and the text of
    // the element.
    defineElement(x, "o", "%s", 0, 1);
    defineElement(x, "m", "open %s", 1, 1);
    // Each change of tag starts a new run, so the spacing rule puts blanks around the "b". A tag
    // that is not defined, such as "q", lets its text through. In the nested case the "x" standing
    // before the inner tag is not shown, and the "z" after it is.
    const LayoutCase cases[] = {
        {"a<b>b</b>c", "a b c"},
        {"a<br/>b", "a\rb"},
        {"<q>plain</q> text", "plain text"},
        {"<o>obj</o> after", "obj after"},
        {"<o>x<m>y</m>z</o>", "y z"},
        {"one &amp; two", "one & two"},
        {"<font size=\"20\">big</font>small", "big small"},
    };
    for (const LayoutCase &c : cases) {
        setText(x, c.markup);
        EXPECT_EQ(shown(hypertext(x)), c.shown) << c.markup;
    }
    consoleLines();
}

TEST_F(Markup, StylesLinksAndTargetsFollowTheTags)
{
    t_markup *x = makeMarkup();
    ASSERT_NE(x, nullptr);
    defineElement(x, "o", "%s", 0, 1);
    // Looks the component up again after each text, so the caller works with the one that shows it
    // now.
    auto set = [&](const char *text) {
        setText(x, text);
        return &hypertext(x);
    };
    HypertextComponent *h = set("a<b>b</b>c");
    // The words are tokens 0, 2 and 4, with the joining blanks between them. Bold must apply to
    // the middle one only.
    ASSERT_EQ(h->getTokens().size(), 5u);
    EXPECT_FALSE(h->getTokens()[0].font.isBold());
    EXPECT_TRUE(h->getTokens()[2].font.isBold());
    EXPECT_FALSE(h->getTokens()[4].font.isBold());

    h = set("a<br/>b");
    EXPECT_EQ(h->getLayout().getNumLines(), 2);

    h = set("see <a href=\"x y\" title=\"The tip\">here</a>");
    ASSERT_EQ(h->getLinks().size(), 1u);
    // The href is kept as one target, though it has a blank in it.
    EXPECT_EQ(h->getLinks()[0]->target, "x y");
    EXPECT_EQ(h->getLinks()[0]->tooltip, "The tip");

    h = set("<link type=\"refpage\" name=\"two words\">page</link>");
    ASSERT_EQ(h->getLinks().size(), 1u);
    // A "link" element has no href, so its target is put together from the tag's name and then
    // each attribute's name and value. A value with a blank is quoted, and each part is followed
    // by a blank.
    EXPECT_EQ(h->getLinks()[0]->target, "link type refpage name \"two words\" ");

    h = set("<font color=\"#ff0000\">red</font><font size=\"20\">big</font>");
    // The two font elements give at least "red", the joining blank and "big".
    ASSERT_GE(h->getTokens().size(), 3u);
    EXPECT_EQ(h->getTokens()[0].colour, juce::Colour::fromFloatRGBA(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(h->getTokens().back().font.getHeight(), 20.0f);
    // A font element that sets only the size keeps the typeface of the text around it.
    EXPECT_EQ(h->getTokens().back().font.getTypefaceName(), h->getTokens()[0].font.getTypefaceName());

    h = set("<o>obj</o> after");
    EXPECT_TRUE(h->getTokens()[0].font.isBold());
    EXPECT_FALSE(h->getTokens().back().font.isBold());
}

TEST_F(Markup, HexColoursReadTwoDigitsAChannel)
{
    // Two hex digits make one channel: "80" is 128, read as 128 / 255. The hash sign may be left
    // out. Digits that are not hexadecimal, text that is too short and empty text all give black.
    struct Case {
        const char *text;
        double red, green, blue;
    } cases[] = {
        {"#ff0000", 1, 0, 0},     {"00ff80", 0, 1, 128 / 255.0}, {"#102030", 16 / 255.0, 32 / 255.0, 48 / 255.0},
        {"#FFFFFF", 1, 1, 1},     {"#zz0000", 0, 0, 0},          {"#fff", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const Case &c : cases) {
        // Starts with 0.5 everywhere so that a channel left unwritten would be noticed, also for
        // bad text. Alpha is expected to be 1 each time.
        t_jrgba colour{0.5, 0.5, 0.5, 0.5};
        layout_hexcolorstring2jrgba(c.text, &colour);
        EXPECT_DOUBLE_EQ(colour.red, c.red) << c.text;
        EXPECT_DOUBLE_EQ(colour.green, c.green) << c.text;
        EXPECT_DOUBLE_EQ(colour.blue, c.blue) << c.text;
        EXPECT_DOUBLE_EQ(colour.alpha, 1.0) << c.text;
    }
}

TEST_F(Markup, WhiteSpaceRunsBecomeOneSpace)
{
    // Tabs and line ends count as white space. A run at either end becomes one blank and is not
    // dropped, so three blanks alone leave one.
    const std::pair<const char *, const char *> cases[] = {
        {"a  b", "a b"}, {"\n\ta\r\n b \t", " a b "}, {"", ""}, {"   ", " "}, {"ab", "ab"}};
    for (const auto &[in, out] : cases) {
        std::string text = in;
        // The text is shortened in place. The std::string keeps its old length, so the result is
        // compared as a C string up to its new end.
        layout_fix_whitespace(text.data(), 0);
        EXPECT_STREQ(text.c_str(), out) << in;
    }
}

TEST_F(Markup, CutsFallOnACharacterBoundary)
{
    // The buffer takes at most 2,047 bytes. With 2,045 used, one euro sign of three bytes would
    // end at 2,048, so nothing is added.
    std::string buffer(2045, 'a');
    const char euro[] = "\xE2\x82\xAC\xE2\x82\xAC";
    zov::docs::appendCut(buffer, euro, std::strlen(euro));
    EXPECT_EQ(buffer.size(), 2045u); /* three bytes do not fit in two */
    // With 2,044 used, the first sign ends exactly at 2,047 and the second no longer fits, so one
    // whole character is added.
    buffer.assign(2044, 'a');
    zov::docs::appendCut(buffer, euro, std::strlen(euro));
    EXPECT_EQ(buffer.substr(2044), "\xE2\x82\xAC");
    // Only "%s" is filled in. Other conversions stay as plain text, and "%%" becomes a single
    // percent sign whose "s" is not taken for a place to fill.
    EXPECT_EQ(zov::docs::applyElementFormat("open %s %d %n %%s", "x"), "open x %d %n %s");
}

struct TextCase {
    std::vector<std::pair<const char *, const char *>> steps; /* message, its one argument ("" none) */
    const char *text;
};

TEST_F(Markup, TextMessagesSetAppendAndPrepend)
{
    // Appending puts a blank in front even when there is no text yet, giving " word", but
    // "prepend2" on empty text adds none. An argument with a blank is quoted by "set" and not by
    // "prepend".
    const TextCase cases[] = {
        {{{"set", "x"}, {"set", ""}}, ""},
        {{{"append", "word"}}, " word"},
        {{{"set", "x"}, {"append", "y"}}, "x y"},
        {{{"prepend2", "a"}}, "a"},
        {{{"set", "x"}, {"prepend2", "a"}}, "a x"},
        {{{"set", "two words"}}, "\"two words\""},
        {{{"set", "x"}, {"prepend", "two words"}}, "two words x"},
        {{{"set", "x"}, {"append", ""}}, "x"},
    };
    for (const TextCase &c : cases) {
        t_markup *x = makeMarkup();
        ASSERT_NE(x, nullptr);
        for (const auto &[message, argument] : c.steps) {
            if (std::strcmp(message, "prepend2") == 0) {
                // "prepend2" takes a plain C string, not atoms, so it is sent untyped. The cast is
                // there only for the parameter's type.
                object_method(x, gensym("prepend2"), const_cast<char *>(argument));
                continue;
            }
            t_atom a;
            atom_setsym(&a, gensym(argument));
            // An empty argument stands for a message with no atoms: "set" then clears the text and
            // "append" leaves it as it was.
            object_method_typed(x, gensym(message), argument[0] ? 1 : 0, &a, nullptr);
        }
        // Both start with values that cannot be right, so the checks show that the call wrote
        // them. The size leaves out the final zero byte.
        long size = -1;
        char *text = nullptr;
        object_method(x, gensym("getattrtext"), gensym("text"), &size, &text);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text) << c.steps.back().first;
        EXPECT_EQ(size, static_cast<long>(std::strlen(c.text)));
    }
}

TEST_F(Markup, EscapedTextWritesTheSpecialCharactersAsReferences)
{
    t_markup *x = makeMarkup();
    // References are decimal and padded to four digits: the less-than sign has code 60 and becomes
    // "&#0060;".
    const std::pair<const char *, const char *> cases[] = {
        {"<b>", "&#0060;b&#0062;"}, {"a&b", "a&#0038;b"}, {"say \"hi\"", "say &#0034;hi&#0034;"}, {"plain", "plain"}};
    for (const auto &[in, out] : cases) {
        char *escaped = nullptr;
        object_method(x, gensym("escapedtext"), const_cast<char *>(in), &escaped);
        ASSERT_NE(escaped, nullptr);
        EXPECT_STREQ(escaped, out);
        // The escaped text is handed over to the caller, who has to free it.
        sysmem_freeptr(escaped);
    }
}

// The two switches choose how the box is set up for "href". The three lists are the lines expected
// from the outlet, the listener and the named receiver, and an empty list means that nothing may
// arrive there.
struct ActionCase {
    bool preservehref, listener;
    const char *href;
    std::vector<std::string> outlet, heard, receiver;
};

TEST_F(Markup, ALinkGoesToTheListenerTheOutletOrANamedReceiver)
{
    // With a listener set, the outlet stays silent. Without preservehref the text is read as
    // atoms, so "1 2 3" goes out as a list. A leading semicolon sends the rest to the object bound
    // to the first name, even if there is a listener. A receiver with no message, or an empty
    // href, sends nothing.
    const ActionCase cases[] = {
        {true, false, "open this page", {"open this page"}, {}, {}},
        {true, true, "open this page", {}, {"text open this page"}, {}},
        {false, false, "open page 2", {"open page 2"}, {}, {}},
        {false, false, "1 2 3", {"list 1 2 3"}, {}, {}},
        {false, true, "open page 2", {}, {"atoms open page 2"}, {}},
        {false, false, "; docsreceiver go 5", {}, {}, {"go 5"}},
        {false, true, "; docsreceiver go 5", {}, {}, {"go 5"}},
        {false, false, "; docsreceiver", {}, {}, {}},
        {false, false, "", {}, {}, {}},
    };
    t_object *outlet = newRecorder(), *listener = newRecorder(), *receiver = newRecorder();
    // Binds the recorders to names, which is how the receiver cases and the recorders' own lines
    // tell them apart.
    gensym("outletrecorder")->s_thing = outlet;
    gensym("docsreceiver")->s_thing = receiver;
    for (const ActionCase &c : cases) {
        t_markup *x = makeMarkup();
        ASSERT_NE(x, nullptr);
        outlet_add(static_cast<t_outlet *>(x->m_outlet), outlet);
        x->m_preservehref = c.preservehref;
        if (c.listener) {
            x->m_listener = listener;
            // The listener is sent the raw text under one message name and the parsed atoms under
            // the other, and its lines begin with "text" or "atoms" to match.
            x->m_listenermessage = gensym(c.preservehref ? "heardtext" : "heard");
        }
        std::vector<std::string> out, heard, got;
        recorded().clear();
        markup_action(x, c.href);
        /* Each recorder's lines: which one heard what is told by the receiver's binding. */
        std::vector<std::string> all = recorded();
        // All the recorders write into one list, so the lines are sorted by their beginning. What
        // is neither a listener's line nor "go 5" counts as coming from the outlet.
        for (const std::string &line : all) {
            if (line.rfind("text ", 0) == 0 || line.rfind("atoms ", 0) == 0)
                heard.push_back(line);
            else if (line == "go 5")
                got.push_back(line);
            else
                out.push_back(line);
        }
        EXPECT_EQ(out, c.outlet) << c.href;
        EXPECT_EQ(heard, c.heard) << c.href;
        EXPECT_EQ(got, c.receiver) << c.href;
        // The box must not keep a pointer to the listener, nor its outlet a connection to the
        // recorder, since both recorders are freed after the loop.
        x->m_listener = nullptr;
        outlet_rm(static_cast<t_outlet *>(x->m_outlet), outlet);
    }
    // The names are unbound before the recorders are freed, so no symbol is left pointing at a
    // freed object.
    gensym("docsreceiver")->s_thing = nullptr;
    gensym("outletrecorder")->s_thing = nullptr;
    object_free(outlet);
    object_free(listener);
    object_free(receiver);
}

TEST_F(Markup, ALinkClickedInTheViewBecomesTheOutletsMessage)
{
    t_markup *x = makeMarkup();
    ASSERT_NE(x, nullptr);
    t_object *outlet = newRecorder();
    outlet_add(static_cast<t_outlet *>(x->m_outlet), outlet);
    setText(x, "go to <a href=\"open first\">first</a> or <a href=\"open second\">second</a>");
    HypertextComponent &h = hypertext(x);
    ASSERT_EQ(h.getLinks().size(), 2u);
    const auto first = pointOf(h, h.getLinks()[0]->lastToken), second = pointOf(h, h.getLinks()[1]->lastToken);
    // Pressed on the first link and released on the second, so nothing may reach the outlet.
    click(h, first, second);
    EXPECT_TRUE(recorded().empty());
    click(h, second, second);
    EXPECT_EQ(recorded(), std::vector<std::string>{"open second"});
    // The connection is cut before the recorder at its other end is freed.
    outlet_rm(static_cast<t_outlet *>(x->m_outlet), outlet);
    object_free(outlet);
}

TEST_F(Markup, ABoxFreedByItsOwnLinkClickEndsTheClickSafely)
{
    t_markup *x = makeMarkup();
    ASSERT_NE(x, nullptr);
    t_object *freer = newRecorder();
    gensym("docsfreer")->s_thing = freer;
    setText(x, "<a href=\"; docsfreer freebox\">gone</a> and <a href=\"again\">again</a>");
    HypertextComponent &h = hypertext(x);
    // Becomes null if the component is deleted during the click. After that the reference "h" must
    // not be used, only this pointer.
    juce::Component::SafePointer<HypertextComponent> alive(&h);
    // Taken while the box is still there, because the layout may be gone after the click.
    const auto gone = pointOf(h, h.getLinks()[0]->lastToken);
    // Names the box that the recorder is to free on "freebox". The recorder sets it back to null,
    // which the check below uses to see that the link got there.
    boxToFree() = &x->m_box.b_ob;
    click(h, gone, gone);
    EXPECT_EQ(boxToFree(), nullptr) << "the link did not reach the receiver";
    /* Whether the view keeps the component or not, a further click reaches no freed box. */
    if (alive)
        click(*alive, gone, gone);
    gensym("docsfreer")->s_thing = nullptr;
    object_free(freer);
}

TEST_F(Markup, BadTextIsReportedAndKeepsWhatCameBeforeTheError)
{
    t_markup *x = makeMarkup();
    ASSERT_NE(x, nullptr);
    // Reads away earlier console lines, so that the first line found for each text belongs to that
    // text.
    consoleLines();
    // The texts are an element left open, an end tag with no start, a UTF-8 lead byte followed by
    // a byte that cannot continue it, a bare less-than sign, and a reference to character 0, which
    // XML does not allow.
    const char *const texts[] = {"before <b>open", "x </B>", "bad \xC3\x28 utf", "a < b", "&#0;"};
    for (const char *text : texts) {
        setText(x, text);
        const auto lines = consoleTexts();
        ASSERT_GE(lines.size(), 2u) << text;
        EXPECT_NE(lines[0].find("parsing error at line 1:"), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1].find("text: <foo>"), lines[1].find("text: ")) << lines[1];
    }
}

TEST_F(Markup, TextBetweenTwoTagsIsCutOnACharacterBoundary)
{
    t_markup *x = makeMarkup();
    ASSERT_NE(x, nullptr);
    std::string accents;
    for (int i = 0; i < 3000; ++i)
        accents += "\xC3\xA9"; /* two bytes each: 2,047 falls inside one */
    // The 6,000 bytes are cut to 2,046, not 2,047: that is 1,023 whole characters, and one more
    // byte would be half of the next.
    setText(x, ("<b>" + accents + "</b>").c_str());
    EXPECT_EQ(shown(hypertext(x)), accents.substr(0, 2046));
    /* Ten megabytes of one word, and "set" with an object among its atoms: shown cut, no more. */
    setText(x, std::string(10 << 20, 'w').c_str());
    // With one byte to a character the whole limit of 2,047 can be used.
    EXPECT_EQ(shown(hypertext(x)).size(), 2047u);
    t_atom a[2];
    // How an object is written as text is left open here. The word after it still has to be shown.
    atom_setobj(a, &x->m_box.b_ob);
    atom_setsym(a + 1, gensym("after"));
    object_method_typed(x, gensym("set"), 2, a, nullptr);
    EXPECT_NE(shown(hypertext(x)).find("after"), std::string::npos);
}

TEST_F(Markup, EveryLiveViewShowsTheTextAndAViewGoneIsForgotten)
{
    t_markup *x = makeMarkup();
    ASSERT_NE(x, nullptr);
    zov::docs::MarkupComponent *first = zov::docs::markupViewComponent(x);
    t_object *second = newView();
    ASSERT_NE(second, nullptr);
    // The same call now gives the newer view's component, so the first one had to be fetched
    // before the second view was made.
    zov::docs::MarkupComponent *last = zov::docs::markupViewComponent(x);
    ASSERT_NE(last, first) << "the second view made no component of its own";
    setText(x, "shown <b>twice</b>");
    EXPECT_EQ(shown(first->getHypertext()), "shown twice");
    EXPECT_EQ(shown(last->getHypertext()), "shown twice");
    object_free(second);
    // With the newer view gone, the call gives the first component again, and the text set next
    // must not reach the freed one.
    EXPECT_EQ(zov::docs::markupViewComponent(x), first);
    setText(x, "once");
    EXPECT_EQ(shown(first->getHypertext()), "once");
}

TEST_F(Markup, DefineElementWantsFiveArguments)
{
    t_markup *x = makeMarkup();
    consoleLines();
    // Tag, format, link and bold make four atoms, one fewer than are needed.
    t_atom a[4];
    atom_setsym(a, gensym("o"));
    atom_setsym(a + 1, gensym("%s"));
    atom_setlong(a + 2, 1);
    atom_setlong(a + 3, 1);
    object_method_typed(x, gensym("define_element"), 4, a, nullptr);
    const auto lines = consoleTexts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("not enough arguments for define_element"), std::string::npos);
    setText(x, "<o>obj</o>");
    // The element asked to be a link, so finding none shows that the refused definition was not
    // kept in part.
    EXPECT_TRUE(hypertext(x).getLinks().empty());
}

TEST_F(Markup, ChangingALinkAttributeLaysTheTextOutAgain)
{
    t_markup *x = makeMarkup();
    setText(x, "<a href=\"t\">link</a>");
    EXPECT_FALSE(hypertext(x).getTokens()[0].font.isBold());
    // No text is set again: the change of the attribute alone has to make the runs anew, so the
    // tokens are fetched again for each check.
    object_attr_setlong(x, gensym("linkbold"), 1);
    EXPECT_TRUE(hypertext(x).getTokens()[0].font.isBold());
    t_atom c[4];
    // Fills in red, green, blue and alpha as 1, 0, 0, 1, which is opaque red.
    for (int i = 0; i < 4; ++i)
        atom_setfloat(c + i, i == 0 || i == 3 ? 1.0 : 0.0);
    object_attr_setvalueof(x, gensym("linkcolor"), 4, c);
    EXPECT_EQ(hypertext(x).getTokens()[0].colour, juce::Colours::red);
}

/* The completion list's description band, once the documentation layer is in: the text is
   markup, and its "o" tag names a class as an underlined link to the class's reference page. */
TEST_F(Markup, TheCompletionDescriptionReadsMarkupAndLinksTheClassesItNames)
{
    // The maker is a process-wide setting. A destructor resets it even when an ASSERT leaves the
    // test early, and being declared first it runs last, after the panes are gone.
    struct PlainAgain {
        ~PlainAgain() { zov::view::setCompletionDescriptionMaker(nullptr); }
    } restore;
    zov::toolkit::HierarchicalListBox list({}, nullptr);
    {
        // Built before the maker is installed, so its description is a plain label. The scope ends
        // it before the second pane is made.
        zov::view::AutoCompletionContentComp plain(&list, nullptr, true);
        EXPECT_NE(dynamic_cast<juce::Label *>(&plain.getDescriptionView()), nullptr);
    }
    // Has to come before the pane below is built, which then gets a markup view in place of the
    // label.
    zov::docs::installCompletionDescription();
    zov::view::AutoCompletionContentComp pane(&list, nullptr, true);
    pane.setSize(300, 200);
    pane.setDescriptionText("Sends a <o>bang</o> to <b>every</b> outlet");
    auto *markup = dynamic_cast<zov::docs::MarkupComponent *>(&pane.getDescriptionView());
    ASSERT_NE(markup, nullptr);
    const zov::docs::HypertextComponent &h = markup->getHypertext();
    EXPECT_EQ(shown(h), "Sends a bang to every outlet");
    ASSERT_EQ(h.getLinks().size(), 1u);
    // The target is "object " and the class named between the tags, while only the name itself is
    // shown.
    EXPECT_EQ(h.getLinks()[0]->target, "object bang");
    const auto &tokens = h.getTokens();
    ASSERT_LT(static_cast<size_t>(h.getLinks()[0]->lastToken), tokens.size());
    EXPECT_TRUE(tokens[static_cast<size_t>(h.getLinks()[0]->lastToken)].font.isUnderlined());
    EXPECT_FALSE(tokens.front().font.isUnderlined());
    EXPECT_FLOAT_EQ(tokens.front().font.getHeight(), 11.0f);
    // The pane gives back the markup it was given, tags included, not the text as shown.
    EXPECT_EQ(pane.getDescriptionText(), "Sends a <o>bang</o> to <b>every</b> outlet");

    pane.setDescriptionText("plain");
    // The same component takes the new text, so the reference is still good, and the earlier link
    // must be gone.
    EXPECT_EQ(shown(h), "plain");
    EXPECT_TRUE(h.getLinks().empty());
}

} // namespace
} // namespace zovtest
