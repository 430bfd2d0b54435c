/*
 * Shows the tabs of a patcher, each page being the canvas of a patcher view. updateTabs rebuilds
 * the row from the patcher's tab list, reusing the TabData of unchanged entries so that their
 * views survive, and dropping the rest. The other methods find a tab's data by its content
 * component, not by its position. A newly selected tab reaches currentTabChanged, which activates
 * its view and gives the focus back to the component that last had it; two flags hold this off
 * while code changes the row itself. A tab named "?" sends a menu request instead of being
 * selected.
 */
#include "window/patchertabbed.h"

#include <algorithm>

#include "editing/controller.h"
#include "graphics/jpopupmenu.h"
#include "patcher/controllerseam.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patchertabs.h"
#include "view/patcherview.h"
#include "zov/translationlookup.h"

namespace zov::window {

namespace {

juce::Component *canvasOfTabView(t_object *view)
{
    // Stays null if there is no view or the view writes nothing, and updateTabs then leaves the
    // tab out.
    juce::Component *c = nullptr;
    if (view)
        object_method(view, zov::sym("patchercomponent"), &c);
    return c;
}

t_object *holderOf(t_object *view)
{
    t_object *w = nullptr;
    if (view)
        object_method(view, zov::sym("getholder"), &w);
    return w;
}

juce::String tabNameOf(t_patchertabimpl *entry)
{
    t_symbol *name = object_attr_getsym(entry, zov::sym("tabname"));
    return juce::String::fromUTF8(name ? name->s_name : "");
}

} // namespace

// An entry for another patcher gets a view of its own, made inside the owner's holder. An entry
// without a patcher, or with the owner's own, shares the owner's view, and the destructor tells
// the two cases apart by comparing tabView with ownerView.
TabData::TabData(t_object *owner, t_patchertabimpl *e) : ownerView(owner), entry(e)
{
    patcher = e ? e->tabpatcher : nullptr;
    if (patcher && patcher != patcherview_get_patcher(owner)) {
        t_atom args[3];
        atom_setobj(args, patcher);
        atom_setsym(args + 1, zov::sym("jwind"));
        atom_setobj(args + 2, holderOf(owner));
        tabView = static_cast<t_object *>(object_new_typed(zov::sym("nobox"), zov::sym("patcherview"), 3, args));
        if (tabView)
            object_method(tabView, zov::sym("vis"));
    } else {
        tabView = owner;
    }
    content = canvasOfTabView(tabView);
}

TabData::~TabData()
{
    // A tab's view goes with its patcher when that is freed first, and its canvas with it.
    if (tabView && tabView != ownerView && content)
        object_free(tabView);
}

PatcherTabBarButton::PatcherTabBarButton(const juce::String &name, juce::TabbedButtonBar &bar)
    : juce::TabBarButton(name, bar), menuTab_(name == "?")
{
    // Acts on the press, so the menu opens at once and not on release.
    if (menuTab_)
        setTriggeredOnMouseDown(true);
}

void PatcherTabBarButton::clicked(const juce::ModifierKeys &modifiers)
{
    if (menuTab_) {
        if (auto *tabs = findParentComponentOfClass<PatcherTabbedComponent>())
            tabs->popupMenuClickOnTab(getIndex(), getButtonText());
        // Returning before the base class's clicked keeps the "?" tab from being selected.
        return;
    }
    juce::TabBarButton::clicked(modifiers);
}

void TabbedButtonBarMouseListener::mouseDown(const juce::MouseEvent &e)
{
    // The listener is also attached to the bar's children, so clicks on the tab buttons arrive
    // here too; ordinary ones are left to the buttons.
    if (!e.mods.isPopupMenu())
        return;
    t_object *patcher = patcherview_get_patcher(tabs_.getView());
    if (!patcher)
        return;
    juce::PopupMenu menu;
    menu.addItem(1, juce::String::fromUTF8(str_tr("Show Root Patcher on Tab")), true,
                 object_attr_getlong(patcher, zov::sym("showrootpatcherontab")) != 0);
    // The menu is asynchronous and may outlast the component, so the callback holds a SafePointer.
    // A dismissed menu reports 0.
    juce::Component::SafePointer<PatcherTabbedComponent> alive(&tabs_);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&bar_).withMousePosition(),
                       [alive](int chosen) {
                           if (chosen == 1 && alive)
                               alive->toggleRootOnTab();
                       });
}

PatcherTabbedComponent::PatcherTabbedComponent(t_object *view)
    : juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop), view_(view)
{
    setOutline(0);
    holder_ = holderOf(view);
    // The bar takes clicks on its empty part too (the toolkit's leaves them to what lies below).
    getTabbedButtonBar().setInterceptsMouseClicks(true, true);
    // True adds the listener for nested children as well, which takes in the tab buttons.
    mouseListener_ = std::make_unique<TabbedButtonBarMouseListener>(*this, getTabbedButtonBar());
    getTabbedButtonBar().addMouseListener(mouseListener_.get(), true);
    // Needed for globalFocusChanged, which records where the focus was in each tab.
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

PatcherTabbedComponent::~PatcherTabbedComponent()
{
    juce::Desktop::getInstance().removeFocusChangeListener(this);
    getTabbedButtonBar().removeMouseListener(mouseListener_.get());
    mouseListener_.reset();
    {
        // Keeps currentTabChanged from activating a view while the tabs are being taken down.
        const juce::ScopedValueSetter<bool> quiet(rebuilding_, true);
        clearTabs();
    }
    // Comes after clearTabs, so that the tabs have let go of the canvases before the views that
    // own them are freed.
    tabData_.clear();
}

// The change goes through the patcher's controller as one named transaction, not straight to the
// attribute. Without a controller nothing happens.
void PatcherTabbedComponent::toggleRootOnTab()
{
    t_object *patcher = patcherview_get_patcher(view_);
    t_object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (!controller)
        return;
    t_atom value;
    atom_setlong(&value, object_attr_getlong(patcher, zov::sym("showrootpatcherontab")) ? 0 : 1);
    jpatchercontroller_begintransaction(controller, str_tr("Show Root Patcher on Tab"));
    jpatchercontroller_setpatcherattr(controller, zov::sym("showrootpatcherontab"), 1, &value);
    jpatchercontroller_endtransaction(controller);
}

TabData *PatcherTabbedComponent::dataForContent(juce::Component *content)
{
    // A canvas that has been deleted reads as null in its TabData, and the check of content keeps
    // a null argument from matching it.
    for (auto &d : tabData_)
        if (content && d->content.getComponent() == content)
            return d.get();
    return nullptr;
}

void PatcherTabbedComponent::updateTabs()
{
    auto *patcher = reinterpret_cast<t_jpatcher *>(patcherview_get_patcher(view_));
    if (!patcher)
        return;
    // Read before clearTabs, after which there is no current content to look up. The view may be
    // freed further down, so the pointer is only compared from then on and not followed.
    t_object *remembered = getCurrentTabPatcherview();
    const juce::ScopedValueSetter<bool> quiet(rebuilding_, true);
    // Everything is marked for removal first; entries still in the list lose the mark below, and
    // what keeps it is erased after the loop.
    for (auto &d : tabData_)
        d->pendingFree = true;
    clearTabs();
    addedCount_ = 0;
    for (t_patchertabimpl *entry : zov::patcher::patcherTabs(patcher)) {
        auto found = std::find_if(tabData_.begin(), tabData_.end(), [entry](const std::unique_ptr<TabData> &d) {
            // Both must match, since an entry that now points to another patcher needs a new view.
            return d->entry == entry && d->patcher == entry->tabpatcher;
        });
        TabData *data = nullptr;
        if (found != tabData_.end()) {
            data = found->get();
            data->pendingFree = false;
        } else {
            tabData_.push_back(std::make_unique<TabData>(view_, entry));
            data = tabData_.back().get();
        }
        // The data is kept but gets no tab. If the second of three entries has no canvas, the
        // other two become tabs 0 and 1, so a tab index is not an index into tabData_.
        if (!data->content)
            continue;
        // False leaves the canvas with its view: the tab component must not delete it.
        addTab(tabNameOf(entry), juce::Colours::white, data->content.getComponent(), false, addedCount_);
        resized();
        ++addedCount_;
    }
    // Runs backwards so that an erase does not shift the items still to be visited.
    for (auto i = tabData_.size(); i-- > 0;)
        if (tabData_[i]->pendingFree)
            tabData_.erase(tabData_.begin() + static_cast<std::ptrdiff_t>(i));
    // If the remembered view has no tab any more the lookup gives -1, which max turns into the
    // first tab.
    const int index = remembered ? std::max(0, getIndexForPatcherview(remembered)) : 0;
    // Switched off early, because the selection below is meant to activate the view. The setter
    // still restores the earlier value on return.
    rebuilding_ = false;
    if (getNumTabs() > 0) {
        // Selecting the same index sends nothing: the rebuilt tab is shown again by hand.
        if (getCurrentTabIndex() == index)
            currentTabChanged(index, getTabNames()[index]);
        else
            setCurrentTabIndex(index, true);
    }
}

t_object *PatcherTabbedComponent::getCurrentTabPatcherview()
{
    if (TabData *d = dataForContent(getCurrentContentComponent()))
        return d->tabView;
    return nullptr;
}

t_object *PatcherTabbedComponent::getPatcherviewForTab(int index)
{
    if (TabData *d = dataForContent(getTabContentComponent(index)))
        return d->tabView;
    return nullptr;
}

int PatcherTabbedComponent::getIndexForPatcherview(t_object *view)
{
    for (int i = 0; i < getNumTabs(); ++i)
        if (getPatcherviewForTab(i) == view)
            return i;
    return -1;
}

// Without data for the current tab, the main view is activated in its place. The application
// object is then told that this holder is the active window, whichever tab is shown.
void PatcherTabbedComponent::activateCurrentTabPatcherview()
{
    TabData *d = dataForContent(getCurrentContentComponent());
    t_object *target = d ? d->tabView : view_;
    if (target)
        object_method(target, zov::sym("activate"), reinterpret_cast<void *>(static_cast<t_atom_long>(1)));
    if (t_object *app = static_cast<t_object *>(zov::sym("zov")->s_thing); app && holder_)
        object_attr_setobj(app, zov::sym("activewindow"), holder_);
    if (d && d->lastFocused)
        d->lastFocused->grabKeyboardFocus();
}

void PatcherTabbedComponent::currentTabChanged(int, const juce::String &)
{
    if (rebuilding_ || inTabMenu_)
        return;
    activateCurrentTabPatcherview();
}

void PatcherTabbedComponent::popupMenuClickOnTab(int index, const juce::String &name)
{
    if (name != "?" || inTabMenu_)
        return;
    TabData *d = dataForContent(getTabContentComponent(index));
    juce::TabBarButton *button = getTabbedButtonBar().getTabButton(index);
    if (!d || !button)
        return;
    const juce::Rectangle<int> at = button->getScreenBounds();
    const int previous = getCurrentTabIndex();
    // Makes currentTabChanged ignore both switches of the bar below. The "?" tab is shown as
    // selected only while the message runs, and then the previous tab is restored.
    inTabMenu_ = true;
    getTabbedButtonBar().setCurrentTabIndex(index, false);
    // The owner view gets the button's left and bottom edge in screen coordinates, so a menu can
    // open right under it.
    object_method(d->ownerView, zov::sym("tabmenu"), const_cast<char *>(name.toRawUTF8()),
                  reinterpret_cast<void *>(static_cast<t_atom_long>(at.getX())),
                  reinterpret_cast<void *>(static_cast<t_atom_long>(at.getBottom())));
    getTabbedButtonBar().setCurrentTabIndex(previous, false);
    inTabMenu_ = false;
}

// Only focus inside the current page is recorded. When it goes elsewhere, or nowhere, the tab
// keeps its last component, to which activateCurrentTabPatcherview returns.
void PatcherTabbedComponent::globalFocusChanged(juce::Component *focused)
{
    juce::Component *content = getCurrentContentComponent();
    if (!focused || !content || !content->isParentOf(focused))
        return;
    if (TabData *d = dataForContent(content))
        d->lastFocused = focused;
}

juce::TabBarButton *PatcherTabbedComponent::createTabButton(const juce::String &name, int)
{
    return new PatcherTabBarButton(name, getTabbedButtonBar());
}

// Lists the tabs that the bar has hidden for lack of room, leaving out "?". If there are none, no
// menu is shown.
void PatcherTabbedComponent::showExtraItemsMenu(juce::Component &button)
{
    juce::TabbedButtonBar &bar = getTabbedButtonBar();
    t_jpopupmenu *menu = jpopupmenu_create();
    jpopupmenu_setstandardstyle(menu, 1, 0, 0);
    bool any = false;
    for (int i = 0; i < bar.getNumTabs(); ++i) {
        juce::TabBarButton *tab = bar.getTabButton(i);
        if (!tab || tab->isVisible() || tab->getButtonText() == "?")
            continue;
        // Item numbers start at 1 because 0 means nothing was chosen: tab 4 is item 5, and
        // choosing it selects 5 - 1 = 4.
        jpopupmenu_additem(menu, i + 1, tab->getButtonText().toRawUTF8(), nullptr, i == getCurrentTabIndex(), 0, nullptr);
        any = true;
    }
    const juce::Rectangle<int> at = button.getScreenBounds();
    juce::Component::SafePointer<PatcherTabbedComponent> alive(this);
    const int chosen =
        any ? jpopupmenu_popup_belowrect(menu, t_rect{double(at.getX()), double(at.getY()), double(at.getWidth()),
                                                      double(at.getHeight())},
                                         0)
            : 0;
    jpopupmenu_destroy(menu);
    // alive is tested first, since the component, and the bar with it, may have gone while the
    // menu was open.
    if (alive && chosen > 0 && chosen <= bar.getNumTabs())
        setCurrentTabIndex(chosen - 1, true);
}

void PatcherTabbedComponent::paint(juce::Graphics &g)
{
    // The bar's own look paints its background; the area behind it takes the look's colour.
    juce::Graphics::ScopedSaveState clip(g);
    // Without the clip fillAll would paint the page area as well as the bar.
    g.reduceClipRegion(getTabbedButtonBar().getBounds());
    g.fillAll(findColour(juce::ResizableWindow::backgroundColourId));
}

} // namespace zov::window
