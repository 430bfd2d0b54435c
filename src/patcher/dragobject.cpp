/*
 * Holds two shared tables of function pointers, one with working defaults and one that starts with
 * nulls. Each setter replaces its whole table.
 */
#include "patcher/dragobject.h"

#include "toolkit/dragobject.h"

namespace zov::patcher {

namespace {

long anyItemHasRole(t_object *drag, t_symbol *role) { return jdrag_matchdragrole(drag, role, 1); }

// An empty text becomes null, so callers have a single case to test for.
const char *plainItemName(t_object *drag, long index)
{
    const char *text = jdrag_getitemstring(drag, index, 0, 0);
    return text && *text ? text : nullptr;
}

void offerAction(t_object *drag, t_object *owner, t_symbol *selector, const char *description, t_symbol *argument)
{
    jdrag_add(drag, owner, selector, description, argument);
}

/* The toolkit's drag object; tests put fakes in its place. */
DragSeams g_drags{&anyItemHasRole, &jdrag_getobject, &plainItemName, &offerAction};

// Every pointer is null until setDropEdits, so test it before a call.
DropEdits g_edits{};

} // namespace

void setDropEdits(const DropEdits &edits) { g_edits = edits; }

const DropEdits &dropEdits() { return g_edits; }

void setDragSeams(const DragSeams &seams) { g_drags = seams; }

const DragSeams &dragSeams() { return g_drags; }

} // namespace zov::patcher
