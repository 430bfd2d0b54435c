/* "jpatcherholder": a borderless, rounded, always-on-top window holding one patcher view as a
   modal panel, and the click screen laid over its canvas that turns the user's pointing,
   clicking and typing over boxes into questions to a handler object (which no class of this
   program answers: the code that opens a holder brings its own). Dragging on empty space moves
   the window; a marked box may carry a numbered prototype button. Main thread only. */
#ifndef ZOV_WINDOW_PATCHERHOLDER_H
#define ZOV_WINDOW_PATCHERHOLDER_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "kernel/types.h"
#include "toolkit/zoomablecomponent.h"

namespace zov::view {
class BoxComponent;
}

namespace zov::window {

class PatcherClickScreen;

/* A window without title bar, white at alpha 0.4 behind a rounded fill of its background. */
class RoundedResizableWindow : public juce::ResizableWindow {
public:
    RoundedResizableWindow(const juce::String &name, bool addToDesktop);
    void paint(juce::Graphics &g) override;
    void resized() override;
    /* What the rounded rectangle is filled with. */
    virtual juce::Colour fillColour() const { return getBackgroundColour(); }
};

class JPatcherHolderComponent : public RoundedResizableWindow {
public:
    /* Holder options the handler answers to "holderoptions". */
    static constexpr t_atom_long kResizable = 1, kKeepAspect = 4;

    JPatcherHolderComponent(t_object *view, t_object *target, t_object *handler);
    ~JPatcherHolderComponent() override;

    void vis();
    void invis();
    /* The content rectangle in screen coordinates (the bounds less the border). */
    void setrect(const t_rect &r);
    t_rect getrect();

    bool keyPressed(const juce::KeyPress &key) override;
    void focusGained(FocusChangeType) override {}
    void focusLost(FocusChangeType) override {}
    void focusOfChildComponentChanged(FocusChangeType) override;
    void inputAttemptWhenModal() override;
    int getDesktopWindowStyleFlags() const override;
    /* The held patcher's background; black at alpha 0.5 without a view or patcher. */
    juce::Colour fillColour() const override;

    PatcherClickScreen *getClickScreen() const { return clickScreen.getComponent(); }
    juce::ComponentBoundsConstrainer *getAspectConstrainer() const { return constrainer.get(); }
    /* The patcher component back to its view, untouched (the view deletes it). */
    void releasePatcherComponent();

    t_object *const view, *const target, *const handler;

private:
    void hideAfterClose();

    /* Keys typed into the held canvas (which the view focuses) come to the click screen first
       and stop there: a held patcher is driven by its handler, not edited. */
    struct HeldKeys : juce::KeyListener {
        explicit HeldKeys(JPatcherHolderComponent &h) : holder(h) {}
        bool keyPressed(const juce::KeyPress &key, juce::Component *) override;
        JPatcherHolderComponent &holder;
    } heldKeys{*this};
    juce::Component::SafePointer<juce::Component> keysFrom[2];
    juce::Component::SafePointer<PatcherClickScreen> clickScreen;
    std::unique_ptr<juce::ComponentBoundsConstrainer> constrainer;
    bool closing = false;
};

class PrototypeButtonComponent;

class PatcherClickScreen : public juce::Component, public juce::ComponentListener {
public:
    /* Covers the patcher component as its child, which deletes it. */
    PatcherClickScreen(juce::Component *holder, juce::Component *patcherComponent, t_object *target,
                       t_object *handler, t_object *view);
    ~PatcherClickScreen() override;

    void mouseMove(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    bool keyPressed(const juce::KeyPress &key) override;
    void resized() override {}
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    /* The covered canvas going takes the screen with it. */
    void componentBeingDeleted(juce::Component &c) override;

    /* "invisaction" to the handler. */
    void invis();
    /* What the holder's "vis" starts from: nothing hovered, captioned or marked, no button. */
    void clearTracking();
    void prototypeButtonClickedFor(view::BoxComponent *boxComponent);
    /* The marked box's component is being deleted (its button tells). */
    void markedBoxComponentGoing();

    /* The handler's answer (the long 0 without a handler). */
    t_atom callHandler(t_object *box, const char *selector, const t_atom *extra = nullptr);

    t_object *getTrackingBox() const { return trackingBox; }
    t_symbol *getCaption() const { return caption; }
    PrototypeButtonComponent *getPrototypeButton() const { return prototypeButton.get(); }
    juce::Component *getHoveredBoxComponent() const { return hoveredBoxComponent.getComponent(); }
    /* The clock of key presses, in milliseconds (tests set their own). */
    static void setClock(juce::uint32 (*now)());

private:
    view::BoxComponent *boxUnderMouse(const juce::MouseEvent &e);
    void pressed(const juce::MouseEvent &e, bool twice);
    void assignTrackingBox(t_object *box);
    void makePrototypeButton(view::BoxComponent *boxComponent);
    void closeFromGesture(t_object *told);
    bool isLiveBoxOfPatcher(t_object *o) const;
    /* The marked box, forgotten once it is no box of the held patcher any more. */
    t_object *liveTrackingBox();
    void dropPrototypeButtonLater();

    t_object *const target;
    juce::Component *const holder;
    t_object *const handler, *const view;
    juce::ComponentDragger dragger;
    bool draggingWindow = false;
    t_object *trackingBox = nullptr;
    t_symbol *caption = nullptr;
    juce::Component::SafePointer<juce::Component> pressedBoxComponent;
    juce::Component *patcherComponent; /* null once the canvas is going */
    juce::Component::SafePointer<juce::Component> hoveredBoxComponent;
    std::unique_ptr<PrototypeButtonComponent> prototypeButton;
    juce::uint32 lastKeyTime = 0;
    bool keyPressedYet = false;
    int lastMouseX = -1, lastMouseY = -1;
};

/* A numbered ellipse centred on the top edge of a marked box; its click goes to the click
   screen. Follows the box component while both live. */
class PrototypeButtonComponent : public toolkit::ZoomableComponent, public juce::ComponentListener {
public:
    PrototypeButtonComponent(view::BoxComponent *boxComponent, t_atom_long number, PatcherClickScreen *clickScreen);
    ~PrototypeButtonComponent() override;

    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void mouseDown(const juce::MouseEvent &) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    void componentBeingDeleted(juce::Component &c) override;

    t_atom_long getNumber() const { return number; }
    bool isHovered() const { return hover; }

private:
    int textWidth = 0, textHeight = 0;
    juce::Colour colour{juce::uint8(102), juce::uint8(124), juce::uint8(46), juce::uint8(255)};
    bool hover = false, pressed = false;
    view::BoxComponent *boxComponent;
    juce::DropShadowEffect shadow;
    PatcherClickScreen *clickScreen;
    t_atom_long number;
    juce::Component::SafePointer<juce::Component> watched;
};

/* What both holders read: the background of the view's patcher (black at alpha 0.5 without a
   view or patcher), and a rectangle given to "setrect" (false when a value is not finite; the
   rest kept in X11's 16-bit range, sizes not below 0). */
juce::Colour heldPatcherBackground(t_object *view);
bool holderRectGiven(const t_rect *r, t_rect &out);

/* Registers "jpatcherholder" in "nobox", once. */
void jpatcherholder_initclass();
/* The holder component of a "jpatcherholder" object, else null. */
JPatcherHolderComponent *patcherHolderComponent(t_object *holder);

} // namespace zov::window

#endif
