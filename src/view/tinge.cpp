/*
 * Points at boxes with a coloured flash that fades away. The "tinge" message turns its atoms into
 * boxes, takes the rectangle that spans them and gives it to the canvas, which may scroll there
 * before it makes and shows a TingeComponent. One timer drives the component: the first tick ends
 * the hold and later ones lower alpha until it deletes itself. A persistent tinge has no timer
 * until "fadetinge" brings back its handle.
 */
#include "view/tinge.h"

#include <vector>

#include "graphics/jgraphics.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcher.h"
#include "patcher/patcherviews.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/patcherviewport.h"

namespace zov::view {

namespace {

using TingeHandle = juce::Component::SafePointer<TingeComponent>;

/* Until the interface file names them: amber for boxes pointed at, blue for a hilite. */
const juce::Colour kObjectTinge{0xfff5c03a};
const juce::Colour kHiliteTinge{0xff4aa8ff};

/* The box that stands for what an atom names: a box that handles "tingeaction" itself is
   left out. */
t_object *boxToTinge(t_jpatcher *patcher, t_atom *named, t_atom *action)
{
    t_object *box = jpatcher_boxfromatom(patcher, named);
    if (box && zgetfn(box, gensym("tingeaction"))) {
        long handled = 0;
        // handled stays 0 unless the box sets it, so a box that has the method but declines is
        // still tinged.
        object_method(box, gensym("tingeaction"), action, &handled);
        if (handled)
            return nullptr;
    }
    // An atom that holds an object is looked up by that object, any other by the box found for it.
    // If "#B" gives nothing, the box found first is the answer, which may be null and is then
    // skipped.
    t_object *o = atom_gettype(named) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(named)) : box;
    t_object *shown = nullptr;
    if (o && object_obex_lookup(o, gensym("#B"), &shown) == ZOV_ERR_NONE && shown)
        return shown;
    return box;
}

void *tingeMessage(t_object *view, long count, t_atom *boxes, t_atom *actions, long scroll, long animate,
                   long persistent)
{
    PatcherComponent *c = canvasOf(view);
    if (!c || count <= 0 || !boxes)
        return nullptr;
    auto *patcher = reinterpret_cast<t_jpatcher *>(c->patcher);
    std::vector<t_atom> found;
    for (long i = 0; i < count; ++i)
        if (t_object *box = boxToTinge(patcher, boxes + i, actions ? actions + i : nullptr))
            found.push_back(zov::objectAtom(box));
    if (found.empty())
        return nullptr;
    t_rect area{};
    jpatcher_boxspan(patcher, view, static_cast<long>(found.size()), found.data(), &area);
    if (area.width <= 0 || area.height <= 0)
        return nullptr;
    void *handle = c->tinge(&area, false, scroll != 0, animate != 0, persistent != 0);
    // The caller now owns the handle and gives it up through "fadetinge", which deletes it.
    if (persistent)
        return handle;
    delete static_cast<TingeHandle *>(handle); // the tinge fades by itself
    return nullptr;
}

void fadeTingeMessage(t_object *, void *handle) { PatcherComponent::fadeTingeAndDelete(handle); }

} // namespace

// A box span at 100, 50 of 60 by 20 becomes 96, 46 of 68 by 28.
TingeComponent::TingeComponent(const t_rect &r, PatcherComponent *owner)
    : ZoomableComponent(owner->getZoomController()), owner(owner),
      rect{r.x - 4, r.y - 4, r.width + 8, r.height + 8}
{
    // Clicks go through to the boxes underneath while the tinge lies over them.
    setInterceptsMouseClicks(false, false);
}

void TingeComponent::show(bool hilite, bool persistent)
{
    owner->overlayLayer->addAndMakeVisible(this);
    toFront(false);
    updateComponentBounds();
    alpha = 0.5;
    fading = false;
    colour = hilite ? kHiliteTinge : kObjectTinge;
    jcolor_getjucecolor(gensym(hilite ? "patcher_tinge_hilite" : "patcher_tinge_object"), colour);
    // A persistent tinge gets no timer here, so no tick can start its fade.
    if (!persistent)
        startTimer(hilite ? 2500 : 1000);
}

void TingeComponent::fade()
{
    fading = true;
    // Restarting the timer also replaces a hold still running, so the fade does not wait for its
    // end.
    startTimer(100);
}

void TingeComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    x = rect.x, y = rect.y, w = rect.width, h = rect.height;
}

void TingeComponent::paint(juce::Graphics &g, const juce::AffineTransform &)
{
    const float zoom = static_cast<float>(owner->getZoomFactor());
    g.setColour(colour.withMultipliedAlpha(static_cast<float>(alpha)));
    // The bounds are already zoomed, so the corner radius must be as well: 9 at zoom 1, 18 at zoom
    // 2.
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 9.0f * zoom);
}

void TingeComponent::timerCallback()
{
    // The tick that ends the hold falls through and takes the first step of the fade too.
    if (!fading) {
        fading = true;
        startTimer(100);
    }
    repaint();
    // From 0.5 in steps of 0.05 this takes about ten ticks of 100 ms, so about a second.
    if (alpha > 0.05) {
        alpha -= 0.05;
        return;
    }
    // Must be the last statement, as no member exists after it. Safe pointers to the tinge turn
    // null, so a handle used later finds nothing to fade.
    delete this;
}

void addTingeRows(t_class *c)
{
    class_addmethod(c, zov::asMethod(&tingeMessage), "tinge", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&fadeTingeMessage), "fadetinge", ATOM_NOTCALLABLE, 0);
}

/* ---- the canvas's side ---- */

void *PatcherComponent::tinge(t_rect *area, bool hilite, bool scrollToShow, bool animateScroll, bool persistent)
{
    if (!area)
        return nullptr;
    // Scrolls only when both scroll bars are shown; with one of them hidden the tinge appears
    // without scrolling.
    if (viewport && scrollToShow && viewport->isHorizontalScrollBarShown() && viewport->isVerticalScrollBarShown())
        scrollViewportToShow(area, animateScroll);
    auto *t = new TingeComponent(*area, this);
    t->show(hilite, persistent);
    return new TingeHandle(t);
}

void PatcherComponent::fadeTingeAndDelete(void *handle)
{
    auto *safe = static_cast<TingeHandle *>(handle);
    if (!safe)
        return;
    if (TingeComponent *t = safe->getComponent())
        t->fade();
    // The handle goes even if its tinge has already gone, so it can be used only once.
    delete safe;
}

} // namespace zov::view
