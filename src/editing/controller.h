/* The editing controller ("jpatchercontroller" in "nobox"): every edit of a patcher goes
   through it, inside transactions whose outermost pair makes one undoable command. The
   calls the patcher model makes (jpatchercontroller_new, _topserialnumber,
   _begintransaction_localized, _endtransaction, _insidetransaction,
   _restoreundofromdictionary, _setdefaults) are declared in patcher/controllerseam.h. Main
   thread only. */
#ifndef ZOV_EDITING_CONTROLLER_H
#define ZOV_EDITING_CONTROLLER_H

#include "data/dictionary.h"
#include "editing/undomanager.h"
#include "kernel/messagebuffer.h"
#include "kernel/types.h"
#include "patcher/controllerseam.h"
#include "patcher/patchertypes.h"
#include "zov/controller.h"

extern "C" {

void jpatchercontroller_initclass(void);
t_undomanager *jpatchercontroller_getundomanager(t_object *c);

long jpatchercontroller_begintransaction(t_object *c, const char *name);
long jpatchercontroller_canceltransaction(t_object *c, long undo);
long jpatchercontroller_begintransaction_command(t_object *c, t_symbol *command);
long jpatchercontroller_begintransaction_submenu_command(t_object *c, t_symbol *menu, t_symbol *command);
long jpatchercontroller_renametransaction_localized(t_object *c, t_symbol *key);
long jpatchercontroller_currenttransactionisempty(t_object *c);
long jpatchercontroller_disableoffset(t_object *c, long flag);

long jpatchercontroller_canundo(t_object *c);
long jpatchercontroller_canredo(t_object *c);
const char *jpatchercontroller_topundoname(t_object *c);
const char *jpatchercontroller_topredoname(t_object *c);
long jpatchercontroller_undo(t_object *c);
long jpatchercontroller_redo(t_object *c);

void jpatchercontroller_setautoeditnextbox(t_object *c);
void jpatchercontroller_setkeepnewobjects(t_object *c, long flag);

/* Recording operations: which list is 0 (undo) or 1 (do). */
long jpatchercontroller_dosaveboxrects(t_object *c, long which, t_symbol *kind, long count, t_atom *boxes);
long jpatchercontroller_saveattr(t_object *c, long which, long count, t_atom *objects, t_symbol *attr);
long jpatchercontroller_savepatcherattr(t_object *c, long which, t_symbol *attr);
long jpatchercontroller_saveboxes(t_object *c, long which, long flags, long count, t_atom *boxes);
long jpatchercontroller_refreshboxes(t_object *c, long which, long count, t_atom *boxes);
long jpatchercontroller_saveboxremoval(t_object *c, long which, long count, t_atom *boxes);
long jpatchercontroller_savelines(t_object *c, long which, long count, t_atom *lines);
long jpatchercontroller_savelineremoval(t_object *c, long which, long count, t_atom *lines);
long jpatchercontroller_savezorders(t_object *c, long which, long count, t_atom *boxes);
long jpatchercontroller_savetext(t_object *c, long which, t_atom *box);

/* Typed messages, callable directly. */
long jpatchercontroller_setboxrect_msg(t_object *c, t_symbol *s, long argc, t_atom *argv);
long jpatchercontroller_moveboxes_msg(t_object *c, t_symbol *s, long argc, t_atom *argv);
long jpatchercontroller_fixwidth(t_object *c, t_symbol *s, long argc, t_atom *argv);
long jpatchercontroller_alignboxes(t_object *c, t_symbol *s, long argc, t_atom *argv);
long jpatchercontroller_alignboxes_specific(t_object *c, t_symbol *s, long argc, t_atom *argv);
long jpatchercontroller_distribute(t_object *c, t_symbol *s, long argc, t_atom *argv);
long jpatchercontroller_setzorder(t_object *c, t_symbol *s, long argc, t_atom *argv);
long jpatchercontroller_zorder(t_object *c, t_symbol *s, long argc, t_atom *argv);
long jpatchercontroller_newobjects_msg(t_object *c, t_symbol *s, long argc, t_atom *argv);
long jpatchercontroller_removeobjects_msg(t_object *c, t_symbol *s, long argc, t_atom *argv);
long jpatchercontroller_entertext_msg(t_object *c, t_symbol *s, long argc, t_atom *argv);
long jpatchercontroller_newlines(t_object *c, t_symbol *s, long argc, t_atom *argv);
long jpatchercontroller_removelines_msg(t_object *c, t_symbol *s, long argc, t_atom *argv);
long jpatchercontroller_completeconnection_msg(t_object *c, t_symbol *s, long argc, t_atom *argv);
long jpatchercontroller_setattr_msg(t_object *c, t_symbol *s, long argc, t_atom *argv);
long jpatchercontroller_setpatcherattr_msg(t_object *c, t_symbol *s, long argc, t_atom *argv);
long jpatchercontroller_setparameterattr_msg(t_object *c, t_symbol *s, long argc, t_atom *argv);
long jpatchercontroller_setglobalattr(t_object *c, t_symbol *s, long argc, t_atom *argv);
long jpatchercontroller_flagattr(t_object *c, t_symbol *s, long argc, t_atom *argv);

/* Packing calls. */
long jpatchercontroller_setboxrect(t_object *c, long flags, t_atom *box, t_symbol *kind, t_rect *r);
long jpatchercontroller_moveboxes(t_object *c, long count, t_atom *boxes, t_symbol *kind, double dx, double dy);
long jpatchercontroller_removeobjects(t_object *c, long count, t_atom *boxes);
long jpatchercontroller_removelines(t_object *c, long count, t_atom *lines);
long jpatchercontroller_completeconnection(t_object *c, t_object *pending, t_object *box, long inlet);
long jpatchercontroller_setattr(t_object *c, long count, t_atom *boxes, t_symbol *attr, long inherit, long valuecount,
                                t_atom *values);
long jpatchercontroller_setpatcherattr(t_object *c, t_symbol *attr, long count, t_atom *values);
long jpatchercontroller_dictionary_setattr(t_object *c, t_symbol *prefix, t_dictionary *d, long inherit, long count,
                                           t_atom *boxes);
long jpatchercontroller_setparameterattr(t_object *c, t_symbol *name, t_symbol *attr, long count, t_atom *values);
long jpatchercontroller_newobjects(t_object *c, long flags, long count, t_atom *dictionaries);
long jpatchercontroller_processnewobjects(t_object *c, t_object *view, long flags);
void jpatchercontroller_movelines(t_object *c, long record, long count, t_atom *lines, double dx, double dy);
void jpatchercontroller_movesegment(t_object *c, t_object *line, long record, long segment, double dx, double dy);
long jpatchercontroller_removesegment(t_object *c, t_object *line, long segment);
long jpatchercontroller_beginentertext(t_object *c, t_atom *box);

/* Copy, cut, paste and duplicate (controllerpaste.cpp). Pasting goes at the paste offset, which
   every copy sets to (15, 15), a cut to (0, 0) and every paste moves on by (15, 15); at a point
   it places the pasted group's top-left there. */
long jpatchercontroller_copyboxes(t_object *c, long count, t_atom *boxes, long compressed);
long jpatchercontroller_cutboxes(t_object *c, long count, t_atom *boxes);
long jpatchercontroller_paste(t_object *c, long flags);
long jpatchercontroller_pasteat(t_object *c, double x, double y);
long jpatchercontroller_pastefromdictionary(t_object *c, t_dictionary *d, long flags);
long jpatchercontroller_pastefrombinbuf(t_object *c, t_binbuf *b, long headerfound, long flags);
long jpatchercontroller_duplicateboxes(t_object *c, long count, t_atom *boxes);
/* Each box replaced by the dictionary's box, keeping its id, place and cords. */
long jpatchercontroller_replaceboxes(t_object *c, t_dictionary *d, long count, t_atom *boxes, long flags);
/* The dictionary registered under the name pasted at (x, y); -1 when there is none. */
long jpatchercontroller_pastedictionaryat(t_object *c, t_symbol *name, void *unused, double x, double y);
/* Replaces the box by the named prototype of its class, one undoable step: -1. */
long jpatchercontroller_applyboxprototype(t_object *c, t_object *box, t_symbol *name, long flags);
long jpatchercontroller_entertext(t_object *c, t_atom *box, long fixwidth, t_object *text);

/* The dependency edits are the patcher's own ("dependency" edits its list and marks it
   changed); these do nothing and answer -1, removal first the lookup's error for an index
   with no entry. */
long jpatchercontroller_adddependency(t_object *c, t_symbol *name, uint32_t type);
long jpatchercontroller_cleardependencies(t_object *c);
long jpatchercontroller_removedependencyat(t_object *c, long index);
/* Undoes or redoes step by step until that many commands are done; -1 inside a transaction. */
long jpatchercontroller_undo_or_redo_to_position(t_object *c, double position);

void jpatchercontroller_notifyloadfinished(t_object *c);
void jpatchercontroller_getlogfilepath(t_object *c, short *path, char *name);
void jpatchercontroller_setlogfilename(t_object *c, const char *name);
long jpatchercontroller_createlogfile(t_object *c);
void jpatchercontroller_deletelogfile(t_object *c, long notify);

} // extern "C"

namespace zov::editing {

/* The name of the controller's open transaction (its outermost pair names it), or of the
   command being undone or redone; null when there is neither. */
const char *openTransactionName(t_object *controller);

} // namespace zov::editing

#endif
