/* The patched TextEditor: notices of cut, paste, undo and redo after the change's own, the text
   typing inserted as its listeners see it, characters never accepted, an input method's line
   feed, the swallowed space, and selection by words and lines from multi-clicks, with drags and
   shift-clicks extending it. Mouse events are made by hand and given to the editor; the
   clipboard and posted notices need the process's own Xvfb. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "xserver.h"

using namespace zovtest;

namespace texteditortest {

// Reads the inserted text when a notice is delivered, not when the change was made. Several
// changes before one pump therefore all report the latest record.
struct Recorder : juce::TextEditor::Listener {
    std::vector<std::string> heard;
    void textEditorTextChanged(juce::TextEditor &e) override
    {
        heard.push_back("changed:" + e.getTextInsertedByTextEntry().toStdString());
    }
    void textEditorReturnKeyPressed(juce::TextEditor &) override { heard.push_back("return"); }
    void textEditorTextCut(juce::TextEditor &) override { heard.push_back("cut"); }
    void textEditorTextPasted(juce::TextEditor &) override { heard.push_back("pasted"); }
    void textEditorTextUndone(juce::TextEditor &) override { heard.push_back("undone"); }
    void textEditorTextRedone(juce::TextEditor &) override { heard.push_back("redone"); }
};

// Lets a test choose the answer of the hook: true drops the typed space, false lets it in.
struct SwallowingEditor : juce::TextEditor {
    bool swallow = false;
    bool spaceInserted() override { return swallow; }
};

class TextEditorAdditions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startOwnXServer());
        // The width leaves room for each test line, and word wrap is off, so only a line feed
        // starts a new line and indexes map to predictable positions.
        editor.setBounds(0, 0, 2000, 200);
        editor.setMultiLine(true, false);
        editor.addListener(&recorder);
    }
    // The recorder is declared after the editor and so destroyed before it; without this the
    // editor would be left holding a dead listener.
    void TearDown() override { editor.removeListener(&recorder); }

    // Notices are posted, not sent at once, so the queue has to be pumped before reading. Swapping
    // the list out means each call returns only what came since the previous one.
    std::vector<std::string> heardAfterPump()
    {
        pumpIdle();
        std::vector<std::string> h;
        h.swap(recorder.heard);
        return h;
    }
    void type(const std::string &text)
    {
        // Goes through key handling, as a keyboard would, rather than inserting directly. Each
        // char is widened as it is, so this suits ASCII text only.
        for (char c : text)
            editor.keyPressed(juce::KeyPress(c, 0, juce::juce_wchar(c)));
    }

    /* A mouse event at the character boundary before `index`. */
    juce::MouseEvent at(int index, int clicks, juce::ModifierKeys mods = {}, bool dragged = false)
    {
        // Takes the left edge and vertical middle of the caret at that index, so that the editor's
        // own hit test leads back to the same index. The click count is passed in, which makes
        // multi-clicks independent of timing.
        const auto caret = editor.getCaretRectangleForCharIndex(index);
        const juce::Point<float> p(float(caret.getX()), float(caret.getCentreY()));
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                                juce::MouseInputSource::defaultPressure, 0, 0, 0, 0, &editor, &editor,
                                juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), clicks, dragged);
    }
    void press(int index, int clicks, juce::ModifierKeys mods = {})
    {
        editor.mouseDown(at(index, clicks, mods));
    }
    // Carries the left button and the dragged flag; the word or character mode comes from the
    // press before it, not from the click count of 1 given here.
    void drag(int index) { editor.mouseDrag(at(index, 1, juce::ModifierKeys::leftButtonModifier, true)); }
    void release(int index) { editor.mouseUp(at(index, 1, {}, true)); }

    juce::Range<int> selected() const { return editor.getHighlightedRegion(); }

    SwallowingEditor editor;
    Recorder recorder;
};

TEST_F(TextEditorAdditions, TypingIsRecordedForItsNoticeAndPastesAndDeletionsAreNot)
{
    type("ab");
    EXPECT_EQ(heardAfterPump(), (std::vector<std::string>{"changed:b", "changed:b"}))
        << "each notice arrives after both keys; the record is the last typing's";
    // A paste empties the typing record, so its change notice carries no text, and "pasted"
    // follows that notice.
    juce::SystemClipboard::copyTextToClipboard("xyz");
    editor.paste();
    EXPECT_EQ(heardAfterPump(), (std::vector<std::string>{"changed:", "pasted"}));
    // Both keys come before the pump. The deletion clears the record that "q" had set, so even the
    // notice for the typing reads empty, and the text is back at "abxyz".
    type("q");
    editor.keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey));
    EXPECT_EQ(heardAfterPump(), (std::vector<std::string>{"changed:", "changed:"}));
    EXPECT_EQ(editor.getText(), "abxyz");
}

TEST_F(TextEditorAdditions, CutPasteUndoAndRedoAreEachNoticedAfterTheChange)
{
    editor.undo();
    EXPECT_TRUE(heardAfterPump().empty()) << "nothing to undo: no notice";
    EXPECT_FALSE(editor.canUndo());
    type("word");
    editor.setHighlightedRegion({0, 2});
    editor.cutToClipboard();
    EXPECT_EQ(editor.getText(), "rd");
    // Drops the notices of the typing and the first cut, so that the next comparison sees the
    // plain cut alone.
    heardAfterPump();
    editor.cut(false);
    EXPECT_EQ(heardAfterPump(), (std::vector<std::string>{"changed:"})) << "a plain cut tells no cut";
    editor.setHighlightedRegion({0, 1});
    editor.cutToClipboard();
    EXPECT_EQ(heardAfterPump(), (std::vector<std::string>{"changed:", "cut"}));
    ASSERT_TRUE(editor.canUndo());
    // The argument picks the direction: false undoes, true redoes. Here the text goes from "d"
    // back to "rd" and then to "d" again.
    editor.doUndoRedo(false);
    EXPECT_EQ(heardAfterPump(), (std::vector<std::string>{"changed:", "undone"}));
    EXPECT_EQ(editor.getText(), "rd");
    ASSERT_TRUE(editor.canRedo());
    editor.doUndoRedo(true);
    EXPECT_EQ(heardAfterPump(), (std::vector<std::string>{"changed:", "redone"}));
    EXPECT_EQ(editor.getText(), "d");

    // Read-only or disabled: nothing can be undone, pasted or cut, and nothing is told.
    for (int disabled = 0; disabled < 2; ++disabled) {
        SCOPED_TRACE(disabled ? "disabled" : "read-only");
        // The first pass is read-only but enabled, the second writable but disabled, so each state
        // has to block the edits by itself. The redo above left something to undo, which makes the
        // false from canUndo() meaningful.
        editor.setReadOnly(!disabled);
        editor.setEnabled(!disabled);
        EXPECT_FALSE(editor.canUndo());
        editor.doUndoRedo(false);
        editor.paste();
        editor.selectAll();
        editor.cutToClipboard();
        EXPECT_EQ(editor.getText(), "d");
        EXPECT_TRUE(heardAfterPump().empty());
        // Both states are restored so that the next pass starts from an editable field.
        editor.setReadOnly(false);
        editor.setEnabled(true);
    }
}

TEST_F(TextEditorAdditions, InsertionFiltersLineFeedsAndSpaces)
{
    struct Case {
        const char *what;
        const char *allowed, *disallowed;
        bool returnStartsNewLine, swallowSpace;
        std::string inserted, text;
        std::vector<std::string> heard;
    };
    // The allowed set is applied first and the disallowed one to what is left: "xaybzc" with
    // "abxy" allowed gives "xayb", and taking out "a" leaves "xyb". An empty allowed set lets
    // everything through. An insertion filtered down to nothing still gives a change notice, while
    // a swallowed space gives none.
    const Case cases[] = {
        {"disallowed removed", "", "abc", true, false, "xaybzc", "xyz", {"changed:xyz"}},
        {"allowed then disallowed", "abxy", "a", true, false, "xaybzc", "xyb", {"changed:xyb"}},
        {"every character disallowed", "", "ab", true, false, "abba", "", {"changed:"}},
        {"line feed ends the edit", "", "", false, false, "\n", "", {"return"}},
        {"line feed inserted", "", "", true, false, "\n", "\n", {"changed:\n"}},
        {"space swallowed", "", "", true, true, " ", "", {}},
        {"space kept", "", "", true, false, " ", " ", {"changed: "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing posts a notice of its own, which is pumped away before the case begins.
        editor.clear();
        heardAfterPump();
        editor.setInputRestrictions(0, c.allowed, c.disallowed);
        editor.setReturnKeyStartsNewLine(c.returnStartsNewLine);
        editor.swallow = c.swallowSpace;
        // The expected notice carries the filtered text, so the record must be made after the
        // filters have run and not from the raw argument.
        editor.insertTextAtCaret(juce::String::fromUTF8(c.inserted.c_str()));
        EXPECT_EQ(editor.getText().toStdString(), c.text);
        EXPECT_EQ(heardAfterPump(), c.heard);
    }
}

TEST_F(TextEditorAdditions, LargeAndMalformedInsertions)
{
    // A 1 MB insertion with two characters of every five disallowed, then invalid UTF-8. (JUCE's
    // X clipboard cannot carry 1 MB: a paste that size goes in through the same insertion. Its
    // words stay short: JUCE counts a word's characters in 16 bits.)
    std::string big;
    // Stops at 209715 repeats, 1048575 bytes, the last multiple of five within 1 MB. Each "data "
    // keeps "d", "t" and the space, so 629145 characters remain.
    while (big.size() + 5 <= (1u << 20))
        big += "data ";
    editor.setInputRestrictions(0, {}, "a");
    editor.insertTextAtCaret(juce::String(big));
    EXPECT_EQ(editor.getTotalNumChars(), int(big.size() / 5 * 3));
    EXPECT_FALSE(editor.getText().containsChar('a'));
    editor.clear();
    // The bytes ff and fe never occur in UTF-8, and c3 lacks its continuation byte. The
    // terminating zero is left out of the length. Only the words on either side are checked, not
    // what the bad bytes turn into; neither contains the "a" that is still disallowed.
    const char bad[] = "ok \xff\xfe\xc3 word";
    editor.insertTextAtCaret(juce::String::fromUTF8(bad, int(sizeof bad - 1)));
    const int end = editor.getTotalNumChars();
    EXPECT_EQ(editor.getWordAtIndex(end), "word") << editor.getText();
    EXPECT_EQ(editor.getWordAtIndex(0), "ok");
}

TEST_F(TextEditorAdditions, WordAtIndex)
{
    // An index just after a word still belongs to it: 5 gives "alpha" and 10 gives "beta". Index
    // 11 lies between the comma and the space and touches no word. Indexes outside the text are
    // pulled to its nearest end, so -3 acts as 0 and 40 as 17.
    editor.setText("alpha beta, gamma");
    const struct {
        int index;
        const char *word;
    } cases[] = {{0, "alpha"}, {3, "alpha"}, {5, "alpha"}, {6, "beta"}, {10, "beta"}, {11, ""},
                 {12, "gamma"}, {17, "gamma"}, {40, "gamma"}, {-3, "alpha"}};
    for (const auto &c : cases)
        EXPECT_EQ(editor.getWordAtIndex(c.index), c.word) << "index " << c.index;
}

TEST_F(TextEditorAdditions, MultiClicksSelectWordsAndLinesAndDragsExtendByWords)
{
    // The words span 0-5, 6-10 and 11-16 on the first line and 17-22 and 23-30 on the second. The
    // line feed at 16 is in neither line's selection, so a triple click gives 0-16 or 17-30.
    const juce::String text = "alpha beta gamma\ndelta epsilon";
    editor.setText(text);
    using Mods = juce::ModifierKeys;
    // One gesture with the selection and caret expected right after it. The click count matters
    // only for 'd'; the other actions ignore it.
    struct Step {
        char action; // d down (clicks), D drag, u up, s shift-click
        int index, clicks;
        juce::Range<int> selection;
        int caret;
    };
    const struct {
        const char *what;
        std::vector<Step> steps;
    } cases[] = {
        {"double click a word", {{'d', 7, 1, {7, 7}, 7}, {'d', 7, 2, {6, 10}, 6}, {'u', 7, 2, {6, 10}, 6}}},
        {"drag right by words, never below the word",
         {{'d', 7, 2, {6, 10}, 6}, {'D', 12, 0, {6, 16}, 16}, {'D', 8, 0, {6, 10}, 10}, {'D', 2, 0, {0, 10}, 10}}},
        {"shift-click a later word", {{'d', 7, 2, {6, 10}, 6}, {'u', 7, 0, {6, 10}, 6}, {'s', 14, 1, {6, 16}, 16}}},
        {"a plain click ends word mode", {{'d', 7, 2, {6, 10}, 6}, {'u', 7, 0, {6, 10}, 6},
                                          {'d', 13, 1, {13, 13}, 13}, {'D', 14, 0, {13, 14}, 14}}},
        {"triple click the first line", {{'d', 8, 3, {0, 16}, 0}}},
        {"triple click the second line", {{'d', 20, 3, {17, 30}, 17}}},
        {"fourth click selects all", {{'d', 8, 4, {0, 30}, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A plain click at the start ends any word mode and selection left by the previous case,
        // since all cases share one editor.
        press(0, 1);
        release(0);
        for (const Step &s : c.steps) {
            switch (s.action) {
            case 'd': press(s.index, s.clicks); break;
            case 'D': drag(s.index); break;
            case 'u': release(s.index); break;
            case 's': press(s.index, 1, Mods::shiftModifier); break;
            }
            EXPECT_EQ(selected(), s.selection) << s.action << " at " << s.index;
            EXPECT_EQ(editor.getCaretPosition(), s.caret) << s.action << " at " << s.index;
        }
    }
}

TEST_F(TextEditorAdditions, PassingTheFarEndDragsFromItButShiftClicksKeepTheOldSelection)
{
    editor.setText("0123456789012345678901234567890123456789");
    press(20, 1);
    drag(10);
    ASSERT_EQ(selected(), juce::Range<int>(10, 20));
    ASSERT_EQ(editor.getCaretPosition(), 10);
    // The drag still has its anchor at 20, so crossing it flips the selection from 10-20 to 20-30
    // instead of stretching it to 10-30.
    drag(30);
    EXPECT_EQ(selected(), juce::Range<int>(20, 30)) << "the same drag continued";

    press(20, 1);
    drag(10);
    release(10);
    // After the release the selection 10-20 counts as finished, so the shift-click keeps all of it
    // and extends to 30, giving 10-30 where the unbroken drag gave 20-30.
    press(30, 1, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(selected(), juce::Range<int>(10, 30)) << "released, then shift-clicked";
}

} // namespace texteditortest
