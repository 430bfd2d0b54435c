/* The click screen over a held patcher and its prototype button (patcherholder.h). */
#include <cmath>

#include "box/boxaccessors.h"
#include "box/boxseams.h"
#include "graphics/modifiers.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "window/patcherholder.h"
#include "zov/patcher.h"

namespace zov::window {

namespace {

juce::uint32 clickScreenMillis() { return juce::Time::getMillisecondCounter(); }
// Read through a pointer so that setClock() can put another time source in its place; giving
// setClock() null brings this default back.
juce::uint32 (*g_clickScreenClock)() = &clickScreenMillis;

// How long after a key mouse moves are ignored, so that a small jolt of the mouse does not undo a
// mark set by keyboard. With a key at 1000, a move at 1099 is dropped and one at 1100 is tracked.
constexpr juce::uint32 kKeyRestMs = 100;

juce::Font prototypeFont() { return juce::Font("Arial", 14.0f, juce::Font::bold); }

// Gives null for a null pointer as well as for a component of another kind, so callers can pass a
// hit test's result straight in.
view::BoxComponent *asBoxComponent(juce::Component *c) { return dynamic_cast<view::BoxComponent *>(c); }

} // namespace

void PatcherClickScreen::setClock(juce::uint32 (*now)()) { g_clickScreenClock = now ? now : &clickScreenMillis; }

// The screen lies over the canvas as its child and listens to it for size and deletion. It must be
// made with new, because componentBeingDeleted() ends with delete this.
PatcherClickScreen::PatcherClickScreen(juce::Component *h, juce::Component *pc, t_object *t, t_object *hd, t_object *v)
    : target(t), holder(h), handler(hd), view(v), patcherComponent(pc)
{
    patcherComponent->addComponentListener(this);
    patcherComponent->addAndMakeVisible(this);
    setBounds(0, 0, patcherComponent->getWidth(), patcherComponent->getHeight());
    setInterceptsMouseClicks(true, true);
    // Focus belongs to the holder: pressed() gives it there and never to the screen.
    setWantsKeyboardFocus(false);
}

PatcherClickScreen::~PatcherClickScreen()
{
    // The button goes first, while the screen it is a child of and points back to is still whole.
    prototypeButton.reset();
    if (patcherComponent)
        patcherComponent->removeComponentListener(this);
}

// The screen lives no longer than its canvas. The pointer is cleared before the delete, so the
// destructor does not go back to a component that is already being torn down.
void PatcherClickScreen::componentBeingDeleted(juce::Component &c)
{
    if (&c != patcherComponent)
        return;
    c.removeComponentListener(this);
    patcherComponent = nullptr;
    delete this;
}

// Sends the handler the target, the view and the box, plus one extra atom if given. Without a
// handler, on an error or on an empty answer the result is the long 0, so callers read 0 as
// "nothing to do". The handler may run code that deletes this screen, which is why callers hold a
// SafePointer across the call and test it before touching a member.
t_atom PatcherClickScreen::callHandler(t_object *box, const char *selector, const t_atom *extra)
{
    t_atom result;
    atom_setlong(&result, 0);
    if (!handler)
        return result;
    t_atom av[4];
    atom_setobj(av, target);
    atom_setobj(av + 1, view);
    atom_setobj(av + 2, box);
    long ac = 3;
    if (extra)
        av[ac++] = *extra;
    t_atom rv;
    atom_setlong(&rv, 0);
    if (object_method_typed(handler, gensym(selector), ac, av, &rv) == ZOV_ERR_NONE && rv.a_type != ATOM_NONE)
        result = rv;
    return result;
}

void PatcherClickScreen::invis()
{
    if (handler)
        object_method(handler, gensym("invisaction"));
}

// Forgets hover, caption and mark without telling the handler or the hovered box. The button is
// deleted at once here, so this must not run from inside one of the button's own calls;
// dropPrototypeButtonLater() serves those.
void PatcherClickScreen::clearTracking()
{
    hoveredBoxComponent = nullptr;
    caption = nullptr;
    trackingBox = nullptr;
    prototypeButton.reset();
    repaint();
}

// The pointer may be stale or come from the handler, so it is first looked up among the live
// objects and then compared with the patcher's boxes one by one. Being alive is not enough: the
// address may belong to an object that is no box of this patcher.
bool PatcherClickScreen::isLiveBoxOfPatcher(t_object *o) const
{
    if (!o || !live_object_contains(o))
        return false;
    for (t_object *b = jpatcher_get_firstobject(patcherview_get_patcher(view)); b; b = jbox_get_nextobject(b))
        if (b == o)
            return true;
    return false;
}

view::BoxComponent *PatcherClickScreen::boxUnderMouse(const juce::MouseEvent &e)
{
    draggingWindow = false;
    juce::Component *top = getTopLevelComponent();
    // The screen covers the canvas and would find itself in the hit test. Its own clicks are
    // switched off for the lookup, its children's are not, and both are on again before anything
    // else runs. A hit on the prototype button climbs through the screen to the canvas and so
    // gives null.
    setInterceptsMouseClicks(false, true);
    const juce::Point<int> at = top->getLocalPoint(e.eventComponent, e.getPosition());
    juce::Component *hit = top->getComponentAt(at);
    setInterceptsMouseClicks(true, true);
    // A press on a box's text field or other part stands for its box.
    for (juce::Component *c = hit; c && c != patcherComponent; c = c->getParentComponent())
        if (view::BoxComponent *b = asBoxComponent(c))
            return b;
    return nullptr;
}

void PatcherClickScreen::mouseMove(const juce::MouseEvent &e)
{
    // A move event at an unchanged position is no movement; without this test it could take the
    // mark away from a box chosen by key.
    if (e.x == lastMouseX && e.y == lastMouseY)
        return;
    lastMouseX = e.x;
    lastMouseY = e.y;
    // The unsigned difference stays right when the millisecond counter wraps: a key at 4294967290
    // and a move at 4 are 10 ms apart.
    if (keyPressedYet && g_clickScreenClock() - lastKeyTime < kKeyRestMs)
        return;
    // Both the screen and the box can vanish during the handler's call or the box's own mouse
    // code, so they are held weakly and tested again after such calls.
    juce::Component::SafePointer<PatcherClickScreen> self(this);
    juce::Component::SafePointer<juce::Component> b(boxUnderMouse(e));
    if (b) {
        const t_atom answer = callHandler(asBoxComponent(b.getComponent())->getObject(), "trackaction");
        if (!self)
            return;
        caption = atom_gettype(&answer) == ATOM_SYMBOL ? atom_getsym(&answer) : nullptr;
        // A symbol answer is normally the caption to draw. This one instead asks that the box
        // itself gets the move; it then has no caption and therefore no mark, but is remembered so
        // that it can be sent a mouseExit later.
        if (caption == gensym("__track__") && b) {
            b->mouseMove(e.getEventRelativeTo(b));
            caption = nullptr;
            hoveredBoxComponent = b.getComponent();
        }
        if (!self)
            return;
        setMouseCursor(b ? b->getMouseCursor() : juce::MouseCursor::NormalCursor);
    } else {
        caption = nullptr;
        setMouseCursor(juce::MouseCursor::NormalCursor);
    }
    // The field is cleared before the call, so the box is told once that the mouse left, even if
    // its code leads back here.
    if (hoveredBoxComponent && hoveredBoxComponent.getComponent() != b.getComponent()) {
        juce::Component *left = hoveredBoxComponent;
        hoveredBoxComponent = nullptr;
        left->mouseExit(e.getEventRelativeTo(left));
        if (!self)
            return;
    }
    // A box is marked only when the handler gave a caption for it. An unchanged mark is left
    // alone, which saves rebuilding the button and asking the handler for its number on each move.
    t_object *marked = caption && b ? asBoxComponent(b.getComponent())->getObject() : nullptr;
    if (marked != liveTrackingBox()) {
        assignTrackingBox(marked);
        if (self)
            repaint();
    }
}

/* A gesture answered 1: the handler is told, the view hides and the told object shows. */
void PatcherClickScreen::closeFromGesture(t_object *told)
{
    juce::Component::SafePointer<PatcherClickScreen> self(this);
    invis();
    if (!self)
        return;
    patcherview_set_visible(view, 0);
    if (self)
        object_method(told, gensym("showtarget"));
}

/* A press or double click: on a box the handler decides (-1 the box takes it, 1 close);
   elsewhere the holder takes the focus and a press starts moving the window. */
void PatcherClickScreen::pressed(const juce::MouseEvent &e, bool twice)
{
    juce::Component::SafePointer<PatcherClickScreen> self(this);
    juce::Component::SafePointer<juce::Component> b(boxUnderMouse(e));
    if (!b) {
        if (!holder->hasKeyboardFocus(true))
            holder->grabKeyboardFocus();
        // Only a single press starts a window move; a double click on empty canvas just takes the
        // focus.
        if (!twice) {
            dragger.startDraggingComponent(holder, e.getEventRelativeTo(holder));
            draggingWindow = true;
        }
        return;
    }
    const t_atom answer =
        callHandler(asBoxComponent(b.getComponent())->getObject(), twice ? "doubleclickaction" : "clickaction");
    // An answer other than a long, like a long that is neither -1 nor 1, leaves the press without
    // effect.
    if (!self || atom_gettype(&answer) != ATOM_LONG)
        return;
    if (atom_getlong(&answer) == -1 && b) {
        if (twice)
            b->mouseDoubleClick(e.getEventRelativeTo(b));
        else
            b->mouseDown(e.getEventRelativeTo(b));
        if (!self)
            return;
        // Remembered so that the following drag and release go to this same box, wherever the
        // pointer is by then.
        if (!twice)
            pressedBoxComponent = b.getComponent();
        if (!holder->hasKeyboardFocus(true))
            holder->grabKeyboardFocus();
    } else if (atom_getlong(&answer) == 1) {
        // A press closes the holder as the other gestures do: the target is shown.
        closeFromGesture(target);
    }
}

void PatcherClickScreen::mouseDown(const juce::MouseEvent &e) { pressed(e, false); }

void PatcherClickScreen::mouseDoubleClick(const juce::MouseEvent &e) { pressed(e, true); }

void PatcherClickScreen::mouseDrag(const juce::MouseEvent &e)
{
    if (juce::Component *b = pressedBoxComponent) {
        b->mouseDrag(e.getEventRelativeTo(b));
        // Read again, since the box's own drag code has just run and may have ended the press or
        // the box.
        if (pressedBoxComponent)
            setMouseCursor(pressedBoxComponent->getMouseCursor());
    } else if (draggingWindow) {
        dragger.dragComponent(holder, e.getEventRelativeTo(holder), nullptr);
    }
}

void PatcherClickScreen::mouseUp(const juce::MouseEvent &e)
{
    if (juce::Component *b = pressedBoxComponent) {
        // Cleared before the release is passed on, so the box cannot get a second one and later
        // drags no longer reach it.
        pressedBoxComponent = nullptr;
        b->mouseUp(e.getEventRelativeTo(b));
    }
}

// Returns true when the key is used up and false to let it travel on. The handler may answer with
// a box to mark, with 1 to close, or with something else, which leaves the key unused. The key's
// time is noted first because mouseMove() measures its rest from it.
bool PatcherClickScreen::keyPressed(const juce::KeyPress &key)
{
    lastKeyTime = g_clickScreenClock();
    keyPressedYet = true;
    const bool tab = key.getKeyCode() == juce::KeyPress::tabKey;
    if (tab)
        prototypeButton.reset();
    juce::Component::SafePointer<PatcherClickScreen> self(this);
    t_atom code;
    atom_setlong(&code, zov_keycode_from_juce_keycode(key.getKeyCode()));
    const t_atom answer = callHandler(liveTrackingBox(), "keyaction", &code);
    if (!self)
        return true;
    if (atom_gettype(&answer) == ATOM_OBJECT) {
        auto *box = static_cast<t_object *>(atom_getobj(&answer));
        // Only a live box of the held patcher is marked: anything else would be drawn as one.
        if (box == trackingBox || !isLiveBoxOfPatcher(box))
            return false;
        assignTrackingBox(box);
        if (!self)
            return true;
        // The mark now comes from the keyboard, so the next mouse move has no earlier box to send
        // a mouseExit to.
        hoveredBoxComponent = nullptr;
        const t_atom named = callHandler(box, "caption");
        if (!self)
            return true;
        caption = atom_gettype(&named) == ATOM_SYMBOL ? atom_getsym(&named) : nullptr;
        repaint();
        return true;
    }
    if (atom_gettype(&answer) == ATOM_LONG && atom_getlong(&answer) == 1) {
        closeFromGesture(target);
        return true;
    }
    // Tab with a plain number, such as the 0 callHandler() gives without a handler, removes the
    // mark. Other keys leave it as it was.
    if (tab && atom_gettype(&answer) == ATOM_LONG) {
        hoveredBoxComponent = nullptr;
        caption = nullptr;
        trackingBox = nullptr;
        repaint();
    }
    return false;
}

// Replaces the mark. The old button always goes, and a new one is made only if the box has a
// component on the canvas. Null just clears. The handler may be asked for a number on the way, so
// callers must test that the screen still exists.
void PatcherClickScreen::assignTrackingBox(t_object *box)
{
    prototypeButton.reset();
    trackingBox = box;
    auto *canvas = dynamic_cast<view::PatcherComponent *>(patcherComponent);
    if (canvas && box)
        if (view::BoxComponent *bc = canvas->boxComponentFromBox(box))
            makePrototypeButton(bc);
}

void PatcherClickScreen::makePrototypeButton(view::BoxComponent *boxComponent)
{
    if (!trackingBox)
        return;
    juce::Component::SafePointer<PatcherClickScreen> self(this);
    juce::Component::SafePointer<juce::Component> bc(boxComponent);
    const t_atom answer = callHandler(trackingBox, "specialcount");
    // A number of 0 means no button. The screen and the box component are tested first, since the
    // handler has just run.
    if (!self || !bc || atom_gettype(&answer) != ATOM_LONG || atom_getlong(&answer) == 0)
        return;
    prototypeButton = std::make_unique<PrototypeButtonComponent>(boxComponent, atom_getlong(&answer), this);
    addAndMakeVisible(prototypeButton.get());
    prototypeButton->updateComponentBounds();
}

// Nothing tells the screen when a marked box without a button is freed, so the pointer is checked
// on use and dropped once stale. Go through this before reading trackingBox.
t_object *PatcherClickScreen::liveTrackingBox()
{
    if (trackingBox && !isLiveBoxOfPatcher(trackingBox))
        trackingBox = nullptr;
    return trackingBox;
}

/* The button is inside one of its own calls: hidden now, deleted later. */
void PatcherClickScreen::dropPrototypeButtonLater()
{
    if (!prototypeButton)
        return;
    prototypeButton->setVisible(false);
    // release() empties the member at once, so a new button can be made before the old one is
    // deleted. Being hidden also keeps the old one from reporting its box's end a second time.
    juce::MessageManager::callAsync([button = prototypeButton.release()] { delete button; });
}

void PatcherClickScreen::markedBoxComponentGoing()
{
    caption = nullptr;
    trackingBox = nullptr;
    dropPrototypeButtonLater();
    repaint();
}

// The mark is removed before the handler is called, so whatever the handler does starts from an
// unmarked screen. The button is still on the call stack, hence the delayed delete.
void PatcherClickScreen::prototypeButtonClickedFor(view::BoxComponent *boxComponent)
{
    caption = nullptr;
    trackingBox = nullptr;
    dropPrototypeButtonLater();
    juce::Component::SafePointer<PatcherClickScreen> self(this);
    const t_atom answer = callHandler(boxComponent ? boxComponent->getObject() : nullptr, "specialclick");
    if (self && atom_gettype(&answer) == ATOM_LONG && atom_getlong(&answer) != 0)
        repaint();
}

void PatcherClickScreen::paint(juce::Graphics &g)
{
    if (!liveTrackingBox())
        return;
    t_rect r{};
    if (jbox_get_patching_rect(trackingBox, &r) != ZOV_ERR_NONE)
        return;
    // Canvas units into this screen's pixels (the canvas may be scrolled and zoomed).
    double x = r.x, y = r.y, w = r.width, h = r.height;
    if (auto *canvas = dynamic_cast<view::PatcherComponent *>(patcherComponent)) {
        int left = 0, top = 0, right = 0, bottom = 0;
        // Both corners are converted and the size is taken from their difference, so it follows
        // the zoom: corners at 20 and 220 give a width of 200.
        canvas->getZoomController()->canvasToComponentPosition(this, r.x, r.y, left, top);
        canvas->getZoomController()->canvasToComponentPosition(this, r.x + r.width, r.y + r.height, right, bottom);
        x = left, y = top, w = right - left, h = bottom - top;
    }
    g.setColour(juce::Colours::white);
    // The outline stands 4 pixels outside the box on all sides: a box at x 10 and 100 wide is
    // framed from 6 to 114.
    g.drawRoundedRectangle(float(x - 4), float(y - 4), float(w + 8), float(h + 8), 4.0f, 2.0f);
    if (!caption)
        return;
    const juce::Font font = prototypeFont();
    const juce::String text = juce::String::fromUTF8(caption->s_name);
    const double tw = font.getStringWidthFloat(text);
    // Centres the caption under the box. With x 10, w 100 and a text 40 wide, cx is 40; the dark
    // plate runs from 37 to 87 and the text starts at 42.
    const double cx = x + w / 2 - tw / 2;
    g.setColour(juce::Colours::black.withAlpha(0.75f));
    g.fillRoundedRectangle(float(cx - 3), float(y + h + 2), float(tw + 10), font.getHeight() + 3, 4.0f);
    g.setColour(juce::Colours::white);
    g.setFont(font);
    g.drawText(text, juce::roundToInt(cx + 2), juce::roundToInt(y + h + 4), juce::roundToInt(tw + 4),
               juce::roundToInt(font.getHeight()), juce::Justification::left, false);
}

void PatcherClickScreen::componentMovedOrResized(juce::Component &c, bool, bool resized)
{
    if (&c != patcherComponent)
        return;
    setBounds(0, 0, c.getWidth(), c.getHeight());
    // The handler hears of new sizes only; a mere move of the canvas stops here.
    if (!resized || !handler)
        return;
    t_atom size[2];
    atom_setfloat(size, c.getWidth());
    atom_setfloat(size + 1, c.getHeight());
    t_atom unused;
    object_method_typed(handler, gensym("resizeaction"), 2, size, &unused);
}

/* The prototype button. */

PrototypeButtonComponent::PrototypeButtonComponent(view::BoxComponent *bc, t_atom_long n, PatcherClickScreen *cs)
    : ZoomableComponent(bc->getZoomController()), boxComponent(bc), clickScreen(cs), number(n), watched(bc)
{
    const juce::Font font = prototypeFont();
    textWidth = font.getStringWidth(juce::String(number));
    textHeight = juce::roundToInt(font.getHeight());
    shadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {0, 0}));
    setComponentEffect(&shadow);
    // The button follows its box as a listener, since it is a child of the screen and does not
    // move with the box by itself.
    boxComponent->addComponentListener(this);
    setInterceptsMouseClicks(true, false);
}

PrototypeButtonComponent::~PrototypeButtonComponent()
{
    // The effect is a member of the button, so the component must let go of it before the members
    // are destroyed.
    setComponentEffect(nullptr);
    if (watched)
        watched->removeComponentListener(this);
}

// Centres the button on the middle of the box's top edge. For a box at 100, 50 and 60 wide, with a
// text of 16 by 16, W is 30 and H is 22, which puts the button at 115, 39. Once the box is gone,
// the values passed in are used instead.
void PrototypeButtonComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    if (watched)
        boxComponent->getBoundsCanvasRelative(x, y, w, h);
    const double W = textWidth + 14, H = textHeight + 6;
    x = x + w / 2 - W / 2;
    y = y - H / 2;
    w = W;
    h = H;
}

void PrototypeButtonComponent::componentMovedOrResized(juce::Component &, bool, bool)
{
    // The listener is set up in the constructor, before the button has a parent; until then there
    // is nothing to place it in.
    if (watched && getParentComponent())
        updateComponentBounds();
}

void PrototypeButtonComponent::componentBeingDeleted(juce::Component &c)
{
    c.removeComponentListener(this);
    // Keeps the destructor and later mouse calls from using a box that no longer exists.
    watched = nullptr;
    // The box goes: its mark and this button with it.
    if (isVisible())
        clickScreen->markedBoxComponentGoing();
}

void PrototypeButtonComponent::paint(juce::Graphics &g, const juce::AffineTransform &)
{
    // The padding of 14 and 6 must match getBoundsCanvasRelative(), or the ellipse no longer fills
    // the button's bounds.
    const float W = float(textWidth + 14), H = float(textHeight + 6);
    if (pressed)
        g.setOrigin(1, 1);
    g.setColour(hover ? colour.darker(0.4f) : colour);
    g.fillEllipse(0, 0, W, H);
    g.setColour(juce::Colours::white);
    g.setFont(prototypeFont());
    g.drawText(juce::String(number), juce::Rectangle<float>(0, 0, W, H), juce::Justification::centred, false);
}

void PrototypeButtonComponent::mouseEnter(const juce::MouseEvent &)
{
    hover = true;
    repaint();
    box::boxServices().writeClueMessage(gensym("objectpalette"), gensym("protobutton"));
}

void PrototypeButtonComponent::mouseExit(const juce::MouseEvent &)
{
    hover = false;
    repaint();
    box::boxServices().showClue(-1, "", "");
}

void PrototypeButtonComponent::mouseDown(const juce::MouseEvent &)
{
    pressed = true;
    repaint();
}

void PrototypeButtonComponent::mouseUp(const juce::MouseEvent &e)
{
    pressed = false;
    repaint();
    // A press that ends outside the button is no click.
    if (e.mouseWasClicked() && contains(e.getPosition()) && watched)
        clickScreen->prototypeButtonClickedFor(boxComponent);
}

} // namespace zov::window
