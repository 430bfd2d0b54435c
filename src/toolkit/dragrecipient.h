/* DragRecipient: the base of every component that takes drops (the patcher canvas, a box's
   component, the data view list). It turns the toolkit's drag and file-drag callbacks into the
   drag messages its drop target object answers ("acceptsdrag", "couldacceptdrag", "dragenter",
   "dragmove", "dragexit", "dragdrop", "dragfail"), each with the drag object and the reference
   the recipient names. A target that offers nothing on entering is asked again through
   "dragmove" every 500 ms while the mouse rests over it. Main thread only. */
#ifndef ZOV_TOOLKIT_DRAGRECIPIENT_H
#define ZOV_TOOLKIT_DRAGRECIPIENT_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/types.h"
#include "toolkit/dragobject.h"

namespace zov::toolkit {

class DragRecipient : public juce::DragAndDropTarget, public juce::FileDragAndDropTarget, public juce::Timer {
public:
    static constexpr int hoverIntervalMs = 500;

    explicit DragRecipient(juce::Component *recipient = nullptr) : recipientComponent(recipient) {}
    ~DragRecipient() override = default;

    bool isInterestedInDragSource(const SourceDetails &details) override;
    void itemDragEnter(const SourceDetails &details) override;
    void itemDragMove(const SourceDetails &details) override;
    void itemDragExit(const SourceDetails &details) override;
    void itemDropped(const SourceDetails &details) override;

    /* The drop target object (asked once, then kept) and the object sent with every message. */
    virtual t_object *getDragReceiver() { return nullptr; }
    virtual t_object *getDragReference() { return nullptr; }
    void setRecipientComponent(juce::Component *c) { recipientComponent = c; }

    bool isInterestedInFileDrag(const juce::StringArray &files) override;
    void fileDragEnter(const juce::StringArray &files, int x, int y) override;
    void fileDragMove(const juce::StringArray &files, int x, int y) override;
    void fileDragExit(const juce::StringArray &files) override;
    void filesDropped(const juce::StringArray &files, int x, int y) override;

    void timerCallback() override;

    /* The live drag a description names, or null (also without a receiver). */
    t_jdrag *getDrag(const juce::String &description);

protected:
    /* The toolkit's callbacks as (description, source, x, y), for components that move the
       point (the canvas hands a drop on in canvas units). */
    void dragEnter(const juce::String &description, juce::Component *source, int x, int y);
    void dragMove(const juce::String &description, juce::Component *source, int x, int y);
    void dragExit(const juce::String &description, juce::Component *source);
    void dropped(const juce::String &description, juce::Component *source, int x, int y);

    t_object *receiver = nullptr;
    t_object *reference = nullptr;
    juce::Component *recipientComponent = nullptr;
    t_jdrag *hoverDrag = nullptr;
    juce::Component::SafePointer<juce::Component> hoverSource;

private:
    bool hasReceiver();
    void enter(t_jdrag *drag, juce::Component *source, int x, int y);
    void moveStep(t_jdrag *drag, juce::Component *source, int x, int y);
    bool ask(t_jdrag *drag);
    t_jdrag *fileDragFor(const juce::StringArray &files);
    juce::Point<int> toScreen(int x, int y) const;
};

} // namespace zov::toolkit

#endif
