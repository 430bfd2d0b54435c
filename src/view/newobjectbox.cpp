/* New object boxes typed on the canvas: a double click on empty canvas, or the view's own
   command, makes an empty object box through the patcher's controller (its own undoable
   step) and opens it for typing at once. */
#include "box/jbox.h"
#include "data/dictionary.h"
#include "editing/controller.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patchermonikers.h"
#include "view/boxcomponent.h"
#include "view/mousemodifiers.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/viewpreferences.h"

extern "C" {

// Makes a box from its dictionary through the view's controller. Without a canvas, a patcher
// controller or a dictionary it does nothing.
void patcherview_doinsert(t_object *view, t_dictionary *box)
{
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    t_object *controller = canvas ? zov::view::editingControllerOf(canvas->patcher) : nullptr;
    if (!controller || !box)
        return;
    long flags = 81;
    // Shift is read from the keyboard's present state, not the last event; with it the flags
    // become 81 + 1024 = 1105.
    if (zov::view::preferenceOn("patchingmechanics", true) && !canvas->getPresentation() &&
        juce::ModifierKeys::getCurrentModifiersRealtime().isShiftDown())
        flags |= 1024;
    t_dictionary *outer = dictionary_new();
    if (!outer)
        return;
    // A clone goes into the wrapper, so the caller still owns the dictionary it passed and frees
    // it itself.
    dictionary_appenddictionary(outer, gensym("box"), reinterpret_cast<t_object *>(dictionary_clone(box)));
    t_atom a = zov::objectAtom(outer);
    // The automatic edit and the view are set before the boxes are made; the view is cleared
    // afterwards so the controller does not keep pointing at it.
    jpatchercontroller_setautoeditnextbox(controller);
    jpatchercontroller_setpatcherview(controller, view);
    jpatchercontroller_newobjects(controller, flags, 1, &a);
    jpatchercontroller_setpatcherview(controller, nullptr);
    object_free(outer);
}

// Returns the new box, or null when there is no controller or nothing was made. The point 0, 0
// stands for the middle of the visible canvas: a visible rectangle at x 100, 400 wide, gives x
// 300.
t_object *patcherview_newobjectbox(t_object *view, double x, double y)
{
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    t_object *controller = canvas ? zov::view::editingControllerOf(canvas->patcher) : nullptr;
    if (!controller)
        return nullptr;
    // Typing in progress in another box is ended before the new one is made.
    canvas->endTextEditing();
    if (x == 0 && y == 0) {
        const t_rect v = canvas->visibleCanvasRect();
        x = v.x + v.width / 2;
        y = v.y + v.height / 2;
    }
    t_dictionary *d = dictionary_sprintf("@patching_position %.2f %.2f @zovclass newobj @orderfront 1", x, y);
    if (!d)
        return nullptr;
    auto *patcher = reinterpret_cast<t_jpatcher *>(canvas->patcher);
    // Keeping new objects is switched on around the insertion so the box can be fetched from the
    // patcher below; both the switch and the log are closed before returning.
    jpatchercontroller_setkeepnewobjects(controller, 1);
    // Reads as null if the canvas is deleted during the insertion, and the editing step is then
    // skipped.
    juce::Component::SafePointer<zov::view::PatcherComponent> alive(canvas);
    patcherview_doinsert(view, d);
    object_free(d);
    long count = 0;
    t_atom *made = nullptr;
    t_object *box = nullptr;
    if (jpatcher_getnewobjects(patcher, &count, &made) == 0 && count > 0)
        box = static_cast<t_object *>(atom_getobj(made));
    // The array is released here on each outcome; the box pointer was already taken from its first
    // atom.
    sysmem_freeptr(made);
    if (box && alive) {
        alive->beginEditBox(box, "");
        // Editing may not have started on this box, so it is marked as made for typing only if it
        // is the one now being edited.
        if (zov::view::BoxComponent *edited = alive->getCurrentEditBox(); edited && edited->box == box)
            alive->setBoxMadeForTyping(edited, jpatchercontroller_topserialnumber(controller));
    }
    jpatchercontroller_setkeepnewobjects(controller, 0);
    jpatcher_endlognewobjects(patcher);
    return box;
}

} // extern "C"

namespace zov::view {

// A controller of another class counts as none, so callers need only test for null.
t_object *editingControllerOf(t_object *patcher)
{
    t_object *c = patcher ? jpatcher_get_controller(patcher) : nullptr;
    return c && object_classname(c) == gensym("jpatchercontroller") ? c : nullptr;
}

void PatcherComponent::showObjectPalette(const juce::MouseEvent &e)
{
    const juce::Point<int> p = e.getEventRelativeTo(this).getPosition();
    double cx = 0, cy = 0;
    componentPositionToCanvas(this, p.x, p.y, cx, cy);
    // Snapping works on canvas units, so it comes after the conversion from component pixels.
    if (view && object_attr_getlong(view, gensym("gridsnap")))
        jpatcher_snappointtogrid(patcher, &cx, &cy);
    patcherview_newobjectbox(view, cx, cy);
}

} // namespace zov::view
