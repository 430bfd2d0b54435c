/* "jpopupholder": the window class of patcher views shown as popovers. A borderless window
   showing the view inside a rounded frame, optionally with an arrow towards a toolbar button
   of another patcher window (the owner view), placed next to that button, kept on screen,
   moved along with the owner's window, animated as it opens and closes and, when asked,
   dismissed by a click outside. Settings come as attributes, usually from a dictionary given
   after the view. Main thread only. */
#ifndef ZOV_WINDOW_POPOVERHOLDER_H
#define ZOV_WINDOW_POPOVERHOLDER_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "kernel/types.h"

namespace zov::window {

/* Keeps a follower where it was against the top-level window of the followed component: moved
   by what the chosen edges of that window move, brought to the front and shown with it. */
class WindowFollower : public juce::ComponentListener {
public:
    /* Edges: which of the followed window's edges move the follower. */
    enum Edges { left = 1, right = 2, top = 4, bottom = 8 };

    WindowFollower(juce::Component *follower, juce::Component *followed, int edges);
    ~WindowFollower() override;

    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    void componentBroughtToFront(juce::Component &c) override;
    void componentVisibilityChanged(juce::Component &c) override;
    void componentBeingDeleted(juce::Component &c) override;

    juce::Component *getFollowed() const { return followed; }
    void setEdges(int e) { edges = e; }
    int getEdges() const { return edges; }

private:
    juce::Component *const follower;
    juce::Component *followed;
    int edges;
    juce::Rectangle<int> lastBounds;
};

/* Where a popover goes next to a toolbar button. */
struct PopoverPlacement {
    juce::Rectangle<int> bounds;
    juce::Point<int> arrowTip;
    int arrowSide = 0; /* 0 arrow on the top edge, 1 left, 2 bottom, 3 right */
};

/* The popover's bounds placed by the button (screen rectangle; empty: none) of a toolbar on
   side `bar` (0 bottom, 1 top, 2 left, 3 right) of the owner view's rectangle. */
PopoverPlacement placeNearToolbarButton(juce::Rectangle<int> popover, juce::Rectangle<double> owner,
                                        juce::Rectangle<int> button, long bar, bool insideToolbar, bool arrow,
                                        int arrowSize, float toolbarOffset);

/* The popover's bounds moved onto the work area when not even its inner part (20 pixels in)
   shows there, and then off the button it would cover. */
juce::Rectangle<int> keepPopoverOnScreen(juce::Rectangle<int> popover, juce::Rectangle<int> button,
                                         juce::Rectangle<int> workArea);

/* The one-pixel strip at the edge a popover grows from (0 left, 1 top, 2 right, 3 bottom);
   any other edge leaves the bounds as they are. */
juce::Rectangle<int> collapsedPopoverBounds(juce::Rectangle<int> bounds, int growPos);

/* The drag container of what it shows, as a top-level window is of its own: a result or an
   icon dragged out of a popover can be let go over another window. */
class JPopupHolderComponent : public juce::Component, public juce::DragAndDropContainer {
public:
    explicit JPopupHolderComponent(t_object *view);
    ~JPopupHolderComponent() override;

    void vis(bool autodismiss);
    void invis();
    /* The patcher component on r (screen), the popover around it. */
    void setPatcherComponentBounds(juce::Rectangle<int> r);
    void setPatcherComponent(juce::Component *c);
    /* The patcher component back to its view, untouched (the view deletes it). */
    void releasePatcherComponent();
    juce::BorderSize<int> getBorderSize() const;
    void positionNearToolbarButton();
    void adjustBoundsToKeepOnScreen();
    void setupBorderPath(juce::Path &path) const;
    juce::Colour getBackgroundColour() const;

    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &) override {}
    void paint(juce::Graphics &g) override;
    void focusGained(FocusChangeType) override {}
    void focusLost(FocusChangeType) override {}
    void focusOfChildComponentChanged(FocusChangeType) override;
    void resized() override;
    void inputAttemptWhenModal() override;

    /* The settings ("ownerview" ... "followedges"). Numbers are clamped where they are set. */
    t_object *getOwnerView() const;
    void setOwnerView(t_object *v) { ownerView = v; }
    t_symbol *getToolbarCommand() const { return toolbarCommand; }
    void setToolbarCommand(t_symbol *s) { toolbarCommand = s; }
    bool followOwnerView = false, ignoreKeyPresses = false, positionInsideToolbar = false, canDragBackground = false;
    bool getDrawArrow() const { return drawArrow; }
    void setDrawArrow(bool on);
    bool getClickScreenBlocksMouse() const { return clickScreenBlocksMouse; }
    void setClickScreenBlocksMouse(bool on);
    float getBorderThickness() const { return borderThickness; }
    void setBorderThickness(float t);
    float getCornerSize() const { return cornerSize; }
    void setCornerSize(float c);
    juce::Colour getBorderColour() const { return borderColour; }
    void setBorderColour(juce::Colour c);
    float getToolbarOffset() const { return toolbarOffset; }
    void setToolbarOffset(float o);
    int getAnimationTime() const { return animationTime; }
    void setAnimationTime(double ms);
    int getAnimationGrowPos() const { return animationGrowPos; }
    void setAnimationGrowPos(int p) { animationGrowPos = p; }
    int getFollowEdges() const { return followEdges; }
    void setFollowEdges(int e);

    int getArrowSide() const { return arrowSide; }
    juce::Point<int> getArrowTip() const { return {arrowTipX, arrowTipY}; }
    WindowFollower *getFollower() const { return follower.get(); }
    juce::Component *getPatcherComponent() const { return patcherComponent; }
    juce::Component *getClickScreen() const { return clickScreen.get(); }

    t_object *const view;

private:
    void followComponent(juce::Component *c);
    void setupClickScreenComponent();
    void animateVisible();
    void animateInvisible();
    /* The button's screen rectangle and its toolbar's side, as the owner view answers. */
    juce::Rectangle<int> toolbarButton(long &bar) const;

    t_object *ownerView = nullptr;
    std::unique_ptr<WindowFollower> follower;
    juce::Component::SafePointer<juce::Component> patcherComponent;
    juce::Component::SafePointer<juce::Component> contentComponent;
    std::unique_ptr<juce::Component> clickScreen;
    bool closing = false, hiding = false;
    int dragStartX = 0, dragStartY = 0;
    t_symbol *toolbarCommand = nullptr;
    bool drawArrow = false;
    int arrowTipX = 0, arrowTipY = 0;
    int arrowSide = 0;
    int arrowSize = 16;
    bool wantsFocus = false, modal = false, clickScreenBlocksMouse = false;
    juce::Colour borderColour{juce::Colours::darkgrey};
    float borderThickness = 3.0f, cornerSize = 10.0f, toolbarOffset = 0.0f;
    int animationTime = 0, animationGrowPos = 0, followEdges = WindowFollower::left | WindowFollower::top;
};

/* Registers "jpopupholder" in "nobox", once. */
void jpopupholder_initclass();
/* The component of a "jpopupholder" object, else null. */
JPopupHolderComponent *popupHolderComponent(t_object *holder);

} // namespace zov::window

#endif
