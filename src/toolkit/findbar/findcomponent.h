/* The find bar of the text windows and the patcher window: a search field, "Select All",
   "Prev" and "Next" links, a "Done" button and two result labels at the right. It keeps only
   its text, flags and result texts; every user action goes to the find master as a message,
   and the master searches and writes the results back. Main thread. */
#ifndef ZOV_TOOLKIT_FINDBAR_FINDCOMPONENT_H
#define ZOV_TOOLKIT_FINDBAR_FINDCOMPONENT_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "kernel/types.h"
#include "toolkit/boxes/closebutton.h"
#include "toolkit/clearabletexteditor.h"
#include "toolkit/underlinedbutton.h"

namespace zov::toolkit {

class FindComponent;

class FindComponentLabel : public juce::Label {
public:
    FindComponentLabel(const juce::String &name, FindComponent &bar);
    void mouseDown(const juce::MouseEvent &e) override;
    /* With a height of 0 or more: the text's width plus the height plus 6, at that height. */
    void changeWidthToFitText(int height);

private:
    FindComponent &bar;
};

class FindComponent : public juce::Component,
                      public juce::TextEditor::Listener,
                      public juce::Button::Listener,
                      public ClearableTextEditorListener {
public:
    explicit FindComponent(bool selectAllShown);
    ~FindComponent() override;

    void paint(juce::Graphics &g) override;
    void resized() override;
    void textEditorEscapeKeyPressed(juce::TextEditor &) override;
    void textEditorFocusLost(juce::TextEditor &) override {}
    void textEditorReturnKeyPressed(juce::TextEditor &) override;
    void textEditorTextChanged(juce::TextEditor &) override;
    void buttonClicked(juce::Button *b) override;

    void setFindMaster(t_object *master) { findMaster = master; }
    t_object *getFindMaster() const { return findMaster; }
    void setSelectAllVisible(bool shown);
    /* True: the whole search text selected and the keyboard in the field. */
    void activateFind(bool activate);
    juce::String getFindText() const;
    void setFindText(const juce::String &text);
    unsigned getFindFlags() const { return findFlags; }
    void setFindFlags(unsigned flags) { findFlags = flags; }
    void setFindResult1Text(const juce::String &text);
    void setFindResult2Text(const juce::String &text);
    void setFindEnablement(bool enabled);

    /* A message to the master, when there is one. */
    void tellMaster(const char *message);
    /* The label's screen left and bottom, to the master directly. */
    void tellMasterResultsClicked(const FindComponentLabel &label);

    ClearableTextEditor &getSearchField() { return searchField; }
    UnderlinedButton &getSelectAllButton() { return selectAll; }
    UnderlinedButton &getPreviousButton() { return previous; }
    UnderlinedButton &getNextButton() { return next; }
    zov::toolkitboxes::CloseButton &getDoneButton() { return done; }
    FindComponentLabel &getResultLabel1() { return result1; }
    FindComponentLabel &getResultLabel2() { return result2; }

private:
    t_object *findMaster = nullptr;
    ClearableTextEditor searchField{false};
    UnderlinedButton selectAll, previous, next;
    zov::toolkitboxes::CloseButton done;
    FindComponentLabel result1, result2;
    unsigned findFlags = 65535;
    bool selectAllShown;
};

} // namespace zov::toolkit

#endif
