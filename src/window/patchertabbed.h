/* The tabs of a patcher window: while the patcher's tab list is not empty the frame shows a
   tabbed component in place of the canvas, one tab per entry, each showing the canvas of a
   view of the entry's patcher (the window's own view for the window's own patcher). A tab
   named "?" is a menu button; a right-click on the bar offers "Show Root Patcher on Tab".
   Main thread only. */
#ifndef ZOV_WINDOW_PATCHERTABBED_H
#define ZOV_WINDOW_PATCHERTABBED_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "kernel/types.h"
#include "toolkit/lookandfeel.h"

struct _patchertabimpl;

namespace zov::window {

class PatcherTabbedComponent;

/* One tab: the entry, the view that shows its patcher (owned unless it is the window's own
   view), that view's canvas and the component in it that last had the keyboard focus. */
struct TabData {
    TabData(t_object *ownerView, _patchertabimpl *entry);
    ~TabData();
    TabData(const TabData &) = delete;
    TabData &operator=(const TabData &) = delete;

    t_object *ownerView;
    _patchertabimpl *entry;
    t_object *tabView = nullptr;
    /* The tab view's canvas: gone when that view was freed with its patcher. */
    juce::Component::SafePointer<juce::Component> content;
    juce::Component::SafePointer<juce::Component> lastFocused;
    bool pendingFree = false;
    /* The entry's patcher, as it was when the tab was made. */
    t_object *patcher = nullptr;
};

class PatcherTabBarButton : public juce::TabBarButton {
public:
    PatcherTabBarButton(const juce::String &name, juce::TabbedButtonBar &bar);
    bool isMenuTab() const { return menuTab_; }
    void clicked(const juce::ModifierKeys &modifiers) override;

private:
    bool menuTab_;
};

/* Right-clicks on the tab bar: the one-item menu "Show Root Patcher on Tab". */
class TabbedButtonBarMouseListener : public juce::MouseListener {
public:
    TabbedButtonBarMouseListener(PatcherTabbedComponent &tabs, juce::TabbedButtonBar &bar) : tabs_(tabs), bar_(bar) {}
    void mouseDown(const juce::MouseEvent &e) override;

private:
    PatcherTabbedComponent &tabs_;
    juce::TabbedButtonBar &bar_;
};

class PatcherTabbedComponent : public juce::TabbedComponent,
                               public juce::FocusChangeListener,
                               public zov::toolkit::TabExtrasMenu {
public:
    explicit PatcherTabbedComponent(t_object *view);
    ~PatcherTabbedComponent() override;

    void updateTabs();
    t_object *getCurrentTabPatcherview();
    t_object *getPatcherviewForTab(int index);
    int getIndexForPatcherview(t_object *view);
    void activateCurrentTabPatcherview();
    t_object *getView() const { return view_; }
    /* Toggles the patcher's "showrootpatcherontab" through its editing controller (undoable). */
    void toggleRootOnTab();

    void paint(juce::Graphics &g) override;
    void currentTabChanged(int index, const juce::String &name) override;
    void popupMenuClickOnTab(int index, const juce::String &name) override;
    void globalFocusChanged(juce::Component *focused) override;
    juce::TabBarButton *createTabButton(const juce::String &name, int index) override;
    /* The overflow menu: the tabs whose buttons do not show, but the "?" tab. */
    void showExtraItemsMenu(juce::Component &button) override;

private:
    TabData *dataForContent(juce::Component *content);

    t_object *holder_ = nullptr;
    t_object *view_;
    std::vector<std::unique_ptr<TabData>> tabData_;
    int addedCount_ = 0;
    std::unique_ptr<TabbedButtonBarMouseListener> mouseListener_;
    bool inTabMenu_ = false;
    bool rebuilding_ = false;
};

} // namespace zov::window

#endif
