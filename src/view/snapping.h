/* Magnetic moves and sizes: the canvas moves or sizes the boxes first and then tells this
   listener, which corrects the result through the controller so that a straight cord to the
   reference box turns vertical, its edges or centre line up with another box's, it sits the
   snap margin beside a neighbour, or it lands on the grid; it draws a guide where something
   lined up and shows the distance moved or the size change in a bubble beside the boxes.
   Arrow keys (not interactive) snap with no tolerance and change nothing: they only show the
   guides of what is already aligned, which stay 950 ms after the key. Message thread only. */
#ifndef ZOV_VIEW_SNAPPING_H
#define ZOV_VIEW_SNAPPING_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/types.h"
#include "toolkit/bubble.h"
#include "view/alignmentguide.h"
#include "view/canvaslisteners.h"

namespace zov::view {

/* Flags of a snapping request: the edges that move, and 16 for a move of the whole box. */
enum SnapFlags : int { kSnapLeft = 1, kSnapTop = 2, kSnapRight = 4, kSnapBottom = 8, kSnapMove = 16 };
constexpr int kSnapMoveFlags = kSnapLeft | kSnapTop | kSnapMove;
/* The edges a sizing mode moves. */
int snapFlagsForSizingMode(int mode);

/* The gap kept beside a neighbouring box (the preference "patcher_boxsnapmargin", 2 at start);
   a negative value is stored as 0. */
long boxSnapMargin();
void setBoxSnapMargin(long margin);

class SizingPatcherComponentListener : public PatcherComponentListener, public juce::Timer {
public:
    static constexpr double kTolerance = 3.0;
    static constexpr int kGuideFadeDelayMs = 950;

    explicit SizingPatcherComponentListener(PatcherComponent *owner) : owner(owner) {}
    ~SizingPatcherComponentListener() override;

    void freeingPatcherComponent(PatcherComponent *) override { delete this; }
    void moveBoxBegin(PatcherComponent *, bool interactive) override { begin(interactive); }
    void movedBox(PatcherComponent *pc) override;
    void moveBoxEnd(PatcherComponent *) override { end(); }
    void sizeBoxBegin(PatcherComponent *, bool interactive) override { begin(interactive); }
    void sizedBox(PatcherComponent *pc) override;
    void sizeBoxEnd(PatcherComponent *) override { end(); }
    void timerCallback() override { freeAlignmentGuides(true); }

    /* Snaps the reference box and moves or sizes the n boxes with it by the same correction. */
    void snapBoxes(PatcherComponent *pc, long n, t_atom *boxes, t_object *reference, int flags);
    /* The boxes whose rectangle meets the box's grown by 10 units (the box itself included), as
       a new array (sysmem_freeptr). */
    static void getNearBoxes(t_object *patcher, bool presentation, t_object *box, long *n, t_atom **boxes);
    void freeAlignmentGuides(bool fade);
    void makeAssistanceComponent();
    void freeAssistanceComponent();
    /* The text in the bubble around the span (canvas units), 10 pixels off it. */
    void showAt(PatcherComponent *pc, const t_rect &span, const juce::String &text);

    juce::Component::SafePointer<toolkit::MyBubbleMessageComponent> bubble;
    PatcherComponent *const owner;
    bool interactive = false;
    // The canvas frees every guide of its overlay layer when a drag over it ends: held safely.
    juce::Component::SafePointer<AlignmentGuideComponent> verticalGuide;
    juce::Component::SafePointer<AlignmentGuideComponent> horizontalGuide;
    int guideFadeDelay = kGuideFadeDelayMs;

private:
    void begin(bool interactive);
    void end();
};

} // namespace zov::view

#endif
