/* Temporary marks, bulk update, cord refresh and box listeners.

   Marks are one bit per open level (patchernotify.cpp pushes and pops them): an operation
   clears its bit on every box, marks, works and closes the level, so the marks of an outer
   operation are never disturbed. Past the 64th level no bit is left; such a push is refused
   with a console line and, until it is popped, no level is open. */
#include "patcher/patchermarks.h"

#include <vector>

#include "box/jbox.h"
#include "kernel/console.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patchergeometry.h"
#include "patcher/patchermonikers.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchlinegeometry.h"
#include "patcher/patchlineinternal.h"

using namespace zov::patcher;

namespace zov::patcher {

// Marks boxes with temporary bits, uses those marks to put off cord updates during bulk moves, and
// keeps the list of box listeners. A bulk update opens a mark level and clears it, moved boxes are
// then marked instead of refreshing their cords, and the finish walks the cord list and refreshes
// those with a marked end. The cast from object to box used throughout yields null for anything
// that is not a UI object, and the functions here treat null as nothing to do.
t_jbox *asListedBox(t_object *o)
{
    t_class *c = o && o->o_messlist ? object_class(o) : nullptr;
    return c && class_is_ui(c) ? reinterpret_cast<t_jbox *>(o) : nullptr;
}

// With no level open the mark bit is 0 and no box counts as marked.
bool boxMarked(t_jpatcher *x, t_object *box)
{
    t_jbox *b = asListedBox(box);
    return x && b && x->markbit && (b->b_temp & x->markbit) != 0;
}

// Brings a cord up to date after one of its boxes changed. The port numbers come first; the
// source's outlet is sorted only when the given box is the destination; listeners are told last,
// once the cord has its new shape.
void refreshCord(t_jpatchline *line, t_object *box)
{
    if (!line)
        return;
    jpatchline_updateinletnum(line, 0);
    jpatchline_updateoutletnum(line, 0);
    if (box && reinterpret_cast<t_object *>(line->box2) == box && line->box1 && line->outlet) {
        jbox_sort_outlet(line->box1, line->outlet);
        jpatchline_patchlineupdate(line, 2);
    }
    // A message with an atom list: called typed, with no atoms.
    object_method_typed(line, gensym("straighten"), 0, nullptr, nullptr);
    jpatchline_notifychanged(line);
}

// True means a bulk update is running and the refresh waits for its end; false means the caller
// must refresh the cords itself.
bool markMovedInBulk(t_jpatcher *x, t_object *box)
{
    if (!x || !x->bulkupdate)
        return false;
    if (t_jbox *b = asListedBox(box))
        b->b_temp |= x->markbit;
    return true;
}

t_linklist *boxListeners(t_jpatcher *x) { return x ? x->boxlisteners : nullptr; }

} // namespace zov::patcher

extern "C" {

// Removes only the current level's bit: with mark bit 4, a box holding 7 is left with 3, so the
// outer levels keep theirs.
void jpatcher_box_cleartemp(t_jpatcher *x)
{
    if (!x || !x->markbit)
        return;
    for (t_object *o : listedBoxes(x))
        if (t_jbox *b = asListedBox(o))
            b->b_temp &= ~x->markbit;
}

void jpatcher_box_marktemp(t_jpatcher *x, long count, t_atom *boxes)
{
    if (!x)
        return;
    if (!x->markbit) {
        bug("jpatcher_box_marktemp: not inside jpatcher_box_pushtemp!");
        return;
    }
    for (long i = 0; boxes && i < count; ++i)
        if (t_jbox *b = asListedBox(jpatcher_boxfromatom(x, boxes + i)))
            b->b_temp |= x->markbit;
}

// With no level open both branches change nothing, since the bit is 0.
void jpatcher_box_settemp(t_jpatcher *x, t_object *box, long on)
{
    t_jbox *b = asListedBox(box);
    if (!x || !b)
        return;
    if (on)
        b->b_temp |= x->markbit;
    else
        b->b_temp &= ~x->markbit;
}

// Returns the bit itself, not 1: a box marked at the level whose bit is 4 gives 4. Test the result
// for nonzero.
uint64_t jpatcher_box_checktemp(t_jpatcher *x, t_object *box)
{
    t_jbox *b = asListedBox(box);
    return x && b ? b->b_temp & x->markbit : 0;
}

long jbox_cleartemp(t_object *box, t_jpatcher *x)
{
    if (t_jbox *b = x ? asListedBox(box) : nullptr)
        b->b_temp &= ~x->markbit;
    return 0;
}

// Adds to the record's count, which the caller must start at zero.
long jbox_counttemp(t_object *box, t_jbox_counttemp_record *record)
{
    if (record && boxMarked(record->patcher, box))
        ++record->count;
    return 0;
}

// Cords carry a plain flag and not a bit per level, so these marks do not nest.
void jpatcher_patchline_marktemp(t_jpatcher *x, long count, t_atom *lines)
{
    for (long i = 0; x && lines && i < count; ++i) {
        if (atom_gettype(lines + i) != ATOM_OBJECT)
            continue;
        t_object *found = jpatcher_objectformoniker(x, static_cast<t_object *>(atom_getobj(lines + i)));
        if (found && isLiveLine(x, found))
            reinterpret_cast<t_jpatchline *>(found)->temp = 1;
    }
}

void jpatcher_beginbulkupdate(t_jpatcher *x)
{
    if (!x)
        return;
    // The level is opened before clearing, so that the clearing hits the new bit and not an outer
    // operation's marks.
    jpatcher_box_pushtemp(x);
    jpatcher_box_cleartemp(x);
    x->bulkupdate = 1;
}

void jpatcher_finishbulkupdate(t_jpatcher *x)
{
    if (!x)
        return;
    // Each cord once, however often its boxes moved meanwhile.
    for (t_jpatchline *line : listedLines(x))
        if (isLiveLine(x, &line->ob))
            jpatchline_updateifboxmarked_func(line);
    // The level closes only after the walk, which reads its bit. A box moved twenty times holds
    // one mark, so its cords are refreshed once.
    jpatcher_box_poptemp(x);
    x->bulkupdate = 0;
}

long jpatchline_updateifconnected_func(t_jpatchline *line, t_object *box)
{
    if (line && box && (reinterpret_cast<t_object *>(line->box1) == box || reinterpret_cast<t_object *>(line->box2) == box))
        refreshCord(line, box);
    return 0;
}

// The destination is tested first because refreshCord sorts the source's outlet only for a
// destination box. A cord with both ends marked is refreshed once.
long jpatchline_updateifboxmarked_func(t_jpatchline *line)
{
    if (!line || !line->patcher)
        return 0;
    t_object *source = reinterpret_cast<t_object *>(line->box1);
    t_object *destination = reinterpret_cast<t_object *>(line->box2);
    if (boxMarked(line->patcher, destination))
        refreshCord(line, destination);
    else if (boxMarked(line->patcher, source))
        refreshCord(line, source);
    return 0;
}

// The cord is gone after a match, so a caller walking the list must not read it again.
long jpatcher_freeifconnected_func(t_jpatchline *line, t_object *box)
{
    if (line && box && (reinterpret_cast<t_object *>(line->box1) == box || reinterpret_cast<t_object *>(line->box2) == box))
        object_free(line);
    return 0;
}

void jpatcher_addboxlistener(t_jpatcher *x, t_object *listener)
{
    if (!x || !listener)
        return;
    if (!x->boxlisteners) {
        x->boxlisteners = linklist_new();
        // The list only refers to its listeners and does not free them with itself.
        linklist_flags(x->boxlisteners, OBJ_FLAG_REF);
    }
    linklist_append_unique(x->boxlisteners, listener);
}

// Takes the listener off without freeing it. When the last one goes, the list is dropped too, so
// boxListeners returns null when nobody listens.
void jpatcher_removeboxlistener(t_jpatcher *x, t_object *listener)
{
    if (!x || !x->boxlisteners || !listener)
        return;
    linklist_chuckobject(x->boxlisteners, listener);
    if (linklist_getsize(x->boxlisteners) == 0) {
        linklist_chuck(x->boxlisteners);
        x->boxlisteners = nullptr;
    }
}

} // extern "C"
