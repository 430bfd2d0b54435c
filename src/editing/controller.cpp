/* The editing controller: its class, transactions, undo and redo, and the helpers its
   message files share. A transaction's outermost begin makes the open command; its outermost
   end pushes the command when its do list holds anything, and frees it otherwise. */
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "editing/controllerinternal.h"
#include "editing/editinglog.h"
#include "editing/editingseams.h"
#include "files/localizedlabels.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "patcher/dependencies.h"
#include "patcher/patchermonikers.h"

using namespace zov::editing;

namespace {

// Set by jpatchercontroller_initclass; controllerMake allocates from it, so no controller can be
// made before that has run.
t_class *g_controllerClass = nullptr;

// The counts go to zero together with the pointers, so neither can describe an array that has been
// freed.
void freeSelections(t_jpatchercontroller *x)
{
    sysmem_freeptr(x->selboxes);
    sysmem_freeptr(x->sellines);
    x->selboxes = x->sellines = nullptr;
    x->selboxcount = x->sellinecount = 0;
}

// Also runs when controllerMake gives up for lack of an undo manager, hence the null checks. A
// transaction still open is dropped here: its command is freed without being undone or pushed, and
// no end notification goes out.
void controllerFree(t_jpatchercontroller *x)
{
    if (x->open)
        object_free(x->open);
    if (x->savebox)
        object_free(x->savebox);
    if (x->savetext)
        object_free(x->savetext);
    x->open = x->savebox = x->savetext = nullptr;
    jpatchercontroller_deletelogfile(&x->ob, 0);
    if (x->manager)
        undomanager_free(x->manager);
    x->manager = nullptr;
    freeSelections(x);
}

// The flag pairs each end notification with a begin that was really sent; clearing it keeps a
// second call from notifying again.
void notifyEnd(t_jpatchercontroller *x)
{
    if (x->notifiedbegin)
        jpatcher_notifyendtransaction(x->patcher, x->view);
    x->notifiedbegin = 0;
}

/* The outermost level closed: the open command is gone, one way or another. */
void closeOutermost(t_jpatchercontroller *x, bool push)
{
    t_undoable_command *c = x->open;
    // The controller shows no open transaction before the command is pushed or freed, so code
    // reached from those calls cannot record into a command that is already finished. A pushed
    // command is left to the manager and must not be freed here.
    x->open = nullptr;
    x->depth = 0;
    if (push) {
        undomanager_pushundoablecommand(x->manager, c);
        jpatcher_updatedirty(x->patcher);
    } else {
        object_free(c);
    }
    notifyEnd(x);
}

/* Undo or redo, refused while a transaction is open: its records would mix with the replayed
   ones. */
long replay(t_jpatchercontroller *x, long (*step)(t_undomanager *))
{
    if (x->depth > 0)
        return -1;
    const long result = step(x->manager);
    // The dirty state is brought up to date whatever the step answered, and the step's own result
    // is passed on.
    jpatcher_updatedirty(x->patcher);
    return result;
}

// These wrappers take the controller struct and hand its object header to the public functions, so
// a message and a direct call run the same code, including the refusal inside an open transaction.
long undoMessage(t_jpatchercontroller *x) { return jpatchercontroller_undo(&x->ob); }
long redoMessage(t_jpatchercontroller *x) { return jpatchercontroller_redo(&x->ob); }
long beginMessage(t_jpatchercontroller *x, const char *name) { return jpatchercontroller_begintransaction(&x->ob, name); }
long endMessage(t_jpatchercontroller *x) { return jpatchercontroller_endtransaction(&x->ob); }
long cancelMessage(t_jpatchercontroller *x, long undo) { return jpatchercontroller_canceltransaction(&x->ob, undo); }
// Stands in for messages that are registered but carry out nothing: any arguments are accepted and
// the answer is -1.
long refuse(t_jpatchercontroller *, t_symbol *, long, t_atom *) { return -1; }

// Only the assertion in recordInto uses this, and a build with NDEBUG drops that, hence
// maybe_unused.
[[maybe_unused]] bool isObjectOf(const t_atom *a, const char *cls)
{
    return atom_gettype(a) == ATOM_OBJECT && atom_getobj(a) &&
           object_classname(atom_getobj(a)) == gensym(cls);
}

} // namespace

namespace zov::editing {

t_jpatcher *patcherOf(t_object *controller) { return controller ? asController(controller)->patcher : nullptr; }

t_atom_long savedSerialOf(t_object *controller)
{
    t_jpatcher *p = patcherOf(controller);
    return p ? zov::patcher::savedSerial(p) : 0;
}

bool replaying(t_jpatchercontroller *x) { return undomanager_inside_undo_or_redo(x->manager) != 0; }

// Null when no transaction is open, so callers have to check before using the list. Any non-zero
// which selects the do list.
t_linklist *listOf(t_jpatchercontroller *x, long which)
{
    if (!x->open)
        return nullptr;
    return which ? x->open->dolist : x->open->undolist;
}

// Turns the message and its arguments into an invocation and adds it to the undo or do list of the
// command, which need not be the open one. An empty key takes the plain route; any other key goes
// through addKeyedInvocation.
void recordInto(t_jpatchercontroller *x, t_undoable_command *command, long which, t_symbol *message, long argc,
                t_atom *argv, const std::string &key, long flags)
{
    assert(systhread_ismainthread());
    // A record can outlive the boxes and cords it speaks of, so object atoms may only hold null, a
    // dictionary or a string. Boxes and cords have to be named in another way, such as the moniker
    // that monikerAtom gives.
    for (long i = 0; i < argc; ++i)
        assert(atom_gettype(argv + i) != ATOM_OBJECT || !atom_getobj(argv + i) || isObjectOf(argv + i, "dictionary") ||
               isObjectOf(argv + i, "string"));
    t_invocation *inv = adoptInvocation(&x->ob, message, argc, argv);
    // With no command the invocation is built all the same and then freed, so recording outside a
    // transaction leaves nothing behind.
    if (!command) {
        if (inv)
            object_free(inv);
        return;
    }
    t_linklist *list = which ? command->dolist : command->undolist;
    if (key.empty())
        undoable_command_add_invocation(command, list, flags, inv, nullptr);
    else
        addKeyedInvocation(command, list, flags, inv, key);
}

// Records into the open transaction; when none is open, recordInto discards the record without an
// error.
void record(t_jpatchercontroller *x, long which, t_symbol *message, long argc, t_atom *argv, const std::string &key)
{
    recordInto(x, x->open, which, message, argc, argv, key);
}

// Atoms that name no box are left out without notice, so the result can be shorter than argc:
// three atoms with an unknown second one give two boxes. Do not pair its indexes with those of
// argv.
std::vector<t_object *> boxesOf(t_jpatchercontroller *x, long argc, t_atom *argv)
{
    std::vector<t_object *> boxes;
    for (long i = 0; i < argc; ++i)
        if (t_object *b = jpatcher_boxfromatom(x->patcher, argv + i))
            boxes.push_back(b);
    return boxes;
}

std::vector<t_object *> linesOf(t_jpatchercontroller *x, long argc, t_atom *argv)
{
    std::vector<t_object *> lines;
    for (long i = 0; i < argc; ++i) {
        if (atom_gettype(argv + i) != ATOM_OBJECT)
            continue;
        // A cord named here may have gone already with a box removed earlier in the same
        // command (a selection of boxes and cords deleted at once): it is not read.
        auto *given = static_cast<t_object *>(atom_getobj(argv + i));
        if (!zov::live_object_contains(given))
            continue;
        // The atom may hold the cord or a moniker for it. What it resolves to must still be a live
        // cord of this patcher, or it is left out.
        t_object *o = jpatcher_objectformoniker(x->patcher, given);
        if (o && zov::patcher::isLiveLine(x->patcher, o))
            lines.push_back(o);
    }
    return lines;
}

// Names a box or cord by its moniker, to be resolved again when the record is replayed, instead of
// by a pointer that may be stale by then.
t_atom monikerAtom(t_jpatchercontroller *x, t_object *o) { return zov::objectAtom(jpatcher_monikerforobject(x->patcher, o)); }

// Null means either that there was nothing to copy or that memory ran out. The atoms are copied
// bit for bit, so an object atom in the copy points to the same object as the original.
t_atom *newAtoms(long argc, const t_atom *argv)
{
    if (argc <= 0)
        return nullptr;
    auto *a = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<long>(argc * sizeof(t_atom))));
    if (a)
        std::memcpy(a, argv, static_cast<size_t>(argc) * sizeof(t_atom));
    return a;
}

std::string localized(t_symbol *key)
{
    if (!key)
        return std::string();
    // The key's own text when the interface file has no label for it.
    const char *text = nullptr;
    localize_lookupstring(gensym("transactions"), key, &text);
    return text ? text : key->s_name;
}

long beginNamed(t_jpatchercontroller *x, const std::string &name)
{
    return jpatchercontroller_begintransaction(&x->ob, name.c_str());
}

long beginLocalized(t_jpatchercontroller *x, t_symbol *key)
{
    // Inside an open transaction the name is not used: a drag asks once per box and step.
    return x->open ? jpatchercontroller_begintransaction(&x->ob, "") : beginNamed(x, localized(key));
}

long endTransaction(t_jpatchercontroller *x) { return jpatchercontroller_endtransaction(&x->ob); }

// A failed send gives -1, and a method that answers something other than a long gives 0. A caller
// cannot tell a failed send from a method that itself answered -1.
long sendPatcher(t_jpatchercontroller *x, const char *message, long argc, t_atom *argv)
{
    t_atom rv;
    const t_zov_err err = object_method_typed(x->patcher, gensym(message), argc, argv, &rv);
    if (err != ZOV_ERR_NONE)
        return -1;
    return atom_gettype(&rv) == ATOM_LONG ? static_cast<long>(atom_getlong(&rv)) : 0;
}

} // namespace zov::editing

namespace {

// Only the patcher and the manager are set here; the other fields have to start as zero, since
// depth, open and the saved objects are tested before anything assigns them.
t_object *controllerMake(t_object *patcher)
{
    auto *x = static_cast<t_jpatchercontroller *>(object_alloc(g_controllerClass));
    if (!x)
        return nullptr;
    x->patcher = static_cast<t_jpatcher *>(static_cast<void *>(patcher));
    x->manager = undomanager_new(&x->ob);
    if (!x->manager) {
        object_free(x);
        return nullptr;
    }
    return &x->ob;
}

// Reached through the end seam. It answers -1 without an open transaction, and inner levels only
// count down.
long controllerEnd(t_object *c)
{
    t_jpatchercontroller *x = asController(c);
    if (x->depth < 1 || !x->open)
        return -1;
    if (--x->depth > 0)
        return 0;
    // Only the do list decides: a command holding nothing but undo records is freed and never
    // reaches the history.
    closeOutermost(x, linklist_getsize(x->open->dolist) > 0);
    return 0;
}

} // namespace

extern "C" {

void jpatchercontroller_initclass(void)
{
    t_class *c = class_new("jpatchercontroller", nullptr, zov::asMethod(&controllerFree), sizeof(t_jpatchercontroller),
                           nullptr, ATOM_NOTCALLABLE, 0);
    class_obexoffset_set(c, offsetof(t_jpatchercontroller, obex));
    class_addmethod(c, zov::asMethod(&beginMessage), "begintransaction", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&endMessage), "endtransaction", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&cancelMessage), "canceltransaction", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jpatchercontroller_canundo), "canundo", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jpatchercontroller_canredo), "canredo", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jpatchercontroller_topundoname), "topundoname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jpatchercontroller_topredoname), "topredoname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jpatchercontroller_topserialnumber), "topserialnumber", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&undoMessage), "undo", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&redoMessage), "redo", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jpatchercontroller_disableoffset), "disableoffset", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jpatchercontroller_createobject), "createobject", ATOM_NOTCALLABLE, 0);
    // Registered so that senders get a definite -1 instead of an unknown message.
    for (const char *name : {"sizeboxes", "adddependency", "setdependency", "removedependency", "restoredependencies"})
        class_addmethod(c, zov::asMethod(&refuse), name, ATOM_VARLIST, 0);
    addBoxMessages(c);
    addLineMessages(c);
    addAttributeMessages(c);
    addPasteMessages(c);
    class_register(gensym("nobox"), c);
    g_controllerClass = c;

    // The seams are handed over last because make needs the registered class: from then on the
    // patcher layer can create controllers and drive them through these functions.
    zov::patcher::ControllerSeams seams;
    seams.make = &controllerMake;
    seams.topSerial = [](t_object *c) { return undomanager_topserialnumber(asController(c)->manager); };
    seams.beginLocalized = [](t_object *c, t_symbol *key) { return beginLocalized(asController(c), key); };
    seams.end = &controllerEnd;
    seams.inside = [](t_object *c) -> long { return asController(c)->depth > 0; };
    seams.restoreUndo = [](t_object *c, t_dictionary *d) {
        // The patcher hands over the value of its "undo" key: the history is one level down.
        t_dictionary *outer = dictionary_new();
        if (!outer || !d)
            return;
        // A clone goes in because freeing outer also frees what it contains; the patcher's own
        // dictionary stays untouched.
        dictionary_appenddictionary(outer, gensym("undo"), reinterpret_cast<t_object *>(dictionary_clone(d)));
        undomanager_fromdictionary(asController(c)->manager, outer);
        object_free(outer);
    };
    seams.setDefaults = &setDefaults;
    seams.undoToPosition = [](t_object *c, double position) { jpatchercontroller_undo_or_redo_to_position(c, position); };
    seams.saveAttr = &saveAttr;
    seams.pasteFromDictionary = &jpatchercontroller_pastefromdictionary;
    zov::patcher::setControllerSeams(seams);
}

t_undomanager *jpatchercontroller_getundomanager(t_object *c) { return c ? asController(c)->manager : nullptr; }

// Only the outermost begin creates a command and uses the name. Begin "A", begin "B", end, end
// takes depth through 1, 2, 1, 0 and leaves a single command named "A". When the command cannot be
// made, depth stays as it was and the caller must not send an end.
long jpatchercontroller_begintransaction(t_object *c, const char *name)
{
    if (!c)
        return -1;
    t_jpatchercontroller *x = asController(c);
    if (x->open) {
        ++x->depth;
        return 0;
    }
    x->open = undoable_command_new(name);
    if (!x->open)
        return -1;
    x->depth = 1;
    x->notifiedbegin = 1;
    jpatcher_notifybegintransaction(x->patcher, x->view);
    return 0;
}

long jpatchercontroller_canceltransaction(t_object *c, long undo)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    if (!x || !x->open)
        return -1;
    // An inner cancel only counts down, and its undo flag has no effect. The call that closes the
    // last level decides: after begin, begin, cancel, an end still pushes the command if its do
    // list holds anything.
    if (--x->depth > 0)
        return 0;
    if (undo) {
        // The manager's undodepth is raised while the open command's undo list runs and lowered
        // straight after, so the manager's count is balanced again before the transaction closes.
        ++x->manager->undodepth;
        undoable_command_undo(x->open);
        --x->manager->undodepth;
    }
    closeOutermost(x, false);
    return 0;
}

long jpatchercontroller_begintransaction_command(t_object *c, t_symbol *command)
{
    // A null command or one without a label opens the transaction under an empty name rather than
    // failing.
    const char *label = command ? editingSeams().commandLabel(command) : nullptr;
    return jpatchercontroller_begintransaction(c, label ? label : "");
}

long jpatchercontroller_begintransaction_submenu_command(t_object *c, t_symbol *menu, t_symbol *command)
{
    const char *m = menu ? editingSeams().menuLabel(menu) : nullptr;
    const char *k = command ? editingSeams().commandLabel(command) : nullptr;
    // Menu and command are joined by one space only when both have labels: "Arrange" and "Left"
    // give "Arrange Left", while either alone stands without a space.
    std::string name = m ? m : "";
    if (k)
        name += (name.empty() ? "" : " ") + std::string(k);
    return jpatchercontroller_begintransaction(c, name.c_str());
}

// Works at any depth and renames the one shared command, so an inner level can replace the name
// given by the outermost begin.
long jpatchercontroller_renametransaction_localized(t_object *c, t_symbol *key)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    if (!x || !x->open)
        return -1;
    undoable_command_setname(x->open, localized(key).c_str());
    return 0;
}

// Applies the same do-list test that controllerEnd uses to choose between pushing and freeing. A
// null controller or no open transaction also counts as empty.
long jpatchercontroller_currenttransactionisempty(t_object *c)
{
    t_jpatchercontroller *x = c ? asController(c) : nullptr;
    return !x || !x->open || linklist_getsize(x->open->dolist) == 0;
}

// Answers the previous value so a caller can put it back: passing 1 when the flag was 0 answers 0,
// which is then passed to restore it.
long jpatchercontroller_disableoffset(t_object *c, long flag)
{
    if (!c)
        return 0;
    const long previous = static_cast<long>(asController(c)->offsetdisabled);
    asController(c)->offsetdisabled = flag;
    return previous;
}

// These four report what the manager says without looking at depth, so a positive answer does not
// mean that undo or redo will be accepted inside an open transaction.
long jpatchercontroller_canundo(t_object *c) { return c ? undomanager_canundo(asController(c)->manager) : 0; }
long jpatchercontroller_canredo(t_object *c) { return c ? undomanager_canredo(asController(c)->manager) : 0; }
const char *jpatchercontroller_topundoname(t_object *c) { return c ? undomanager_topundoname(asController(c)->manager) : ""; }
const char *jpatchercontroller_topredoname(t_object *c) { return c ? undomanager_topredoname(asController(c)->manager) : ""; }

long jpatchercontroller_undo(t_object *c) { return c ? replay(asController(c), &undomanager_undo) : -1; }
long jpatchercontroller_redo(t_object *c) { return c ? replay(asController(c), &undomanager_redo) : -1; }

// The view is only stored. The begin and end notifications each pass the view held at that moment,
// so changing it during a transaction gives the two different views.
void jpatchercontroller_setpatcherview(t_object *c, t_object *view)
{
    if (c)
        asController(c)->view = view;
}

void jpatchercontroller_setautoeditnextbox(t_object *c)
{
    if (c)
        asController(c)->editnextbox = 1;
}

void jpatchercontroller_setkeepnewobjects(t_object *c, long flag)
{
    if (c)
        asController(c)->keepnewobjects = flag;
}

long jpatchercontroller_adddependency(t_object *, t_symbol *, uint32_t) { return -1; }
long jpatchercontroller_cleardependencies(t_object *) { return -1; }

// Looks the entry up and removes nothing. An entry that exists turns the lookup's 0 into -1, so
// the answer is never 0.
long jpatchercontroller_removedependencyat(t_object *c, long index)
{
    const long found = jpatcher_getdependencyat(c ? asController(c)->patcher : nullptr, index, nullptr, nullptr);
    return found != 0 ? found : -1;
}

/* Moving the history to a position is not something the controller does: the patcher's
   "setundoredopos" reaches this and nothing moves (undo and redo go one step at a time). */
long jpatchercontroller_undo_or_redo_to_position(t_object *, double) { return 0; }

} // extern "C"

namespace zov::editing {

const char *openTransactionName(t_object *controller)
{
    // Until this layer starts, patchers have the patcher layer's stand-in instead.
    if (!controller || object_classname(controller) != gensym("jpatchercontroller"))
        return nullptr;
    // The class check above has to come first: asController treats the object as this struct,
    // which would misread one of another class.
    t_jpatchercontroller *x = asController(controller);
    // An open transaction takes precedence, so an edit that opens one during a replay is reported
    // under its own name and not the replayed command's.
    if (x->open)
        return undoable_command_getname(x->open);
    // Undoing or redoing a command runs its edit again under its name.
    t_undoable_command *replayed = replaying(x) ? undomanager_currentcommand(x->manager) : nullptr;
    return replayed ? undoable_command_getname(replayed) : nullptr;
}

} // namespace zov::editing
