/*
 * Gives each top-level window a menu-bar model of its own, which passes questions and choices on
 * to the one shared model together with the window they came from. barFor makes this forwarder the
 * first time it is asked for a window and keeps it in g_bars. When the main menu changes,
 * mainMenuChanged points the kept forwarders at the new model and has the open windows set up
 * their bars again. Both take effect only once installWindowMenuBars has registered them.
 */
#include "menus/windowmenubar.h"

#include <map>
#include <memory>

#include "files/uistandins.h"
#include "menus/menumodel.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"

using zov::window::ZovTopLevelWindow;

namespace zov::menus {

namespace {

/* A window's forwarder goes when the window does (after its bar, which listens to it). */
class Owned : private juce::ComponentListener {
public:
    Owned(ZovTopLevelWindow &window, ZovMenuModel *shared) : window_(window), bar_(window, shared)
    {
        window_.addComponentListener(this);
    }
    ~Owned() override { window_.removeComponentListener(this); }
    ZovWindowMenuBar &bar() { return bar_; }

private:
    void componentBeingDeleted(juce::Component &) override;
    ZovTopLevelWindow &window_;
    ZovWindowMenuBar bar_;
};

std::map<ZovTopLevelWindow *, std::unique_ptr<Owned>> g_bars;

void Owned::componentBeingDeleted(juce::Component &)
{
    // No member may be used after the erase. The destructor it runs removes the listener a second
    // time, which then finds nothing to remove.
    ZovTopLevelWindow *window = &window_;
    window_.removeComponentListener(this);
    g_bars.erase(window); /* deletes this */
}

juce::MenuBarModel *barFor(ZovTopLevelWindow &window)
{
    ZovMenuModel *shared = mainMenu();
    if (!shared)
        return nullptr;
    auto found = g_bars.find(&window);
    if (found == g_bars.end())
        found = g_bars.emplace(&window, std::make_unique<Owned>(window, shared)).first;
    // A kept forwarder may hold an earlier model; show returns at once when the model is the same.
    found->second->bar().show(shared);
    return &found->second->bar();
}

/* Every window takes the new main menu, or loses its bar. */
void mainMenuChanged(ZovMenuModel *shared)
{
    // Forwarders come first, so none still listens to the old model when the windows set up their
    // bars.
    for (auto &[window, owned] : g_bars)
        owned->bar().show(shared);
    const long count = jwind_getcount();
    for (long i = 0; i < count; ++i)
        if (ZovTopLevelWindow *window = zov::window::topLevelOf(jwind_getat(i)))
            window->setUpMenuBar();
}

} // namespace

void installWindowMenuBars()
{
    zov::window::setMenuBarMaker(&barFor);
    setMainMenuListener(&mainMenuChanged);
}

ZovWindowMenuBar *menuBarOf(ZovTopLevelWindow &window)
{
    // Only looks: unlike barFor, it makes no forwarder for a window that has none.
    auto found = g_bars.find(&window);
    return found == g_bars.end() ? nullptr : &found->second->bar();
}

} // namespace zov::menus

ZovWindowMenuBar::ZovWindowMenuBar(ZovTopLevelWindow &window, ZovMenuModel *shared) : window_(window)
{
    show(shared);
}

// Showing nothing takes this object off the shared model's listeners, which would otherwise keep a
// pointer to a destroyed bar.
ZovWindowMenuBar::~ZovWindowMenuBar() { show(nullptr); }

void ZovWindowMenuBar::show(ZovMenuModel *shared)
{
    if (shared == shared_)
        return;
    // The old model must still be alive here, since this bar is removed from its listeners before
    // the new one is taken.
    if (shared_)
        shared_->removeListener(this);
    shared_ = shared;
    if (shared_)
        shared_->addListener(this);
    menuItemsChanged();
}

t_object *ZovWindowMenuBar::windowObject() const { return window_.windowObject(); }

juce::StringArray ZovWindowMenuBar::getMenuBarNames() { return shared_ ? shared_->getMenuBarNames() : juce::StringArray(); }

juce::PopupMenu ZovWindowMenuBar::getMenuForIndex(int index, const juce::String &)
{
    return shared_ ? shared_->menuForWindow(index, window_.windowObject()) : juce::PopupMenu();
}

void ZovWindowMenuBar::menuItemSelected(int id, int)
{
    if (shared_)
        shared_->itemChosen(id, window_.windowObject());
}

void ZovWindowMenuBar::menuItemHighlighted(int id, int index)
{
    if (shared_)
        shared_->menuItemHighlighted(id, index);
}

void ZovWindowMenuBar::menuClosed()
{
    if (shared_)
        shared_->menuClosed();
}
