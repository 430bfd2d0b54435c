/* What a drop makes: the standard "read" and "connect" actions that objects offer
   (`jdrag_object_add`, `jdrag_box_add`) and the boxes made at the drop point, each one undoable
   edit of the patcher's controller (`jdrag_createobject`, `jdrag_createnewobj`,
   `jdrag_createmessage`; declared in zov/jdrag.h). */
#ifndef ZOV_EDITING_DROPBOXES_H
#define ZOV_EDITING_DROPBOXES_H

#include <string>
#include <string_view>

#include "kernel/types.h"
#include "zov/jdrag.h"

namespace zov::editing {

/* A dropped name as one atom of box text: always in double quotes, with quote marks,
   backslashes, ";", ",", "$" and "@" escaped, so that a file named "a; b" or "x @embed 1"
   reads back as that one symbol, never as two messages or an attribute. */
std::string quotedDropName(std::string_view name);

/* A box dictionary from a template such as "@zovclass fpic @pic %s @autofit 1": the entry
   whose value is "%s" gets the name as one symbol, set after the rest is parsed (a name such
   as "@embed" would otherwise read as a key). Null when the template does not parse. */
t_dictionary *dropTemplate(const char *format, const char *name);

/* Fills the patcher layer's drop edits (patcher/dragobject.h) for the boxes' drop actions. */
void installDropEdits();

/* The patcher a view shows (the view layer's answer, else the view's "patcher"), or null. */
t_object *patcherOfView(t_object *view);

} // namespace zov::editing

#endif
