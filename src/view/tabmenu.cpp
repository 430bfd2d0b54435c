#include "view/tabmenu.h"

#include "object/classes.h"
#include "object/objects.h"

namespace zov::view {

namespace {

TabMenuCall g_tabMenuCall = nullptr;

/* "tabmenu" (text, x, y): the tab bar passes the tab's name and the point below its button. */
void viewTabMenu(t_object *view, const char *name, t_atom_long x, t_atom_long y)
{
    if (g_tabMenuCall && view)
        g_tabMenuCall(view, name ? name : "", static_cast<long>(x), static_cast<long>(y));
}

} // namespace

void setTabMenuCall(TabMenuCall call) { g_tabMenuCall = call; }

void addTabMenuRow(t_class *c) { class_addmethod(c, zov::asMethod(&viewTabMenu), "tabmenu", ATOM_NOTCALLABLE, 0); }

} // namespace zov::view
