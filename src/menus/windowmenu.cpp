#include "menus/windowmenu.h"

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "menus/generated.h"
#include "menus/runcommand.h"
#include "object/objects.h"
#include "window/jwind.h"

namespace {

t_symbol *sym(const char *s) { return gensym(s); }

char g_editMenuOverride = 0; /* s_interface_editmenuoverride */

/* The paste-from lists of the three clippings families: the patcher's context menu that shows
   one, its enumerating command, and whether it was built since the file database last changed. */
struct PasteFromList {
    const char *menu;
    const char *command;
    char built;
};
PasteFromList g_pasteFrom[] = {{"patchercontextmenu_box", "pastefrom_box", 0},
                               {"patchercontextmenu_dsp.ulk", "pastefrom_dsp.ulk", 0},
                               {"patchercontextmenu_vor.ulk", "pastefrom_vor.ulk", 0}};

void enableEditCommands()
{
    for (const char *name : {"cut", "copy", "paste", "undo", "redo", "selectall"})
        jmenu_command_enable(sym(name), 1);
}

} // namespace

namespace zov::menus {

void forgetPasteFromLists()
{
    for (PasteFromList &list : g_pasteFrom)
        list.built = 0;
}

} // namespace zov::menus

extern "C" {

void interface_update_enuerated_menus(t_jmenu *menu)
{
    if (!menu)
        return;
    for (PasteFromList &list : g_pasteFrom) {
        if (menu->m_name != sym(list.menu) || list.built)
            continue;
        list.built = 1;
        jmenu_command_invalidate(sym(list.command), nullptr, static_cast<t_object *>(sym("zov")->s_thing));
    }
}

void interface_editmenuoverride_enable(long flag) { g_editMenuOverride = static_cast<char>(flag); }

void interface_setmenus_default(void)
{
    jmenu_command_enableall_fortarget(sym("owner"), 0);
    jmenu_command_enableall_fortarget(sym("window"), 0);
    if (g_editMenuOverride)
        enableEditCommands();
}

void interface_setmenus_forwindow(t_object *window, t_jm *platformmenu)
{
    if (g_editMenuOverride) {
        interface_setmenus_default();
        return;
    }
    if (t_object *target = jmenu_gettargetwind())
        window = target;
    t_jmenu *menu = platformmenu ? zov::menus::menuOfPlatform(platformmenu) : nullptr;
    if (!menu)
        return;
    t_object *assoc = nullptr;
    if (window) {
        if (zov::window::isWindowObject(window))
            jmenu_command_enableall_fortarget(sym("window"), 1);
        else
            interface_setmenus_default();
        if (zgetfn(window, sym("getassoc")))
            assoc = static_cast<t_object *>(object_method(window, sym("getassoc")));
        bool canClose = zgetfn(window, sym("canclose")) && object_method(window, sym("canclose"));
        jmenu_command_enable(sym("close"), canClose ? 1 : 0);
        jmenu_command_enable(sym("selectwindow"), window != jwind_gettopwindow() ? 1 : 0);
    } else {
        interface_setmenus_default();
    }
    jmenu_update(menu, assoc);
    if (menu->m_name == sym("windowmenu") || menu->m_name == sym("windowsubmenu"))
        jmenu_command_invalidate(sym("window"), nullptr, nullptr);
}

} // extern "C"
