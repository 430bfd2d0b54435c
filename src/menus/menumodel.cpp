/* The menu-bar model and the menu layer's bar, key and pop-up operations. */
#include "menus/menumodel.h"

#include <algorithm>

#include "app/cluewindow.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "menus/commandclue.h"
#include "menus/jmenu.h"
#include "menus/runcommand.h"
#include "menus/windowmenu.h"
#include "object/objects.h"

namespace zov::menus {

namespace {

ZovMenuModel *g_current = nullptr; /* s_jm_current */
ZovMenuModel *g_main = nullptr;    /* the model the windows' bars show */
/* s_jm_bogusid: the numbers of items without a command id. A chosen number runs the command
   bound to it, so they turn back to 3000 before the edit commands' ids (4099) and the menus'
   own ids (4353 on): an item without an id must never run another item's command. */
constexpr t_atom_long kFirstBogusId = 3000;
t_atom_long g_bogusId = kFirstBogusId;

int nextBogusId()
{
    if (g_bogusId >= JMENU_ID_CUT)
        g_bogusId = kFirstBogusId;
    return static_cast<int>(g_bogusId++);
}
void (*g_mainListener)(ZovMenuModel *) = nullptr;

int modalPopup(const juce::PopupMenu &menu) { return juce::PopupMenu(menu).showMenu(juce::PopupMenu::Options()); }

PopupShower g_popupShower = &modalPopup;

/* The 0-based index of the entry with the result id within its own menu, submenus searched. */
bool indexWithin(const juce::PopupMenu &menu, int id, int &index)
{
    int i = 0;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next(); ++i) {
        const juce::PopupMenu::Item &item = it.getItem();
        if (item.itemID == id && !item.subMenu) {
            index = i;
            return true;
        }
        if (item.subMenu && indexWithin(*item.subMenu, id, index))
            return true;
    }
    return false;
}

void mainMenuChanged()
{
    if (g_mainListener)
        g_mainListener(g_main);
}

} // namespace

ZovMenuModel *currentModel()
{
    if (!g_current)
        g_current = new ZovMenuModel;
    return g_current;
}

ZovMenuModel *existingModel() { return g_current; }

ZovMenuModel *mainMenu() { return g_main; }

void setMainMenuListener(void (*changed)(ZovMenuModel *bar)) { g_mainListener = changed; }

void setPopupShower(PopupShower shower) { g_popupShower = shower ? shower : &modalPopup; }

void forgetPlatformMenu(t_jm *menu)
{
    if (g_current)
        g_current->forget(menu);
    if (g_main && g_main != g_current)
        g_main->forget(menu);
}

void updateMenu(t_jm *menu)
{
    static t_symbol *const updatemenu = gensym("updatemenu");
    auto *application = static_cast<t_object *>(gensym("zov")->s_thing);
    if (application && zgetfn(application, updatemenu)) {
        object_method(application, updatemenu, menu);
        return;
    }
    /* Until the application object answers "updatemenu", the menu is prepared here as it
       would prepare it. */
    interface_setmenus_forwindow(interface_gettopwindow(), menu);
}

} // namespace zov::menus

using namespace zov::menus;

ZovMenuModel::ZovMenuModel() { manager_.setFirstCommandTarget(this); }

ZovMenuModel::~ZovMenuModel() { manager_.setFirstCommandTarget(nullptr); }

juce::StringArray ZovMenuModel::getMenuBarNames()
{
    juce::StringArray names;
    for (t_jm *menu : menus_)
        names.add(juce::String::fromUTF8(menu->text->s_name));
    return names;
}

juce::PopupMenu ZovMenuModel::getMenuForIndex(int index, const juce::String &)
{
    return menuForWindow(index, interface_gettopwindow());
}

juce::PopupMenu ZovMenuModel::menuForWindow(int index, t_object *w)
{
    if (index < 0 || index >= static_cast<int>(menus_.size()))
        return {};
    t_jm *menu = menus_[static_cast<std::size_t>(index)];
    {
        TargetWindow target(w);
        updateMenu(menu);
    }
    /* The update may rebuild or remove menus of the bar. */
    if (index >= static_cast<int>(menus_.size()) || menus_[static_cast<std::size_t>(index)] != menu)
        return {};
    if (built_.size() < menus_.size())
        built_.resize(menus_.size());
    built_[static_cast<std::size_t>(index)] = jm_jucemenu(menu, this, false);
    return built_[static_cast<std::size_t>(index)];
}

void ZovMenuModel::menuItemSelected(int id, int) { itemChosen(id, interface_gettopwindow()); }

void ZovMenuModel::itemChosen(int id, t_object *w) { interface_process(id, w); }

/* The highlighted command's hint goes to the clue window; a closed menu leaves it empty. */
void ZovMenuModel::menuItemHighlighted(int id, int) { jmenu_showcmdclue(id); }

void ZovMenuModel::menuClosed() { jclue_clear(); }

juce::ApplicationCommandTarget *ZovMenuModel::getNextCommandTarget() { return nullptr; }

void ZovMenuModel::getAllCommands(juce::Array<juce::CommandID> &ids)
{
    for (t_atom_long id : commandIds_)
        ids.add(static_cast<juce::CommandID>(id));
}

void ZovMenuModel::getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo &info)
{
    info.setInfo("a command", "useful", "action", 0);
    if (const ZovMenuKey *key = keyFor(id))
        info.addDefaultKeypress(key->press.getKeyCode(), key->press.getModifiers());
    info.setActive(!(currentItem_ && !currentItem_->enabled));
    info.setTicked(currentItem_ && currentItem_->checked);
}

bool ZovMenuModel::perform(const InvocationInfo &) { return true; }

void ZovMenuModel::defineKeyPress(t_atom_long id, long kind, long key, long modifiers, long fkey)
{
    if (keys_.count(id))
        return;
    ZovMenuKey k;
    if (kind == 2) {
        k.keyCode = static_cast<int>(fkey + 63235);
    } else {
        k.keyCode = static_cast<int>(key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key);
        if (key > 127)
            k.keyCode = static_cast<int>(juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(key)));
        k.command = true;
    }
    k.shift = (modifiers & 1) != 0;
    k.alt = (modifiers & 2) != 0;
    k.control = (modifiers & 4) != 0;
    int mods = (k.shift ? juce::ModifierKeys::shiftModifier : 0) | (k.alt ? juce::ModifierKeys::altModifier : 0) |
               (k.command ? juce::ModifierKeys::commandModifier : 0);
    int code = kind == 2 ? juce::KeyPress::F1Key + static_cast<int>(fkey) - 1 : k.keyCode;
    k.press = juce::KeyPress(code, juce::ModifierKeys(mods), static_cast<juce::juce_wchar>(k.keyCode));
    keys_.emplace(id, k);
}

const ZovMenuKey *ZovMenuModel::keyFor(t_atom_long id) const
{
    auto found = keys_.find(id);
    return found == keys_.end() ? nullptr : &found->second;
}

void ZovMenuModel::addItemsWithCommands(t_jm *menu)
{
    thread_local std::vector<t_jm *> walking;
    if (!menu || !menu->items || std::find(walking.begin(), walking.end(), menu) != walking.end())
        return;
    walking.push_back(menu);
    for (t_jm *item : *menu->items) {
        if (item->commandid) {
            if (std::find(commandIds_.begin(), commandIds_.end(), item->commandid) == commandIds_.end())
                commandIds_.push_back(item->commandid);
        } else if (item->submenu) {
            addItemsWithCommands(item->submenu);
        }
    }
    walking.pop_back();
}

void ZovMenuModel::forget(t_jm *menu)
{
    for (std::size_t i = 0; i < menus_.size();)
        if (menus_[i] == menu) {
            menus_.erase(menus_.begin() + static_cast<std::ptrdiff_t>(i));
            if (i < built_.size())
                built_.erase(built_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    if (applicationMenu_ == menu)
        applicationMenu_ = nullptr;
    menuItemsChanged();
}

bool ZovMenuModel::insertMenu(t_jm *menu)
{
    static t_symbol *const apple = gensym("<apple>");
    if (menu->text == apple) {
        applicationMenu_ = menu;
    } else {
        if (menus_.size() >= maxMenus) {
            bug("sysmenu_insert: the menu bar holds %d menus; %s is not added", maxMenus, menu->text->s_name);
            return false;
        }
        menus_.push_back(menu);
    }
    addItemsWithCommands(menu);
    menuItemsChanged();
    return true;
}

void ZovMenuModel::registerCommands() { manager_.registerAllCommandsForTarget(this); }

juce::PopupMenu jm_jucemenu(t_jm *menu, ZovMenuModel *model, bool popup)
{
    /* A submenu that holds its own menu again is not entered twice. */
    thread_local std::vector<t_jm *> building;
    juce::PopupMenu m;
    if (!menu || !menu->items || std::find(building.begin(), building.end(), menu) != building.end())
        return m;
    building.push_back(menu);
    for (t_jm *item : *menu->items) {
        juce::String text = juce::String::fromUTF8(item->text->s_name);
        if (item->submenu) {
            m.addSubMenu(text, jm_jucemenu(item->submenu, model, popup), item->enabled != 0, nullptr,
                         item->checked != 0);
        } else if (item->separator) {
            m.addSeparator();
        } else if (item->header) {
            m.addSectionHeader(text);
        } else if (model && !popup && item->commandid && model->keyFor(item->commandid)) {
            /* An item with a key made after the bar was set is not known to the manager yet. */
            if (!model->manager_.getCommandForID(static_cast<juce::CommandID>(item->commandid))) {
                juce::ApplicationCommandInfo info(static_cast<juce::CommandID>(item->commandid));
                model->getCommandInfo(info.commandID, info);
                model->manager_.registerCommand(info);
            }
            model->currentItem_ = item;
            m.addCommandItem(&model->manager_, static_cast<juce::CommandID>(item->commandid), text);
            model->currentItem_ = nullptr;
        } else {
            int id = item->commandid ? static_cast<int>(item->commandid) : nextBogusId();
            m.addItem(id, text, item->enabled != 0, item->checked != 0);
        }
    }
    building.pop_back();
    return m;
}

extern "C" {

void jm_setshortcut(t_jm *, t_atom_long id, long kind, long key, long modifiers, long fkey)
{
    if (ZovMenuModel *model = existingModel())
        model->defineKeyPress(id, kind, key, modifiers, fkey);
}

void sysmenu_setshortcut(t_jm *menu, t_atom_long id, long, long kind, long key, long modifiers, long fkey, long)
{
    if (kind == 1 || kind == 2)
        jm_setshortcut(menu, id, kind, key, modifiers, fkey);
}

void jm_insertmenu(t_jm *menu, long position)
{
    if (position == -1 || !menu)
        return;
    currentModel()->insertMenu(menu);
}

void sysmenu_insert(t_jm *menu, long position) { jm_insertmenu(menu, position); }

void sysmenu_insertsubmenu(t_jm *menu) { jm_insertmenu(menu, -1); }

ZovMenuModel *jm_getbar(void) { return g_main ? g_main : g_current; }

ZovMenuModel *sysmenu_getbar(void) { return jm_getbar(); }

void jm_setbar(ZovMenuModel *bar)
{
    if (g_current && g_current != bar && g_main == g_current)
        g_main = nullptr;
    if (bar) {
        bar->registerCommands();
        g_main = bar;
    }
    g_current = bar;
    mainMenuChanged();
}

void sysmenu_setbar(ZovMenuModel *bar) { jm_setbar(bar); }

void sysmenu_clearbar(void)
{
    if (g_main == g_current)
        g_main = nullptr;
    g_current = nullptr;
    mainMenuChanged();
}

void jm_destroybar(ZovMenuModel *bar)
{
    if (!bar)
        return;
    if (g_main == bar) {
        g_main = nullptr;
        mainMenuChanged();
    }
    if (g_current == bar)
        g_current = nullptr;
    delete bar;
}

void sysmenu_destroybar(ZovMenuModel *bar) { jm_destroybar(bar); }

void jm_shutdown(void) { jm_destroybar(g_current); }

long jm_popup(t_jm *menu, void *, long, long, long wantid, long)
{
    if (!menu)
        return 0;
    updateMenu(menu);
    ZovMenuModel *model = currentModel();
    model->registerCommands();
    juce::PopupMenu built = jm_jucemenu(menu, model, true);
    int chosen = g_popupShower(built);
    if (chosen == 0)
        return 0;
    if (wantid)
        return chosen;
    int index = 0;
    return indexWithin(built, chosen, index) ? index : 0;
}

long sysmenu_popup(t_jm *menu, long a, long b, long defaultitem) { return jm_popup(menu, nullptr, a, b, 0, defaultitem); }

long sysmenu_cmdid_popup(t_jm *menu, long a, long b, long defaultitem)
{
    return jm_popup(menu, nullptr, a, b, 1, defaultitem);
}

} // extern "C"
