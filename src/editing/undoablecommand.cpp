/* Undoable commands: a name, a serial number and the do and undo lists of invocations, with
   the rule by which repeated records coalesce within one command. */
#include <cstring>

#include "data/dictionary.h"
#include "editing/undointernal.h"
#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"

using zov::asMethod;
using zov::editing::itemsOf;

namespace {

// Set once by registerCommandClass and read by undoable_command_new, so the registration must run
// before the first command is made.
t_class *g_commandClass = nullptr;

// A null name becomes an empty string with its terminating zero, so a null result means only that
// the allocation failed. "Cut" has n = 3 and takes 4 bytes.
char *copyName(const char *name)
{
    const size_t n = name ? std::strlen(name) : 0;
    auto *s = static_cast<char *>(sysmem_newptr(static_cast<long>(n + 1)));
    if (s) {
        if (n)
            std::memcpy(s, name, n);
        s[n] = 0;
    }
    return s;
}

// Also runs on a half-built command, when undoable_command_new frees one whose name or lists could
// not be made; hence the tests on the lists. The indexes hold plain pointers to records that sit
// in the lists, so deleting an index frees no record.
void commandFree(t_undoable_command *x)
{
    if (x->dolist)
        object_free(x->dolist);
    if (x->undolist)
        object_free(x->undolist);
    delete x->doindex;
    delete x->undoindex;
    sysmem_freeptr(x->name);
}

// Decides which of two matching records survives: true lets the newer one take over, false keeps
// the older one as it is. UNDO_ADD_REPLACE_IN_DO_LIST counts only for the do list; the other two
// flags count for either list.
bool replaces(t_undoable_command *x, t_linklist *list, long flags)
{
    return (flags & UNDO_ADD_REPLACE_ALWAYS) || (flags & UNDO_ADD_REPLACE) ||
           ((flags & UNDO_ADD_REPLACE_IN_DO_LIST) && list == x->dolist);
}

/* The newer record takes the older one's place: its arguments move into the older record. */
void takeOver(t_invocation *older, t_invocation *newer)
{
    // Swapped, not copied: each record still holds one argument array of its own, so the callers,
    // which free newer right afterwards, do not take the arguments away from older.
    std::swap(older->argc, newer->argc);
    std::swap(older->argv, newer->argv);
    older->message = newer->message;
    older->receiver = newer->receiver;
}

// Do records run in the order they were added, undo records in the reverse. Adding A then B gives
// the do list A, B and the undo list B, A. Any list other than x's do list is treated as an undo
// list.
void place(t_undoable_command *x, t_linklist *list, t_invocation *invocation)
{
    if (list == x->dolist)
        linklist_append(list, invocation);
    else
        linklist_insertindex(list, invocation, 0);
}

void runList(t_linklist *list)
{
    // The list is copied first: a record may change the model, never the list it runs from.
    for (t_invocation *inv : itemsOf<t_invocation>(list))
        invocation_invoke(inv);
}

t_zov_err appendList(t_dictionary *d, const char *key, t_linklist *list)
{
    std::vector<t_atom> entries;
    for (t_invocation *inv : itemsOf<t_invocation>(list)) {
        t_dictionary *e = dictionary_new();
        if (!e)
            continue;
        dictionary_appendsym(e, gensym("message"), inv->message ? inv->message : gensym(""));
        long count = 0;
        t_atom *copy = nullptr;
        // A record without arguments, or whose arguments cannot be cloned, still gets an empty
        // "arguments" entry, so the record itself is not lost.
        if (inv->argc > 0 && cloneatoms(static_cast<long>(inv->argc), inv->argv, &count, &copy) == ZOV_ERR_NONE) {
            dictionary_appendatoms(e, gensym("arguments"), count, copy);
            sysmem_freeptr(copy);
        } else {
            dictionary_appendatoms(e, gensym("arguments"), 0, nullptr);
        }
        entries.push_back(zov::objectAtom(e));
    }
    return dictionary_appendatoms(d, gensym(key), static_cast<long>(entries.size()), entries.data());
}

// Reads back what appendList stores. An entry without a usable message is skipped and the others
// keep their order.
void readList(t_dictionary *d, const char *key, t_linklist *list, t_object *controller)
{
    for (t_dictionary *e : zov::editing::dictionariesUnder(d, key)) {
        t_symbol *message = nullptr;
        // The message may be stored as a string or as a symbol. For a string, message stays null
        // here and is made from the text below.
        if (!dictionary_entryisstring(e, gensym("message")) &&
            (dictionary_getsym(e, gensym("message"), &message) != ZOV_ERR_NONE || !message))
            continue;
        if (!message) {
            const char *text = nullptr;
            dictionary_getstring(e, gensym("message"), &text);
            message = gensym(text ? text : "");
        }
        long n = 0;
        t_atom *args = nullptr, *copy = nullptr;
        long copied = 0;
        // A missing or empty "arguments" entry is fine: copied stays 0 and copy null. Only a
        // failed clone drops the record.
        if (dictionary_getatoms(e, gensym("arguments"), &n, &args) == ZOV_ERR_NONE && n > 0 &&
            cloneatoms(n, args, &copied, &copy) != ZOV_ERR_NONE)
            continue;
        // Appended for the undo list too: the stored order is already the order of running, and
        // going through place would reverse it.
        if (t_invocation *inv = zov::editing::adoptInvocation(controller, message, copied, copy))
            linklist_append(list, inv);
    }
}

} // namespace

namespace zov::editing {

void registerCommandClass()
{
    g_commandClass = class_new("undoable_command", nullptr, asMethod(&commandFree), sizeof(t_undoable_command),
                               nullptr, ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), g_commandClass);
}

// The result borrows its pointers from d, so it must not outlive the entry. Atoms that are not
// dictionaries are passed over, and a missing key gives an empty vector.
std::vector<t_dictionary *> dictionariesUnder(t_dictionary *d, const char *key)
{
    std::vector<t_dictionary *> found;
    long argc = 0;
    t_atom *argv = nullptr;
    if (dictionary_getatoms(d, gensym(key), &argc, &argv) != ZOV_ERR_NONE)
        return found;
    for (long i = 0; i < argc; ++i)
        if (atom_gettype(argv + i) == ATOM_OBJECT && atom_getobj(argv + i) &&
            object_classname(atom_getobj(argv + i)) == gensym("dictionary"))
            found.push_back(static_cast<t_dictionary *>(atom_getobj(argv + i)));
    return found;
}

// Does the work of undoable_command_add_invocation with a lookup by key in place of a scan with a
// match function. The record is taken over, either placed or freed, except when x or list is null:
// then it is left untouched.
void addKeyedInvocation(t_undoable_command *x, t_linklist *list, long flags, t_invocation *invocation,
                        const std::string &key)
{
    if (!x || !list || !invocation)
        return;
    // A reference to the pointer, so that the index made on first use is stored in the command.
    // Each list has its own index, and one key may therefore stand in both.
    InvocationIndex *&index = list == x->dolist ? x->doindex : x->undoindex;
    if (!index)
        index = new InvocationIndex;
    auto found = index->find(key);
    if (found == index->end()) {
        // Only records added here enter the index. Those from undoable_command_add_invocation,
        // readList or an appended command are not found by key and do not coalesce with keyed
        // ones.
        index->emplace(key, invocation);
        place(x, list, invocation);
        return;
    }
    // The older record keeps its place in the list and its index entry. Adding key "a" twice with
    // UNDO_ADD_REPLACE leaves one record, at the first one's position with the second one's
    // arguments; with flags 0 it keeps the first one's.
    if (replaces(x, list, flags))
        takeOver(found->second, invocation);
    object_free(invocation);
}

namespace {

/* A list as appendList makes it, written straight from the records. */
void streamList(zov::data::JsonStream &doc, t_jsonwriter *w, const char *key, t_linklist *list)
{
    doc.member(key);
    doc.openArray();
    bool first = true;
    for (t_invocation *inv : itemsOf<t_invocation>(list)) {
        if (!first)
            doc.separator();
        first = false;
        doc.open();
        doc.member("message");
        const t_atom message = zov::symbolAtom(inv->message ? inv->message : gensym(""));
        jsonwriter_writeatom(w, &message);
        doc.member("arguments");
        doc.openArray();
        for (t_atom_long i = 0; i < inv->argc; ++i) {
            if (i > 0)
                doc.separator();
            jsonwriter_writeatom(w, inv->argv + i);
        }
        doc.closeArray();
        doc.close();
    }
    doc.closeArray();
}

} // namespace

// Keys and their order are those of undoable_command_appendtodictionary. A key changed here must
// change there and in undoable_command_new_fromdictionary as well.
void streamCommand(zov::data::JsonStream &doc, t_jsonwriter *w, t_undoable_command *x)
{
    doc.open();
    doc.member("name");
    jsonwriter_writestring(w, x->name);
    doc.member("serialnumber");
    const t_atom serial = zov::longAtom(x->serial);
    jsonwriter_writeatom(w, &serial);
    streamList(doc, w, "do_invocations", x->dolist);
    streamList(doc, w, "undo_invocations", x->undolist);
    doc.close();
}

} // namespace zov::editing

extern "C" {

// Gives a command with its name and both lists present, or null. A partly built one goes through
// object_free, which leads to commandFree.
t_undoable_command *undoable_command_new(const char *name)
{
    auto *x = static_cast<t_undoable_command *>(object_alloc(g_commandClass));
    if (!x)
        return nullptr;
    x->name = copyName(name);
    x->dolist = linklist_new();
    x->undolist = linklist_new();
    if (!x->name || !x->dolist || !x->undolist) {
        object_free(x);
        return nullptr;
    }
    return x;
}

void undoable_command_setname(t_undoable_command *x, const char *name)
{
    if (!x)
        return;
    // Copied before the old name is freed: a failed allocation keeps the old name, and name may
    // even point into x->name.
    if (char *copy = copyName(name)) {
        sysmem_freeptr(x->name);
        x->name = copy;
    }
}

// The pointer is the command's own string, valid until the next undoable_command_setname or the
// command's end.
const char *undoable_command_getname(t_undoable_command *x) { return x && x->name ? x->name : ""; }
t_atom_long undoable_command_getserialnumber(t_undoable_command *x) { return x ? x->serial : 0; }
t_linklist *undoable_command_getdolist(t_undoable_command *x) { return x ? x->dolist : nullptr; }
t_linklist *undoable_command_getundolist(t_undoable_command *x) { return x ? x->undolist : nullptr; }

void undoable_command_do(t_undoable_command *x)
{
    if (x)
        runList(x->dolist);
}

void undoable_command_undo(t_undoable_command *x)
{
    if (x)
        runList(x->undolist);
}

// Takes over the record unless x or list is null. The first match from the front of the list
// decides; without a match function nothing coalesces, whatever the flags.
void undoable_command_add_invocation(t_undoable_command *x, t_linklist *list, long flags, t_invocation *invocation,
                                     t_invocation_match match)
{
    if (!x || !list || !invocation)
        return;
    if (match) {
        for (t_invocation *older : itemsOf<t_invocation>(list)) {
            if (!match(older, invocation))
                continue;
            if (replaces(x, list, flags))
                takeOver(older, invocation);
            object_free(invocation);
            // Leaves at once, because invocation is freed and must not be compared with further
            // records.
            return;
        }
    }
    place(x, list, invocation);
}

void undoable_command_add_do_invocation(t_undoable_command *x, t_invocation *invocation, t_invocation_match match)
{
    // x is tested here since its list is read before the called function can check it; a null x
    // then does nothing there.
    undoable_command_add_invocation(x, x ? x->dolist : nullptr, UNDO_ADD_REPLACE, invocation, match);
}

void undoable_command_add_undo_invocation(t_undoable_command *x, t_invocation *invocation, t_invocation_match match)
{
    undoable_command_add_invocation(x, x ? x->undolist : nullptr, UNDO_ADD_REPLACE_ALWAYS, invocation, match);
}

// Undoing x then runs other's undo records before its own: x with B, A and other with D, C becomes
// D, C, B, A. They are clones, so other keeps its records; one that cannot be cloned is left out.
void undoable_command_append_command_undo_invocations(t_undoable_command *x, t_undoable_command *other)
{
    if (!x || !other)
        return;
    const std::vector<t_invocation *> items = itemsOf<t_invocation>(other->undolist);
    // Inserted at the front last to first, so they keep other's order ahead of x's records.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (t_invocation *clone = invocation_clone(*it))
            linklist_insertindex(x->undolist, clone, 0);
}

t_zov_err undoable_command_appendtodictionary(t_undoable_command *x, t_dictionary *d)
{
    if (!x || !d)
        return ZOV_ERR_GENERIC;
    dictionary_appendstring(d, gensym("name"), x->name);
    dictionary_appendlong(d, gensym("serialnumber"), x->serial);
    appendList(d, "do_invocations", x->dolist);
    appendList(d, "undo_invocations", x->undolist);
    return ZOV_ERR_NONE;
}

// The name may be a string or a symbol, and without either the command gets an empty name. The
// controller is handed on to each record read. The indexes are not rebuilt, so later keyed records
// do not coalesce with the loaded ones.
t_undoable_command *undoable_command_new_fromdictionary(t_dictionary *d, t_object *controller)
{
    if (!d)
        return nullptr;
    const char *name = nullptr;
    t_symbol *symname = nullptr;
    if (dictionary_entryisstring(d, gensym("name")))
        dictionary_getstring(d, gensym("name"), &name);
    else if (dictionary_getsym(d, gensym("name"), &symname) == ZOV_ERR_NONE && symname)
        name = symname->s_name;
    t_undoable_command *x = undoable_command_new(name);
    if (!x)
        return nullptr;
    t_atom_long serial = 0;
    dictionary_getlong(d, gensym("serialnumber"), &serial);
    x->serial = serial;
    readList(d, "do_invocations", x->dolist, controller);
    readList(d, "undo_invocations", x->undolist, controller);
    return x;
}

} // extern "C"
