/* The rounded one-line search and entry field of the find bar, the toolbar search field and the
   snippet strip: a text editor inside a filled rounded frame, with an optional magnifying glass
   at its left and an optional round clear button at its right, drawn while the field holds
   text. The clear button's hit area answers whether or not it is drawn; a release on it (after
   a press on it) empties the text with change notification, which is how owners learn of a
   clear: they listen to the inner editor (`getEditor`). The stored listener is never called.
   `UnfocusedTextEditor` does not want the keyboard focus until it is clicked, so a window that
   opens does not hand its keys to the field. Main thread. */
#ifndef ZOV_TOOLKIT_CLEARABLETEXTEDITOR_H
#define ZOV_TOOLKIT_CLEARABLETEXTEDITOR_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zov::toolkit {

class ClearableTextEditor;

class ClearableTextEditorListener {
public:
    virtual ~ClearableTextEditorListener() = default;
    virtual void searchMenuItemChosen(ClearableTextEditor *, int) {}
    virtual void clearButtonClicked(ClearableTextEditor *) {}
};

class UnfocusedTextEditor : public juce::TextEditor {
public:
    UnfocusedTextEditor();
    void mouseDown(const juce::MouseEvent &e) override;
    void focusLost(FocusChangeType cause) override;
};

class ClearableTextEditor : public juce::Component, public juce::TextEditor::Listener {
public:
    explicit ClearableTextEditor(bool unfocused);
    ~ClearableTextEditor() override;

    juce::TextEditor *getEditor() const { return editor.get(); }
    void setMargins(int left, int top);
    void setBackgroundColour(juce::Colour colour);
    void setMagnifyingGlassColour(juce::Colour colour);
    void setHasClearButton(bool has);
    void setHasMagnifyingGlass(bool has);
    void addClearableTextEditorListener(ClearableTextEditorListener *l) { listener = l; }
    ClearableTextEditorListener *getClearableTextEditorListener() const { return listener; }

    /* Read from the text itself, so a text set without notification shows it too. */
    bool isClearButtonShown() const { return hasClear && !editor->isEmpty(); }
    /* The clear button's hit area in the field's coordinates (drawn or not). */
    juce::Rectangle<int> clearButtonArea() const;

    void mouseDown(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void resized() override;
    void textEditorTextChanged(juce::TextEditor &) override;
    void textEditorReturnKeyPressed(juce::TextEditor &) override {}
    void textEditorEscapeKeyPressed(juce::TextEditor &) override {}
    void textEditorFocusLost(juce::TextEditor &) override {}

private:
    bool updateClearShown();

    std::unique_ptr<juce::TextEditor> editor;
    ClearableTextEditorListener *listener = nullptr;
    bool hasClear = false;
    bool clearShown = false; // as last painted: a change repaints
    bool hasGlass = false;
    juce::Colour background = juce::Colours::white;
    juce::Colour glassColour = juce::Colours::grey;
    bool clearPressed = false;
};

} // namespace zov::toolkit

#endif
