/* The snippet info of a set of boxes: its default name, the code-generation type, the class
   names, the kinds of objects as tags, a description of the boxes' extent and a picture as
   base-64 PNG text. Main thread only. */
#ifndef ZOV_DOCS_SNIPPETS_SNIPPETINFO_H
#define ZOV_DOCS_SNIPPETS_SNIPPETINFO_H

#include <string>

#include "data/dictionary.h"
#include "kernel/types.h"

extern "C" {
/* Fills info from the boxes (count atoms of box objects; all of the patcher's when either is
   0) as seen in view (null: the patcher's first view). "name", "tags" and "description" are
   written only when absent; "type", "objects" and "image" always. Answers 0. */
long jpatcher_getsnippetinfo(t_object *patcher, t_object *view, t_dictionary *info, long count, t_atom *boxes);
}

namespace zov::docs {

/* The stand-in picture of a snippet without one: a 256 by 256 transparent PNG, base-64. */
const std::string &defaultSnippetImage();

} // namespace zov::docs

#endif
