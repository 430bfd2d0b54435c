/* Commands: named actions of an object ("cut", "paste", "find" ...) that menus, toolbars and
   shortcuts trigger and show as enabled or disabled. A class declares each command once while
   it is being set up; windows then ask whether a command is enabled and hand a chosen one to
   the object. A command is also an ordinary message of the class (a variable list with a
   result atom), so code can send it by name. */
#ifndef ZOV_OBJECT_COMMANDS_H
#define ZOV_OBJECT_COMMANDS_H

#include "kernel/types.h"
#include "object/classes.h"
#include "zov/commands.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The command function is called as cmd(object, name, count, atoms, result atom) and answers
   an error code; the enabler as enabler(object, name) and answers non-zero when the command
   is enabled. The message function (the command function when null) answers the message of
   the command's name. A second declaration of a name replaces its command function, and its
   enabler when one is given. Answers 0; -2 for a null class, command function or name; -1
   when the tables cannot be made. */

/* The command function or enabler of a name in the object's class: -1 when the class declared
   no commands, else the table lookup's answer (-1 and a null function when the name is not
   declared); -2 for null arguments. */

#ifdef __cplusplus
}
#endif

#endif
