/* The records of the undo history, shared by the editing folder's files. */
#ifndef ZOV_EDITING_UNDOINTERNAL_H
#define ZOV_EDITING_UNDOINTERNAL_H

#include <string>
#include <unordered_map>
#include <vector>

#include "data/jsonstream.h"
#include "editing/undomanager.h"
#include "time/mainqueue.h"

struct _invocation {
    t_object ob;
    t_object *receiver;  // not owned: the patcher's editing controller
    t_symbol *message;
    t_atom_long argc;
    t_atom *argv;        // owned, with every object atom in it
};

/* Records that stand for the same thing carry the same key; a keyed record is found again
   through the index of its list instead of a scan (a drag records every box at every step). */
using InvocationIndex = std::unordered_map<std::string, t_invocation *>;

struct _undoable_command {
    t_object ob;
    char *name;               // owned, never null
    t_atom_long serial;       // 0 until pushed
    t_linklist *dolist;       // owned invocations, run front to back by redo
    t_linklist *undolist;     // owned invocations, run front to back by undo
    InvocationIndex *doindex;   // keyed records of the do list
    InvocationIndex *undoindex; // keyed records of the undo list
};

struct _undomanager {
    t_object ob;
    t_object *owner;            // the controller
    t_linklist *undostack;      // owned commands, index 0 the top
    t_linklist *redostack;      // owned commands, index 0 the top
    t_atom_long counter;        // the last serial number given
    t_atom_long base;           // the serial of the state with no command done
    t_undoable_command *current;
    t_qelem *logtask;
    unsigned char undodepth;
    unsigned char redodepth;
    unsigned char loadinglog;
    /* Commands a push dropped from the redo stack while at or below the saved state: the saved
       file holds them done, so the log keeps them (as redo) until the saved serial changes. */
    std::vector<t_undoable_command *> *dropped;
    t_atom_long droppedsaved;   // the saved serial the dropped commands belong to
};

namespace zov::editing {

/* Adds a keyed record by the rule of undoable_command_add_invocation, the key standing for the
   match: the older record with the key is found through the list's index. */
void addKeyedInvocation(t_undoable_command *x, t_linklist *list, long flags, t_invocation *invocation,
                        const std::string &key);
/* The items of a list (commands of a stack, invocations of a command) in list order: one walk,
   where reading by index would walk the list again for every item. */
template <typename T>
std::vector<T *> itemsOf(t_linklist *list)
{
    const t_atom_long n = list ? linklist_getsize(list) : 0;
    std::vector<T *> items(static_cast<size_t>(n > 0 ? n : 0));
    if (n > 0)
        linklist_makearray(list, reinterpret_cast<void **>(items.data()), n);
    return items;
}
/* A command written as the entry undoable_command_appendtodictionary makes, straight from
   its records. */
void streamCommand(zov::data::JsonStream &doc, t_jsonwriter *w, t_undoable_command *x);
/* The history undomanager_appendtodictionary makes, written straight into the writer (the
   editing log: copying every record into a dictionary first cost more than writing it);
   false, having written nothing, when it holds no command. */
bool writeHistory(t_undomanager *x, t_jsonwriter *w, bool whole);
/* Frees the commands of a stack (and the stack's entries). */
void clearStack(t_linklist *stack);
/* The selectors recording makes: the only ones a log replays. */
bool isRecordedSelector(t_symbol *message);
/* The dictionaries among the values of a key (others are skipped: a log is outside input). */
std::vector<t_dictionary *> dictionariesUnder(t_dictionary *d, const char *key);
/* The three classes, in "nobox" (undomanager_initclass calls them). */
void registerManagerClass();
void registerInvocationClass();
void registerCommandClass();
/* A new invocation that takes the atoms as they are: it owns them and their objects (freed
   here when it cannot be made). */
t_invocation *adoptInvocation(t_object *receiver, t_symbol *message, long count, t_atom *atoms);
/* The dropped commands of the saved state (freed first when the saved serial changed). */
const std::vector<t_undoable_command *> &droppedCommands(t_undomanager *x, t_atom_long saved);

} // namespace zov::editing

#endif
