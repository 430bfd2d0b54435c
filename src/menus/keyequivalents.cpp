/*
 * Finds the item whose key equivalent a key press types and runs it for a window. runKeyEquivalent
 * takes the main menu's model, or else an existing one, and tries its keys with keyMatches; the
 * first match decides. The matched item's parent menu is refreshed with the window as target
 * before the enabled state is read, and a disabled item still uses up the press.
 */
#include "menus/keyequivalents.h"

#include <cwctype>

#include "menus/jmenu.h"
#include "menus/menumodel.h"
#include "menus/runcommand.h"
#include "platform/x11window.h"
#include "platform/xdisplay.h"

namespace zov::menus {

namespace {

int lower(int c) { return static_cast<int>(std::towlower(static_cast<wint_t>(c))); }

} // namespace

bool keyMatches(const ZovMenuKey &key, const juce::KeyPress &press, bool super)
{
    const juce::ModifierKeys mods = press.getModifiers();
    if (mods.isShiftDown() != key.shift || mods.isAltDown() != key.alt || super != key.control)
        return false;
    // Without the command bit a function key alone can match: code 63236 gives fkey 1 and so
    // F1Key, 63270 gives 35.
    if (!key.command) {
        const int fkey = key.keyCode - 63235;
        return !mods.isCtrlDown() && fkey >= 1 && fkey <= 35 && press.getKeyCode() == juce::KeyPress::F1Key + fkey - 1;
    }
    if (!mods.isCtrlDown() || key.keyCode <= 0)
        return false;
    // The press is lowered but the stored code is not, so a letter's code must be lower case to
    // match.
    return lower(press.getKeyCode()) == key.keyCode || lower(static_cast<int>(press.getTextCharacter())) == key.keyCode;
}

bool runKeyEquivalent(t_object *w, const juce::KeyPress &press)
{
    ZovMenuModel *model = mainMenu() ? mainMenu() : existingModel();
    if (!model)
        return false;
    const bool super = (zov::platform::x11::keyPressModifiers() & zov::platform::XMod4Super) != 0;
    for (const auto &[id, key] : model->keys()) {
        if (!keyMatches(key, press, super))
            continue;
        t_jmenuitem *item = jmenuitem_fromid(id);
        if (item && item->i_parent) {
            t_jmenu *menu = item->i_parent;
            {
                TargetWindow target(w);
                updateMenu(menu->m_platform);
            }
            item = jmenuitem_fromid(id); /* the update may rebuild the menu */
            if (!item || !item->i_enabled)
                return true;
        }
        interface_process(id, w);
        return true;
    }
    return false;
}

} // namespace zov::menus
