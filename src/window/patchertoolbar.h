/* The four toolbars of a patcher window's frame, on the toolkit's Toolbar: their items made from
   the interface file's toolbar definitions (`PatcherToolbarItemFactory`), the item states polled
   every 333 ms while the window is active, the dynamic mode's slides in and out at the window's
   edge, the pin that fixes a toolbar in place (stored in the patcher) and the menu that removes
   or adds items. Main thread only. */
#ifndef ZOV_WINDOW_PATCHERTOOLBAR_H
#define ZOV_WINDOW_PATCHERTOOLBAR_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "kernel/types.h"
#include "window/toolbarbutton.h"

namespace zov::window {

class PatcherFrameComponent;
class PatcherToolbarComponent;

class PatcherToolbarItemFactory : public juce::ToolbarItemFactory {
public:
    static constexpr int kMarginId = 1074;

    PatcherToolbarItemFactory(PatcherToolbarComponent &toolbar, t_symbol *set, int position);
    void getAllToolbarItemIds(juce::Array<int> &ids) override;
    void getDefaultItemSet(juce::Array<int> &ids) override;
    juce::ToolbarItemComponent *createItem(int id) override;
    /* Asks every item's definition for its state, in the active view. */
    void updateToolbar();
    const std::vector<void *> &definitions() const { return definitions_; }
    /* The toolkit's id of a spacer name ("-" -1, " " -2, "--" -3, ":" -4), else 0. */
    static int spacerId(t_symbol *name);

private:
    PatcherToolbarComponent &toolbar_;
    int position_;
    std::vector<void *> definitions_;
    std::vector<t_symbol *> names_;
};

/* A square that keeps the ends of a vertical toolbar free; it draws nothing. */
class PatcherToolbarMarginComponent : public juce::ToolbarItemComponent {
public:
    PatcherToolbarMarginComponent();
    bool getToolbarItemSizes(int depth, bool, int &preferred, int &minimum, int &maximum) override;
    void paintButtonArea(juce::Graphics &, int, int, bool, bool) override {}
    void contentAreaChanged(const juce::Rectangle<int> &) override {}
};

class PatcherToolbarPinComponent : public juce::Component, public ToolbarCaptionContainer {
public:
    explicit PatcherToolbarPinComponent(PatcherToolbarComponent &toolbar);
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void expand();

private:
    PatcherToolbarComponent &toolbar_;
};

/* Watches the pointer over the whole frame: an unpinned toolbar of the dynamic mode slides in
   150 ms after the pointer enters its area and out 400 ms after it leaves. */
class PatcherToolbarPatcherComponentMouseListener : public juce::MouseListener,
                                                    public juce::ComponentListener,
                                                    public juce::Timer {
public:
    static constexpr int kShowDelayMs = 150;
    static constexpr int kHideDelayMs = 400;

    explicit PatcherToolbarPatcherComponentMouseListener(PatcherToolbarComponent &toolbar);
    ~PatcherToolbarPatcherComponentMouseListener() override;
    bool isScreenPositionInActivationArea(juce::Point<int> p) const;
    void activateIfMouseEventIsInRange(const juce::MouseEvent &e);
    /* The same for a screen position and button state (what a mouse event carries). */
    void activateAt(juce::Point<int> screen, bool leftButtonDown);
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    void timerCallback() override;
    bool pendingShow() const { return show_; }

private:
    void notePointerOver(const juce::MouseEvent &e);

    PatcherToolbarComponent &toolbar_;
    bool show_ = false;
};

/* Opens the edit menu on a right-click or Control-click on an item. */
class PatcherToolbarEditorMouseListener : public juce::MouseListener {
public:
    explicit PatcherToolbarEditorMouseListener(PatcherToolbarComponent &toolbar) : toolbar_(toolbar) {}
    void mouseDown(const juce::MouseEvent &e) override;

private:
    PatcherToolbarComponent &toolbar_;
};

/* Tests answer the edit menu themselves: the chosen id, 0 for none (null: the menu is shown
   asynchronously and the choice applied when it comes). */
using ToolbarMenuShower = int (*)(juce::PopupMenu &menu, juce::Rectangle<int> target, bool above, bool left);
void setToolbarMenuShower(ToolbarMenuShower shower);

class PatcherToolbarComponent : public juce::Toolbar, public juce::Timer {
public:
    enum Position { bottom = 0, top = 1, left = 2, right = 3 };
    static constexpr int kThickness = 34;
    static constexpr int kRefreshMs = 333;
    static constexpr int kSlideMs = 250;

    PatcherToolbarComponent(PatcherFrameComponent &frame, int position);
    ~PatcherToolbarComponent() override;

    int getPosition() const { return position_; }
    /* The side flag of the position: 8 bottom, 2 top, 1 left, 4 right. */
    int getSideFlag() const;
    bool isPinned() const { return pinned_; }
    /* The pinned state alone, without the frame's notice or the items' check (the frame's layout
       tests set it on toolbars of their own size). */
    void setPinned(bool pinned) { pinned_ = showing_ = pinned; }
    bool isToolbarShowing() const { return showing_; }
    int numItems() const { return getNumItems(); }
    /* In the dynamic mode an unpinned toolbar keeps the bounds of its own slide. */
    bool isSlidIn() const;
    PatcherFrameComponent &getFrame() const { return frame_; }
    t_symbol *getSetName() const { return set_; }
    PatcherToolbarItemFactory *getFactory() const { return factory_.get(); }
    PatcherToolbarPinComponent *getPin() const { return pin_.get(); }
    PatcherToolbarPatcherComponentMouseListener &getPatcherListener() { return *patcherListener_; }
    int getLockCount() const { return lockCount_; }
    bool isPointerOver() const { return pointerOver_; }
    void setPointerOver(bool over);
    int64_t getLastCaptionExit() const { return lastCaptionExit_; }
    void setLastCaptionExit(int64_t ms) { lastCaptionExit_ = ms; }
    t_object *getActivePatcherview() const;

    void toolbarChanged();
    void init();
    void updateToolbar();
    void updateTimer();
    void setToolbarPinned(bool pinned, bool notify);
    void setAllToolbarsPinned(bool pinned);
    void showDynamicToolbar(bool animate);
    void hideDynamicToolbar(bool animate);
    void updateToolbarBounds(int milliseconds);
    juce::Rectangle<int> getBoundsForDynamicLayout() const;
    bool shouldToolbarBeShowing() const;
    void lockDynamicToolbar(bool lock);
    juce::ToolbarItemComponent *getToolbarItemComponent(t_symbol *name) const;
    bool isWindowActive() const;
    bool captionWouldBeOverTabs() const;
    t_symbol *getPinnedPatcherAttributeName() const;
    bool getPatcherToolbarPinnedAttribute() const;
    bool getPatcherToolbarPinnedLastSave(t_object *patcher) const;
    /* The names the edit menu would offer to add, in definition order. */
    std::vector<void *> getItemsToAdd() const;
    void showEditMenu(juce::Point<int> screen, PatcherToolbarItemComponent *item);
    void getEditMenuPosition(juce::Point<int> screen, juce::Rectangle<int> &target, bool &above, bool &left) const;
    void positionPin();
    int findMidpointSpaceBetweenIcons() const;

    int getLength() const noexcept override;
    void mouseDown(const juce::MouseEvent &) override {}
    void paint(juce::Graphics &g) override;
    void resized() override;
    void moved() override;
    void timerCallback() override;

private:
    PatcherFrameComponent &frame_;
    t_symbol *set_ = nullptr;
    int position_;
    std::unique_ptr<PatcherToolbarItemFactory> factory_;
    int activationMargin_ = 4;
    bool pinned_ = true;
    bool showing_ = true;
    int lockCount_ = 0;
    std::unique_ptr<PatcherToolbarPatcherComponentMouseListener> patcherListener_;
    bool windowActiveCache_ = false;
    std::unique_ptr<PatcherToolbarPinComponent> pin_;
    bool pointerOver_ = false;
    std::unique_ptr<PatcherToolbarEditorMouseListener> editorListener_;
    int64_t lastCaptionExit_ = -1000000;
};

} // namespace zov::window

#endif
