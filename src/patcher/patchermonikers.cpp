/* Monikers, the new-object log and the paste offset. A moniker names by ids only, so a box
   freed and made again from its dictionary (same id) is found again; boxes are looked up in
   the patcher's id map, cords in its cord-end index, never by walking the lists. */
#include "patcher/patchermonikers.h"

#include "box/jbox.h"
#include "data/dictionary.h"
#include "kernel/console.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcherboxes.h"
#include "patcher/patchernotify.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"
#include "patcher/patchlineinternal.h"

using namespace zov::patcher;

namespace {

// A null object or one without a message list answers false before its class is read, so a lookup
// that left its holder null can be passed straight in.
bool isBox(t_object *o)
{
    t_class *c = o && o->o_messlist ? object_class(o) : nullptr;
    return c && class_is_ui(c);
}

t_symbol *idOf(struct _jbox *b) { return b ? b->b_id : nullptr; }

// Both box keys are written even when an end or its id is missing. The value is then the empty
// symbol, which boxForId refuses, so such a moniker resolves to no cord.
void writeLine(t_dictionary *d, t_jpatchline *line)
{
    t_symbol *empty = gensym("");
    dictionary_appendsym(d, gensym("type"), gensym("jpatchline"));
    dictionary_appendsym(d, gensym("box1"), idOf(line->box1) ? idOf(line->box1) : empty);
    dictionary_appendlong(d, gensym("outletnum"), line->outletnum);
    dictionary_appendsym(d, gensym("box2"), idOf(line->box2) ? idOf(line->box2) : empty);
    dictionary_appendlong(d, gensym("inletnum"), line->inletnum);
}

// A missing key, a null symbol and the empty symbol all answer null here, before the id map is
// asked.
t_object *boxForId(t_jpatcher *x, t_dictionary *d, t_symbol *key)
{
    t_symbol *id = nullptr;
    if (dictionary_getsym(d, key, &id) != ZOV_ERR_NONE || !id || id == gensym(""))
        return nullptr;
    return jpatcher_getboxfromid(x, id);
}

} // namespace

namespace zov::patcher {

// Looks the cord up by its two boxes and two port numbers and compares the result with the pointer
// itself. Another cord with the same ends therefore does not count. The object's fields are read,
// so it must still be allocated.
bool isLiveLine(t_jpatcher *x, t_object *obj)
{
    if (!x || !obj || !isLine(obj))
        return false;
    auto *line = reinterpret_cast<t_jpatchline *>(obj);
    return line->box1 && line->box2 &&
           lineWithEnds(x, reinterpret_cast<t_object *>(line->box1), line->outletnum,
                        reinterpret_cast<t_object *>(line->box2), line->inletnum) == line;
}

} // namespace zov::patcher

extern "C" {

// Tries three cases in order: a cord, a box with an id, and last an object whose holding box has
// an id. Null means that none of them applied or that no dictionary could be made. Each call makes
// a new dictionary, which is not kept here.
t_object *jpatcher_monikerforobject(t_jpatcher *x, t_object *obj)
{
    if (!x || !obj)
        return nullptr;
    t_dictionary *d = dictionary_new();
    if (!d)
        return nullptr;
    if (isLine(obj)) {
        writeLine(d, reinterpret_cast<t_jpatchline *>(obj));
    } else if (isBox(obj) && idOf(reinterpret_cast<struct _jbox *>(obj))) {
        dictionary_appendsym(d, gensym("type"), gensym("jbox"));
        dictionary_appendsym(d, gensym("id"), idOf(reinterpret_cast<struct _jbox *>(obj)));
    } else {
        // A box without an id also comes this way. The lookup's result is not tested because
        // holder stays null when nothing is found, and isBox refuses null.
        t_object *holder = nullptr;
        object_obex_lookup(obj, names().poundB, &holder);
        if (!isBox(holder) || !idOf(reinterpret_cast<struct _jbox *>(holder))) {
            object_free(d);
            return nullptr;
        }
        dictionary_appendsym(d, gensym("type"), gensym("jbox"));
        dictionary_appendsym(d, gensym("id"), idOf(reinterpret_cast<struct _jbox *>(holder)));
        // Tells the object inside the box from the box itself, since both monikers carry the same
        // id. jpatcher_objectformoniker reads this key to choose which of the two to return.
        dictionary_appendlong(d, gensym("isfirstin"), 1);
    }
    dictionary_readonly(d, 1);
    return reinterpret_cast<t_object *>(d);
}

// Anything that is not a dictionary comes back unchanged, even with a null patcher, so callers can
// pass an object or its moniker alike. A dictionary with a missing or unknown type gives null.
t_object *jpatcher_objectformoniker(t_jpatcher *x, t_object *obj)
{
    if (!obj || !obj->o_messlist || object_classname(obj) != names().dictionary)
        return obj;
    if (!x)
        return nullptr;
    auto *d = reinterpret_cast<t_dictionary *>(obj);
    t_symbol *type = nullptr;
    dictionary_getsym(d, gensym("type"), &type);
    if (type == gensym("jbox")) {
        t_object *box = boxForId(x, d, gensym("id"));
        // Stays 0 when the key is absent, as in the moniker of a plain box, and the box itself is
        // then the answer.
        t_atom_long firstin = 0;
        dictionary_getlong(d, gensym("isfirstin"), &firstin);
        return box && firstin ? jbox_get_object(box) : box;
    }
    if (type == gensym("jpatchline")) {
        t_atom_long outlet = 0, inlet = 0;
        dictionary_getlong(d, gensym("outletnum"), &outlet);
        dictionary_getlong(d, gensym("inletnum"), &inlet);
        t_object *source = boxForId(x, d, gensym("box1"));
        t_object *destination = boxForId(x, d, gensym("box2"));
        if (!source || !destination)
            return nullptr;
        return reinterpret_cast<t_object *>(lineWithEnds(x, source, outlet, destination, inlet));
    }
    return nullptr;
}

// Starting again while a log is running keeps the boxes gathered so far. The answer is 0 in every
// case, also for a null patcher.
long jpatcher_beginlognewobjects(t_jpatcher *x)
{
    if (x && !x->newboxes)
        x->newboxes = linklist_new();
    return 0;
}

// The outputs are cleared first, each if given, so after a failure they read 0 and null. An empty
// log answers -1 just as a missing one does. On success the caller owns the atom array and frees
// it with sysmem_freeptr; the log itself stays as it was.
long jpatcher_getnewobjects(t_jpatcher *x, long *count, t_atom **boxes)
{
    if (count)
        *count = 0;
    if (boxes)
        *boxes = nullptr;
    if (!x || !count || !boxes || !x->newboxes)
        return -1;
    const t_atom_long n = linklist_getsize(x->newboxes);
    if (n <= 0)
        return -1;
    auto *atoms = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<long>(n * sizeof(t_atom))));
    if (!atoms)
        return -1;
    *count = static_cast<long>(linklist_makeatomarray(x->newboxes, n, atoms));
    *boxes = atoms;
    return 0;
}

// linklist_chuck frees the list but leaves the boxes in it alive. The pointer must go back to
// null, or the next jpatcher_beginlognewobjects would keep the freed list.
long jpatcher_endlognewobjects(t_jpatcher *x)
{
    if (x && x->newboxes) {
        linklist_chuck(x->newboxes);
        x->newboxes = nullptr;
    }
    return 0;
}

// Answers 0 both when no log is running and when the log is empty.
long jpatcher_getnewobjectssize(t_jpatcher *x)
{
    return x && x->newboxes ? static_cast<long>(linklist_getsize(x->newboxes)) : 0;
}

void jpatcher_setoffset(t_jpatcher *x, double px, double py)
{
    if (!x)
        return;
    x->offset[0] = px;
    x->offset[1] = py;
}

// Leaves out untouched when there is no patcher to read from.
void jpatcher_getoffset(t_jpatcher *x, t_pt *out)
{
    if (!x || !out)
        return;
    out->x = x->offset[0];
    out->y = x->offset[1];
}

// The entry is built in full before the capacity is looked at, so the writer in the seams runs
// even for an entry that is then dropped.
void jpatcher_appendobjtoatomarray(t_object *obj, t_jpatcher_entryarray *context)
{
    if (!obj || !context || !context->key)
        return;
    t_dictionary *entry = dictionary_new();
    t_dictionary *inner = dictionary_new();
    if (!entry || !inner) {
        object_free(entry);
        object_free(inner);
        return;
    }
    dictionary_readonly(entry, 1);
    dictionary_readonly(inner, 1);
    // From here the inner dictionary belongs to the entry, which is why the overflow path frees
    // the entry alone.
    dictionary_appenddictionary(entry, context->key, reinterpret_cast<t_object *>(inner));
    const BoxSeams &seams = boxSeams();
    (isLine(obj) ? seams.appendLine : seams.appendBox)(obj, reinterpret_cast<t_object *>(inner));
    // With a capacity of 4 and a count of 4 the fifth entry is dropped and the count stays 4, so
    // the count never passes what the array holds.
    if (!context->atoms || context->count >= context->capacity) {
        post("jpatcher_appendobjtoatomarray: overflow");
        object_free(entry);
        return;
    }
    atom_setobj(context->atoms + context->count++, entry);
}

// Cords are turned away before the mark is asked for, so a mixed list can be walked with this
// callback.
void jpatcher_appendmarkedboxtoatomarray(t_object *item, t_jpatcher_entryarray *context)
{
    if (context && !isLine(item) && boxSeams().isMarked(context->patcher, item))
        jpatcher_appendobjtoatomarray(item, context);
}

void jpatcher_appendmarkedlinetoatomarray(t_object *item, t_jpatcher_entryarray *context)
{
    // The order of the tests matters: temp is a field of the cord record and may be read only once
    // isLine has confirmed the type.
    if (context && item && isLine(item) && reinterpret_cast<t_jpatchline *>(item)->temp)
        jpatcher_appendobjtoatomarray(item, context);
}

} // extern "C"
