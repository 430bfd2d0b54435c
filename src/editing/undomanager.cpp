/* The undo manager: two unbounded stacks of commands (index 0 the top) and their serial
   numbers. A push takes the next number and clears the redo stack; undo and redo move a
   command between the stacks and never renumber, so the patcher is dirty exactly while the
   top serial differs from the one it was saved at. */
#include <algorithm>
#include <climits>

#include "data/dictionary.h"
#include "editing/controllerinternal.h"
#include "editing/editinglog.h"
#include "editing/undointernal.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"

using namespace zov::editing;
using zov::asMethod;

namespace {

// Stays null until registerManagerClass sets it, and undomanager_new allocates from it, so
// undomanager_initclass has to run before the first manager is made.
t_class *g_managerClass = nullptr;

t_undoable_command *top(t_linklist *stack)
{
    return linklist_getsize(stack) > 0 ? static_cast<t_undoable_command *>(linklist_getindex(stack, 0)) : nullptr;
}

// Takes the command off the stack without freeing it: from here the caller owns it and must put it
// on another list or free it.
t_undoable_command *pop(t_linklist *stack)
{
    t_undoable_command *c = top(stack);
    if (c)
        linklist_chuckindex(stack, 0);
    return c;
}

/* Undo or redo: the top command of one stack runs one of its lists, then tops the other. */
long move(t_undomanager *x, t_linklist *from, t_linklist *to, unsigned char *depth, void (*run)(t_undoable_command *))
{
    // While it runs, the command is on neither stack, so undomanager_topserialnumber already
    // answers for the state beneath an undone command.
    t_undoable_command *c = pop(from);
    if (!c)
        return -1;
    // A count rather than a flag, so a nested run that ends does not make the outer one look
    // finished.
    ++*depth;
    // Kept so that a nested run gives the outer command back as the current one.
    t_undoable_command *outer = x->current;
    x->current = c;
    run(c);
    x->current = outer;
    --*depth;
    // Going in at the top reverses the order: undoing 3 and then 2 leaves the redo stack as 2, 3,
    // so redo runs 2 first. The serial goes along unchanged.
    linklist_insertindex(to, c, 0);
    undomanager_updatelogfile(x);
    return 0;
}

// Dropped commands were popped from the redo stack before they came here, so no stack frees them a
// second time. The vector itself stays for reuse.
void freeDropped(t_undomanager *x)
{
    for (t_undoable_command *c : *x->dropped)
        object_free(c);
    x->dropped->clear();
}

// Runs through object_free, also for a manager that undomanager_new could not finish, hence the
// null checks. The log task goes first, while the stacks it would write still exist. The owner is
// not freed, being only borrowed.
void managerFree(t_undomanager *x)
{
    if (x->logtask)
        qelem_free(x->logtask);
    x->logtask = nullptr;
    if (x->undostack) {
        clearStack(x->undostack);
        object_free(x->undostack);
    }
    if (x->redostack) {
        clearStack(x->redostack);
        object_free(x->redostack);
    }
    if (x->dropped) {
        freeDropped(x);
        delete x->dropped;
    }
}

/* The commands of a stack whose serial lies in (low, high], in stack order. */
std::vector<t_undoable_command *> between(t_linklist *stack, t_atom_long low, t_atom_long high, bool whole)
{
    std::vector<t_undoable_command *> found;
    for (t_undoable_command *c : itemsOf<t_undoable_command>(stack))
        if (whole || (c->serial > low && c->serial <= high))
            found.push_back(c);
    return found;
}

/* The commands of the history's form: the stacks' commands between the saved state and the
   top (all of them when whole), and the dropped branch as redo; false when there are none. */
bool historyCommands(t_undomanager *x, bool whole, std::vector<t_undoable_command *> &undo,
                     std::vector<t_undoable_command *> &redo)
{
    const t_atom_long saved = savedSerialOf(x->owner);
    const t_atom_long topserial = undomanager_topserialnumber(x);
    // The saved state may lie on either side of the top. Saved at 3 with top 5, commands 4 and 5
    // come from the undo stack; saved at 5 with top 3, they come from the redo stack. When both
    // are equal the range is empty.
    const t_atom_long low = std::min(saved, topserial), high = std::max(saved, topserial);
    undo = between(x->undostack, low, high, whole);
    redo = between(x->redostack, low, high, whole);
    for (t_undoable_command *c : droppedCommands(x, saved))
        redo.push_back(c);
    return !undo.empty() || !redo.empty();
}

void streamCommands(zov::data::JsonStream &doc, t_jsonwriter *w, const char *key,
                    const std::vector<t_undoable_command *> &commands)
{
    doc.member(key);
    doc.openArray();
    for (size_t i = 0; i < commands.size(); ++i) {
        if (i > 0)
            doc.separator();
        streamCommand(doc, w, commands[i]);
    }
    doc.closeArray();
}

// Entries keep stack order, top first, which readStack relies on. A command whose dictionary
// cannot be made is left out and the rest still go in.
void appendCommands(t_dictionary *d, const char *key, const std::vector<t_undoable_command *> &commands)
{
    std::vector<t_atom> atoms;
    for (t_undoable_command *c : commands) {
        t_dictionary *e = dictionary_new();
        if (!e)
            continue;
        undoable_command_appendtodictionary(c, e);
        atoms.push_back(zov::objectAtom(e));
    }
    dictionary_appendatoms(d, gensym(key), static_cast<long>(atoms.size()), atoms.data());
}

void readStack(t_undomanager *x, t_dictionary *undo, const char *key, t_linklist *stack)
{
    // Appending keeps the stored order, so the first entry lands at index 0 and becomes the top.
    // An entry that yields no command is skipped.
    for (t_dictionary *e : dictionariesUnder(undo, key))
        if (t_undoable_command *c = undoable_command_new_fromdictionary(e, x->owner))
            linklist_append(stack, c);
}

} // namespace

namespace zov::editing {

void registerManagerClass()
{
    g_managerClass = class_new("undomanager", nullptr, asMethod(&managerFree), sizeof(t_undomanager), nullptr,
                               ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), g_managerClass);
}

void clearStack(t_linklist *stack)
{
    // Each command leaves the list before it is freed, so the list never holds a freed pointer.
    // The emptied list remains usable.
    while (t_undoable_command *c = pop(stack))
        object_free(c);
}

/* The commands dropped from a branch below the saved state, while that state is the saved
   one; they are freed once it no longer is. */
const std::vector<t_undoable_command *> &droppedCommands(t_undomanager *x, t_atom_long saved)
{
    // The reference returned stays the manager's own: a later call with another saved serial
    // empties the same vector.
    if (x->droppedsaved != saved)
        freeDropped(x);
    return *x->dropped;
}

bool writeHistory(t_undomanager *x, t_jsonwriter *w, bool whole)
{
    std::vector<t_undoable_command *> undo, redo;
    if (!x || !w || !historyCommands(x, whole, undo, redo))
        return false;
    // Keys and nesting match what undomanager_appendtodictionary builds, and
    // undomanager_fromdictionary reads that form, so a change to one belongs in all three.
    zov::data::JsonStream doc(w);
    doc.open();
    doc.member("undo");
    doc.open();
    doc.member("savedserialnumber");
    // The number stored is the base, not the result of savedSerialOf; reading it back sets both
    // base and counter.
    const t_atom base = zov::longAtom(x->base);
    jsonwriter_writeatom(w, &base);
    if (!undo.empty())
        streamCommands(doc, w, "undostack", undo);
    if (!redo.empty())
        streamCommands(doc, w, "redostack", redo);
    doc.close();
    doc.close();
    return true;
}

} // namespace zov::editing

extern "C" {

void undomanager_initclass(void)
{
    registerManagerClass();
    registerInvocationClass();
    registerCommandClass();
}

t_undomanager *undomanager_new(t_object *controller)
{
    auto *x = static_cast<t_undomanager *>(object_alloc(g_managerClass));
    if (!x)
        return nullptr;
    x->owner = controller;
    x->undostack = linklist_new();
    x->redostack = linklist_new();
    x->dropped = new std::vector<t_undoable_command *>;
    x->logtask = qelem_new(x, asMethod(&writeLog));
    // All parts are assigned before this test, so managerFree finds each one either valid or null.
    if (!x->undostack || !x->redostack || !x->logtask) {
        object_free(x);
        return nullptr;
    }
    return x;
}

void undomanager_free(t_undomanager *x)
{
    if (x)
        object_free(x);
}

// The stack takes ownership of the command. It is only recorded here, not run.
void undomanager_pushundoablecommand(t_undomanager *x, t_undoable_command *command)
{
    if (!x || !command)
        return;
    // Numbers are not reused after an undo: with 1 to 3 pushed and 3 undone, the next push gets 4,
    // so a file saved at 3 still differs from the new top.
    command->serial = ++x->counter;
    linklist_insertindex(x->undostack, command, 0);
    const t_atom_long saved = savedSerialOf(x->owner);
    // Called for its side effect: commands kept for an earlier saved serial must go before
    // droppedsaved is set to the new one.
    droppedCommands(x, saved);
    while (t_undoable_command *c = pop(x->redostack)) {
        // Saved at 5 and undone to 3, a push becomes 6 and finds 4 and 5 on the redo stack. The
        // file holds both done, so they are kept. Saved at 3, both would be freed.
        if (c->serial <= saved) {
            x->dropped->push_back(c);
            x->droppedsaved = saved;
        } else {
            object_free(c);
        }
    }
    undomanager_updatelogfile(x);
}

long undomanager_undo(t_undomanager *x)
{
    return x ? move(x, x->undostack, x->redostack, &x->undodepth, &undoable_command_undo) : -1;
}

long undomanager_redo(t_undomanager *x)
{
    return x ? move(x, x->redostack, x->undostack, &x->redodepth, &undoable_command_do) : -1;
}

long undomanager_canundo(t_undomanager *x) { return x && linklist_getsize(x->undostack) > 0; }
long undomanager_canredo(t_undomanager *x) { return x && linklist_getsize(x->redostack) > 0; }

const char *undomanager_topundoname(t_undomanager *x)
{
    return undoable_command_getname(x ? top(x->undostack) : nullptr);
}

const char *undomanager_topredoname(t_undomanager *x)
{
    return undoable_command_getname(x ? top(x->redostack) : nullptr);
}

t_atom_long undomanager_topserialnumber(t_undomanager *x)
{
    if (!x)
        return 0;
    t_undoable_command *c = top(x->undostack);
    // With everything undone the base stands in, so a patcher saved in that state compares equal
    // again.
    return c ? c->serial : x->base;
}

long undomanager_insideundo(t_undomanager *x) { return x ? x->undodepth : 0; }
long undomanager_inside_undo_or_redo(t_undomanager *x) { return x && (x->undodepth > 0 || x->redodepth > 0); }
long undomanager_inside_loadfromlogfile(t_undomanager *x) { return x ? x->loadinglog : 0; }
t_undoable_command *undomanager_currentcommand(t_undomanager *x) { return x ? x->current : nullptr; }

void undomanager_updatelogfile(t_undomanager *x)
{
    // Only queues writeLog; nothing is written during the call itself.
    if (x && x->logtask)
        qelem_set(x->logtask);
}

long undomanager_appendtodictionary(t_undomanager *x, t_dictionary *d, long whole)
{
    if (!x || !d)
        return -1;
    std::vector<t_undoable_command *> undo, redo;
    // With no command to store the result is -1 and the dictionary is left untouched.
    if (!historyCommands(x, whole != 0, undo, redo))
        return -1;
    t_dictionary *inner = dictionary_new();
    if (!inner)
        return -1;
    dictionary_appendlong(inner, gensym("savedserialnumber"), x->base);
    if (!undo.empty())
        appendCommands(inner, "undostack", undo);
    if (!redo.empty())
        appendCommands(inner, "redostack", redo);
    dictionary_appenddictionary(d, gensym("undo"), reinterpret_cast<t_object *>(inner));
    return 0;
}

long undomanager_fromdictionary(t_undomanager *x, t_dictionary *d)
{
    t_object *inner = nullptr;
    // All checks come before the stacks are cleared, so a dictionary without a usable entry leaves
    // the present history as it was.
    if (!x || !d || !dictionary_entryisdictionary(d, gensym("undo")) ||
        dictionary_getdictionary(d, gensym("undo"), &inner) != ZOV_ERR_NONE || !inner)
        return -1;
    auto *undo = reinterpret_cast<t_dictionary *>(inner);
    t_atom_long saved = 0;
    if (dictionary_getlong(undo, gensym("savedserialnumber"), &saved) != ZOV_ERR_NONE)
        saved = 0;
    // With 7 stored, an empty undo stack reports 7 and the next push gets 8. A missing number
    // counts as 0.
    x->base = x->counter = saved;
    clearStack(x->undostack);
    clearStack(x->redostack);
    // These belong to the replaced history and would otherwise be written out as redo entries of
    // the new one.
    freeDropped(x);
    readStack(x, undo, "undostack", x->undostack);
    readStack(x, undo, "redostack", x->redostack);
    return 0;
}

void undomanager_loadfromlogfile(t_undomanager *x)
{
    if (x)
        replayLog(x);
}

} // extern "C"
