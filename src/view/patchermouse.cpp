/* The canvas's answers to the mouse, wheel, key and focus events of its box components: the
   object takes an event (true) in a locked view, with Command held, or while it has the mouse
   through "unlockedinteraction"; otherwise the canvas keeps it and edits the patcher with it:
   selecting, connecting from an inlet or outlet, moving the selected boxes and sizing them by
   a handle.

   "startdrag" and "enddrag" always pair: every press that notified "startdrag" reaches a
   release that notifies "enddrag", including a release the object took, so the patcher's
   dragging state never stays set. A release can also never come (an alert or a popup took the
   pointer mid-drag): the next press, or the window losing the focus, ends that gesture first,
   so no transaction stays open. An object may free its box, its patcher or the view from any
   message: every step after a send checks the safe pointers it holds. */
#include <cmath>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "kernel/dispatch.h"
#include "zov/jbox.h"
#include "editing/controller.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/attributeapi.h"
#include "object/eventcontext.h"
#include "object/notify.h"
#include "object/objects.h"
#include "patcher/controllerseam.h"
#include "patcher/patcher.h"
#include "view/boxcomponent.h"
#include "view/canvaslisteners.h"
#include "view/circularmenu.h"
#include "view/overlays.h"
#include "view/handles.h"
#include "view/mousemodifiers.h"
#include "view/patchercomponent.h"
#include "view/patchlinecomponent.h"
#include "view/viewpreferences.h"

namespace zov::view {

namespace {

// Sends one of the view's notifications, such as "startdrag" or "enddrag", to the clients attached
// to the view. A canvas without a view has no clients, so the call does nothing.
void notifyView(t_object *view, const char *what)
{
    if (view)
        object_notify(view, gensym(what), nullptr);
}

} // namespace

// The state is kept in the view's attribute and not in the canvas. mouseDown turns it on when the
// object takes the press; mouseUp, endUnfinishedGesture and endAbandonedPress turn it off. An
// unchanged value is not set again.
void PatcherComponent::setUnlockedInteraction(bool on)
{
    if (view && getUnlockedInteraction() != on)
        object_attr_setchar(view, gensym("unlockedinteraction"), on ? 1 : 0);
}

BoxComponent *PatcherComponent::getCurrentUseBox() const { return currentUseBox.getComponent(); }

// Both boxes are repainted because each may draw differently while in use. JUCE paints later, so
// the old box is drawn after the field already names the new one.
void PatcherComponent::setCurrentUseBox(BoxComponent *b)
{
    if (currentUseBox.getComponent() == b)
        return;
    if (BoxComponent *old = currentUseBox.getComponent())
        old->repaint();
    currentUseBox = b;
    if (b)
        b->repaint();
}

// Tracks the one thing under the pointer and turns each change into an exit call followed by an
// enter call. The index counts too: going from inlet 0 to inlet 1 of the same box gives
// mouseExitInletArea, then mouseEnterInletArea.
void PatcherComponent::updateMouseNearParameters(int code, juce::Component *c, long index)
{
    if (code == mouseNearHitCode && c == mouseNearComponent.getComponent() && index == mouseNearIndex)
        return;
    using L = PatcherComponentListener;
    juce::Component::SafePointer<PatcherComponent> self(this);
    // The exit listeners run while the three fields still describe the old target, so they can
    // read what is being left.
    switch (mouseNearHitCode) {
    case HIT_BOX: tellListeners(&L::mouseExitBox); break;
    case HIT_INLET: tellListeners(&L::mouseExitInletArea); break;
    case HIT_OUTLET: tellListeners(&L::mouseExitOutletArea); break;
    case HIT_LINE: tellListeners(&L::mouseExitLine); break;
    case HIT_LINE_LOCKED: tellListeners(&L::mouseExitLineLocked); break;
    default: break;
    }
    // A listener may have freed the canvas; the fields below can no longer be written then.
    if (!self)
        return;
    // Written before the enter calls, so that those listeners read the new target.
    mouseNearHitCode = code;
    mouseNearComponent = c;
    mouseNearIndex = index;
    switch (code) {
    case HIT_BOX:
        tellListeners(&L::mouseEnterBox);
        break;
    case HIT_INLET: tellListeners(&L::mouseEnterInletArea); break;
    case HIT_OUTLET: tellListeners(&L::mouseEnterOutletArea); break;
    case HIT_LINE: tellListeners(&L::mouseEnterLine); break;
    case HIT_LINE_LOCKED: tellListeners(&L::mouseEnterLineLocked); break;
    default: break;
    }
}

// The position is taken relative to the canvas, the space in which getPatchLineAt builds its hit
// square. The segment is left alone when no cord is hit.
PatchlineComponent *PatcherComponent::getPatchLineForMouseEvent(const juce::MouseEvent &e, int *segment)
{
    const juce::Point<int> p = e.getEventRelativeTo(this).getPosition();
    return getPatchLineAt(p.x, p.y, segment);
}

PatchlineComponent *PatcherComponent::getPatchLineAt(int x, int y, int *part)
{
    // While a cord handle exists its cord is the answer for every point, and part keeps the value
    // the caller gave it. The callers here therefore start their segment at 0.
    if (PatchlineHandleComponent *h = cordHandleComponent.getComponent())
        return h->cordComponent;
    // Hidden cords can't be hit, so a press then goes to the box beneath.
    if (!cordLayer->isVisible())
        return nullptr;
    // One square for every cord: each cord's own test would convert the point again.
    const juce::Rectangle<int> square = PatchlineComponent::hitSquare(this, cordLayer, x, y);
    auto tryLine = [&](PatchlineComponent *c) {
        int hit = -1;
        if (!c->isVisible() || !c->intersects(square, &hit))
            return false;
        if (part)
            *part = hit;
        return true;
    };
    // Selected cords are tried first: where two cords cross, the one already selected keeps the
    // click, whatever its place among the others.
    for (int i = 0; i < selectedLines.getNumSelected(); ++i)
        if (auto *c = static_cast<PatchlineComponent *>(selectedLines.getSelectedItem(i)); tryLine(c))
            return c;
    for (PatchlineComponent *c : lineComponents)
        if (tryLine(c))
            return c;
    return nullptr;
}

/* ---- the answers ---- */

bool PatcherComponent::focusGained(juce::Component::FocusChangeType, BoxComponent *)
{
    // A focus change carries no modifiers, so only the lock and an interaction already under way
    // give it to the object.
    return getUnlockedInteraction() || getLocked();
}

bool PatcherComponent::keyPressed(const juce::KeyPress &, BoxComponent *)
{
    return getUnlockedInteraction() || getLocked();
}

bool PatcherComponent::mouseEnter(const juce::MouseEvent &, BoxComponent *)
{
    // A locked view tells the listeners nothing here: the enter call serves the editing side only.
    if (getLocked())
        return true;
    tellListeners(&PatcherComponentListener::mouseEnterBox);
    return false;
}

bool PatcherComponent::mouseDoubleClick(const juce::MouseEvent &e, BoxComponent *b)
{
    // Asks for the box in use and not for "unlockedinteraction", which mouseUp has already turned
    // off after an earlier click.
    return getLocked() || commandHeld(e.mods) || (b && b == currentUseBox.getComponent());
}

bool PatcherComponent::mouseWheelMove(const juce::MouseEvent &, float, float, BoxComponent *) { return getLocked(); }

// The cases are tried in order: a locked view, a cord being drawn, then whatever lies under the
// pointer. The first two return before the hit test, so no box is asked.
bool PatcherComponent::mouseMove(const juce::MouseEvent &e, BoxComponent *b)
{
    if (getLocked()) {
        // The pointer has come from a locked cord to a box, so the cord gets its exit call here,
        // the only near state a locked move changes.
        if (mouseNearHitCode == HIT_LINE_LOCKED)
            updateMouseNearParameters(HIT_NOTHING, nullptr, 0);
        return true;
    }
    if (hasPendingLines()) {
        updatePendingLinesEndpoint(e.getEventRelativeTo(getWorld()).getPosition());
        return false;
    }
    long code = HIT_NOTHING, index = 0;
    if (b) {
        double cx = 0, cy = 0;
        const juce::Point<int> p = e.getEventRelativeTo(this).getPosition();
        componentPositionToCanvas(this, p.x, p.y, cx, cy);
        // The box is asked only while its read guard holds. Otherwise the code stays HIT_NOTHING
        // and the move counts as being over no part of the box.
        if (BoxRead read(b->box, b->boxRegion); read)
            jbox_hittest(reinterpret_cast<t_jbox *>(b->box), view, zov_modifiers_from_juce_modifier_keys(e.mods, 0),
                         &code, &index, cx, cy);
    }
    int segment = 0;
    // A cord wins over codes up to HIT_BOX, while a greater code keeps the pointer on the box. The
    // test rests on the numeric order of the hit codes, so renumbering them would change which one
    // wins.
    if (PatchlineComponent *line = getPatchLineForMouseEvent(e, &segment); line && code <= HIT_BOX) {
        updateMouseNearParameters(HIT_LINE, line, 0);
        return false;
    }
    // The listeners called below may free the canvas or the box, so both are checked again before
    // they are used.
    juce::Component::SafePointer<PatcherComponent> self(this);
    juce::Component::SafePointer<BoxComponent> watch(b);
    updateMouseNearParameters(static_cast<int>(code), b, index);
    if (self && code == HIT_BOX)
        tellListeners(&PatcherComponentListener::mouseMoveOverBox);
    // A box freed by a listener arrives here as null, which takes the button away.
    if (self)
        updateInspectorButton(e, watch.getComponent(), static_cast<int>(code));
    return false;
}

// Decides in two steps: cheap tests on the pointer, modifiers and selection first, then the
// questions that need the box itself. The button appears only when the point is also over the
// button's own place.
void PatcherComponent::updateInspectorButton(const juce::MouseEvent &e, BoxComponent *b, int code)
{
    bool show = b && code == HIT_BOX && !getPresentation() && !shiftHeld(e.mods) && !optionHeld(e.mods) &&
                !commandHeld(e.mods) && selectedBoxes.getNumSelected() <= 1;
    if (show) {
        // A box that can't be read now gets no button; the later terms all depend on this guard.
        BoxRead read(b->box, b->boxRegion);
        t_object *inner = read ? jbox_get_object(b->box) : nullptr;
        // A "newobj" box whose text is being edited shows no button over the typing.
        const bool typed = read && object_classname(b->box) == gensym("newobj") && getCurrentEditBox() == b;
        const bool hasObject = inner && inner != b->box;
        // Looks the method up before calling it, and only for a box without an inner object of its
        // own. Either an inner object or a drag target is enough for the button.
        const bool dragTarget = !hasObject && read && zgetfn(b->box, gensym("dragtarget")) &&
                                object_method(b->box, gensym("dragtarget")) != nullptr;
        show = read && (hasObject || dragTarget) && !typed;
    }
    if (show && PostCircularMenu::isPointOverButton(b, e)) {
        // An existing button is kept while the pointer stays over it, and the return below skips
        // the freeing. Its bounds are worked out after it has a parent.
        if (!inspectorButton) {
            auto *button = new InspectorButtonComponent(b);
            inspectorButton = button;
            overlayLayer->addAndMakeVisible(button);
            button->updateComponentBounds();
        }
        return;
    }
    if (inspectorButton)
        freeInspectorButtonIfSafe();
}

bool PatcherComponent::mouseExit(const juce::MouseEvent &, BoxComponent *b)
{
    // Done before the lock test, so that a target entered before the view was locked still gets
    // its exit call.
    updateMouseNearParameters(HIT_NOTHING, nullptr, 0);
    if (getUnlockedInteraction() || getLocked())
        return true;
    if (b)
        b->setMouseCursor(juce::MouseCursor::NormalCursor);
    return false;
}

// HIT_NOTHING asks the canvas to hit test the press itself; another code, such as a sizing
// handle's, is taken with its index as given. True hands the press to the object, false keeps it
// for the canvas. Steps that can free the box are followed by a check of watch.
bool PatcherComponent::mouseDown(const juce::MouseEvent &e, BoxComponent *b, int hit, long index, bool fromBox)
{
    if (mouseIsDown)
        endUnfinishedGesture();
    watchFocusForGestures();
    juce::Component::SafePointer<BoxComponent> watch(b);
    juce::Component::SafePointer<PatcherComponent> self(this);
    // Any press but one on a sizing handle enters the text being typed, as Return would, before
    // the gesture starts: entering may make the pressed box again, and then the press is dropped.
    if (hit != HIT_RESIZE && getCurrentEditBox()) {
        endTextEditing();
        if (!self || !watch)
            return false;
    }
    // Kept apart from mouseDownComponent, which is set only for some presses. With it
    // finishGestureOnFreedBox also recognises a box whose press went to the object or to an inlet.
    pressedBox = b;
    const juce::Point<int> world = e.getEventRelativeTo(getWorld()).getPosition();
    double cx = 0, cy = 0;
    getZoomController()->worldToCanvas(world.x, world.y, cx, cy);
    bool ignores = false;
    if (b)
        if (BoxRead read(b->box, b->boxRegion); read)
            ignores = jbox_get_ignoreclick(b->box) != 0;
    // Set before "startdrag" goes out: if a client frees the box in answer,
    // finishGestureOnFreedBox finds a press under way and can end it.
    mouseIsDown = true;
    lockedAtMouseDown = getLocked();
    notifyView(view, "startdrag");
    mouseDownPoint = world;
    contextClickSeen = false;

    // Clears both results first, so a box that is gone or can't be read counts as HIT_NOTHING.
    auto hitTestBox = [&](long &code, long &part) {
        code = HIT_NOTHING;
        part = 0;
        if (watch)
            if (BoxRead read(watch->box, watch->boxRegion); read)
                jbox_hittest(reinterpret_cast<t_jbox *>(watch->box), view, zov_modifiers_from_juce_modifier_keys(e.mods, 0),
                             &code, &part, cx, cy);
    };
    bool takes = false;
    // A press on an inlet or outlet of the box in use stays with the canvas, so that it can start
    // a cord. The lock or Command gives even that press to the object.
    const bool candidate =
        getLocked() || commandHeld(e.mods) || (b && b == currentUseBox.getComponent() && hit != HIT_INLET && hit != HIT_OUTLET);
    if (b && candidate && !hasPendingLines() && hit != HIT_RESIZE) {
        // The press stops here with mouseIsDown still set, so its release runs through mouseUp and
        // sends "enddrag".
        if (ignores)
            return false;
        // On before the hit test, so the box already sees the interaction while it is asked. It
        // goes off again if the test finds nothing, and the press then continues as an editing
        // one.
        setUnlockedInteraction(true);
        long code = 0, part = 0;
        hitTestBox(code, part);
        if (!watch)
            return endAbandonedPress(self);
        if (code == HIT_NOTHING)
            setUnlockedInteraction(false);
        else
            takes = true;
    }
    // A press without a box ends here as well, because watch is null from the start. Everything
    // below may therefore use b until the next call that can free it.
    if (!watch)
        return endAbandonedPress(self);
    if (takes)
        return true;

    // A press during a drawn cord belongs to the cord: no box is selected and no hit code is
    // stored.
    if (hit == HIT_NOTHING && hasPendingLines()) {
        pendingPressOnBox(e, b, world);
        return endPress(world);
    }
    if (hit == HIT_NOTHING) {
        long code = 0, part = 0;
        hitTestBox(code, part);
        if (!watch)
            return endAbandonedPress(self);
        mouseDownHitCode = static_cast<int>(code);
        mouseDownHitIndex = part;
        // With the cords hidden, an inlet or outlet counts as the body of the box: the press
        // selects or moves it instead of starting a cord nobody could see.
        if (!cordLayer->isVisible() && (code == HIT_INLET || code == HIT_OUTLET))
            mouseDownHitCode = HIT_BOX;
        // An inlet or outlet beats a cord drawn over it; otherwise the cord takes the press.
        if (mouseDownHitCode != HIT_INLET && mouseDownHitCode != HIT_OUTLET) {
            int segment = 0;
            if (PatchlineComponent *line = getPatchLineForMouseEvent(e, &segment)) {
                handleClickOnPatchline(e, line, segment);
                return endPress(world);
            }
        }
    } else {
        mouseDownHitCode = hit;
        mouseDownHitIndex = index;
    }
    // Tells the listeners of the pressed target even when no mouse move came before the press.
    updateMouseNearParameters(mouseDownHitCode, b, mouseDownHitIndex);
    mouseDownModifiers = e.mods;
    duplicatedByDrag = false;
    if (mouseDownHitCode == HIT_OUTLET || (mouseDownHitCode == HIT_INLET && !contextClick(e.mods))) {
        // Both selections are emptied so that the cord is drawn with nothing selected.
        selectedLines.deselectAll();
        selectedBoxes.deselectAll();
        // Shift reverses the preference for this one cord: preference on with Shift held compares
        // true with true and gives an unsegmented cord; preference off with Shift gives a
        // segmented one.
        connectSegmented = preferenceOn("segpatchcords") != shiftHeld(e.mods);
        // Otherwise the cord waits for the first drag. A click on an inlet without a drag then
        // starts no cord and can open the inlet menu at the release.
        if (connectSegmented || connectAtMouseDown)
            startConnecting(b->box, mouseDownHitIndex, mouseDownHitCode == HIT_OUTLET);
        else
            connectOnDragPending = true;
    } else if (b && mouseDownHitCode == HIT_INLET && jpatcher_is_box_namespace(patcher)) {
        b->showInletMenu(static_cast<int>(mouseDownHitIndex), 0);
        if (!watch)
            return endAbandonedPress(self);
    } else if (mouseDownHitCode != HIT_NOTHING) {
        // Set only in this branch. The selection steps below and the click handling in mouseUp
        // depend on it, so presses on inlets and outlets don't select the box.
        mouseDownComponent = b;
        tellListeners(&PatcherComponentListener::mouseDownOverBox);
        if (!self || !watch)
            return self ? endAbandonedPress(self) : false;
    }
    if (mouseDownComponent && watch) {
        // The flag keeps the release from undoing the press. The first Shift click adds the box
        // and sets it, so mouseUp leaves the box selected; a second leaves it clear, and mouseUp
        // deselects.
        if (shiftHeld(e.mods) && !optionHeld(e.mods)) {
            if (!b->isSelected()) {
                selectedBoxes.addToSelection(b);
                shiftAddedAtMouseDown = true;
            }
        } else {
            // A box already selected leaves the selection as it is, so a drag moves the whole
            // group. If no drag follows, mouseUp narrows the selection to this box.
            const bool wasSelected = b->isSelected();
            if (!wasSelected) {
                selectedLines.deselectAll();
                selectedBoxes.selectOnly(b);
            }
            if ((wasSelected || preferenceOn("selecttextonclick_patching")) && !e.mods.isAnyModifierKeyDown() &&
                !contextClick(e.mods) && fromBox)
                editOnMouseUp = true;
        }
    }
    return endPress(world);
}

// Restarts the pointer history at the press. lastMousePoint makes mouseDrag ignore a first event
// that has not moved. The answer is false, since presses ending here stay with the canvas.
bool PatcherComponent::endPress(juce::Point<int> world)
{
    lastMousePoint = world;
    mouseHistory.clear();
    addMousePositionToHistory(world);
    return false;
}

// Settles a press made while a cord is being drawn: it gives the cord up, ends it at an inlet or
// outlet, adds a corner to a segmented cord, or drops an unsegmented one.
void PatcherComponent::pendingPressOnBox(const juce::MouseEvent &e, BoxComponent *b, juce::Point<int> world)
{
    if (commandHeld(e.mods) || (b && b == currentUseBox.getComponent())) {
        abandonPendingLine(true);
        return;
    }
    updatePendingLinesEndpoint(world);
    // The near component can also be a cord, so the cast makes sure a box is there before the
    // connection is finished.
    if ((mouseNearHitCode == HIT_INLET || mouseNearHitCode == HIT_OUTLET) &&
        dynamic_cast<BoxComponent *>(mouseNearComponent.getComponent()))
        finishPendingLine(e);
    else if (connectSegmented)
        insertPendingLineEndpoint(pendingLines.front(), world);
    else
        abandonPendingLine(false);
}

bool PatcherComponent::mouseDrag(const juce::MouseEvent &e, BoxComponent *b)
{
    if (isCurrentlyBlockedByAnotherModalComponent())
        return false;
    if (getUnlockedInteraction())
        return true;
    if (!mouseIsDown)
        return false;
    // Runs before the world point is read, so the point is measured against the world component
    // where a scroll has left it.
    handleDragAutoScroll(e);
    const juce::Point<int> world = e.getEventRelativeTo(getWorld()).getPosition();
    if (world == lastMousePoint)
        return false;
    // The distances run from the press and not from the last event. Pressed at canvas x 100, a
    // pointer at 110 and then 125 gives 10 and then 25.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    worldToCanvas(mouseDownPoint.x, mouseDownPoint.y, x0, y0);
    worldToCanvas(world.x, world.y, x1, y1);
    // The connection put off by mouseDown starts at the first real movement.
    if (connectOnDragPending && b) {
        connectOnDragPending = false;
        startConnecting(b->box, mouseDownHitIndex, mouseDownHitCode == HIT_OUTLET);
    }
    if (hasPendingLines()) {
        updatePendingLinesEndpoint(world);
    } else if (draggedCord) {
        handleDragPatchline(world);
    } else if (mouseDownHitCode == HIT_RESIZE) {
        // Sizing begins at the first movement, so a plain click on a handle changes nothing. A box
        // being edited is sized alone, because beginning an edit empties the selection.
        if (!sizingBoxes) {
            if (BoxComponent *edit = getCurrentEditBox()) {
                t_atom a = {};
                atom_setobj(&a, edit->box);
                beginSizeBoxes(1, &a, true, static_cast<int>(mouseDownHitIndex));
            } else {
                beginSizeSelectedBoxes(true, static_cast<int>(mouseDownHitIndex));
            }
        }
        sizeBoxes(x1 - x0, y1 - y0);
    } else if (mouseDownHitCode == HIT_BOX) {
        // Goes by the modifiers of the press, so Option pressed in mid-drag has no effect. If the
        // duplicate can't be made, the originals are not moved either.
        if (optionHeld(mouseDownModifiers) && !duplicatedByDrag && !duplicateForDrag(e))
            return false;
        if (!movingBoxes)
            beginMoveSelectedBoxes(true);
        moveBoxes(x1 - x0, y1 - y0);
    }
    lastMousePoint = world;
    addMousePositionToHistory(world);
    return false;
}

bool PatcherComponent::mouseUp(const juce::MouseEvent &e, BoxComponent *b)
{
    juce::Component::SafePointer<PatcherComponent> self(this);
    // The object had this press: the canvas's gesture steps are skipped and only the interaction
    // state and the "enddrag" owed are dealt with.
    if (getUnlockedInteraction()) {
        setUnlockedInteraction(false);
        mouseIsDown = false;
        pressedBox = nullptr;
        if (self)
            notifyView(view, "enddrag");
        return true;
    }
    if (!self || !mouseIsDown)
        return false;  // a gesture ended early (its release never came) owes no release
    // Read once, because finishing the cord below can change the answer and the later steps need
    // to know how the release began.
    const bool pending = hasPendingLines();
    if (pending) {
        // The cord stays pending for a later press if it began at the press and the mouse was only
        // clicked, if it is segmented, or if connecting is to go on.
        if (!(connectAtMouseDown && e.mouseWasClicked()) && !connectSegmented && !keepConnecting)
            finishPendingLine(e);
        if (!self)
            return false;
    } else if (b && mouseDownComponent.getComponent() == b && mouseDownHitCode == HIT_BOX && !movingBoxes &&
               !sizingBoxes && !getLocked() && !duplicatedByDrag) {
        if (shiftHeld(e.mods)) {
            if (!shiftAddedAtMouseDown)
                selectedBoxes.deselect(b);
        } else if (optionHeld(e.mods) || contextClick(e.mods)) {
            // Option asks the box for help, which no box gives yet; a context click does nothing.
        } else {
            // A plain click ends with this box alone: in text editing if the press allowed it and
            // beginEdit succeeds, else as the only selected box.
            selectedLines.deselectAll();
            selectedBoxes.deselectAll();
            if (!(editOnMouseUp && b->beginEdit()))
                selectedBoxes.selectOnly(b);
        }
    } else if (b && mouseDownHitCode == HIT_INLET && e.mouseWasClicked() && !contextClick(mouseDownModifiers) &&
               jpatcher_is_box_namespace(patcher)) {
        // A click on an inlet that starts no cord (cords start at the drag) asks what to send.
        b->showInletMenu(static_cast<int>(mouseDownHitIndex), optionHeld(mouseDownModifiers) ? 1 : 0);
        if (!self)
            return false;
    }
    bool rememberContext = false;
    if (!pending && mouseDownHitCode == HIT_BOX && contextClick(e.mods) && !optionHeld(e.mods)) {
        if (contextClickSeen) {
            contextClickSeen = false;
            mouseIsDown = false;
            return false;
        }
        rememberContext = true;
    }
    // The gesture state is cleared before the listeners and "enddrag" are called, so they see no
    // move or sizing still under way.
    endGestureState();
    if (!self)
        return false;
    if (!pending)
        tellListeners(&PatcherComponentListener::mouseUpOverBox);
    if (!self)
        return false;
    notifyView(view, "enddrag");
    mouseIsDown = false;
    contextClickSeen = rememberContext;
    return false;
}

// The common end of a gesture for mouseUp and endUnfinishedGesture. The plain fields are cleared
// first, then sizing, moving and the transaction are closed, since those calls can run other code
// that frees the canvas.
void PatcherComponent::endGestureState()
{
    juce::Component::SafePointer<PatcherComponent> self(this);
    lastMouseDownHitCode = mouseDownHitCode;
    mouseDownHitCode = HIT_NOTHING;
    mouseDownHitIndex = 0;
    mouseDownComponent = pressedBox = nullptr;
    pressedLine = nullptr;
    rubberBandActive = editOnMouseUp = duplicatedByDrag = shiftAddedAtMouseDown = false;
    connectOnDragPending = cordAddedAtMouseDown = false;
    sizingOpenWidth = sizingOpenHeight = sizingDeviceWidth = false;
    draggedSegment = 0;
    // Remembered because the field is cleared at once, while the bounds are worked out only at the
    // end.
    const bool cordDragged = draggedCord != nullptr;
    draggedCord = nullptr;
    if (sizingBoxes)
        endSizeBoxes();
    if (self && movingBoxes)
        endMoveBoxes();
    if (!self)
        return;
    boundsUpdateSuspended = false;
    // A pending connection keeps its transaction (a cord-end drag) until it completes.
    if (transactionOpen && !hasPendingLines()) {
        // Cleared before the call, so that code reached from the end of the transaction can't end
        // it a second time.
        transactionOpen = false;
        jpatchercontroller_endtransaction(controller());
    }
    if (cordDragged)
        doUpdateBounds();
}

// The cord is abandoned first: while one is pending, endGestureState would leave the transaction
// open.
void PatcherComponent::endUnfinishedGesture()
{
    juce::Component::SafePointer<PatcherComponent> self(this);
    if (hasPendingLines())
        abandonPendingLine(true);
    if (!self)
        return;
    if (getUnlockedInteraction())
        setUnlockedInteraction(false);
    // A cord can be pending with no button held. Only a gesture with a press still down owes an
    // "enddrag".
    const bool wasDown = mouseIsDown;
    // The rectangle is repainted while its flag is still set; endGestureState clears the flag.
    if (rubberBandActive)
        repaintDragRect();
    endGestureState();
    if (!self)
        return;
    mouseIsDown = false;
    if (wasDown)
        notifyView(view, "enddrag");
}

namespace {

/* Ends a canvas's gesture when the keyboard focus leaves its window: the release may never
   come to a window that lost the pointer. */
class GestureFocusWatcher : public juce::FocusChangeListener {
public:
    explicit GestureFocusWatcher(PatcherComponent *canvas) : canvas(canvas)
    {
        juce::Desktop::getInstance().addFocusChangeListener(this);
    }
    ~GestureFocusWatcher() override { juce::Desktop::getInstance().removeFocusChangeListener(this); }

    void globalFocusChanged(juce::Component *focused) override
    {
        // Focus changes with nothing under way are ignored, so ordinary moves between windows cost
        // nothing.
        const bool open = canvas->mouseIsDown || canvas->hasPendingLines() || canvas->transactionOpen;
        if (!open)
            return;
        juce::Component *top = canvas->getTopLevelComponent();
        // No focused component at all counts as leaving the window. A change of focus inside the
        // same top-level window leaves the gesture alone.
        if (!focused || focused->getTopLevelComponent() != top)
            canvas->endUnfinishedGesture();
    }

private:
    PatcherComponent *const canvas;
};

} // namespace

// The controller is returned only if it is of the registered "jpatchercontroller" class; another
// kind of object gives null.
t_object *PatcherComponent::controller() const
{
    t_object *c = jpatcher_get_controller(patcher);
    return c && object_class(c) == class_findbyname(gensym("nobox"), gensym("jpatchercontroller")) ? c : nullptr;
}

// Made at the first press and then kept, so a canvas that is never pressed adds no listener to the
// desktop.
void PatcherComponent::watchFocusForGestures()
{
    if (!gestureFocusWatcher)
        gestureFocusWatcher = std::make_unique<GestureFocusWatcher>(this);
}

// Ends a press whose box went while mouseDown was working on it. No release can be relied on to
// close it, so "enddrag" is sent here. If the canvas is gone too, nothing is touched.
bool PatcherComponent::endAbandonedPress(juce::Component::SafePointer<PatcherComponent> &self)
{
    if (!self)
        return false;
    setUnlockedInteraction(false);
    mouseIsDown = false;
    mouseDownComponent = pressedBox = nullptr;
    notifyView(view, "enddrag");
    return false;
}

// Called with a box component that is going away: if the press under way was on it, a release is
// made up and run through mouseUp. Other boxes, or no press, change nothing.
void PatcherComponent::finishGestureOnFreedBox(BoxComponent *c)
{
    if (!c || !mouseIsDown || (mouseDownComponent.getComponent() != c && pressedBox.getComponent() != c))
        return;
    const juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> at = c->getLocalPoint(getWorld(), mouseDownPoint).toFloat();
    const juce::Time now = juce::Time::getCurrentTime();
    // The release lies at the press point, with the modifiers of the press, one click and no drag,
    // so mouseUp sees a click that ended where it began.
    const juce::MouseEvent release(source, at, mouseDownModifiers, juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                   juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, c, c,
                                   now, at, now, 1, false);
    mouseUp(release, c);
    // The box would have closed the object's gesture at its release.
    if (usergesture_isopen(1))
        usergesture_end();
}

} // namespace zov::view
