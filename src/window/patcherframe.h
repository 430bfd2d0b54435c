/* The content of a patcher window: around the canvas (or the tabs that replace it) four
   toolbars, three bar containers under the top toolbar (format palette, find bar, message
   bar), the sidebar drawer with its divider and an optional click screen. Changes of bars,
   drawer or toolbar mode move the whole window on the desktop's animator so that the canvas
   keeps its place on the screen. Main thread only, except updateObtrusiveErrors, which may be
   called from any thread and reads the records on the main thread. */
#ifndef ZOV_WINDOW_PATCHERFRAME_H
#define ZOV_WINDOW_PATCHERFRAME_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

#include "kernel/types.h"
#include "toolkit/favoritesave.h"
#include "view/viewframe.h"
#include "window/framebars.h"
#include "window/messagebar.h"
#include "window/patchertoolbar.h"

namespace zov::window {

class PatcherTabbedComponent;

using zov::toolkit::FavoriteSaveComponent;

/* The find bar is another layer's: it is made here by a factory (none: no find bar). The
   view drives it when the component is also a zov::view::ViewFindBar. */
using FindBarMaker = juce::Component *(*)(t_object *view);
void setFindBarMaker(FindBarMaker maker);

/* Whether the native window of a top-level component fills its display (full screen or kiosk). */
bool nativeWindowIsFullScreen(juce::Component &topLevel);

class PatcherFrameComponent : public juce::Component,
                              public juce::ComponentListener,
                              public juce::ChangeListener,
                              public MessageBarComponentListener,
                              public DividerComponentListener,
                              public zov::view::ViewFrame,
                              private juce::AsyncUpdater {
public:
    static constexpr int kTabBarDepth = 26;

    explicit PatcherFrameComponent(t_object *owner);
    ~PatcherFrameComponent() override;

    void layout();
    void setToolbarMode(int mode, bool animate) override;
    int getToolbarMode() const { return toolbarMode_; }
    void toolbarChanged() override;
    void invalidateToolbar() override;
    void updateToolbarTimers() override;
    PatcherToolbarComponent *getPatcherToolbarComponent(int position);
    juce::Component *getToolbarItemForCommand(t_symbol *command);
    void notifyToolbarPinChanged(PatcherToolbarComponent *toolbar);
    void cancelCurrentWindowAnimation();
    void setFindVisible(bool show, bool selectAll) override;
    bool isFindVisible() const override;
    zov::view::ViewFindBar *findBar() override { return dynamic_cast<zov::view::ViewFindBar *>(findBar_.get()); }
    bool showTabOf(t_object *view) override;
    juce::Component *toolbarItemFor(t_symbol *command, int &position) override;
    bool isFormatPaletteVisible() const;
    void showFavoriteSave(t_object *owner);
    t_object *getActivePatcherview();
    juce::Component *getActivePatcherComponent();
    void updateTabs() override;
    void openDrawer(juce::Component *content) override;
    void updateDrawerButtonState(t_symbol *) {}
    int getDrawerWidth() const override;
    bool isDrawerOpen() const override { return drawerOpen_; }
    void updateObtrusiveErrors() override;
    void addClickScreen(t_object *target, long left, long top, long right, long bottom) override;
    void removeClickScreen() override;
    void adjustPatcherRectForSave(t_rect &r);
    juce::Rectangle<int> getBoundsForPatcherComponentBounds(juce::Rectangle<int> r);
    juce::Rectangle<int> getBoundsForPatcherAndVisibleBars();
    juce::Rectangle<int> getMonitorRectReducedByWindowBorders(juce::Rectangle<int> r);
    int getHeightOfTopBarsThatCurrentlyConsumePatcherSpace() const;
    int getHeightOfAllTopBars() const;
    int getHeightOfTopBarsThatShouldHideWithTheTopPatcherToolbar() const;
    bool anyTopBarsHaveFocus() const;
    int getToolbarHeightForLayout(const PatcherToolbarComponent &toolbar) const;
    int getToolbarWidthForLayout(const PatcherToolbarComponent &toolbar) const;

    /* What the view asks (viewframe.h). */
    juce::Component &frameComponent() override { return *this; }
    juce::Rectangle<int> boundsForCanvasBounds(juce::Rectangle<int> r) override
    {
        return getBoundsForPatcherComponentBounds(r);
    }
    void adjustRectForSave(t_rect &r) override { adjustPatcherRectForSave(r); }
    t_object *currentTabView() override;
    juce::Component *tabsComponent() override;

    void paint(juce::Graphics &g) override;
    void resized() override;
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    void messageBarClicked(MessageBarComponent *bar) override;
    void messageBarClearButtonClicked(MessageBarComponent *bar) override;
    void messageBarLinkButtonClicked(MessageBarComponent *bar, juce::Button *button) override;
    void changeListenerCallback(juce::ChangeBroadcaster *) override;
    void dividerBarDragStart() override;
    void dividerBarDragStop() override {}

    t_object *getOwner() const { return owner_; }
    MessageBarComponent &getMessageBar() { return *messageBar_; }
    PatcherFrameBarContainerComponent &getBarContainer(int index) { return *containers_[static_cast<size_t>(index)]; }
    PatcherFrameComponentFocusContainer &getFocusContainer() { return *focus_; }
    DrawerComponent *getDrawer() { return drawer_.get(); }
    DividerComponent *getDivider() { return divider_.get(); }
    PatcherTabbedComponent *getTabs() { return tabs_.get(); }
    juce::Component *getFindBar() { return findBar_.get(); }
    PatcherFrameClickScreenComponent *getClickScreen() { return clickScreen_.get(); }
    FavoriteSaveComponent &getFavoriteSave() { return *favoriteSave_; }
    bool isAnimating() const { return animating_; }
    juce::Component *getAnimationSubject() const { return subject_; }
    int getWidthCut() const { return widthCut_; }
    /* The window animation's length in ms, as last started (0: a jump). */
    int lastAnimationDuration() const { return lastDuration_; }

private:
    void handleAsyncUpdate() override;
    void showObtrusiveErrors();
    void updateWindowBounds();
    juce::Component *canvasOrTabs() const;
    juce::BorderSize<int> barsAround() const;
    void sizeClickScreen();
    bool drawerResizeGesture(bool fullScreen) const;

    t_object *owner_;
    juce::Component::SafePointer<juce::Component> canvas_;
    std::unique_ptr<PatcherTabbedComponent> tabs_;
    std::unique_ptr<MessageBarComponent> messageBar_;
    std::unique_ptr<juce::Component> findBar_;
    std::unique_ptr<PatcherFrameComponentFocusContainer> focus_;
    std::array<std::unique_ptr<PatcherToolbarComponent>, 4> toolbars_;
    int toolbarMode_ = 1;
    std::unique_ptr<DividerComponent> divider_;
    std::unique_ptr<DrawerComponent> drawer_;
    bool animating_ = false;
    juce::Component *subject_ = nullptr;
    bool drawerOpen_ = false;
    bool cachedFullScreen_ = false;
    bool modeChange_ = false;
    juce::Rectangle<int> savedCanvas_;
    int widthCut_ = 0;
    juce::Point<int> viewBefore_, viewAfter_;
    std::unique_ptr<PatcherFrameClickScreenComponent> clickScreen_;
    std::array<long, 4> clickEdges_{}; // top, left, bottom, right
    std::unique_ptr<FavoriteSaveComponent> favoriteSave_;
    std::array<std::unique_ptr<PatcherFrameBarContainerComponent>, 3> containers_;
    bool inLayout_ = false;
    int lastDuration_ = 0;
    juce::Component *animatedWindow_ = nullptr;
};

/* Fills the view's frame maker: every "jwind" view gets a frame. */
void installFrames();

} // namespace zov::window

#endif
