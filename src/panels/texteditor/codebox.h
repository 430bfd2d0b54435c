/* The box "codebox": a code editor inside a patcher box, its text saved with the box. Every
   view that shows the box has its own CodeBoxComponent, so one box can be edited in several
   windows; the box keeps the code, the stored errors and the look the components share. A
   compile button (and command-Return) send "compile" to a compile target, which nothing in
   this program sets yet. Main thread. */
#ifndef ZOV_PANELS_TEXTEDITOR_CODEBOX_H
#define ZOV_PANELS_TEXTEDITOR_CODEBOX_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

#include "box/jbox.h"
#include "panels/texteditor/jedtexteditor.h"
#include "zov/linklist.h"

namespace zov::texteditor {
class CodeBoxComponent;
}

typedef struct _codebox {
    t_jbox b_box;
    t_symbol *syntax;
    t_atom_long margin;
    t_atom_long insidebar;
    /* The view and its component, in the order the views came (the first answers "updatecode"). */
    std::vector<std::pair<t_object *, zov::texteditor::CodeBoxComponent *>> *views;
    char *code;
    t_object *compiletarget;
    t_linklist *errors;
    char dirty;
    char drawermode;
    t_jrgba textcolor;
    t_jrgba bgcolor;
} t_codebox;

extern "C" void codebox_initclass(void);

namespace zov::texteditor {

class CodeBoxComponent : public juce::Component, public JedCodeEditorComponent::JedListener {
public:
    explicit CodeBoxComponent(t_codebox *box);
    ~CodeBoxComponent() override;

    void mouseMove(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void resized() override;
    void evaluate() override;

    void zoomTo(float z);
    void setMargin(t_atom_long m) { margin = m; }
    void setInsideBar(bool inside) { insideBar = inside; }
    void setBackground(juce::Colour c) { background = c; }
    /* The compile button: x from 10z to 10z + s, y from h - s to h. */
    bool overButton(juce::Point<int> p) const;
    void forgetBox() { box = nullptr; }

    JedTextEditor &getTextEditor() { return *editor; }

private:
    t_codebox *box;
    std::unique_ptr<JedTextEditor> editor;
    juce::Colour background{125, 127, 132};
    t_atom_long margin = 4;
    float zoom = 1.0f;
    float baseFontHeight;
    bool buttonHover = false;
    bool buttonPressed = false;
    bool insideBar = false;
    bool forwarding = false;
};

} // namespace zov::texteditor

#endif
