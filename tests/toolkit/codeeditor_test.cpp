/* The patched CodeEditorComponent on the process's own Xvfb: indenting and unindenting as one
   undoable edit that keeps the selection, the bracket partner lit in orange when the caret
   passes a bracket (seen in a snapshot of the editor), double and triple clicks on brackets and
   lines, Return through insertNewLine, and the editor's listener. */
#include <gtest/gtest.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <string>
#include <vector>

#include "xserver.h"

using namespace zovtest;

namespace codeeditortest {

using Position = juce::CodeDocument::Position;

// The tests drive a code editor directly through its edit, caret and mouse methods and read the
// result from the document text, the highlighted region, the caret index or the pixels of a
// snapshot. The editor class used here records the text handed to insertNewLine and passes on a
// longer one, and a listener counts its callbacks. The fixture starts the display before it builds
// the editor, and each test sets its own text first, since positions are counted from that text.
struct Editor : juce::CodeEditorComponent {
    explicit Editor(juce::CodeDocument &d) : juce::CodeEditorComponent(d, nullptr) {}
    std::vector<std::string> newLines;
    void insertNewLine(const juce::String &text) override
    {
        // Recorded before the two spaces are added, so a test can tell the text passed in from the
        // text that reaches the document.
        newLines.push_back(text.toStdString());
        juce::CodeEditorComponent::insertNewLine(text + "  ");
    }
};

struct Heard : juce::CodeEditorComponent::Listener {
    int firstLine = 0, font = 0;
    void codeEditorFirstLineChanged() override { ++firstLine; }
    void codeEditorFontChanged() override { ++font; }
};

class CodeEditorAdditions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startOwnXServer());
        editor = std::make_unique<Editor>(doc);
        // The snapshot in lit() covers these bounds, so a character under test has to lie within
        // 600 by 400 pixels.
        editor->setBounds(0, 0, 600, 400);
        editor->setTabSize(4, true);
    }
    void setText(const juce::String &t)
    {
        doc.replaceAllContent(t);
        // Replacing the content is an undoable edit as well. With the history cleared, a later
        // undo() can take back nothing but the edit under test.
        doc.clearUndoHistory();
        pumpIdle();
    }
    juce::MouseEvent clickAt(const Position &p, int clicks)
    {
        const auto r = editor->getCharacterBounds(p);
        // One pixel inside the left edge of the cell and half way down it, so the point falls on
        // this character and not on the one before it.
        const juce::Point<float> at{float(r.getX() + 1), float(r.getCentreY())};
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {},
                                juce::MouseInputSource::defaultPressure, 0, 0, 0, 0, editor.get(), editor.get(),
                                juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), clicks, false);
    }
    /* Whether the cell of the character at the position is filled orange on screen. */
    bool lit(const Position &p)
    {
        const auto image = editor->createComponentSnapshot(editor->getLocalBounds());
        const auto r = editor->getCharacterBounds(p);
        // The corner of the cell is sampled to read its background rather than the strokes of the
        // glyph.
        const auto c = image.getPixelAt(r.getX() + 1, r.getY() + 1);
        return c.getRed() == 244 && c.getGreen() == 123 && c.getBlue() == 41;
    }

    // Declared before the editor, so destroyed after it: the editor keeps a reference to this
    // document.
    juce::CodeDocument doc;
    std::unique_ptr<Editor> editor;
};

TEST_F(CodeEditorAdditions, IndentAndUnindentAreOneStepAndKeepTheSelection)
{
    const struct {
        const char *what;
        juce::String before;
        bool spaces, indent;
        juce::String after;
    } cases[] = {
        {"indent with spaces", "a\nb\nc\nd", true, true, "a\n    b\n    c\nd"},
        {"indent with a tab", "a\nb\nc\nd", false, true, "a\n\tb\n\tc\nd"},
        {"unindent two of four spaces", "a\n  b\n      c\nd", true, false, "a\nb\n  c\nd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        setText(c.before);
        editor->setTabSize(4, c.spaces);
        editor->selectRegion(Position(doc, 1, 0), Position(doc, 2, 1));
        if (c.indent)
            editor->indentSelection();
        else
            editor->unindentSelection();
        EXPECT_EQ(doc.getAllContent(), c.after);
        EXPECT_FALSE(editor->getHighlightedRegion().isEmpty()) << "the selection stays";
        // Two lines were changed, so a single undo restores the text only if both changes share
        // one transaction.
        editor->undo();
        EXPECT_EQ(doc.getAllContent(), c.before) << "one undo";
    }
    // The last case left the editor on spaces with a width of 4; after the tab case this would be
    // a tab.
    EXPECT_EQ(editor->tabString(), "    ");
}

TEST_F(CodeEditorAdditions, PassingABracketLightsItsOwnPartner)
{
    // The outer brackets are at 1 and 7, the inner ones at 3 and 5. Moving right from 1 passes the
    // outer "(", and moving left from 6 passes the inner ")".
    setText("x(a(b)c)y");
    editor->moveCaretTo(Position(doc, 1), false);
    editor->moveCaretRight(false, false);
    EXPECT_TRUE(lit(Position(doc, 7))) << "the outer ')' is lit";
    EXPECT_FALSE(lit(Position(doc, 5)));
    // The highlight ends by its own timer (waited for under the hang guard only).
    EXPECT_TRUE(pumpUntil([&] { return !lit(Position(doc, 7)); }));
    editor->moveCaretTo(Position(doc, 6), false);
    editor->moveCaretLeft(false, false);
    EXPECT_TRUE(lit(Position(doc, 3))) << "left over ')' lights its '('";
    editor->stopCharacterHighlight();
    EXPECT_FALSE(lit(Position(doc, 3)));
}

TEST_F(CodeEditorAdditions, ColumnsCountTabsToTheirStops)
{
    setText("\tab\t(c");
    const struct {
        int index, column;
    } cases[] = {{0, 3}, {1, 4}, {2, 5}, {4, 8}, {5, 9}};
    // With stops every 4 columns the first tab spans columns 0 to 3, and index 0, on the tab
    // itself, gives the last of them. "a" and "b" take 4 and 5, the second tab fills 6 and 7, and
    // "(" lands on 8.
    for (const auto &c : cases)
        EXPECT_EQ(editor->indexInLineWithTabsForSpaces(Position(doc, 0, c.index)), c.column) << c.index;
}

TEST_F(CodeEditorAdditions, DoubleAndTripleClicks)
{
    setText("f(a(b)c) [x\nsecond line\n");
    const struct {
        const char *what;
        int at, clicks;
        juce::Range<int> selection;
        int caret;
    } cases[] = {
        {"an opening bracket through its own closing one", 1, 2, {1, 8}, 1},
        {"a closing bracket back to its opening one", 7, 2, {1, 8}, 1},
        {"a bracket without a partner", 9, 2, {9, 9}, 9},
        {"a word", 14, 2, {12, 18}, 12},
        {"a triple click takes the line and its break", 14, 3, {12, 24}, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The same handler takes double and triple clicks; the click count in the event tells them
        // apart. Index 14 lies inside "second", which runs from 12 up to 18, and its line with the
        // break ends at 24.
        editor->mouseDoubleClick(clickAt(Position(doc, c.at), c.clicks));
        EXPECT_EQ(editor->getHighlightedRegion(), c.selection);
        EXPECT_EQ(editor->getCaretPos().getPosition(), c.caret);
    }
}

TEST_F(CodeEditorAdditions, ReturnGoesThroughInsertNewLineAndListenersHear)
{
    setText("one");
    Heard heard;
    editor->addListener(&heard);
    editor->addListener(&heard);
    // A null must not be kept as a listener, or the next callback would go through it.
    editor->addListener(nullptr);
    editor->moveCaretToEnd(false);
    editor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_EQ(editor->newLines, (std::vector<std::string>{doc.getNewLineCharacters().toStdString()}));
    EXPECT_EQ(doc.getAllContent(), "one" + doc.getNewLineCharacters() + "  ");
    EXPECT_EQ(heard.firstLine, 1) << "once per line-count change, though added twice";
    editor->setFont(juce::Font(20.0f));
    EXPECT_EQ(heard.font, 1);
    editor->removeListener(&heard);
    // This changes the line count again, so the counter would rise if the listener were still
    // registered. Removal matters beyond the check, because the listener is a local that dies
    // before the editor.
    doc.insertText(0, "\n\n");
    EXPECT_EQ(heard.firstLine, 1);
}

} // namespace codeeditortest
