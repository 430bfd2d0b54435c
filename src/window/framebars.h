/* The small components a window frame builds its layout with: the edge-following positioner,
   the bar containers that slide the find and message bars down under the top toolbar, the
   sidebar drawer with its divider, the focus container that holds everything inside the
   frame, and the click screen over the patcher area. Main thread only. */
#ifndef ZOV_WINDOW_FRAMEBARS_H
#define ZOV_WINDOW_FRAMEBARS_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "kernel/types.h"

namespace zov::window {

class PatcherFrameComponent;

/* Keeps one edge of a component on an edge of a reference (both children of one parent). */
class ComponentPositioner : public juce::ComponentListener {
public:
    enum ReferenceEdge { left = 0, right = 1, top = 2, bottom = 3 };
    enum PositioningMode { follow = 0, attach = 1 };

    ComponentPositioner(juce::Component &reference, juce::Component &positioned, ReferenceEdge edge,
                        PositioningMode mode);
    ~ComponentPositioner() override;

    void setOffset(int offset) { offset_ = offset; }
    int getOffset() const { return offset_; }
    /* Where the positioned component goes now. */
    juce::Rectangle<int> targetBounds() const;
    void updateBounds();

    void componentMovedOrResized(juce::Component &, bool, bool) override { updateBounds(); }

private:
    juce::Component::SafePointer<juce::Component> reference_;
    juce::Component::SafePointer<juce::Component> positioned_;
    ReferenceEdge edge_;
    PositioningMode mode_;
    int offset_ = 0;
};

/* Slides one bar down under the component above it; hidden, the bar lies tucked under it. */
class PatcherFrameBarContainerComponent : public juce::Component {
public:
    PatcherFrameBarContainerComponent(juce::Component &leftToolbar, juce::Component &above,
                                      juce::Component &rightToolbar, juce::Component *bar);
    ~PatcherFrameBarContainerComponent() override;

    /* A bar removed leaves a picture of itself, so that the container can slide it away. */
    void setBarComponent(juce::Component *bar);
    juce::Component *getBarComponent() const { return bar_; }
    void animateBar(bool show, int milliseconds);
    bool isShownFlag() const { return shown_; }
    /* Shown: it has a bar and its vertical offset is 0. */
    bool isBarShown() const { return bar_ != nullptr && shown_; }
    bool hasSnapshot() const { return snapshot_.isValid(); }
    void updatePositions();

    void resized() override;
    void paint(juce::Graphics &g) override;

private:
    void setOffsetFromShown();

    bool shown_ = false;
    juce::Component *bar_ = nullptr;
    std::unique_ptr<ComponentPositioner> left_, vertical_, right_;
    juce::Image snapshot_;
};

class DividerComponentListener {
public:
    virtual ~DividerComponentListener() = default;
    virtual void dividerBarDragStart() = 0;
    virtual void dividerBarDragStop() = 0;
};

/* The grip left of the drawer: dragging it left widens the drawer. */
class DividerComponent : public juce::Component {
public:
    static constexpr int kWidth = 6;
    DividerComponent(juce::Component *target, DividerComponentListener *listener);

    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void mouseDown(const juce::MouseEvent &) override;
    void mouseDrag(const juce::MouseEvent &) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;

private:
    juce::Rectangle<int> startBounds_;
    juce::Component::SafePointer<juce::Component> target_;
    DividerComponentListener *listener_;
};

/* The sidebar: it shows one content component and keeps its width in the drawer controller. */
/* The sidebar: a row of tabs (the controller's "tabs"; a click asks the controller for that
   tab's view, the active one drawn lit) over the content the controller gave it. */
class DrawerComponent : public juce::Component {
public:
    static constexpr int kTabHeight = 22;

    DrawerComponent(PatcherFrameComponent &frame, t_object *controller);
    void setContentComponent(juce::Component *content);
    juce::Component *getContentComponent() const { return content_.getComponent(); }
    /* The view frees its controller before its frame: from then on the width is kept nowhere. */
    void forgetController()
    {
        controller_ = nullptr;
        tabs_.repaint();
    }
    void resized() override;

    /* The tabs' titles and their places along the row (what a click there chooses). */
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> tabPlaces() const;

private:
    struct TabBar : juce::Component {
        explicit TabBar(DrawerComponent &drawer) : drawer(drawer) {}
        void paint(juce::Graphics &g) override;
        void mouseUp(const juce::MouseEvent &e) override;
        DrawerComponent &drawer;
    };
    std::vector<t_symbol *> titles() const;

    PatcherFrameComponent &frame_;
    juce::Component::SafePointer<juce::Component> content_;
    t_object *controller_;
    TabBar tabs_{*this};
};

/* The one child that fills the frame; it hands the keyboard focus to the descendant that had it. */
class PatcherFrameComponentFocusContainer : public juce::Component, public juce::FocusChangeListener {
public:
    explicit PatcherFrameComponentFocusContainer(PatcherFrameComponent &frame);
    ~PatcherFrameComponentFocusContainer() override;

    void focusGained(FocusChangeType) override;
    void globalFocusChanged(juce::Component *focused) override;
    void focusOfChildComponentChanged(FocusChangeType) override;
    juce::Component *lastFocused() const { return lastFocused_.getComponent(); }

private:
    PatcherFrameComponent &frame_;
    juce::Component::SafePointer<juce::Component> lastFocused_;
};

/* Over the patcher area: a press tells the target "clickinscreen" (a panel that closes then). */
class PatcherFrameClickScreenComponent : public juce::Component {
public:
    PatcherFrameClickScreenComponent(PatcherFrameComponent &frame, t_object *target);
    ~PatcherFrameClickScreenComponent() override;
    void mouseDown(const juce::MouseEvent &) override;

private:
    PatcherFrameComponent &frame_;
    t_object *target_;
};

} // namespace zov::window

#endif
