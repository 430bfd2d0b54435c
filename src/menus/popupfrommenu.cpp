#include "menus/popupfrommenu.h"

#include "menus/menulayer.h"

namespace {

t_jrgba g_itemTextColour{0, 0, 0, 1}; /* of the last menu made from a model; main thread */

} // namespace

extern "C" {

t_jpopupmenu *jpopupmenu_makefromjmenu(t_jmenu *menu, t_jrgba itemtextcolor, t_jrgba headercolor)
{
    g_itemTextColour = itemtextcolor;
    t_jpopupmenu *popup = jpopupmenu_create();
    jpopupmenu_setheadercolor(popup, &headercolor);
    if (menu && menu->m_items)
        for (t_jmenuitem *item : *menu->m_items)
            jpopupmenu_addjmenuitem(item, popup);
    return popup;
}

void jpopupmenu_addjmenuitem(t_jmenuitem *item, t_jpopupmenu *popup)
{
    if (!item || !popup)
        return;
    if (item->i_kind == JMENUITEM_SEPARATOR) {
        jpopupmenu_addseperator(popup);
        return;
    }
    // The item's own record in its platform menu holds what the menu shows now.
    t_jm *shown = item->i_parent ? zov::menus::itemAt(item->i_parent->m_platform, item->i_position) : nullptr;
    if (!shown)
        return;
    const char *text = shown->text ? shown->text->s_name : "";
    if (shown->header)
        jpopupmenu_addheader(popup, text);
    else
        jpopupmenu_additem(popup, static_cast<int>(item->i_id), text, &g_itemTextColour, shown->checked != 0,
                           item->i_enabled ? 0 : 1, nullptr);
}

} // extern "C"
