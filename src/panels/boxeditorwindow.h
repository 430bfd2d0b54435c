/* The modal text editor that opens beside a box (a long message or comment text, a data view's
   long cell): a resizable window without title text, 25 pixels below and right of the box's
   top-left corner and pulled back inside the work area of its display, following the box when
   it moves. "OK" (or Return when the flag's bit 0 is set) confirms, "Cancel" and Escape
   cancel; the background drags the window. Main thread. */
#ifndef ZOV_PANELS_BOXEDITORWINDOW_H
#define ZOV_PANELS_BOXEDITORWINDOW_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The box's patcher view (the given one, else its patcher's first) shows the editor beside the
   box's component: 0 on "OK", with *text (when given) a new UTF-8 block of the edited text the
   caller frees; -1 on "Cancel", while suppressed, or without a view or component for the box. */
long jdialog_boxeditorwindow(t_object *box, t_object *view, const char *title, const char *text, long flags,
                             char **out);

#ifdef __cplusplus
}
#endif

namespace zov::panels {

constexpr int kBoxEditorWidth = 418, kBoxEditorHeight = 260;

/* Where the editor opens for a box whose top-left corner is at that screen point, inside the
   work area of the display holding the point. */
juce::Rectangle<int> boxEditorBounds(juce::Point<int> boxTopLeft, juce::Rectangle<int> workArea);

class ModalEditorWindow;

class ModalEditorComponent : public juce::Component,
                             public juce::Button::Listener,
                             public juce::TextEditor::Listener {
public:
    ModalEditorComponent(ModalEditorWindow &window, const juce::String &text, const juce::String &title, long flags);

    void getText(juce::String &out) const { out = editor_.getText(); }
    juce::TextEditor &editor() { return editor_; }
    juce::TextButton &okButton() { return ok_; }
    juce::TextButton &cancelButton() { return cancel_; }

    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void resized() override;
    void textEditorReturnKeyPressed(juce::TextEditor &) override;
    void textEditorEscapeKeyPressed(juce::TextEditor &) override;
    void textEditorTextChanged(juce::TextEditor &) override {}
    void textEditorFocusLost(juce::TextEditor &) override {}
    void buttonClicked(juce::Button *button) override;

private:
    ModalEditorWindow &window_;
    juce::TextEditor editor_;
    juce::TextButton ok_, cancel_;
    juce::Label title_;
    juce::Point<int> dragStart_;
};

class ModalEditorWindow : public juce::ResizableWindow, public juce::ComponentMovementWatcher {
public:
    ModalEditorWindow(juce::Component &boxComponent, const juce::String &text, const juce::String &title, long flags);
    ~ModalEditorWindow() override;

    void getEditorText(juce::String &out) const { content_->getText(out); }
    ModalEditorComponent &content() { return *content_; }

    void paint(juce::Graphics &g) override;
    void componentMovedOrResized(bool moved, bool resized) override;
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override {}
    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

private:
    juce::Component &box_;
    std::unique_ptr<ModalEditorComponent> content_;
};

} // namespace zov::panels

#endif
