/* The content of a text window: the find bar along the top while shown, the code editor with
   its gutter and annotations, and a 20-pixel status line with the line under the pointer, the
   caret's line and the owner's error status (a status naming a line selects it when
   clicked). Main thread. */
#ifndef ZOV_PANELS_TEXTEDITOR_JEDFRAME_H
#define ZOV_PANELS_TEXTEDITOR_JEDFRAME_H

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

#include "kernel/types.h"
#include "panels/texteditor/jedtexteditor.h"
#include "toolkit/findbar/findcomponent.h"

namespace zov::texteditor {

class JedLineComponent : public juce::Component, public juce::ChangeListener {
public:
    JedLineComponent(t_object *document, JedTextEditor &editor);
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void changeListenerCallback(juce::ChangeBroadcaster *) override;

    juce::String getErrorStatus() const;
    /* Reads the caret's line; whether it changed. */
    bool getCaretPosition();
    int errorStatusWidth(const juce::String &status) const;
    bool mouseOverErrorStatus(const juce::MouseEvent &e) const;
    void selectErrorStatusLine();
    /* What the left of the line says. */
    juce::String leftText() const;
    bool isStatusHovered() const { return statusHover; }

private:
    t_object *document;
    JedTextEditor &editor;
    int hoverLine = -1;
    int caretLine = -1;
    bool statusHover = false;
};

class JedFrameComponent : public juce::Component {
public:
    explicit JedFrameComponent(t_object *document);
    ~JedFrameComponent() override;
    void resized() override;

    void makeEditorComponents();
    void deleteEditorComponents();

    JedTextEditor *getTextEditor() const { return textEditor.get(); }
    zov::toolkit::FindComponent *getFindBar() const { return findBar.get(); }
    JedLineComponent *getStatusLine() const { return statusLine.get(); }

private:
    std::unique_ptr<JedTextEditor> textEditor;
    std::unique_ptr<zov::toolkit::FindComponent> findBar;
    t_object *document;
    std::unique_ptr<JedLineComponent> statusLine;
};

} // namespace zov::texteditor

#endif
