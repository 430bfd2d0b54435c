/*
 * Carries requests made to a patcher view over to the component that stands for one box on its
 * canvas, and answers notifications about boxes that show a patcher view inside themselves. The
 * message handlers share one lookup, from view to canvas to box component, and do nothing when it
 * fails. Notifications go to the box object as well, since it holds its own side of the contained
 * view, and a change of visibility rebuilds the component and then lays out the canvas again.
 */
#include "view/patcherviewcontained.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "box/boxview.h"
#include "kernel/appservices.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/viewholderboxcomponent.h"

namespace zov::view {

namespace {

BoxComponent *componentOf(t_object *view, t_object *box)
{
    PatcherComponent *canvas = canvasOf(view);
    return canvas && box ? canvas->boxComponentFromBox(box) : nullptr;
}

void setContained(t_object *view, t_object *box, juce::Component *component)
{
    if (BoxComponent *c = componentOf(view, box))
        c->setContainedComponent(component);
}

// Clears the result before the lookup, so the caller reads null when the view has no canvas or the
// box has no component there.
void getContained(t_object *view, t_object *box, juce::Component **out)
{
    if (!out)
        return;
    *out = nullptr;
    if (BoxComponent *c = componentOf(view, box))
        *out = c->getContainedComponent();
}

void forgetContained(t_object *view, t_object *box)
{
    if (BoxComponent *c = componentOf(view, box))
        c->forgetContainedComponent();
}

void startProgress(t_object *view, t_object *box, double *value)
{
    if (BoxComponent *c = componentOf(view, box))
        c->startProgress(value);
}

void stopProgress(t_object *view, t_object *box)
{
    if (BoxComponent *c = componentOf(view, box))
        c->stopProgress();
}

// The handlers take raw C arguments, not atoms, so a sender must pass exactly what the handler's
// signature lists.
void addMessage(t_class *c, method m, const char *name) { class_addmethod(c, m, name, ATOM_NOTCALLABLE, 0); }

} // namespace

void addContainedRows(t_class *c)
{
    addMessage(c, asMethod(&setContained), "setcontainedcomponent");
    addMessage(c, asMethod(&getContained), "getcontainedcomponent");
    addMessage(c, asMethod(&forgetContained), "forgetcontainedcomponent");
    addMessage(c, asMethod(&startProgress), "startprogress");
    addMessage(c, asMethod(&stopProgress), "stopprogress");
}

bool containedViewNotify(t_object *view, t_symbol *what, t_object *box)
{
    PatcherComponent *canvas = canvasOf(view);
    if (!canvas)
        return false;
    if (what == gensym("freecontainedview")) {
        if (displaysContainingView(box)) {
            // The box releases the view first; the component is looked up only afterwards, so one
            // that is gone by then is skipped.
            object_method(box, gensym("freepatcherview"), view);
            forgetContained(view, box);
        }
        // Also true for a box that shows no view: the notification ends here either way.
        return true;
    }
    if (what == gensym("rebuildcontainedview")) {
        if (displaysContainingView(box))
            object_method(box, gensym("internalnewpatcherview"), view);
        return true;
    }
    if (what == gensym("viewvisibilitychanged") && canDisplayContainingView(box)) {
        // The box switches between a holder and a plain component: make it again.
        canvas->boxnotify_free(box);
        canvas->boxnotify_newobject(box);
        // The sizes are the box's, exchanged once however many views show it.
        if (t_object *patcher = jbox_get_patcher(box); patcher && jpatcher_get_firstview(patcher) == view)
            jboxview_viewvisibilitychanged(reinterpret_cast<t_jbox *>(box));
        // Selected once the content is placed again: placing it empties every selection.
        canvas->initBoundsAndVisibility();
        // Looked up afresh, because the component the box had on entry was given up above.
        if (BoxComponent *c = canvas->boxComponentFromBox(box))
            canvas->getSelectedBoxes().selectOnly(c);
        return true;
    }
    return false;
}

void containedViewAdded(t_object *view, t_object *box)
{
    if (PatcherComponent *canvas = canvasOf(view); canvas && displaysContainingView(box))
        canvas->initBoundsAndVisibility();
}

} // namespace zov::view
