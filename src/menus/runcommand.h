/* Running commands (every way of choosing one ends in jmenuitem_process) and changing how a
   command's items look, by command name. Main thread only. */
#ifndef ZOV_MENUS_RUNCOMMAND_H
#define ZOV_MENUS_RUNCOMMAND_H

#include "kernel/appservices.h"
#include "menus/jmenu.h"
#include "zov/runcommand.h"

#ifdef __cplusplus
extern "C" {
#endif

short interface_process(t_atom_long id, t_object *window);
t_atom_long jmenu_command_process(t_jcommand *command, t_atom_long id, t_object *window);
t_atom_long jmenuitem_process(t_jmenuitem *item, t_jcommand *command, t_atom_long id, t_object *window);
t_atom_long jmenu_processitem(t_jmenu *menu, long position, t_object *window);
t_object *jmenu_gettargetwind(void);
void jmenu_cleartargetwind(t_object *window);

/* The application object's "activewindow" and "activenonfloatingwindow". */
t_object *interface_gettopwindow(void);
t_object *interface_gettopnonfloatingwindow(void);

long jcommand_getenable(t_jcommand *command, t_object *owner);
t_zov_err jcommand_enable(t_jcommand *command, long enable);
/* jmenu_command_setstate and jmenu_command_enable are declared in kernel/appservices.h (lower
   layers call them); this layer installs them. */

#ifdef __cplusplus
}

namespace zov::menus {

/* The target window while a command runs or a menu is prepared for a window: set for the
   guard's life, the earlier one put back after. A window object freed meanwhile reads as none. */
class TargetWindow {
public:
    explicit TargetWindow(t_object *window);
    ~TargetWindow();
    TargetWindow(const TargetWindow &) = delete;
    TargetWindow &operator=(const TargetWindow &) = delete;

private:
    t_object *previous_;
    bool previousWasWindow_;
};

/* The pop-up target ("getassoc" of the window a pop-up is shown for), null outside one. */
t_object *popupTarget();
void setPopupTarget(t_object *target);

t_zov_err setCommandState(t_symbol *name, long state);
t_zov_err enableCommand(t_symbol *name, long enable);

/* A toggle command aimed at the owner shows the owner's attribute of the command's name (the
   front patcher view's "locked"): its check mark follows the window a menu is prepared for.
   True when the owner holds that attribute: the command then works for it unless the owner's
   "updatecommand" says otherwise. */
bool showOwnerState(t_jcommand *command, t_object *owner);

} // namespace zov::menus
#endif

#endif
