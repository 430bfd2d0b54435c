/* The undo history of a patcher: invocations (method calls kept for later), undoable
   commands (a named pair of invocation lists) and the undo manager (two stacks of commands,
   their serial numbers and the editing log). Main thread only. */
#ifndef ZOV_EDITING_UNDOMANAGER_H
#define ZOV_EDITING_UNDOMANAGER_H

#include "data/dictionary.h"
#include "kernel/linklist.h"
#include "kernel/types.h"

typedef struct _invocation t_invocation;
typedef struct _undoable_command t_undoable_command;
typedef struct _undomanager t_undomanager;

/* Whether an older record stands for the same thing as a newer one. */
typedef long (*t_invocation_match)(t_invocation *older, t_invocation *newer);

/* Flags of undoable_command_add_invocation: a matching older record is replaced by the new one
   with REPLACE, or with REPLACE_IN_DO_LIST when the list is the do list; else it stays and the
   new record is freed. */
enum {
    UNDO_ADD_REPLACE_IN_DO_LIST = 1,
    UNDO_ADD_REPLACE = 2,
    UNDO_ADD_REPLACE_ALWAYS = 4
};

extern "C" {

void undomanager_initclass(void);

t_invocation *invocation_new(t_object *receiver, t_symbol *message, long count, t_atom *atoms);
void invocation_invoke(t_invocation *x);
t_invocation *invocation_clone(t_invocation *x);
t_symbol *invocation_getmessage(t_invocation *x);
long invocation_getargs(t_invocation *x, t_atom **atoms);

t_undoable_command *undoable_command_new(const char *name);
void undoable_command_setname(t_undoable_command *x, const char *name);
const char *undoable_command_getname(t_undoable_command *x);
t_atom_long undoable_command_getserialnumber(t_undoable_command *x);
t_linklist *undoable_command_getdolist(t_undoable_command *x);
t_linklist *undoable_command_getundolist(t_undoable_command *x);
void undoable_command_do(t_undoable_command *x);
void undoable_command_undo(t_undoable_command *x);
void undoable_command_add_invocation(t_undoable_command *x, t_linklist *list, long flags, t_invocation *invocation,
                                     t_invocation_match match);
void undoable_command_add_do_invocation(t_undoable_command *x, t_invocation *invocation, t_invocation_match match);
void undoable_command_add_undo_invocation(t_undoable_command *x, t_invocation *invocation, t_invocation_match match);
void undoable_command_append_command_undo_invocations(t_undoable_command *x, t_undoable_command *other);
t_zov_err undoable_command_appendtodictionary(t_undoable_command *x, t_dictionary *d);
t_undoable_command *undoable_command_new_fromdictionary(t_dictionary *d, t_object *controller);

t_undomanager *undomanager_new(t_object *controller);
void undomanager_free(t_undomanager *x);
void undomanager_pushundoablecommand(t_undomanager *x, t_undoable_command *command);
long undomanager_undo(t_undomanager *x);
long undomanager_redo(t_undomanager *x);
long undomanager_canundo(t_undomanager *x);
long undomanager_canredo(t_undomanager *x);
const char *undomanager_topundoname(t_undomanager *x);
const char *undomanager_topredoname(t_undomanager *x);
t_atom_long undomanager_topserialnumber(t_undomanager *x);
long undomanager_insideundo(t_undomanager *x);
long undomanager_inside_undo_or_redo(t_undomanager *x);
long undomanager_inside_loadfromlogfile(t_undomanager *x);
t_undoable_command *undomanager_currentcommand(t_undomanager *x);
void undomanager_updatelogfile(t_undomanager *x);
long undomanager_appendtodictionary(t_undomanager *x, t_dictionary *d, long whole);
long undomanager_fromdictionary(t_undomanager *x, t_dictionary *d);
void undomanager_loadfromlogfile(t_undomanager *x);

} // extern "C"

#endif
