/* The component of a box that shows a whole patcher view inside it: its child is the
   contained view's canvas, which that view owns. It draws a frame around the view, hides the
   box's text field and, in a locked patcher, lets a click through to what lies below where
   the contained patcher has nothing ("clickthrough"), or keeps it for scrolling the contents
   ("lockeddragscroll" with Command and Shift). The flags are the box's contained-view
   attributes; a box without them answers 0 for each. */
#ifndef ZOV_VIEW_VIEWHOLDERBOXCOMPONENT_H
#define ZOV_VIEW_VIEWHOLDERBOXCOMPONENT_H

#include "view/boxcomponent.h"

namespace zov::view {

class ViewHolderBoxComponent : public BoxComponent {
public:
    ViewHolderBoxComponent(PatcherComponent *pc, t_object *box);
    ~ViewHolderBoxComponent() override;

    bool hitTest(int x, int y) override;
    void paint(juce::Graphics &, const juce::AffineTransform &) override {}
    void paintOverChildren(juce::Graphics &g, const juce::AffineTransform &t) override;
    bool doesDisplayPatcherView() const override { return true; }
    void forgetContainedComponent() override { releaseContainedComponent(); }
    bool lockedDragScroll() const;
    /* Locked, "lockeddragscroll" set, and Command and Shift held: a press here scrolls the
       contents by the drag, clamped to the contained canvas. */
    bool takesDragScroll() const;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;

private:
    bool flag(const char *name) const;
    bool dragScrolling = false;
    t_pt dragScrollStart{0, 0}; /* the canvas point the contents showed at the top left */
};

/* Whether the box shows its contained patcher view (its "displaycontainingview" answer). */
bool displaysContainingView(t_object *box);
/* Whether the box can show one at all (its "candisplayview" answer). */
bool canDisplayContainingView(t_object *box);
/* The component for a box on a canvas: a view holder when the box shows its view. */
BoxComponent *makeBoxComponent(PatcherComponent *pc, t_object *box);

} // namespace zov::view

#endif
