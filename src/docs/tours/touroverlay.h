/* The tour overlay: "tourholder", the holder of a stop patcher's view, whose component
   (`TourHolderComponent`) covers the tour window's frame less its sidebar, dims it but for the
   guide's mask holes, centres the stop's canvas and slides in and out between stops; and the
   stop patcher's marker boxes "tourmask" (a hole) and "tourbutton" (a region that moves the
   tour). A press on a mask hole over a toolbar control reaches that control. Main thread only. */
#ifndef ZOV_DOCS_TOURS_TOUROVERLAY_H
#define ZOV_DOCS_TOURS_TOUROVERLAY_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/types.h"

namespace zov::docs {

struct TourGuide;

class TourHolderComponent : public juce::Component {
public:
    explicit TourHolderComponent(t_object *view);
    ~TourHolderComponent() override;

    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void resized() override;

    /* Hides the stop view and slides the holder out (hides it at once while the guide goes). */
    void invis();
    /* The frame's bounds again, after the tour window changed. */
    void updateOwnerRect();
    void setOwnerView(t_object *view);
    t_object *getOwnerView() const { return ownerView; }
    void setGuide(TourGuide *g) { guide = g; }
    TourGuide *getGuide() const { return guide; }
    /* Shows the stop view, remembers where its canvas sits, slides the holder in. */
    void vis();
    juce::Rectangle<int> getSavedPatcherBounds() const { return patcherBounds; }
    juce::Component *getForwardTarget() const { return forwardTarget; }

    /* A toolbar control a press through a mask reaches. */
    static bool isToolbarControl(juce::Component *c);

    t_object *const view;

private:
    void setBoundsFromOwner();
    void animateVisible();
    void animateInvisible();
    /* The toolbar control under the screen point, if any. */
    juce::Component *toolbarControlAt(juce::Point<int> screen) const;

    t_object *ownerView = nullptr;
    juce::Component::SafePointer<juce::Component> patcherComponent;
    TourGuide *guide = nullptr;
    juce::Component::SafePointer<juce::Component> forwardTarget;
    juce::Rectangle<int> patcherBounds;
};

/* The component of a "tourholder" object, else null. */
TourHolderComponent *tourHolderComponent(t_object *holder);

/* Registers "tourholder", "tourmask" and "tourbutton", once. */
void touroverlay_initclass();

} // namespace zov::docs

#endif
