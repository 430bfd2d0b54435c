/* The menu bar of every window with a title bar: one forwarder per window over the shared
   menu-bar model, knowing its window, so that a menu opened in a window is prepared for it and
   a choice there runs for it. Forwarders live as long as their windows. */
#ifndef ZOV_MENUS_WINDOWMENUBAR_H
#define ZOV_MENUS_WINDOWMENUBAR_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/types.h"

class ZovMenuModel;

namespace zov::window {
class ZovTopLevelWindow;
}

class ZovWindowMenuBar : public juce::MenuBarModel, private juce::MenuBarModel::Listener {
public:
    ZovWindowMenuBar(zov::window::ZovTopLevelWindow &window, ZovMenuModel *shared);
    ~ZovWindowMenuBar() override;

    /* The shared model shown (null shows nothing). */
    void show(ZovMenuModel *shared);
    ZovMenuModel *shared() const { return shared_; }
    t_object *windowObject() const;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int index, const juce::String &name) override;
    void menuItemSelected(int id, int index) override;
    /* The toolkit's bar tells of highlighted items and closed menus: passed to the shared
       model. */
    void menuItemHighlighted(int id, int index) override;
    void menuClosed() override;

private:
    /* The shared model's notice already came through the message loop: this bar's listeners
       hear it at once rather than through a message of each window's own. */
    void menuBarItemsChanged(juce::MenuBarModel *) override { handleAsyncUpdate(); }
    /* The toolkit's bar asks every menu again to flash a title after a command: dropped, a
       choice runs once, through menuItemSelected. */
    void menuCommandInvoked(juce::MenuBarModel *, const juce::ApplicationCommandTarget::InvocationInfo &) override {}

    zov::window::ZovTopLevelWindow &window_;
    ZovMenuModel *shared_ = nullptr;
};

namespace zov::menus {

/* Gives the windows their bars from now on (the window layer's maker and the main menu's
   listener). */
void installWindowMenuBars();
/* The forwarder of a window, or null. */
ZovWindowMenuBar *menuBarOf(zov::window::ZovTopLevelWindow &window);

} // namespace zov::menus

#endif
