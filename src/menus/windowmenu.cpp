#include "menus/windowmenu.h"

#include <string>
#include <utility>

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "menus/generated.h"
#include "menus/runcommand.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "window/jwind.h"

namespace {

using zov::sym;

char g_editMenuOverride = 0; /* s_interface_editmenuoverride */

void enableEditCommands()
{
    for (const char *name : {"cut", "copy", "paste", "undo", "redo", "selectall"})
        jmenu_command_enable(sym(name), 1);
}

/* An object attribute of x, or null when x has none of that name. */
t_object *objectAttribute(t_object *x, const char *name)
{
    return x && object_attr_get(x, sym(name)) ? object_attr_getobj(x, sym(name)) : nullptr;
}

/* The Undo and Redo items name the step they would take ("Undo Move boxes"): the command's
   label, then the name of the top step of the history of the window's patcher (its view's
   "patcher", that patcher's "controller"). The refresh has just put the plain labels back,
   which a history without a step, or a step without a name, keeps. */
void nameHistorySteps(t_object *assoc)
{
    t_object *controller = objectAttribute(objectAttribute(assoc, "patcher"), "controller");
    if (!controller)
        return;
    const std::pair<const char *, const char *> steps[] = {{"undo", "topundoname"}, {"redo", "topredoname"}};
    for (const auto &[message, question] : steps) {
        t_jcommand *command = jcommand_lookup(sym(message));
        if (!command || !command->c_label || !zgetfn(controller, sym(question)))
            continue;
        const auto *name = static_cast<const char *>(object_method(controller, sym(question)));
        if (name && *name)
            jmenu_command_settext(command->c_name, (std::string(command->c_label->s_name) + " " + name).c_str());
    }
}

} // namespace

extern "C" {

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
        /* The top window is asked of the X server: only when there is an item to enable. */
        if (jcommand_lookup(sym("selectwindow")))
            jmenu_command_enable(sym("selectwindow"), window != jwind_gettopwindow() ? 1 : 0);
    } else {
        interface_setmenus_default();
    }
    jmenu_update(menu, assoc);
    nameHistorySteps(assoc);
    if (menu->m_name == sym("windowmenu") || menu->m_name == sym("windowsubmenu"))
        jmenu_command_invalidate(sym("window"), nullptr, nullptr);
}

} // extern "C"
