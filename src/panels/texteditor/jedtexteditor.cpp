/*
 * Runs an editing surface on behalf of an owner object. JedTextEditor holds the document, the
 * tokeniser and the annotation component, whose code editor handles keys, indentation and
 * highlights. Insertions and deletions in the document come back through the listener calls and
 * update the owner's "dirty". Keys travel the other way: paste and find become messages to the
 * owner, command-Return goes to the listeners, and other keys go to JUCE's editor. The code editor
 * keeps a bare pointer to the tokeniser and refers to the document, so both have to outlive it.
 */
#include "panels/texteditor/jedtexteditor.h"

#include <algorithm>

#include "files/compressedtext.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "panels/texteditor/annotations.h"
#include "panels/texteditor/codetokenisers.h"
#include "panels/texteditor/tokeniserrules.h"

namespace zov::texteditor {

JedCodeEditorComponent::JedCodeEditorComponent(juce::CodeDocument &document, juce::CodeTokeniser *t)
    : juce::CodeEditorComponent(document, t), tokeniser(t)
{
}

void JedCodeEditorComponent::addHighlightRange(int startLine, int startIndex, int endLine, int endIndex)
{
    juce::CodeDocument &d = getDocument();
    /* The document moves a line or index past its end back to its end. */
    const auto at = [&d](int line, int index) { return juce::CodeDocument::Position(d, std::max(0, line), std::max(0, index)); };
    auto range = std::make_unique<HighlightRange>(HighlightRange{at(startLine, startIndex), at(endLine, endIndex)});
    if (range->end.getPosition() < range->start.getPosition())
        std::swap(range->start, range->end);
    // The document keeps pointers to maintained positions in order to move them with edits. Each
    // range therefore has its own heap allocation, whose address stays the same when the vector
    // grows.
    range->start.setPositionMaintained(true);
    range->end.setPositionMaintained(true);
    highlightRanges.push_back(std::move(range));
    repaint();
}

void JedCodeEditorComponent::clearHighlightRanges()
{
    if (highlightRanges.empty())
        return;
    highlightRanges.clear();
    repaint();
}

std::vector<std::pair<int, int>> JedCodeEditorComponent::getHighlightRanges() const
{
    std::vector<std::pair<int, int>> out;
    for (const auto &r : highlightRanges)
        out.emplace_back(r->start.getPosition(), r->end.getPosition());
    return out;
}

/* Over the text, in the bracket highlight's orange, lines on screen only. */
void JedCodeEditorComponent::paint(juce::Graphics &g)
{
    juce::CodeEditorComponent::paint(g);
    if (highlightRanges.empty())
        return;
    juce::CodeDocument &d = getDocument();
    const int first = getFirstLineOnScreen(), last = first + getNumLinesOnScreen();
    g.setColour(juce::Colour(244, 123, 41).withAlpha(0.4f));
    for (const auto &r : highlightRanges) {
        // Clipping to the visible lines keeps the cost of a long range down to what is on screen.
        const int fromLine = std::max(first, r->start.getLineNumber());
        const int toLine = std::min(last, r->end.getLineNumber());
        for (int line = fromLine; line <= toLine; ++line) {
            const int from = line == r->start.getLineNumber() ? r->start.getIndexInLine() : 0;
            const int to = line == r->end.getLineNumber() ? r->end.getIndexInLine()
                                                          : d.getLine(line).trimCharactersAtEnd("\r\n").length();
            if (to <= from)
                continue;
            const juce::Rectangle<int> a = getCharacterBounds(juce::CodeDocument::Position(d, line, from));
            const juce::Rectangle<int> b = getCharacterBounds(juce::CodeDocument::Position(d, line, to));
            g.fillRect(juce::Rectangle<int>(a.getX(), a.getY(), std::max(1, b.getX() - a.getX()), a.getHeight()));
        }
    }
}

// Shortcuts are tested before the base class sees the key: paste, then find, then evaluate. Each
// one that applies returns true, which ends the handling there.
bool JedCodeEditorComponent::keyPressed(const juce::KeyPress &key)
{
    const auto mods = key.getModifiers();
    const bool paste = (mods.isCommandDown() && juce::CharacterFunctions::toLowerCase(
                                                    static_cast<juce::juce_wchar>(key.getKeyCode())) == 'v') ||
                       (mods.isShiftDown() && key.getKeyCode() == juce::KeyPress::insertKey);
    // The key is consumed even without an owner, so JUCE's own paste never runs from it. The owner
    // receives this component as the argument and does the inserting.
    if (paste) {
        if (owner) {
            t_atom editor, result;
            atom_setobj(&editor, this);
            atom_setlong(&result, 0);
            object_method_typed(owner, gensym("paste"), 1, &editor, &result);
        }
        return true;
    }
    // Find and find again, until the Edit menu offers them in every kind of window.
    const juce::juce_wchar letter = juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(key.getKeyCode()));
    // The name matters only for the letters f and g, tested next. Command-F gives "find" with or
    // without shift, command-G "findnext" and command-shift-G "findprev".
    const char *findCommand = letter == 'f' ? "find" : mods.isShiftDown() ? "findprev" : "findnext";
    // An owner without a method for the message leaves the key to the handling further down.
    if (owner && mods.isCommandDown() && (letter == 'f' || letter == 'g') && zgetfn(owner, gensym(findCommand))) {
        t_atom result;
        atom_setlong(&result, 0);
        object_method_typed(owner, gensym(findCommand), 0, nullptr, &result);
        return true;
    }
    if (key.getKeyCode() == juce::KeyPress::returnKey && mods.isCommandDown()) {
        // A copy: evaluating may make or delete a listener's component.
        const std::vector<JedListener *> told = listeners;
        // Each listener is looked up again in the live list before its call, so one removed by an
        // earlier evaluate is skipped. One added meanwhile is first called at the next
        // command-Return.
        for (JedListener *l : told)
            if (std::find(listeners.begin(), listeners.end(), l) != listeners.end())
                l->evaluate();
        return true;
    }
    const int before = getCaretPos().getPosition();
    const bool handled = juce::CodeEditorComponent::keyPressed(key);
    // The base class handles Escape first; the owner is then told whether or not the key was used.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && owner)
        object_method(owner, gensym("finddoneclicked"));
    // Change listeners hear only of keys that moved the caret, by typing or by navigation, so a
    // key that leaves it in place sends nothing.
    if (getCaretPos().getPosition() != before)
        sendChangeMessage();
    return handled;
}

void JedCodeEditorComponent::addJedListener(JedListener *l)
{
    // Null and repeated additions are ignored, so a listener is called once per command-Return.
    if (l && std::find(listeners.begin(), listeners.end(), l) == listeners.end())
        listeners.push_back(l);
}

void JedCodeEditorComponent::removeJedListener(JedListener *l)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
}

void JedCodeEditorComponent::insertNewLine(const juce::String &newLineText)
{
    // Plain text has no tokeniser and gets the bare line break; the indentation below is for code.
    if (!tokeniser) {
        insertTextAtCaret(newLineText);
        return;
    }
    const juce::CodeDocument::Position caret = getCaretPos();
    const juce::String line = caret.getLineText();
    const juce::juce_wchar here = caret.getCharacter();
    const bool atLineEnd = here == '\n' || here == '\r' || caret.getIndexInLine() >= line.length() - 1;
    if (!atLineEnd) {
        insertTextAtCaret(newLineText);
        return;
    }
    // The new line gets one tab for each leading tab of the old line and one more for each opening
    // brace anywhere in it. A line of one tab followed by "if (x) {" gives 1 + 1 = 2 tabs. The
    // text was copied before the insertion, so the break does not alter the count.
    int indent = 0;
    for (int i = 0; i < line.length() && line[i] == '\t'; ++i)
        ++indent;
    for (int i = 0; i < line.length(); ++i)
        if (line[i] == '{')
            ++indent;
    insertTextAtCaret(newLineText);
    for (int i = 0; i < indent; ++i)
        insertTextAtCaret("\t");
}

void JedCodeEditorComponent::detectToken(juce::CodeDocument::Position &start, juce::CodeDocument::Position &end)
{
    // A '.' belongs to a number (3.14) until a letter or '_' shows the token is a name.
    bool named = false;
    auto accepts = [&named](juce::juce_wchar c) {
        if (c == '.')
            return !named;
        if (isLetter(c) || c == '_') {
            named = true;
            return true;
        }
        return c >= '0' && c <= '9';
    };
    // The end is moved first and the start then walks back from it over the whole token, so
    // letters right of the click already count. In "foo.bar", a click in "bar" sets `named` on the
    // way forward, and the walk back stops at the dot. In "3.14" no letter is met, so all four
    // characters are taken.
    while (end.getPosition() < getDocument().getNumCharacters() && accepts(end.getCharacter()))
        end.moveBy(1);
    start = end;
    // The index test keeps the start on its line.
    while (start.getIndexInLine() > 0 && accepts(start.movedBy(-1).getCharacter()))
        start.moveBy(-1);
}

JedTextEditor::JedTextEditor(t_object *o) : owner(o), tokeniser(createTokeniserFromType(o))
{
    // The tokeniser must already exist, since the component receives its bare pointer. The
    // listener is added last, once the component and its owner are in place.
    annotations = std::make_unique<JedCodeAnnotationComponent>(document, tokeniser.get());
    annotations->getCodeEditor().setOwner(owner);
    document.addListener(this);
}

JedTextEditor::~JedTextEditor()
{
    // The listener goes first, so no change is reported during the teardown. The component goes
    // before the tokeniser it points to.
    document.removeListener(this);
    annotations.reset();
    tokeniser.reset();
}

JedCodeEditorComponent &JedTextEditor::getCodeEditor() { return annotations->getCodeEditor(); }

void JedTextEditor::documentChanged()
{
    // The comparison is with the save point, not with the last edit, so undoing back to the saved
    // state sets "dirty" to 0 again.
    if (owner)
        object_attr_setchar(owner, gensym("dirty"), document.hasChangedSinceSavePoint() ? 1 : 0);
}

void JedTextEditor::setText(const juce::String &text, bool, bool reset)
{
    // This edit passes through the listener and can set the owner's "dirty" to 1. Setting the save
    // point notifies no listener, so the reset below has to write the 0 itself, after the
    // replacement.
    document.replaceAllContent(text);
    if (reset) {
        document.clearUndoHistory();
        document.setSavePoint();
        if (owner)
            object_attr_setchar(owner, gensym("dirty"), 0);
    }
    setCaretPosition(0);
}

void JedTextEditor::setCaretPosition(int index)
{
    getCodeEditor().moveCaretTo(juce::CodeDocument::Position(document, index), false);
}

juce::String normalizedLineEnds(const juce::String &text)
{
    // The pairs must go first; replacing lone CRs first would turn each CR LF into two line feeds.
    return text.replace("\r\n", "\n").replace("\r", "\n");
}

void JedTextEditor::normalize()
{
    const juce::String all = document.getAllContent();
    const juce::String normal = normalizedLineEnds(all);
    // Text that is already normal is not touched, which avoids an empty undo step and a needless
    // "dirty". The new transaction keeps this edit apart from the user's typing before it.
    if (normal != all) {
        document.newTransaction();
        document.replaceSection(0, document.getNumCharacters(), normal);
    }
    setCaretPosition(0);
}

void JedTextEditor::handlePaste()
{
    t_object *clip = static_cast<t_object *>(object_new(gensym("nobox"), gensym("clipboard")));
    if (!clip)
        return;
    t_handle text = sysmem_newhandle(0);
    if (text) {
        object_method(clip, gensym("getdata"), text, reinterpret_cast<void *>(static_cast<t_atom_long>(1)));
        sysmem_nullterminatehandle(text);
        // The last byte is the terminating zero, so it is left out of the length given to the
        // compression calls.
        const long length = static_cast<long>(sysmem_handlesize(text)) - 1;
        if (compression_istextcompressedjson(*text, length)) {
            t_handle decoded = sysmem_newhandle(0);
            // The decoded handle replaces the raw one only on success; after a failure the
            // clipboard text is inserted as it came. Either way one handle remains in `text`, to
            // be freed once after the insertion.
            if (decoded && compression_decompressjson(*text, length, decoded) == ZOV_ERR_NONE) {
                sysmem_freehandle(text);
                text = decoded;
            } else if (decoded) {
                sysmem_freehandle(decoded);
            }
        }
        getCodeEditor().insertTextAtCaret(juce::String::fromUTF8(*text));
        sysmem_freehandle(text);
    }
    object_free(clip);
}

std::unique_ptr<juce::CodeTokeniser> createTokeniserFromType(t_object *owner)
{
    // Symbols are compared by pointer, which works because gensym returns the same symbol for the
    // same string. A null result also switches off the automatic indentation in insertNewLine.
    t_symbol *syntax = owner ? object_attr_getsym(owner, gensym("syntax")) : nullptr;
    if (syntax == gensym(".cpp"))
        return std::make_unique<juce::CPlusPlusCodeTokeniser>();
    if (syntax == gensym(".js"))
        return std::make_unique<JSCodeTokeniser>();
    if (syntax == gensym(".ulkexpr"))
        return std::make_unique<ExprCodeTokeniser>();
    if (syntax == gensym(".lua"))
        return std::make_unique<LuaCodeTokeniser>();
    return nullptr;
}

juce::String convertTabs(const juce::String &text, int tabSize)
{
    const int size = std::max(1, tabSize);
    juce::String out;
    int column = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        if (c == '\t') {
            // A tab fills up to the next stop, counted from the start of the text. With size 4,
            // "ab" and a tab give 4 - 2 % 4 = 2 blanks; a tab already on a stop gives the full 4.
            const int blanks = size - column % size;
            out += juce::String::repeatedString(" ", blanks);
            column += blanks;
        } else {
            out += c;
            ++column;
        }
    }
    return out;
}

} // namespace zov::texteditor
