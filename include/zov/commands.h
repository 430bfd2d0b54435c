/* Commands: named actions of an object ("cut", "paste", "find" ...) that menus, toolbars and
   shortcuts trigger and show as enabled or disabled. */
#ifndef ZOV_COMMANDS_H
#define ZOV_COMMANDS_H

#include "zov/classes.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

t_zov_err class_addcommand(t_class *c, method cmd, method enabler, method handler, const char *cmdname);
t_zov_err object_getcommand(t_object *x, t_symbol *cmdname, method *cmd);
t_zov_err object_getenabler(t_object *x, t_symbol *cmdname, method *enabler);

/* The enabler's answer; 0 when the command has no enabler or the class no commands. */
long object_commandenabled(t_object *x, t_symbol *cmdname);

/* Runs the command and answers its result; 0, calling nothing, when the class has no such
   command. */
t_zov_err object_handlecommand(t_object *x, t_symbol *cmdname, long argc, t_atom *argv, t_atom *rv);

#ifdef __cplusplus
}
#endif

#endif
