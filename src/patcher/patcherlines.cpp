/* A box's cords kept as cord dictionaries while it is replaced and made again from them, the
   cord between two objects' ports, and the per-cord tests of the set queries (which read the
   patcher's current temporary mark). */
#include <vector>

#include "data/dictionary.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patchergeometry.h"
#include "patcher/patcherlinequeries.h"
#include "patcher/patchermarks.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"

using namespace zov::patcher;

namespace {

// Saves a box's cords as dictionaries and rebuilds them later, finds a cord by its two ends, and
// tests single cords against the marks on their boxes. Saving runs the either-end query and passes
// its result to the dictionary conversion; restoring gives each dictionary back to the patcher as
// a new cord. The mark tests come in pairs, one that counts and one that writes, and both must run
// under the same open mark level with the same marks, or the count will not fit what is written.
bool sourceMarked(t_jpatchline *line)
{
    return line && line->box1 && boxMarked(line->patcher, reinterpret_cast<t_object *>(line->box1));
}

bool destinationMarked(t_jpatchline *line)
{
    return line && line->box2 && boxMarked(line->patcher, reinterpret_cast<t_object *>(line->box2));
}

// The count is a running total over many cords, so the caller sets it to zero before the walk.
long countIf(bool match, long *count)
{
    if (match && count)
        ++*count;
    return 0;
}

// Writes at the cursor and moves it on by one atom, so three matches leave it three atoms further.
// No end is checked here: the array must have been sized by the matching count pass.
long writeIf(bool match, t_jpatchline *line, t_atom **cursor)
{
    if (match && cursor && *cursor)
        *(*cursor)++ = zov::objectAtom(line);
    return 0;
}

t_object *lineFromObjectsMessage(t_jpatcher *x, t_object *source, t_object *destination, long outlet, long inlet)
{
    return jpatcher_linefromobjects(x, source, destination, outlet, inlet);
}

} // namespace

namespace zov::patcher {

void addCordQueryMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&jpatcher_baglines), "baglines", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_restorelines), "restorelines", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&lineFromObjectsMessage), "linefromobjects", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::patcher

extern "C" {

long jpatchline_countfullyconnected(t_jpatchline *line, long *count)
{
    return countIf(sourceMarked(line) && destinationMarked(line), count);
}
long jpatchline_getfullyconnected(t_jpatchline *line, t_atom **cursor)
{
    return writeIf(sourceMarked(line) && destinationMarked(line), line, cursor);
}
// A cord from a marked box to itself, or between two marked boxes, is still counted once.
long jpatchline_countsemiconnected(t_jpatchline *line, long *count)
{
    return countIf(sourceMarked(line) || destinationMarked(line), count);
}
long jpatchline_getsemiconnected(t_jpatchline *line, t_atom **cursor)
{
    return writeIf(sourceMarked(line) || destinationMarked(line), line, cursor);
}
long jpatchline_countinletconnected(t_jpatchline *line, long *count) { return countIf(destinationMarked(line), count); }
long jpatchline_getinletconnected(t_jpatchline *line, t_atom **cursor)
{
    return writeIf(destinationMarked(line), line, cursor);
}
long jpatchline_countoutletconnected(t_jpatchline *line, long *count) { return countIf(sourceMarked(line), count); }
long jpatchline_getoutletconnected(t_jpatchline *line, t_atom **cursor)
{
    return writeIf(sourceMarked(line), line, cursor);
}

// A null patcher or box is not an error and gives count 0. The count covers every position of the
// array, including any that hold a null object atom; jpatcher_restorelines skips those.
t_zov_err jpatcher_baglines(t_jpatcher *x, t_object *box, long *count, t_atom **dictionaries)
{
    if (!count || !dictionaries)
        return ZOV_ERR_GENERIC;
    *count = 0;
    *dictionaries = nullptr;
    if (!x || !box)
        return ZOV_ERR_NONE;
    t_atom one = zov::objectAtom(box);
    long n = 0;
    t_atom *lines = nullptr;
    long err = jpatcher_getsemiconnectedlines(x, 1, &one, &n, &lines);
    if (err == 0 && n > 0) {
        t_atom *made = nullptr;
        err = jpatcher_linestodictionaries(x, n, lines, &made);
        if (err == 0) {
            *count = n;
            *dictionaries = made;
        }
    }
    // Only the array of cord atoms is released; the cords stay in the patcher.
    if (lines)
        sysmem_freeptr(lines);
    return static_cast<t_zov_err>(err);
}

t_zov_err jpatcher_restorelines(t_jpatcher *x, long count, t_atom *dictionaries)
{
    if (!x || count <= 0 || !dictionaries)
        return ZOV_ERR_GENERIC;
    // One that makes no cord (its box gone, its port missing) does not stop the others.
    for (long i = 0; i < count; ++i) {
        if (atom_gettype(dictionaries + i) != ATOM_OBJECT || !atom_getobj(dictionaries + i))
            continue;
        t_atom made = zov::objectAtom(nullptr);
        jpatcher_newpatchline(x, nullptr, 1, dictionaries + i, &made);
    }
    // Success means the list was gone through, not that each dictionary made a cord.
    return ZOV_ERR_NONE;
}

// Compares the port object with both ends of the cord. Once a match is freed, the caller must not
// use the cord pointer again.
long jpatcher_freelineifattached(t_jpatchline *line, void *, void *, t_atom *port)
{
    if (!line || !port || atom_gettype(port) != ATOM_OBJECT)
        return 0;
    void *p = atom_getobj(port);
    if (p && (line->outlet == p || line->inlet == p))
        object_free(line);
    return 0;
}

// Shifts a cord's midpoints only when its source is the record's box and its destination is among
// the moved boxes. Testing from the source side alone keeps a cord between two moved boxes from
// being shifted twice: with dx 10 and dy 5 its midpoints move by 10 and 5, not 20 and 10.
long jpatcher_offsetlines(t_jpatchline *line, t_jpatcher_moverecord *record)
{
    if (!line || !record || !line->midpoints || line->midpoints->count == 0 ||
        reinterpret_cast<t_object *>(line->box1) != record->box || !line->box2)
        return 0;
    for (long i = 0; record->moved && i < record->count; ++i)
        if (atom_gettype(record->moved + i) == ATOM_OBJECT && atom_getobj(record->moved + i) == line->box2) {
            t_atom by[2] = {zov::floatAtom(record->dx), zov::floatAtom(record->dy)};
            object_method_typed(line, gensym("offsetmidpoints"), 2, by, nullptr);
            // A destination listed twice must not shift the midpoints again.
            break;
        }
    return 0;
}

t_object *jpatcher_linefromobjects(t_jpatcher *x, t_object *source, t_object *destination, long outlet, long inlet)
{
    if (!x || !x->lines)
        return nullptr;
    t_linefromobjects_key key{source, destination, outlet, inlet};
    for (t_jpatchline *line : listedLines(x))
        if (jpatcher_linefromobjects_cb(line, &key))
            return &line->ob;
    return nullptr;
}

} // extern "C"
