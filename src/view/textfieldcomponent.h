/* The text field of a box: a zoomable child of the box component at the box rectangle less
   the field's margins. While the text is not edited it paints the field's text through the
   view's current drawing context; while it is, it holds a TextfieldTextEditor over the same
   area, hands each change to the box (which follows the text) and at the end enters the text
   through the patcher's editing controller, so that the box is made again from it as one
   undoable step ("typing"). A box with a completion object gets a completion window for the
   length of the edit; the field hands it the keys and changes it needs. */
#ifndef ZOV_VIEW_TEXTFIELDCOMPONENT_H
#define ZOV_VIEW_TEXTFIELDCOMPONENT_H

#include <memory>

#include "kernel/types.h"
#include "toolkit/textfield.h"
#include "toolkit/zoomablecomponent.h"

namespace zov::view {

class AutoCompletionComponent;
class BoxComponent;
class TextfieldTextEditor;

class TextfieldComponent : public toolkit::ZoomableComponent, public juce::TextEditor::Listener {
public:
    TextfieldComponent(BoxComponent *owner, t_object *field);
    ~TextfieldComponent() override;

    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void resized() override;
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &t) override;

    void textEditorTextChanged(juce::TextEditor &e) override;
    void textEditorReturnKeyPressed(juce::TextEditor &e) override;
    void textEditorEscapeKeyPressed(juce::TextEditor &) override {}
    void textEditorFocusLost(juce::TextEditor &) override {}
    /* Cut and paste keys, told at once by the editor; the toolkit's posted notices of them
       are not heard here. */
    void reportTextCut();
    void reportTextPasted();

    void updateMouseInterception();
    /* The field's attributes, font or text changed: the editor follows. */
    void somethingChanged();

    /* key: the key that started the edit, typed into the editor unless it is Return. */
    void beginEdit(const juce::KeyPress *key);
    /* Ends the edit and enters the text; enter false drops the edit without entering it (the
       patcher is going). */
    void endEdit(bool enter = true);
    bool isEditing() const { return editor != nullptr; }
    /* Whether this edit changed the text (entering it would make a step). */
    bool hasTextChanged() const { return textChanged; }
    TextfieldTextEditor *getEditor() const { return editor.get(); }
    /* The completion window of this edit, or null (no edit, or the box offers no completions). */
    AutoCompletionComponent *getCompletion() const { return completion.get(); }
    t_textfield *textfield() const { return reinterpret_cast<t_textfield *>(field); }

    t_object *const field;

private:
    void createEditor();
    void createCompletion();
    void initTextEditorParams();
    void initTextEditorFont();
    void initTextEditorColors();
    void updateTextEditorText(bool forView);
    void placeEditor();

    BoxComponent *const owner;
    std::unique_ptr<TextfieldTextEditor> editor;
    /* Declared after the editor, so deleted before it: the window listens to the editor. */
    std::unique_ptr<AutoCompletionComponent> completion;
    bool textChanged = false;
    bool editWhenUnlocked = false;
    bool startedByClick = false;
    /* The editor's text as last reported, so that the toolkit's own late notice of a change
       already reported does nothing. */
    juce::String reportedText;
};

} // namespace zov::view

#endif
