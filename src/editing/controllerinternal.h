/* The controller record and what the controller's files share. */
#ifndef ZOV_EDITING_CONTROLLERINTERNAL_H
#define ZOV_EDITING_CONTROLLERINTERNAL_H

#include <string>
#include <vector>

#include "editing/controller.h"
#include "editing/undointernal.h"
#include "patcher/patcher.h"

struct t_jpatchercontroller {
    t_object ob;
    t_object *obex;
    t_jpatcher *patcher;              // not owned: the owner
    t_undomanager *manager;           // owned
    t_undoable_command *open;         // owned while a transaction is open
    t_atom_long depth;
    t_undoable_command *savebox;      // owned: the box as it was when typing began
    t_undoable_command *savetext;     // owned: its text and rectangles then
    long selboxcount;
    t_atom *selboxes;                 // owned
    long sellinecount;
    t_atom *sellines;                 // owned
    t_object *view;                   // not owned
    double pasteoffset[2];
    t_atom_long offsetdisabled;
    char editnextbox;
    t_atom_long keepnewobjects;
    short logpath;
    char logname[512];
    char notifiedbegin;               // "begintransaction" went out for the open command
};

namespace zov::editing {

inline t_jpatchercontroller *asController(void *c) { return static_cast<t_jpatchercontroller *>(c); }

/* The controller's patcher's saved serial (0 without one). */
t_atom_long savedSerialOf(t_object *controller);
t_jpatcher *patcherOf(t_object *controller);

/* True while a record is being replayed: operations change the model and record nothing. */
bool replaying(t_jpatchercontroller *x);

/* The list of the open command (which 0 undo, 1 do); null when no command is open. */
t_linklist *listOf(t_jpatchercontroller *x, long which);
/* Adds a record (made from atoms the controller made, owned from now on) to a list of the
   open command, coalescing by key when one is given; frees the atoms when none is open. */
void record(t_jpatchercontroller *x, long which, t_symbol *message, long argc, t_atom *argv,
            const std::string &key = std::string());
/* Same, to a list of a given command; flags as undoable_command_add_invocation's (a matching
   older record is replaced in the do list only, by default). */
void recordInto(t_jpatchercontroller *x, t_undoable_command *command, long which, t_symbol *message, long argc,
                t_atom *argv, const std::string &key = std::string(), long flags = UNDO_ADD_REPLACE_IN_DO_LIST);

/* Boxes the atoms name (object atoms, monikers, ids), unresolvable ones left out. */
std::vector<t_object *> boxesOf(t_jpatchercontroller *x, long argc, t_atom *argv);
/* Cords the atoms name (live cords of the patcher, cord monikers). */
std::vector<t_object *> linesOf(t_jpatchercontroller *x, long argc, t_atom *argv);
/* A moniker atom for a box or cord (an object atom the caller owns), or a null object atom. */
t_atom monikerAtom(t_jpatchercontroller *x, t_object *o);
/* A new atom array (sysmem) holding a copy of the atoms. */
t_atom *newAtoms(long argc, const t_atom *argv);

/* Transactions by name kinds: the localised text of a key, the label of a command. */
std::string localized(t_symbol *key);
long beginNamed(t_jpatchercontroller *x, const std::string &name);
long beginLocalized(t_jpatchercontroller *x, t_symbol *key);
long endTransaction(t_jpatchercontroller *x);

/* The patcher message sent with the atoms, its status (or -1 when not understood). */
long sendPatcher(t_jpatchercontroller *x, const char *message, long argc, t_atom *argv);

/* Recording into a given command (the open one, or a saved one of typing): boxes as
   "newobjects" (with their cords as "newlines" when asked; refreshed records coalesce by the
   boxes' ids), a box's text as "entertext", box rectangles as "setboxrect". */
long saveBoxesInto(t_jpatchercontroller *x, t_undoable_command *command, long which, long flags,
                   const std::vector<t_object *> &boxes, bool withLines, bool refresh);
long saveTextInto(t_jpatchercontroller *x, t_undoable_command *command, long which, t_object *box);
long saveRectsInto(t_jpatchercontroller *x, t_undoable_command *command, long which, t_symbol *kind,
                   t_object *const *boxes, size_t count);
inline long saveRectsInto(t_jpatchercontroller *x, t_undoable_command *command, long which, t_symbol *kind,
                          const std::vector<t_object *> &boxes)
{
    return saveRectsInto(x, command, which, kind, boxes.data(), boxes.size());
}

/* jpatchercontroller_saveattr, installed in the patcher's controller seam: the attribute of
   each box or cord named, as a "setattr" record. */
long saveAttr(t_object *controller, long which, long count, t_atom *objects, t_symbol *attr);

/* The key of a box's rectangle records, and the coalescing of a rectangle record without making
   it: true when the command already has a record of that key (the do list's then holds the
   rectangle given, the undo list's keeps the older one). */
std::string rectKey(t_symbol *kind, t_object *box);
bool coalesceRect(t_undoable_command *command, long which, const std::string &key, long flags, const t_rect &r);

/* Resets the boxes' appearance attributes to their defaults (jpatchercontroller_setdefaults). */
long setDefaults(t_object *controller, long count, t_atom *boxes);

/* A leading integer of a message's atoms, taken off them; fallback when there is none. */
long takeLeadingLong(long &argc, t_atom *&argv, long fallback);
/* A box's rectangle of a kind ("patching_rect", "presentation_rect"); zeros when it has none. */
t_rect rectOf(t_object *box, t_symbol *kind);
/* Sets a box's rectangle through the controller (recorded, flag 1). */
void setRect(t_jpatchercontroller *x, t_object *box, t_symbol *kind, t_rect r);
std::vector<t_atom> atomsOf(const std::vector<t_object *> &objects);
/* The rectangle enclosing the boxes' rectangles of a kind; zeros for none. */
t_rect spanOf(const std::vector<t_object *> &boxes, t_symbol *kind);

/* The after-work beyond placing (newboxplacement.cpp). The view's selected boxes and cords
   are kept while boxes are made with bit 1024 (taken, then dropped); bit 32 moves the new
   boxes right past the boxes they cover; bit 1024 connects them to what was kept. */
void takeViewSelection(t_jpatchercontroller *x, t_object *view);
void dropViewSelection(t_jpatchercontroller *x);
void avoidCollisions(t_jpatchercontroller *x, t_symbol *kind, const std::vector<t_object *> &made);
void connectAutomatically(t_jpatchercontroller *x, t_object *view, const std::vector<t_object *> &made);

/* Registration of the message groups of the controller's files. */
void addBoxMessages(t_class *c);
void addLineMessages(t_class *c);
void addAttributeMessages(t_class *c);
void addPasteMessages(t_class *c);

} // namespace zov::editing

#endif
