/* A box component's mouse, wheel, key and focus events: each is offered to the canvas first
   (patchermouse.cpp), and when the canvas answers that the object takes it, it is sent to the
   object with the point in the box's own canvas units and the program's modifier bits. A press
   given to the object opens a user gesture of kind 1, which its release closes.

   Objects may free their box, the patcher or the view from any message: every step after a
   send checks the component's safe pointer first. A key sent as "key" is remembered with the
   box it went to; its "keyup" goes to that box alone, once, and is dropped when the box is
   gone. */
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "box/boxseams.h"
#include "box/jbox.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/eventcontext.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/objects.h"
#include "view/boxcomponent.h"
#include "view/mousemodifiers.h"
#include "view/viewpreferences.h"
#include "view/viewtoolkit.h"
#include "toolkit/fontresolve.h"
#include "view/patchercomponent.h"

namespace zov::view {

namespace {

/* The screen point the next drag delta is measured from. */
juce::Point<int> s_lastorigin;

/* BoxComponent::setSpecialHitTestMode (message thread). */
bool s_specialHitTest = false;

// keyPressed compares both fields, so one key can be held for two boxes at once as two entries.
struct HeldKey {
    juce::KeyPress key;
    juce::Component::SafePointer<BoxComponent> box;
};
/* Keys whose "keyup" is owed (message thread). */
std::vector<HeldKey> s_heldKeys;

/* The function the object would run for a message, with the receiver to call it with; null
   when the direct lookup refuses (it answers nullfn then, never null). The function is called
   through its own type, `method`, and its answer read as a number. */
method objectMethod(t_object *box, t_symbol *s, void **receiver)
{
    const method m = object_method_direct_getmethod(box, s);
    // On a refusal *receiver is left untouched, so callers test the returned method and not the
    // receiver.
    if (m == reinterpret_cast<method>(reinterpret_cast<void (*)()>(&nullfn)))
        return nullptr;
    *receiver = object_method_direct_getobject(box, s);
    return m;
}

// The pointer first becomes an integer of its own width, since a direct cast to long is an error
// where long is narrower than a pointer.
long answerOf(void *answer) { return static_cast<long>(reinterpret_cast<t_ptr_int>(answer)); }

// Clears the bits 16, 32 and 64 and keeps the rest, so a converted value of 18 goes out as 2.
// "key" and "keyup" both use it; the mouse messages send their bits unmasked.
long keyModifiers(const juce::ModifierKeys &m) { return zov_modifiers_from_juce_modifier_keys(m, 0) & ~(16 | 32 | 64); }

// Uses the same argument order as the "key" sent by keyPressed. The modifiers are the ones stored
// with the press, not those held when the key comes up.
void sendKey(BoxComponent *b, const juce::KeyPress &key, const char *selector)
{
    void *receiver = nullptr;
    method m = objectMethod(b->box, gensym(selector), &receiver);
    if (!m || !b->patcherComponent->view)
        return;
    m(receiver, b->patcherComponent->view, static_cast<long>(key.getKeyCode()), keyModifiers(key.getModifiers()),
      static_cast<long>(key.getTextCharacter()));
}

} // namespace

// Returns the object's answer, or 0 when there is no view, the box can't be read or the object has
// no such method. mouseDown acts on the answer to "wantsunlockedinteraction" and "boxcontextmenu".
// After the object's method has run no member is touched, because the box may be gone by then;
// callers must check their own safe pointer.
long BoxComponent::sendMouseMessage(const juce::MouseEvent &e, t_symbol *selector)
{
    t_object *view = patcherComponent->view;
    if (!view)
        return 0;
    double cx = 0, cy = 0;
    const juce::Point<int> p = e.getEventRelativeTo(patcherComponent).getPosition();
    patcherComponent->componentPositionToCanvas(patcherComponent, p.x, p.y, cx, cy);
    // The read covers only this if/else, so it has ended before the object's method runs.
    t_rect r{};
    if (BoxRead read(box, boxRegion); read)
        jbox_get_rect_for_view(box, view, &r);
    else
        return 0;
    // Both operands are canvas coordinates: a pointer at (130, 75) over a box whose rect starts at
    // (100, 60) gives (30, 15).
    const t_pt point{cx - r.x, cy - r.y};
    const long mods = zov_modifiers_from_juce_modifier_keys(e.mods, 0);
    const bool down = selector == gensym("mousedown");
    if (down) {
        // A gesture still open from a press whose release never came is ended first, so each press
        // has its own. The gesture is opened before the method lookup, so an object without
        // "mousedown" gets one too.
        if (usergesture_isopen(1))
            usergesture_end();
        usergesture_begin(1);
    }
    long result = 0;
    void *receiver = nullptr;
    if (method m = objectMethod(box, selector, &receiver))
        result = answerOf(m(receiver, view, point, mods));
    // Runs after the object's "mouseup", so whatever the object does on release still falls inside
    // the gesture.
    if (selector == gensym("mouseup") && usergesture_isopen(1))
        usergesture_end();
    return result;
}

// One flag for all boxes: while it is on, hitTest accepts any point inside the bounds and doesn't
// ask jbox_hittest.
void BoxComponent::setSpecialHitTestMode(bool on) { s_specialHitTest = on; }

juce::String BoxComponent::getTooltip()
{
    if (!patcherComponent->getLocked())
        return {};
    BoxRead read(box, boxRegion);
    if (!read)
        return {};
    // fromUTF8 expects well-formed input, hence validUtf8 before it. The text is copied into the
    // String while the read is still held.
    return juce::String::fromUTF8(toolkit::validUtf8(jbox_get_hintstring(box)).c_str());
}

void BoxComponent::setTooltipBounds(juce::Rectangle<int> &bounds)
{
    const juce::Rectangle<int> s = getScreenBounds();
    // Centres the tip under the box, half its own height below the bottom edge. For a box at x
    // 200, 100 wide, with its bottom at 340, a 60 by 20 tip goes to x = 200 + 50 - 30 = 220 and y
    // = 340 + 10 = 350.
    bounds.setPosition(s.getX() + s.getWidth() / 2 - bounds.getWidth() / 2, s.getBottom() + bounds.getHeight() / 2);
}

int BoxComponent::getDelayBeforeTipAppears()
{
    BoxRead read(box, boxRegion);
    if (!read)
        return 0;
    method m = zgetfn(box, gensym("gethintdelay"));
    if (!m)
        return 0;
    // Stays 0 if the object's method writes nothing. Values above the int maximum are held at it
    // before the narrowing cast.
    long delay = 0;
    m(box, &delay);
    /* A negative delay means nothing to the tooltip window's unsigned clock sums. */
    return delay > 0 ? static_cast<int>(std::min<long>(delay, std::numeric_limits<int>::max())) : 0;
}

/* A box whose hint tracks the mouse shows it at the pointer while the mouse is over it in a
   locked view, through clicks and drags. */
bool BoxComponent::tracksHint() const { return patcherComponent->getLocked() && jbox_get_hinttrack(box); }

bool BoxComponent::hitTest(int x, int y)
{
    if (s_specialHitTest)
        return getLocalBounds().contains(x, y);
    bool self = true, children = true;
    getInterceptsMouseClicks(self, children);
    if (!self || !getLocalBounds().contains(x, y) || !patcherComponent->view)
        return false;
    // x and y are relative to this component; adding its position gives the point in its parent,
    // which worldToCanvas takes.
    const juce::Point<int> world = getPosition() + juce::Point<int>(x, y);
    double cx = 0, cy = 0;
    patcherComponent->worldToCanvas(world.x, world.y, cx, cy);
    long result = 0, part = 0;
    BoxRead read(box, boxRegion);
    if (!read)
        return false;
    // There is no mouse event here to read modifiers from, so the current ones are asked: 8 with
    // Alt down, else 0.
    const long flags = juce::ModifierKeys::currentModifiers.isAltDown() ? 8 : 0;
    jbox_hittest(jbox(), patcherComponent->view, flags, &result, &part, cx, cy);
    // Any nonzero result is a hit. The part is not needed here; mouseDown asks for it again.
    return result != 0;
}

juce::MouseCursor BoxComponent::getMouseCursor()
{
    // With neither a locked patcher nor unlocked interaction, the arrow hides whatever
    // setMouseCursor has set on the box, such as a contained component's cursor.
    if (!patcherComponent->getLocked() && !patcherComponent->getUnlockedInteraction())
        return juce::MouseCursor::NormalCursor;
    return Component::getMouseCursor();
}

// A press passes several takers in turn: an unlocked object may claim it, the canvas may keep it,
// a contained component may capture it and "boxcontextmenu" may answer it. Only what is left is
// sent as "mousedown" and sets mouseDownSent, without which mouseDrag and mouseUp send the object
// no drag or release.
void BoxComponent::mouseDown(const juce::MouseEvent &e)
{
    juce::Component::SafePointer<BoxComponent> self(this);
    PatcherComponent *pc = patcherComponent;
    long hit = 0, part = 0, inUse = 0;
    mouseDownSent = false;
    if (!pc->getLocked() && !pc->hasPendingLines()) {
        const long answer = sendMouseMessage(e, gensym("wantsunlockedinteraction"));
        if (!self)
            return;
        if (answer) {
            const juce::Point<int> world = e.getEventRelativeTo(pc->getWorld()).getPosition();
            double cx = 0, cy = 0;
            pc->getZoomController()->worldToCanvas(world.x, world.y, cx, cy);
            if (BoxRead read(box, boxRegion); read)
                jbox_hittest(jbox(), pc->view, zov_modifiers_from_juce_modifier_keys(e.mods, 0), &hit, &part, cx, cy);
            // A press on an inlet or outlet stays with the canvas even when the object wants
            // interaction: inUse stays 0 and the selection is kept.
            if (hit != PatcherComponent::HIT_INLET && hit != PatcherComponent::HIT_OUTLET) {
                pc->getSelectedBoxes().deselectAll();
                pc->getSelectedLines().deselectAll();
                if (containedComponent)
                    containedComponent->setWantsKeyboardFocus(true);
                pc->setCurrentUseBox(this);
                inUse = answer;
            }
        }
    }
    // hit and part are still 0 here unless the object claimed the press above.
    if (!pc->mouseDown(e, this, static_cast<int>(hit), part, true) || !self)
        return;
    // The toolkit gave this box the focus before calling this handler, so before setCurrentUseBox;
    // the gain is offered again now that the box is in use.
    if (inUse && hasKeyboardFocus(true))
        handleFocusGained(juce::Component::focusChangedByMouseClick);
    if (!self)
        return;
    // A box with a text field skips the capture unless it shows a patcher view. A captured press
    // never becomes a "mousedown" for the object.
    if (!pc->getLocked() && (!textfield || doesDisplayPatcherView()) && pressContainedComponent(e, inUse != 0))
        return;
    // With help in locked patchers, Option turns a contextual press into a plain one for the object.
    if (pc->getLocked() && contextClick(e.mods) && !(optionHeld(e.mods) && preferenceOn("helpinlockedpatchers"))) {
        const long handled = sendMouseMessage(e, gensym("boxcontextmenu"));
        if (!self || handled)
            return;
    }
    // Set before the send, so that a release handled while "mousedown" is still running finds it
    // and clears it. The test after the send then fails and the cursor is not hidden with no
    // release left to bring it back.
    mouseDownSent = true;
    savedCursor = getMouseCursor();
    sendMouseMessage(e, gensym("mousedown"));
    if (self && mouseDownSent && jbox()->b_mousedragdelta) {
        s_lastorigin = e.getScreenPosition();
        setMouseCursor(juce::MouseCursor::NoCursor);
    }
}

// True means the press is used up, which includes the case where this box was freed on the way, so
// the caller must return at once. False leaves the press to the object. Shift and Command together
// never reach the contained component.
bool BoxComponent::pressContainedComponent(const juce::MouseEvent &e, bool inUse)
{
    if (!containedComponent || (!containedInterceptsClicks && !containedInterceptsChildClicks) ||
        (e.mods.isShiftDown() && e.mods.isCommandDown()))
        return false;
    // Must come before getComponentAt: releaseMouseCapture turns the component's clicks off in an
    // unlocked patcher, and a component that intercepts no clicks would not be found.
    containedComponent->setInterceptsMouseClicks(containedInterceptsClicks, containedInterceptsChildClicks);
    juce::Component *under = getComponentAt(e.getPosition());
    if (!under || under == this)
        return false;
    juce::Component::SafePointer<BoxComponent> self(this);
    // Set before the focus moves, because grabbing the focus can lead to handleFocusLost, which
    // clears the capture. That is why it is tested again after the grab and after the press.
    mouseCaptureComponent = under;
    if (inUse)
        under->toFront(false);
    /* The toolkit focused what it sent the press to, this box: the child typed into takes
       the keys from here on. */
    for (juce::Component *c = under; c && c != this; c = c->getParentComponent())
        if (c->getWantsKeyboardFocus()) {
            c->grabKeyboardFocus();
            break;
        }
    if (!self || !mouseCaptureComponent)
        return true;
    mouseCaptureComponent->mouseDown(e.getEventRelativeTo(mouseCaptureComponent));
    if (!self || !mouseCaptureComponent)
        return true;
    savedCursor = getMouseCursor();
    // The toolkit keeps this box as the mouse target during the drag, so the box has to wear the
    // captured component's cursor; mouseUp puts savedCursor back.
    setMouseCursor(mouseCaptureComponent->getMouseCursor());
    return true;
}

// Undoes what an unlocked press set up. It is called on release and on loss of focus, so each step
// tolerates having been done already. In a locked patcher the contained component's click settings
// are left alone.
void BoxComponent::releaseMouseCapture()
{
    mouseCaptureComponent = nullptr;
    if (patcherComponent->getUnlockedInteraction())
        patcherComponent->setUnlockedInteraction(false);
    if (patcherComponent->getCurrentUseBox() == this)
        patcherComponent->setCurrentUseBox(nullptr);
    if (containedComponent && !patcherComponent->getLocked())
        containedComponent->setInterceptsMouseClicks(false, false);
}

void BoxComponent::mouseDrag(const juce::MouseEvent &e)
{
    juce::Component::SafePointer<BoxComponent> self(this);
    // A captured drag goes straight to the contained component; neither the canvas nor the object
    // sees it.
    if (mouseCaptureComponent && !patcherComponent->getLocked()) {
        mouseCaptureComponent->mouseDrag(e.getEventRelativeTo(mouseCaptureComponent));
        if (self && mouseCaptureComponent)
            setMouseCursor(mouseCaptureComponent->getMouseCursor());
        return;
    }
    if (tracksHint())
        patcherview_track_tooltip_for_component(this);
    if (!patcherComponent->mouseDrag(e, this) || !self || !mouseDownSent)
        return;
    if (!jbox()->b_mousedragdelta) {
        sendMouseMessage(e, gensym("mousedrag"));
        return;
    }
    const juce::Point<int> screen = e.getScreenPosition();
    // Measured in screen pixels without regard to zoom: from (500, 300) to (504, 297) the object
    // gets (4, -3).
    const juce::Point<int> delta = screen - s_lastorigin;
    s_lastorigin = screen;
    // Also drops the event that can follow moving the pointer to the centre below, since
    // s_lastorigin was set to that same point.
    if (delta.isOrigin())
        return;
    t_object *view = patcherComponent->view;
    t_symbol *s = gensym("mousedragdelta");
    // zgetfn: the box's "mousedragdelta" attribute must not answer for the object's message.
    if (method m = zgetfn(box, s); m && view)
        m(box, view, t_pt{static_cast<double>(delta.x), static_cast<double>(delta.y)},
          zov_modifiers_from_juce_modifier_keys(e.mods, 0));
    if (!self)
        return;
    // Keep the hidden cursor away from the screen's edges so that deltas never stop.
    const auto *display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(e.getMouseDownScreenPosition());
    if (!display)
        return;
    juce::Rectangle<int> area = display->userArea;
    // Takes 10 pixels off each side: a 1440 by 900 area at the origin becomes x 10 to 1430 and y
    // 10 to 890. The max keeps a tiny area from getting a negative size.
    area = {area.getX() + 10, area.getY() + 10, std::max(0, area.getWidth() - 20), std::max(0, area.getHeight() - 20)};
    if (!area.contains(screen)) {
        const juce::Point<int> centre(area.getX() + area.getWidth() / 2, area.getY() + area.getHeight() / 2);
        juce::Desktop::setMousePosition(centre);
        // Without this the jump to the centre would be sent as a large drag on the next event.
        s_lastorigin = centre;
    }
}

void BoxComponent::mouseUp(const juce::MouseEvent &e)
{
    juce::Component::SafePointer<BoxComponent> self(this);
    if (mouseCaptureComponent && !patcherComponent->getLocked()) {
        mouseCaptureComponent->mouseUp(e.getEventRelativeTo(mouseCaptureComponent));
        if (!self)
            return;
        long keeps = 0;
        if (method m = zgetfn(box, gensym("unlockedinteraction_continuousfocus")))
            keeps = answerOf(m(box));
        if (!self)
            return;
        // An answer of 0, or no such method, ends the capture with the release. Otherwise it lasts
        // until handleFocusLost, and the release goes on to the canvas below; no "mouseup"
        // follows, since a captured press left mouseDownSent false.
        if (!keeps) {
            releaseMouseCapture();
            setMouseCursor(savedCursor);
            patcherComponent->mouseUp(e, this);
            return;
        }
    }
    const bool takes = patcherComponent->mouseUp(e, this);
    if (!self)
        return;
    // The canvas kept the release, so no "mouseup" will pass through sendMouseMessage to end the
    // gesture.
    if (!takes) {
        if (usergesture_isopen(1))
            usergesture_end();
        return;
    }
    if (!mouseDownSent)
        return;
    // Cleared before the send, which may free this box.
    mouseDownSent = false;
    if (jbox()->b_mousedragdelta) {
        // The hidden pointer comes back where the press was, and "mouseup" reports that same point
        // rather than wherever the deltas took it.
        juce::Desktop::setMousePosition(e.getMouseDownScreenPosition());
        setMouseCursor(savedCursor);
        sendMouseMessage(e.withNewPosition(e.mouseDownPosition), gensym("mouseup"));
    } else {
        sendMouseMessage(e, gensym("mouseup"));
    }
}

void BoxComponent::mouseMove(const juce::MouseEvent &e)
{
    juce::Component::SafePointer<BoxComponent> self(this);
    if (tracksHint())
        patcherview_track_tooltip_for_component(this);
    if (patcherComponent->mouseMove(e, this) && self)
        sendMouseMessage(e, gensym("mousemove"));
}

/* Under its "annotation_name" (whose "invisible" attribute-attribute hides the headline), else
   its description, or its class and scripting name when it has one. */
void BoxComponent::showAnnotation()
{
    annotationShown = true;
    const char *annotation = jbox_get_annotation(box);
    // annotationShown is already set here, even though a box without annotation text changes
    // nothing in the clue.
    if (!annotation || !annotation[0])
        return;
    long showHeadline = 1;
    std::string headline;
    t_symbol *name = object_attr_getsym(box, gensym("annotation_name"));
    if (name && name->s_name[0]) {
        headline = name->s_name;
        showHeadline = object_attr_attr_getlong(box, gensym("annotation_name"), gensym("invisible")) ? 0 : 1;
    } else if (t_symbol *varname = jbox_get_varname(box); varname && varname->s_name[0]) {
        t_object *object = jbox_get_object(box);
        t_symbol *cls = object ? object_classname(object) : nullptr;
        // An object of class "dial" named "gain" reads "dial (gain)".
        headline = std::string(cls ? cls->s_name : "") + " (" + varname->s_name + ")";
    } else if (t_symbol *description = object_attr_getsym(box, gensym("description"))) {
        headline = description->s_name;
    }
    zov::box::boxServices().showClue(showHeadline, headline.c_str(), annotation);
}

void BoxComponent::clearAnnotation()
{
    annotationShown = false;
    // The -1 sets this call apart from showAnnotation, which passes 0 or 1.
    zov::box::boxServices().showClue(-1, "", "");
}

void BoxComponent::mouseEnter(const juce::MouseEvent &e)
{
    juce::Component::SafePointer<BoxComponent> self(this);
    // Shown before the canvas is asked, so it doesn't depend on the canvas's answer or on the
    // lock.
    showAnnotation();
    if (tracksHint()) {
        patcherview_start_tooltip_tracking();
        patcherview_track_tooltip_for_component(this);
    }
    if (patcherComponent->mouseEnter(e, this) && self)
        sendMouseMessage(e, gensym("mouseenter"));
}

void BoxComponent::mouseExit(const juce::MouseEvent &e)
{
    juce::Component::SafePointer<BoxComponent> self(this);
    clearAnnotation();
    // Asks whether tracking is on rather than tracksHint(), whose answer may have changed since
    // the pointer entered.
    if (patcherview_get_tooltip_tracking())
        patcherview_stop_tooltip_tracking();
    if (patcherComponent->mouseExit(e, this) && self)
        sendMouseMessage(e, gensym("mouseleave"));
}

void BoxComponent::mouseDoubleClick(const juce::MouseEvent &e)
{
    juce::Component::SafePointer<BoxComponent> self(this);
    if (patcherComponent->mouseDoubleClick(e, this) && self)
        sendMouseMessage(e, gensym("mousedoubleclick"));
}

void BoxComponent::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel)
{
    juce::Component::SafePointer<BoxComponent> self(this);
    t_symbol *s = gensym("mousewheel");
    void *receiver = nullptr;
    // Null when the object itself has no "mousewheel" method; the event then goes on to the direct
    // path or to the parent.
    method m = zgetfn(box, s) ? objectMethod(box, s, &receiver) : nullptr;
    if (patcherComponent->mouseWheelMove(e, wheel.deltaX, wheel.deltaY, this) && self && m && patcherComponent->view) {
        double cx = 0, cy = 0;
        const juce::Point<int> p = e.getEventRelativeTo(patcherComponent).getPosition();
        patcherComponent->componentPositionToCanvas(patcherComponent, p.x, p.y, cx, cy);
        t_rect r{};
        if (BoxRead read(box, boxRegion); read)
            jbox_get_rect_for_view(box, patcherComponent->view, &r);
        m(receiver, patcherComponent->view, t_pt{cx - r.x, cy - r.y}, zov_modifiers_from_juce_modifier_keys(e.mods, 0),
          static_cast<double>(wheel.deltaX), static_cast<double>(wheel.deltaY));
        return;
    }
    if (!self)
        return;
    PatcherComponent *pc = patcherComponent;
    // The tests run left to right, so an object without "mousewheeldirect" is never asked for
    // unlocked interaction by a wheel event.
    if (!pc->getLocked() && !pc->hasPendingLines() && zgetfn(box, gensym("mousewheeldirect")) &&
        sendMouseMessage(e, gensym("wantsunlockedinteraction"))) {
        if (!self)
            return;
        // Looked up again because the object has run since the first test. It gets a pointer to
        // the event itself, valid only during the call.
        if (method direct = zgetfn(box, gensym("mousewheeldirect")); direct && pc->view) {
            direct(box, pc->view, &e, static_cast<double>(wheel.deltaX), static_cast<double>(wheel.deltaY));
            return;
        }
    }
    if (self)
        Component::mouseWheelMove(e, wheel);  // the parent scrolls the view
}

bool BoxComponent::keyPressed(const juce::KeyPress &key)
{
    juce::Component::SafePointer<BoxComponent> self(this);
    if (patcherComponent->keyPressed(key, this)) {
        // Key repeat calls this again for a key still held: each repeat sends "key", but only one
        // "keyup" stays owed.
        const bool known = std::any_of(s_heldKeys.begin(), s_heldKeys.end(),
                                       [&](const HeldKey &h) { return h.key == key && h.box == this; });
        if (!known)
            s_heldKeys.push_back({key, this});
        t_symbol *s = gensym("key");
        void *receiver = nullptr;
        if (method m = objectMethod(box, s, &receiver); m && patcherComponent->view) {
            const long used =
                answerOf(m(receiver, patcherComponent->view, static_cast<long>(key.getKeyCode()),
                           keyModifiers(key.getModifiers()), static_cast<long>(key.getTextCharacter())));
            // True stops the key here. Otherwise the method ends with false and the toolkit offers
            // the key further up, also after Escape has moved the focus to the canvas.
            if (used)
                return true;
        }
    }
    if (self && key == juce::KeyPress::escapeKey)
        patcherComponent->grabKeyboardFocus();
    return false;
}

// With all false only keys no longer down are released; with all true every held key is. The list
// is shared, so keys of other boxes are served too, and the loop uses no member of this box, which
// a "keyup" may free.
void BoxComponent::sendKeyUps(bool all)
{
    for (size_t i = s_heldKeys.size(); i-- > 0;) {
        if (i >= s_heldKeys.size())
            continue;  // a "keyup" freed boxes and the list was trimmed meanwhile
        if (!all && s_heldKeys[i].key.isCurrentlyDown())
            continue;
        const HeldKey held = s_heldKeys[i];
        // Copied and erased before the send, so a nested call from the object's "keyup" can't send
        // it twice.
        s_heldKeys.erase(s_heldKeys.begin() + static_cast<long>(i));
        if (BoxComponent *b = held.box.getComponent())
            sendKey(b, held.key, "keyup");
    }
}

bool BoxComponent::keyStateChanged(bool)
{
    // The toolkit doesn't say which key changed, so each held key is checked. Returning false lets
    // the change travel on to the parent.
    sendKeyUps(false);
    return false;
}

void BoxComponent::focusLost(juce::Component::FocusChangeType)
{
    // Later releases may go to another component, so even keys still down get their "keyup" now.
    sendKeyUps(true);
}

void BoxComponent::focusOfChildComponentChanged(juce::Component::FocusChangeType cause)
{
    // The argument makes a focused child count, so focus moving between children is not taken as a
    // loss.
    if (hasKeyboardFocus(true))
        handleFocusGained(cause);
    else
        handleFocusLost();
}

void BoxComponent::handleFocusGained(juce::Component::FocusChangeType cause)
{
    t_object *view = patcherComponent->view;
    if (!patcherComponent->focusGained(cause, this) || !view) {
        repaint();
        return;
    }
    // Pairs the two messages: "focuslost" is sent only after this was set, so an object whose gain
    // the canvas refused hears of neither.
    focusNotified = true;
    void *receiver = nullptr;
    if (method m = objectMethod(box, gensym("focusgained"), &receiver))
        m(receiver, view);
}

void BoxComponent::handleFocusLost()
{
    juce::Component::SafePointer<BoxComponent> self(this);
    if (mouseCaptureComponent)
        releaseMouseCapture();
    repaint();
    if (!focusNotified || !patcherComponent->view)
        return;
    // Cleared before the send, so a nested loss can't send "focuslost" twice.
    focusNotified = false;
    void *receiver = nullptr;
    if (method m = objectMethod(box, gensym("focuslost"), &receiver))
        m(receiver, patcherComponent->view);
}

} // namespace zov::view
