/*
 * Shows a menu as a pop-up for a window and then runs the choice. The window is the target while
 * the menu is open, and the popup target is its "getassoc" object if it has that method. Both are
 * put back before the command runs, since jmenu_process sets the target again itself.
 */
#include "menus/popup.h"

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "menus/menumodel.h"
#include "menus/runcommand.h"
#include "object/objects.h"

extern "C" {

t_atom_long jmenu_popup(t_jmenu *menu, t_object *window, long x, long y, t_symbol *name)
{
    if (!menu || !menu->m_items)
        return 0;
    long suggested = 0;
    // The position of the first item whose command has this name becomes the suggested one;
    // without a match it stays 0.
    if (name)
        for (t_jmenuitem *item : *menu->m_items)
            if (item != zov::menus::sharedSeparator() && item->i_command && item->i_command->c_name == name) {
                suggested = item->i_position;
                break;
            }
    t_object *previousTarget = zov::menus::popupTarget();
    t_atom_long id = 0;
    {
        zov::menus::TargetWindow target(window);
        if (window && zgetfn(window, gensym("getassoc")))
            zov::menus::setPopupTarget(static_cast<t_object *>(object_method(window, gensym("getassoc"))));
        id = sysmenu_cmdid_popup(menu->m_platform, x, y, suggested);
        zov::menus::setPopupTarget(previousTarget);
    }
    return id ? jmenu_process(id, window) : 0;
}

} // extern "C"
