/* The editing surface of the text windows and the code boxes: a code document, its editor with
   the line-number gutter and error annotations, the tokeniser the owner's "syntax" chooses,
   dirty tracking on the owner, automatic indentation, identifier-aware double clicks, pasting
   of compressed patcher text and the keys that talk to the owner. Main thread. */
#ifndef ZOV_PANELS_TEXTEDITOR_JEDTEXTEDITOR_H
#define ZOV_PANELS_TEXTEDITOR_JEDTEXTEDITOR_H

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <utility>
#include <vector>

#include "kernel/types.h"

namespace zov::texteditor {

class JedCodeAnnotationComponent;

class JedCodeEditorComponent : public juce::CodeEditorComponent, public juce::ChangeBroadcaster {
public:
    /* Told when the user asks for the code to be evaluated (command-Return). */
    class JedListener {
    public:
        virtual ~JedListener() = default;
        virtual void evaluate() = 0;
    };

    JedCodeEditorComponent(juce::CodeDocument &document, juce::CodeTokeniser *tokeniser);
    bool keyPressed(const juce::KeyPress &key) override;
    void insertNewLine(const juce::String &newLineText) override;
    void detectToken(juce::CodeDocument::Position &start, juce::CodeDocument::Position &end) override;

    void setOwner(t_object *o) { owner = o; }
    t_object *getOwner() const { return owner; }
    void addJedListener(JedListener *l);
    void removeJedListener(JedListener *l);
    bool hasTokeniser() const { return tokeniser != nullptr; }

    /* Marked stretches of text, painted over the text; their ends follow edits. A line or
       index past the end of the document is taken as its end. */
    void addHighlightRange(int startLine, int startIndex, int endLine, int endIndex);
    void clearHighlightRanges();
    /* The ranges as document offsets, start and end, in the order they came. */
    std::vector<std::pair<int, int>> getHighlightRanges() const;
    void paint(juce::Graphics &g) override;

private:
    struct HighlightRange {
        juce::CodeDocument::Position start, end;
    };
    std::vector<std::unique_ptr<HighlightRange>> highlightRanges;
    t_object *owner = nullptr;
    std::vector<JedListener *> listeners; // not owned
    juce::CodeTokeniser *tokeniser;
};

class JedTextEditor : public juce::CodeDocument::Listener {
public:
    explicit JedTextEditor(t_object *owner);
    ~JedTextEditor() override;

    void codeDocumentTextInserted(const juce::String &, int) override { documentChanged(); }
    void codeDocumentTextDeleted(int, int) override { documentChanged(); }

    /* Replaces the content; with reset also a clear undo history, the save point and the
       owner's "dirty" 0. The caret goes to the start. */
    void setText(const juce::String &text, bool ignored, bool reset);
    void setCaretPosition(int index);
    /* Every CR LF and lone CR becomes LF, as one undoable edit; the caret goes to the start. */
    void normalize();
    /* Clipboard text (compressed patcher text decoded) at the caret. */
    void handlePaste();

    juce::CodeDocument &getDocument() { return document; }
    JedCodeEditorComponent &getCodeEditor();
    JedCodeAnnotationComponent &getAnnotationComponent() { return *annotations; }
    t_object *getOwner() const { return owner; }

private:
    void documentChanged();

    t_object *owner;
    juce::CodeDocument document;
    std::unique_ptr<juce::CodeTokeniser> tokeniser;
    std::unique_ptr<JedCodeAnnotationComponent> annotations;
};

/* The owner's "syntax": ".cpp", ".js", ".ulkexpr", ".lua", else none (plain text). */
std::unique_ptr<juce::CodeTokeniser> createTokeniserFromType(t_object *owner);
/* Tabs expanded to blanks at stops of the size (below 1 counts as 1). */
juce::String convertTabs(const juce::String &text, int tabSize);
/* CR LF and lone CR to LF. */
juce::String normalizedLineEnds(const juce::String &text);

} // namespace zov::texteditor

#endif
