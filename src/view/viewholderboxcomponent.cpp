/*
 * Builds and runs the component for a box that shows another patcher's canvas inside itself.
 * makeBoxComponent asks the box which component it needs. While the outer patcher is unlocked, hit
 * testing and mouse gestures fall through to BoxComponent. Once it is locked, hitTest decides
 * whether a point belongs to the holder, and mouseDown decides once whether the press scrolls the
 * contents; mouseDrag and mouseUp follow that stored decision.
 */
#include "view/viewholderboxcomponent.h"

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchergeometry.h"
#include "view/gestureinput.h"
#include "view/patchercomponent.h"
#include "view/textfieldcomponent.h"

namespace zov::view {

namespace {

// A null box or a box without the method counts as no. The method gets the box alone, and its
// result is tested as a pointer, so whatever is nonzero means yes.
bool answers(t_object *box, const char *message)
{
    method m = box ? zgetfn(box, gensym(message)) : nullptr;
    return m && m(box) != nullptr;
}

} // namespace

bool displaysContainingView(t_object *box) { return answers(box, "displaycontainingview"); }
bool canDisplayContainingView(t_object *box) { return answers(box, "candisplayview"); }

BoxComponent *makeBoxComponent(PatcherComponent *pc, t_object *box)
{
    if (displaysContainingView(box))
        return new ViewHolderBoxComponent(pc, box);
    return new BoxComponent(pc, box);
}

ViewHolderBoxComponent::ViewHolderBoxComponent(PatcherComponent *pc, t_object *box) : BoxComponent(pc, box)
{
    ownsContained = false;
    object_attr_setlong(box, gensym("growboth"), 1);
    // JUCE's default hit test reads these flags: no clicks for the holder itself, clicks for its
    // children. The hitTest override below can still claim a point for the holder.
    setInterceptsMouseClicks(false, true);
    for (juce::Component *child : getChildren())
        if (dynamic_cast<TextfieldComponent *>(child))
            child->setVisible(false);
}

ViewHolderBoxComponent::~ViewHolderBoxComponent() { releaseContainedComponent(); }

bool ViewHolderBoxComponent::flag(const char *name) const
{
    // The attribute is read only if the read guard was obtained; otherwise the flag counts as off.
    BoxRead read(box, boxRegion);
    return read && object_attr_getchar(box, gensym(name)) != 0;
}

bool ViewHolderBoxComponent::lockedDragScroll() const { return flag("lockeddragscroll"); }

bool ViewHolderBoxComponent::takesDragScroll() const
{
    if (!patcherComponent->getLocked() || !lockedDragScroll())
        return false;
    const juce::ModifierKeys mods = gestureModifiers();
    return mods.isShiftDown() && mods.isCommandDown();
}

bool ViewHolderBoxComponent::hitTest(int x, int y)
{
    if (!patcherComponent->getLocked())
        return BoxComponent::hitTest(x, y);
    // Tested before "clickthrough", so a scroll press is kept even over an empty part of the
    // contents.
    if (takesDragScroll())
        return true;
    auto *inner = dynamic_cast<PatcherComponent *>(getContainedComponent());
    if (flag("clickthrough") && inner) {
        // Through the holder where the contained patcher has nothing at that point, as its
        // own hit test sees it (hidden, click-ignoring and locked background boxes count as
        // nothing; inlet zones reach past a box's edge).
        juce::Component *shown = nullptr;
        object_method(inner->view, gensym("patchercomponent"), &shown);
        auto *target = dynamic_cast<PatcherComponent *>(shown);
        auto *patcher = reinterpret_cast<t_jpatcher *>(object_attr_getobj(inner->view, gensym("patcher")));
        if (!target || !patcher)
            return BoxComponent::hitTest(x, y);
        // The point goes from the holder's pixels to the inner component's pixels and then to
        // canvas units, which are what the patcher's hit test is given.
        const juce::Point<int> p = target->getLocalPoint(this, juce::Point<int>(x, y));
        double cx = 0, cy = 0;
        target->componentPositionToCanvas(target, p.x, p.y, cx, cy);
        int32_t hit = 0;
        t_object *found = nullptr;
        long index = 0;
        // The code says whether a box claimed the point; the box it names without a claim is
        // only the farthest one in reach.
        if (jpatcher_hittest(patcher, inner->view, &hit, &found, &index, cx, cy) >= 0 && hit == 0)
            return false;
    }
    return BoxComponent::hitTest(x, y);
}

void ViewHolderBoxComponent::mouseDown(const juce::MouseEvent &e)
{
    auto *inner = dynamic_cast<PatcherComponent *>(getContainedComponent());
    // Settled at the press: letting go of Command or Shift in mid-drag does not end the scroll.
    dragScrolling = inner && takesDragScroll();
    if (!dragScrolling) {
        BoxComponent::mouseDown(e);
        return;
    }
    const t_rect shown = inner->visibleCanvasRect();
    dragScrollStart = {shown.x, shown.y};
}

void ViewHolderBoxComponent::mouseDrag(const juce::MouseEvent &e)
{
    if (!dragScrolling) {
        BoxComponent::mouseDrag(e);
        return;
    }
    // Looked up anew for each drag event. If there is no inner canvas by then, nothing scrolls,
    // but the gesture stays a scroll until mouseUp.
    auto *inner = dynamic_cast<PatcherComponent *>(getContainedComponent());
    if (!inner)
        return;
    // The contents follow the pointer: a drag right shows what lies further left.
    const double zoom = inner->getZoomFactor() > 0 ? inner->getZoomFactor() : 1.0;
    // Each position is computed from the start of the drag, so nothing accumulates between events.
    // From x 100, a drag of 50 pixels right at zoom 2 gives 100 - 25 = 75.
    const t_pt to{dragScrollStart.x - e.getDistanceFromDragStartX() / zoom,
                  dragScrollStart.y - e.getDistanceFromDragStartY() / zoom};
    inner->scrollViewportTo(&to, false);
}

void ViewHolderBoxComponent::mouseUp(const juce::MouseEvent &e)
{
    // BoxComponent never saw this press, so it must not see the release either.
    if (dragScrolling) {
        dragScrolling = false;
        return;
    }
    BoxComponent::mouseUp(e);
}

void ViewHolderBoxComponent::paintOverChildren(juce::Graphics &g, const juce::AffineTransform &t)
{
    const bool bordered = flag("viewvisibility") && flag("border");
    if (bordered || !patcherComponent->getLocked()) {
        const int m = getMarginForScreen();
        // Black wins when both attributes are on, locked or not; light blue marks the holder only
        // in an unlocked patcher.
        g.setColour(bordered ? juce::Colours::black : juce::Colours::lightblue);
        g.drawRect(m, m, getWidth() - 2 * m, getHeight() - 2 * m, 1);
    }
    BoxComponent::paintOverChildren(g, t);
}

} // namespace zov::view
