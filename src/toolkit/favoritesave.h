/* The Save Snippet strip: a narrow bar a patcher window's frame shows beside the toolbar button
   of a command, to name a snippet made of boxes. A suggested name selected in a text field,
   the phase text at its left and, after a save, a "View in Browser" link. Each use is driven
   by an owner object, spoken to by message only: "gettext", "getcmd", "getcount", "getid"
   (-1 when nothing was saved, 0 for a file written that no database row names, else the
   row's id), "favoritesavereturnkey", "favoritesavefocuslost",
   "editclicked" and "cleanup" (after which the strip holds it no more). The strip lives as
   long as its frame. Main thread. */
#ifndef ZOV_TOOLKIT_FAVORITESAVE_H
#define ZOV_TOOLKIT_FAVORITESAVE_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "kernel/types.h"
#include "toolkit/clearabletexteditor.h"
#include "toolkit/underlinedbutton.h"

namespace zov::toolkit {

class FavoriteSaveComponent : public juce::Component,
                              public juce::TextEditor::Listener,
                              public juce::Button::Listener,
                              public juce::Timer,
                              public juce::ComponentListener {
public:
    /* The toolbar item component showing a command in the frame, or none. */
    using ItemFinder = std::function<juce::Component *(t_symbol *command)>;

    FavoriteSaveComponent(juce::Component &frame, ItemFinder finder);
    ~FavoriteSaveComponent() override;

    void setOwner(t_object *owner);
    t_object *getOwner() const { return owner; }
    /* Starts (true) or ends (false) the editing phase. */
    void activate(bool show);
    /* Beside the owner's command's toolbar button, at the frame's bottom, inside the frame. */
    void layout();
    juce::String textForPhase() const;
    /* Fades out, tells the owner "cleanup" and forgets it. */
    void fade();

    void timerCallback() override;
    void buttonClicked(juce::Button *) override;
    void textEditorEscapeKeyPressed(juce::TextEditor &) override;
    void textEditorFocusLost(juce::TextEditor &) override;
    void textEditorReturnKeyPressed(juce::TextEditor &) override;
    void textEditorTextChanged(juce::TextEditor &) override {}
    void componentMovedOrResized(juce::Component &, bool, bool) override;
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void paint(juce::Graphics &g) override;
    void resized() override;

    ClearableTextEditor &getEditor() { return *editor; }
    UnderlinedButton &getLink() { return *link; }
    bool isFinished() const { return finished; }

    /* Milliseconds (juce::Time::currentTimeMillis) at which a strip last finished; 0 at start. */
    static juce::int64 lastFinished();

private:
    juce::Component &frame;
    ItemFinder finder;
    std::unique_ptr<ClearableTextEditor> editor;
    int textLeft = 18;
    t_object *owner = nullptr;
    bool finished = false;
    long count = 1;
    bool confirmed = false;
    bool cancelled = false;
    bool fadePending = false;
    bool mouseOver = false;
    bool saved = false;    /* the owner answered an id after Return */
    bool findable = false; /* that id names a database row, so the browser can show it */
    std::unique_ptr<UnderlinedButton> link;
    bool listening = false;
};

} // namespace zov::toolkit

#endif
