/* The code box in windowless views of the test patcher: its code saved and shown, one editor
   per view, the lock and drawer modes, the layout at a zoom, and the compile button. */
#include "jedtest.h"
#include "waiting.h"

#include <utility>
#include <vector>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "panels/texteditor/annotations.h"
#include "panels/texteditor/codebox.h"
#include "view/boxcomponent.h"
#include "view/patcherview.h"
#include "zov/dictionary.h"

namespace {

using namespace zovtest;
using zov::texteditor::CodeBoxComponent;

// Counts the "compile" messages received by any object of the class below. It outlives a single
// case, so a case resets it before counting.
int g_compiles = 0;
void heardCompile(t_object *) { ++g_compiles; }

// Registers a small class whose one method is "compile", on the first call only, and returns a new
// object of it. The caller frees the object; the class stays registered for later calls.
t_object *newCompileTarget()
{
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("codeboxtest_target", nullptr, nullptr, sizeof(t_object), nullptr, 0, 0);
        class_addmethod(c, zov::asMethod(&heardCompile), "compile", 0, 0);
        class_register(gensym("nobox"), c);
    }
    return static_cast<t_object *>(object_alloc(c));
}

class CodeBox : public JedTest {
protected:
    // The extra text is pasted in after the patching_rect entry and before the closing brace, so
    // it has to begin with a comma, as in , "code": "base".
    t_codebox *makeCodeBox(const std::string &extra = "")
    {
        return reinterpret_cast<t_codebox *>(
            make(R"({"zovclass": "codebox", "patching_rect": [0, 0, 200, 200])" + extra + "}"));
    }
    // Views are indexed in the order they were made. Nothing checks the index, so a view must be
    // showing the box before this is called.
    static CodeBoxComponent &component(t_codebox *x, size_t index = 0) { return *(*x->views)[index].second; }
    static std::string shownText(t_codebox *x, size_t index = 0)
    {
        return component(x, index).getTextEditor().getDocument().getAllContent().toStdString();
    }
    /* The "code" the box writes into its dictionary, or "(none)". */
    static std::string savedCode(t_codebox *x)
    {
        // Sends the box "jsave" with an empty dictionary and looks at what it wrote. A missing key
        // gives "(none)", which keeps it apart from a key with empty text. The text is copied into
        // a std::string before the dictionary is freed.
        t_dictionary *d = dictionary_new();
        object_method(x, gensym("jsave"), d);
        const char *code = nullptr;
        const std::string saved =
            dictionary_getstring(d, gensym("code"), &code) == ZOV_ERR_NONE && code ? code : "(none)";
        object_free(d);
        return saved;
    }
    // Calls the component's mouse handler directly with a made-up event, so no window or real
    // pointer is needed. The position is in the component's own coordinates, and a release carries
    // no button.
    static void press(CodeBoxComponent &c, juce::Point<float> at, bool down)
    {
        juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e(source, at, down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(), 0, 0,
                                 0, 0, 0, &c, &c, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1,
                                 false);
        if (down)
            c.mouseDown(e);
        else
            c.mouseUp(e);
    }
};

TEST_F(CodeBox, SavesItsCodeAndShowsItInEachNewView)
{
    t_codebox *never = makeCodeBox();
    ASSERT_NE(never, nullptr);
    EXPECT_EQ(savedCode(never), "(none)") << "never shown and made without code: no key";
    // In the raw literal \n is a backslash and an n. It becomes a line break when the JSON is
    // read, which is why the ordinary literals below match.
    t_codebox *x = makeCodeBox(R"(, "code": "var kept = 1;\nvar two;")");
    newView();
    ASSERT_EQ(x->views->size(), 1u);
    EXPECT_EQ(shownText(x), "var kept = 1;\nvar two;");
    EXPECT_EQ(savedCode(x), "var kept = 1;\nvar two;");
    t_codebox *empty = makeCodeBox();
    ASSERT_EQ(empty->views->size(), 1u) << "the view shows boxes made after it";
    EXPECT_EQ(savedCode(empty), "") << "a shown box saves its code even when empty";
}

TEST_F(CodeBox, TwoViewsEditApartAndTheFirstIsSaved)
{
    t_codebox *x = makeCodeBox(R"(, "code": "base")");
    newView();
    newView();
    ASSERT_EQ(x->views->size(), 2u);
    // A new editor's caret stands at the start, so the text goes in front of "base". Just the
    // second view's document changes, and saving reads the first.
    component(x, 1).getTextEditor().getCodeEditor().insertTextAtCaret("second ");
    EXPECT_EQ(shownText(x, 0), "base");
    EXPECT_EQ(shownText(x, 1), "second base");
    EXPECT_EQ(savedCode(x), "base");
}

TEST_F(CodeBox, ALockedViewMakesItReadOnlyUnlessInDrawerMode)
{
    t_codebox *x = makeCodeBox();
    t_object *view = newView();
    zov::texteditor::JedCodeEditorComponent &code = component(x).getTextEditor().getCodeEditor();
    object_attr_setlong(view, gensym("locked"), 1);
    EXPECT_TRUE(code.isReadOnly());
    code.insertTextAtCaret("typed");
    EXPECT_EQ(shownText(x), "") << "a read-only editor refuses typing";
    object_attr_setlong(view, gensym("locked"), 0);
    EXPECT_FALSE(code.isReadOnly());
    // Set while the view is unlocked, so the lock that follows is the first change that has to
    // take it into account.
    x->drawermode = 1;
    object_attr_setlong(view, gensym("locked"), 1);
    EXPECT_FALSE(code.isReadOnly()) << "drawer mode stays editable";
}

TEST_F(CodeBox, AtZoomTwoTheMarginAndBandsScale)
{
    t_codebox *x = makeCodeBox();
    newView();
    CodeBoxComponent &c = component(x);
    c.setSize(200, 200);
    c.zoomTo(2);
    // 200 wide less a margin of 8 on both sides leaves 184, and 200 high less a band of 32 above
    // and below leaves 136.
    EXPECT_EQ(c.getTextEditor().getAnnotationComponent().getBounds(), juce::Rectangle<int>(8, 32, 184, 136));
    object_attr_setlong(x, gensym("insidebar"), 1);
    // The component's size has not changed, so the layout is asked for directly. With insidebar
    // on, the bands no longer take any height and the side margins remain.
    c.resized();
    EXPECT_EQ(c.getTextEditor().getAnnotationComponent().getBounds(), juce::Rectangle<int>(8, 0, 184, 200));
}

TEST_F(CodeBox, TheCompileButtonCompilesOncePerClickOnIt)
{
    t_codebox *x = makeCodeBox();
    newView();
    t_object *target = newCompileTarget();
    x->compiletarget = target;
    CodeBoxComponent &c = component(x);
    c.setSize(200, 200);
    // Both points lie at the same height near the bottom edge and differ in x alone, so the second
    // tests leaving the button sideways. The two assertions below confirm this before any click.
    const juce::Point<float> onButton(14, 195), elsewhere(150, 195);
    ASSERT_TRUE(c.overButton(onButton.toInt()));
    ASSERT_FALSE(c.overButton(elsewhere.toInt()));
    g_compiles = 0;
    press(c, onButton, true);
    press(c, onButton, false);
    EXPECT_EQ(g_compiles, 1);
    press(c, onButton, true);
    press(c, elsewhere, false);
    EXPECT_EQ(g_compiles, 1) << "released off the button: nothing";
    c.getTextEditor().getCodeEditor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ(g_compiles, 2) << "command-Return compiles too";
    // The box gives up its pointer before the target is freed, so it is not left referring to a
    // dead object.
    x->compiletarget = nullptr;
    object_free(target);
}

TEST_F(CodeBox, StoredErrorsReachEveryComponent)
{
    t_codebox *x = makeCodeBox(R"(, "code": "a\nb\nc")");
    newView();
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("line"), 2);
    dictionary_appendstring(d, gensym("msg"), "here");
    t_atom a;
    atom_setobj(&a, d);
    object_method_typed(x, gensym("seterror"), 1, &a, nullptr);
    // Freed before the second view is made, so the error that view shows must come from what the
    // box itself kept and not from this dictionary.
    object_free(d);
    newView();
    ASSERT_EQ(x->views->size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(component(x, i).getTextEditor().getAnnotationComponent().getAnnotations().size(), 1u) << i;
    object_method_typed(x, gensym("clearerrors"), 0, nullptr, nullptr);
    // Checked on the second view, which got its error from the stored ones, so clearing has to
    // reach the views beyond the first.
    EXPECT_TRUE(component(x, 1).getTextEditor().getAnnotationComponent().getAnnotations().empty());
}

TEST_F(CodeBox, HighlightRangesAreClampedToTheTextFollowEditsAndClear)
{
    t_codebox *x = makeCodeBox(R"(, "code": "one\ntwo\nthree")");
    newView();
    newView();
    zov::texteditor::JedCodeEditorComponent &code = component(x).getTextEditor().getCodeEditor();
    // Sends any number of integers, so that lists of the wrong length can be tried as well.
    const auto send = [x](std::vector<t_atom_long> values) {
        std::vector<t_atom> atoms(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            atom_setlong(&atoms[i], values[i]);
        object_method_typed(x, gensym("highlight_range"), static_cast<long>(atoms.size()), atoms.data(), nullptr);
    };
    // The numbers sent are start line, start column, end line and end column, counted from 0; the
    // expected pairs are offsets into the text. Lines start at 0, 4 and 8 and the text ends at 13,
    // so 0 1 1 2 gives 0 + 1 = 1 and 4 + 2 = 6. Ranges add up from case to case, so each expected
    // list repeats the earlier ones.
    struct Case {
        std::vector<t_atom_long> sent;
        std::vector<std::pair<int, int>> ranges;
    } cases[] = {
        {{0, 1, 1, 2}, {{1, 6}}},                              /* "ne\ntw" */
        {{2, 0, 99, 99}, {{1, 6}, {8, 13}}},                    /* past the end: to the end */
        {{-4, -1, 0, 2}, {{1, 6}, {8, 13}, {0, 2}}},            /* before the start: from it */
        {{0, 1, 1}, {{1, 6}, {8, 13}, {0, 2}}},                 /* three numbers: nothing */
        {{0, 1, 1, 2, 3}, {{1, 6}, {8, 13}, {0, 2}}},           /* five: nothing */
    };
    for (const Case &k : cases) {
        send(k.sent);
        EXPECT_EQ(code.getHighlightRanges(), k.ranges) << k.sent.size() << " numbers";
    }
    t_atom word;
    atom_setsym(&word, gensym("one"));
    t_atom mixed[4];
    atom_setlong(mixed, 0);
    atom_setlong(mixed + 1, 0);
    // The list has the right length of four, so it can be refused for no other reason than the
    // symbol in third place.
    mixed[2] = word;
    atom_setlong(mixed + 3, 0);
    object_method_typed(x, gensym("highlight_range"), 4, mixed, nullptr);
    EXPECT_EQ(code.getHighlightRanges().size(), 3u) << "a word among the numbers: nothing";
    EXPECT_TRUE(component(x, 1).getTextEditor().getCodeEditor().getHighlightRanges().empty())
        << "only the first view's editor takes a range";

    // Two characters inserted before the first range move both of its ends by two, from {1, 6} to
    // {3, 8}.
    code.getDocument().insertText(0, ">>");
    EXPECT_EQ(code.getHighlightRanges().front(), (std::pair<int, int>{3, 8})) << "a range follows the text it marks";
    object_method_typed(x, gensym("clear_highlights"), 0, nullptr, nullptr);
    EXPECT_TRUE(code.getHighlightRanges().empty());
}

TEST_F(CodeBox, AHighlightRangeIsPaintedOverItsText)
{
    t_codebox *x = makeCodeBox(R"(, "code": "abcdefgh")");
    newView();
    zov::texteditor::JedCodeEditorComponent &code = component(x).getTextEditor().getCodeEditor();
    code.setSize(300, 100);
    // The bounds of the "c" at offset 2. The range added below runs from column 1 to column 4, so
    // this character lies well inside it.
    const juce::Rectangle<int> marked = code.getCharacterBounds({code.getDocument(), 0, 2});
    const juce::Point<int> inside = marked.getCentre();
    // The pixel before any highlight. It is the reference both for the change and for the return
    // to the old look after clearing.
    const juce::Colour plain = code.createComponentSnapshot(code.getLocalBounds()).getPixelAt(inside.x, inside.y);
    code.addHighlightRange(0, 1, 0, 4);
    const juce::Image shown = code.createComponentSnapshot(code.getLocalBounds());
    EXPECT_NE(shown.getPixelAt(inside.x, inside.y), plain) << "the marked character is not painted over";
    code.clearHighlightRanges();
    EXPECT_EQ(code.createComponentSnapshot(code.getLocalBounds()).getPixelAt(inside.x, inside.y), plain);
}

/* What a person's press in an unlocked patcher reaches: inside the frame the editor (its caret
   moves there, it takes the keys, the box stays in use after the release), on the frame's band
   the canvas; the focus going back to the canvas ends the box's use. */
TEST_F(CodeBox, InAnUnlockedViewAPressInsideTheFrameGoesToTheEditor)
{
    t_codebox *x = makeCodeBox(R"(, "code": "abcdefgh\nsecond line")");
    t_object *view = newView();
    zov::view::PatcherComponent *c = canvas(view);
    c->setBounds(100, 100, 400, 300);
    // The editor can hold the keyboard focus only inside a window that is really on the desktop,
    // and the checks below depend on that focus.
    c->addToDesktop(0);
    c->setVisible(true);
    zov::view::BoxComponent *box = c->boxComponentFromBox(&x->b_box.b_ob);
    ASSERT_NE(box, nullptr);
    zov::texteditor::JedCodeEditorComponent &code = component(x).getTextEditor().getCodeEditor();
    // The toolkit keeps separate flags for a component and its children. Either one being on lets
    // a click in, so the box counts as closed to clicks only when both are off.
    const auto takesClicks = [x] {
        bool self = false, children = false;
        component(x).getInterceptsMouseClicks(self, children);
        return self || children;
    };
    ASSERT_FALSE(takesClicks()) << "unlocked, the box's component takes no clicks itself";

    // Sends the press to the box around the code, since the component itself takes no clicks while
    // unlocked. Whether it reaches the editor is then for the box to decide.
    const auto pressAt = [box](juce::Point<int> at, bool down) {
        const juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e(source, at.toFloat(), down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                                 0, 0, 0, 0, 0, box, box, juce::Time::getCurrentTime(), at.toFloat(),
                                 juce::Time::getCurrentTime(), 1, false);
        if (down)
            box->mouseDown(e);
        else
            box->mouseUp(e);
    };
    // Editor positions have to be turned into the box's coordinates, because the events above are
    // given relative to the box.
    const auto inBox = [box, &code](juce::Point<int> inCode) { return box->getLocalPoint(&code, inCode); };

    /* On the top band: the canvas's, the caret stays at the start. */
    pressAt({box->getWidth() / 2, 6}, true);
    pressAt({box->getWidth() / 2, 6}, false);
    EXPECT_EQ(code.getCaretPos().getPosition(), 0);

    const juce::Rectangle<int> second = code.getCharacterBounds({code.getDocument(), 1, 3});
    // One pixel in from the left edge of the fourth character, so the nearest caret place is in
    // front of it and not behind it.
    const juce::Point<int> beforeFourth(second.getX() + 1, second.getCentreY());
    pressAt(inBox(beforeFourth), true);
    // The first line has 8 characters and a line break, so the second starts at 9, and three
    // characters further on is 12.
    EXPECT_EQ(code.getCaretPos().getPosition(), 12) << "the press did not reach the editor";
    EXPECT_TRUE(code.hasKeyboardFocus(true)) << "the editor does not take the keys";
    pressAt(inBox(beforeFourth), false);
    EXPECT_TRUE(takesClicks()) << "after the release the editor keeps taking clicks";
    // Typed at the caret left by the press, between "sec" and "ond". This shows that the release
    // did not take the keys away from the editor.
    code.keyPressed(juce::KeyPress('z', {}, 'z'));
    EXPECT_EQ(shownText(x), "abcdefgh\nseczond line") << "typing does not reach the editor";

    /* The suites share one server, whose focus another suite's window may take just then:
       the toolkit moves the focus only while the server gives this window the keys, so the
       canvas asks again until it holds them. */
    EXPECT_TRUE(zovtest::eventually([&] {
        c->grabKeyboardFocus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        return c->hasKeyboardFocus(true) && !code.hasKeyboardFocus(true);
    })) << "the canvas never took the keys";
    EXPECT_FALSE(takesClicks()) << "the box stayed in use after the focus left it";
    // Using the editor must not have locked the patcher as a side effect.
    EXPECT_FALSE(patcherview_get_locked(view));
    c->removeFromDesktop();
}

TEST_F(CodeBox, InAnUnlockedViewTheWheelInsideTheFrameScrollsTheCode)
{
    std::string lines;
    for (int i = 0; i < 200; ++i)
        lines += "line\\n";
    // The last piece closes the quotes around the code; makeCodeBox adds the brace after it.
    t_codebox *x = makeCodeBox(R"(, "code": ")" + lines + "\"");
    t_object *view = newView();
    zov::view::PatcherComponent *c = canvas(view);
    c->setBounds(100, 100, 400, 300);
    zov::view::BoxComponent *box = c->boxComponentFromBox(&x->b_box.b_ob);
    ASSERT_NE(box, nullptr);
    zov::texteditor::JedCodeEditorComponent &code = component(x).getTextEditor().getCodeEditor();
    ASSERT_GT(code.getDocument().getNumLines(), 100);
    // The event goes to the box, as the presses do in the case above, and the negative delta asks
    // to move down. At the top of the text an upward turn could not show any movement.
    const auto wheelAt = [box](juce::Point<int> at) {
        const juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e(source, at.toFloat(), {}, 0, 0, 0, 0, 0, box, box, juce::Time::getCurrentTime(),
                                 at.toFloat(), juce::Time::getCurrentTime(), 0, false);
        juce::MouseWheelDetails wheel{};
        wheel.deltaY = -1.0f;
        box->mouseWheelMove(e, wheel);
    };
    /* The editor's scroll bar tells it through the message queue. */
    const auto delivered = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil(30); };
    wheelAt({box->getWidth() / 2, 6});
    delivered();
    EXPECT_EQ(code.getFirstLineOnScreen(), 0) << "the wheel over the frame's band scrolled the code";
    wheelAt(box->getLocalBounds().getCentre());
    // The scroll arrives through the message queue, so messages are delivered again on each try
    // until the first visible line has moved.
    EXPECT_TRUE(zovtest::eventually([&] {
        delivered();
        return code.getFirstLineOnScreen() > 0;
    })) << "the wheel inside the frame did not scroll the code";
}

} // namespace
