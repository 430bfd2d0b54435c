/* Commands: named actions of an object ("cut", "paste", "find" ...) that menus, toolbars and
   shortcuts trigger and show as enabled or disabled. A class declares each command once while
   it is being set up; windows then ask whether a command is enabled and hand a chosen one to
   the object. A command is also an ordinary message of the class (a variable list with a
   result atom), so code can send it by name. */
#ifndef ZOV_OBJECT_COMMANDS_H
#define ZOV_OBJECT_COMMANDS_H

#include "kernel/types.h"
#include "object/classes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The command function is called as cmd(object, name, count, atoms, result atom) and answers
   an error code; the enabler as enabler(object, name) and answers non-zero when the command
   is enabled. The message function (the command function when null) answers the message of
   the command's name. A second declaration of a name replaces its command function, and its
   enabler when one is given. Answers 0; -2 for a null class, command function or name; -1
   when the tables cannot be made. */
t_zov_err class_addcommand(t_class *c, method cmd, method enabler, method handler, const char *cmdname);

/* The command function or enabler of a name in the object's class: -1 when the class declared
   no commands, else the table lookup's answer (-1 and a null function when the name is not
   declared); -2 for null arguments. */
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
