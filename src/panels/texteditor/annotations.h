/* Around the code editor: the line-number gutter and the error and warning annotations (a red
   marker over the gutter and a band across the annotated line with the message), kept in
   place as the editor scrolls or changes its font. Main thread. */
#ifndef ZOV_PANELS_TEXTEDITOR_ANNOTATIONS_H
#define ZOV_PANELS_TEXTEDITOR_ANNOTATIONS_H

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>
#include <vector>

#include "kernel/types.h"
#include "panels/texteditor/jedtexteditor.h"

#include "zov/dictionary.h"

namespace zov::texteditor {

class JedLineNumberComponent : public juce::Component, public juce::CodeEditorComponent::Listener {
public:
    explicit JedLineNumberComponent(juce::CodeEditorComponent &editor);
    ~JedLineNumberComponent() override;
    void paint(juce::Graphics &g) override;
    void codeEditorFirstLineChanged() override { repaint(); }
    void codeEditorFontChanged() override { repaint(); }
    /* Digits for the last visible line number (at least 4), times the character width, + 8. */
    int determineWidth();

private:
    juce::CodeEditorComponent &editor;
    int digits = 4;
};

class JedCodeAnnotationComponent;
class JedCodeAnnotation;

class JedCodeAnnotationButtonComponent : public juce::Component {
public:
    explicit JedCodeAnnotationButtonComponent(JedCodeAnnotation &a) : annotation(a) {}
    void paint(juce::Graphics &g) override;
    void mouseUp(const juce::MouseEvent &e) override;
    bool showsMessage() const { return messageShown; }

private:
    JedCodeAnnotation &annotation;
    bool messageShown = true;
};

class JedCodeAnnotationLineComponent : public juce::Component {
public:
    explicit JedCodeAnnotationLineComponent(JedCodeAnnotation &a) : annotation(a) {}
    bool hitTest(int, int) override { return false; }
    void paint(juce::Graphics &g) override;

private:
    JedCodeAnnotation &annotation;
};

enum class AnnotationType { error = 0, warning = 1 };

class JedCodeAnnotation : public juce::CodeEditorComponent::Listener {
public:
    JedCodeAnnotation(JedCodeAnnotationComponent &owner, AnnotationType type, const juce::String &message,
                      int line, int column);
    ~JedCodeAnnotation() override;
    void codeEditorFirstLineChanged() override { updateComponents(); }
    void codeEditorFontChanged() override { updateComponents(); }
    /* Shown, over the gutter and across the editor, only while its line is on screen. */
    void updateComponents();
    void setDescription(const juce::String &text);

    JedCodeAnnotationComponent &owner;
    JedCodeAnnotationButtonComponent marker{*this};
    JedCodeAnnotationLineComponent band{*this};
    AnnotationType type;
    juce::String message, description;
    bool hasDescription = false;
    int line;
    int column;
};

class JedCodeAnnotationComponent : public juce::Component, public juce::CodeEditorComponent::Listener {
public:
    JedCodeAnnotationComponent(juce::CodeDocument &document, juce::CodeTokeniser *tokeniser);
    ~JedCodeAnnotationComponent() override;
    void resized() override;
    void codeEditorFirstLineChanged() override {}
    void codeEditorFontChanged() override;

    JedCodeAnnotation *addAnnotation(AnnotationType type, const juce::String &message, int line, int column);
    void clearAnnotations();
    void updateAnnotations();
    const std::vector<std::unique_ptr<JedCodeAnnotation>> &getAnnotations() const { return annotations; }

    JedCodeEditorComponent &getCodeEditor() { return editor; }
    JedLineNumberComponent &getGutter() { return gutter; }

private:
    JedCodeEditorComponent editor;
    JedLineNumberComponent gutter;
    std::vector<std::unique_ptr<JedCodeAnnotation>> annotations;
};

/* One annotation from an error dictionary ("type", "line", "col", "msg", "description"). */
JedCodeAnnotation *annotation_component_add_annotation_to_editor(JedCodeAnnotationComponent *c, t_dictionary *d);

} // namespace zov::texteditor

#endif
