/* The patched CodeDocument: line-wise prepending and removing with the positions it keeps, one
   undo step each, listeners that can follow the text from the notices alone, the line-count
   notice, and bracket matching. Headless. */
#include <gtest/gtest.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include <string>
#include <vector>

namespace codedocumenttest {

using Position = juce::CodeDocument::Position;

/* Keeps its own copy of the text from the notices alone, and counts line-count notices. */
struct Mirror : juce::CodeDocument::Listener {
    // The text is copied on construction, so a Mirror must be made after the starting content is
    // set and before the edits it is to follow. Declare it after the document, so that it is
    // destroyed first and can still remove itself.
    explicit Mirror(juce::CodeDocument &d) : doc(d), text(d.getAllContent()) { doc.addListener(this); }
    ~Mirror() override { doc.removeListener(this); }
    void codeDocumentTextInserted(const juce::String &t, int at) override
    {
        text = text.substring(0, at) + t + text.substring(at);
    }
    // The end is exclusive: a notice of 0 to 6 drops the characters 0 to 5.
    void codeDocumentTextDeleted(int start, int end) override { text = text.substring(0, start) + text.substring(end); }
    void codeDocumentLineCountChanged() override
    {
        ++lineCountNotices;
        // Read during the notice itself, so it shows whether the document had already updated its
        // count when it told its listeners.
        linesSeen = doc.getNumLines();
    }
    juce::CodeDocument &doc;
    juce::String text;
    int lineCountNotices = 0;
    int linesSeen = 0;
};

TEST(CodeDocumentAdditions, LineWiseEditsMoveKeptPositionsAndUndoInOneStep)
{
    struct Case {
        const char *what;
        juce::String before;
        int firstLine, lastLine;
        juce::String text;
        bool remove;
        juce::String after;
        int caretLine, caretIndex;        // a kept position
        int caretMovedBy, caretIndexAfter;
    };
    const juce::String six = "l0\nline1\nline2\nline3\nl4 caret\nl5";
    const Case cases[] = {
        {"indent lines 2..4 of six", six, 1, 3, "    ", false,
         "l0\n    line1\n    line2\n    line3\nl4 caret\nl5", 4, 3, 12, 3},
        {"a kept position on an indented line keeps its place in the line", six, 1, 3, "    ", false,
         "l0\n    line1\n    line2\n    line3\nl4 caret\nl5", 2, 2, 8, 6},
        {"a position before the lines stays", six, 1, 3, "\t", false, "l0\n\tline1\n\tline2\n\tline3\nl4 caret\nl5", 0, 1,
         0, 1},
        {"unindent two spaces by a four-space tab", "a\n  b\n    c\n", 1, 2, "    ", true, "a\nb\nc\n", 2, 5, -6, 1},
        {"a line with part of the text loses that part", "ax\nab\nb", 0, 2, "ab", true, "x\n\nb", 1, 2, -3, 0},
        {"a line without the text is left", "x\ny", 0, 1, "//", true, "x\ny", 1, 1, 0, 1},
        {"ends given in reverse order", "p\nq", 1, 0, "#", false, "#p\n#q", 1, 1, 2, 2},
        {"the empty last line after a break", "p\n", 0, 1, "#", false, "#p\n#", 1, 0, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        juce::CodeDocument doc;
        doc.replaceAllContent(c.before);
        // Setting the content is itself an undoable edit. It has to leave the history, or the
        // check for a single step below would find it there.
        doc.clearUndoHistory();
        Mirror mirror(doc);
        Position caret(doc, c.caretLine, c.caretIndex);
        // Without being maintained, a position would not follow the edits. It is registered with
        // the document, so it must not outlive it.
        caret.setPositionMaintained(true);
        const int caretBefore = caret.getPosition();
        // The indexes 1 and 0 are deliberate: just the line numbers count. The first line is
        // changed from its beginning, and the last is included although the selection ends at its
        // very start.
        const Position start(doc, c.firstLine, 1), end(doc, c.lastLine, 0);
        if (c.remove)
            doc.removeFromEachLineInSelection(start, end, c.text);
        else
            doc.prependEachLineInSelection(start, end, c.text);
        EXPECT_EQ(doc.getAllContent(), c.after);
        EXPECT_EQ(mirror.text, c.after) << "the notices tell the whole change";
        EXPECT_EQ(mirror.lineCountNotices, 0) << "line-wise edits keep the line count";
        EXPECT_EQ(caret.getPosition() - caretBefore, c.caretMovedBy);
        EXPECT_EQ(caret.getLineNumber(), c.caretLine);
        EXPECT_EQ(caret.getIndexInLine(), c.caretIndexAfter);
        // This also holds for the case where no line has the text: a removal that changes nothing
        // still leaves a step to undo.
        ASSERT_TRUE(doc.getUndoManager().canUndo());
        doc.undo();
        EXPECT_EQ(doc.getAllContent(), c.before);
        // Undo and redo must send notices as well, or the mirror would stay at the edited text.
        EXPECT_EQ(mirror.text, c.before);
        EXPECT_FALSE(doc.getUndoManager().canUndo()) << "one step";
        doc.redo();
        EXPECT_EQ(doc.getAllContent(), c.after);
        EXPECT_EQ(mirror.text, c.after);
    }
}

TEST(CodeDocumentAdditions, WithoutUndoNothingIsRecorded)
{
    juce::CodeDocument doc;
    doc.replaceAllContent("a\nb");
    doc.clearUndoHistory();
    // The last argument turns off undo recording; the text changes all the same.
    doc.prependEachLineInSelection(Position(doc, 0, 0), Position(doc, 1, 0), "> ", false);
    EXPECT_EQ(doc.getAllContent(), "> a\n> b");
    EXPECT_FALSE(doc.getUndoManager().canUndo());
}

TEST(CodeDocumentAdditions, InsertionsAndDeletionsThatChangeTheLineCountAreTold)
{
    juce::CodeDocument doc;
    doc.replaceAllContent("one\ntwo");
    Mirror mirror(doc);
    // The steps build on each other, and notices is a running total. "one\ntwo" grows to
    // "a\nb\nox\nne\ntwo" after three steps; the first deletion takes "a" and keeps five lines,
    // the second takes "\nb\nox\n" and leaves "ne\ntwo". Inserting two breaks at once adds one
    // notice, not two. A null insert marks a deletion from at up to deleteTo.
    const struct {
        const char *what;
        int at, deleteTo;
        const char *insert;
        int notices, lines;
    } steps[] = {
        {"plain insertion", 1, -1, "x", 0, 2},
        {"a line break", 2, -1, "\n", 1, 3},
        {"two lines at once", 0, -1, "a\nb\n", 2, 5},
        {"a deletion within a line", 0, 1, nullptr, 2, 5},
        {"a deletion across lines", 0, 6, nullptr, 3, 2},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.insert)
            doc.insertText(s.at, s.insert);
        else
            doc.deleteSection(s.at, s.deleteTo);
        EXPECT_EQ(mirror.lineCountNotices, s.notices);
        EXPECT_EQ(doc.getNumLines(), s.lines);
        // Until the first notice linesSeen is still 0 and cannot be compared. After a step without
        // a notice it holds the earlier count, which is still right.
        if (s.notices > 0) {
            EXPECT_EQ(mirror.linesSeen, doc.getNumLines()) << "told after the change";
        }
    }
}

TEST(CodeDocumentAdditions, BracketMatching)
{
    juce::CodeDocument doc;
    doc.replaceAllContent("a(b(c)d)e [x] {y(z}\n)");
    // The search starts beside from, so the bracket standing there is not counted. Each other on
    // the way has to be closed by one more target: from 1, the "(" at 3 uses up the ")" at 5, and
    // the answer is 7. Other kinds of bracket are passed over.
    const struct {
        int from;
        bool forward;
        juce::juce_wchar target, other;
        int found; // -1: none, from is answered
    } cases[] = {
        {1, true, ')', '(', 7},   // the outer pair, not the nested one
        {3, true, ')', '(', 5},
        {7, false, '(', ')', 1},
        {5, false, '(', ')', 3},
        {10, true, ']', '[', 12},
        {14, true, '}', '{', 18}, // the unclosed '(' inside does not count
        {16, true, ')', '(', 20}, // across a line break
        {20, false, '(', ')', 16},
        {0, false, '(', ')', -1}, // nothing before the first character
        {18, false, '{', '}', 14},
        {12, true, ']', '[', -1}, // nothing after
    };
    for (const auto &c : cases) {
        const Position from(doc, c.from);
        const Position found = c.forward ? doc.findNextMatchingCharacter(from, c.target, c.other)
                                         : doc.findPreviousMatchingCharacter(from, c.target, c.other);
        // A failed search gives back the starting position and not an invalid one, so a caller has
        // to compare the result with from to see that nothing matched.
        EXPECT_EQ(found.getPosition(), c.found < 0 ? c.from : c.found) << "from " << c.from;
    }
}

TEST(CodeDocumentAdditions, AMillionLinesAreIndentedAndUndoneInOnePass)
{
    juce::CodeDocument doc;
    juce::MemoryOutputStream text;
    for (int i = 0; i < 1000000; ++i)
        text << "x\n";
    doc.replaceAllContent(text.toString());
    doc.clearUndoHistory();
    const int lines = doc.getNumLines();
    // The text ends in a line break, so the document has an empty last line, number lines - 1. The
    // last line holding an "x" is therefore lines - 2.
    Position last(doc, lines - 2, 1);
    last.setPositionMaintained(true);
    doc.prependEachLineInSelection(Position(doc, 0, 0), Position(doc, lines - 2, 0), "\t");
    EXPECT_EQ(doc.getNumLines(), lines);
    EXPECT_EQ(doc.getLine(0), "\tx\n");
    EXPECT_EQ(doc.getLine(lines - 2), "\tx\n");
    EXPECT_EQ(last.getIndexInLine(), 2);
    // Takes the tabs off by a second line-wise edit, not by undo, and records nothing.
    doc.removeFromEachLineInSelection(Position(doc, 0, 0), Position(doc, lines - 2, 0), "\t", false);
    EXPECT_EQ(doc.getAllContent(), text.toString());
    // A 10 MB line indented and unindented.
    doc.replaceAllContent(juce::String::repeatedString("y", 10 << 20));
    // Leaves the indent below as the single step in the history, so that the undo cannot take back
    // the replaced content instead.
    doc.clearUndoHistory();
    // Both ends lie inside the same line, which is indented once, at its start: two characters
    // more in all, whatever the indexes 5 and 9.
    doc.prependEachLineInSelection(Position(doc, 0, 5), Position(doc, 0, 9), "  ");
    EXPECT_EQ(doc.getNumCharacters(), (10 << 20) + 2);
    doc.undo();
    EXPECT_EQ(doc.getNumCharacters(), 10 << 20);
}

} // namespace codedocumenttest
