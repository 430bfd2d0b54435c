/* What the file browser's page and the patcher ask of snippet files: the page's five actions
   (edit, open, copy, duplicate, delete) and the acceptance and dropping of dragged snippets.
   A factory snippet's file is never changed: deleting refuses, editing writes the user's copy.
   Main thread only. */
#ifndef ZOV_DOCS_SNIPPETS_SNIPPETACTIONS_H
#define ZOV_DOCS_SNIPPETS_SNIPPETACTIONS_H

#include "data/dictionary.h"
#include "kernel/types.h"

extern "C" {
/* Each 0 on success, -1 on failure; the snippet dictionary's "id" (after an edit or a
   duplicate) and "name" (when an edit had to choose another free name) are written back. */
long snippet_edit_frombrowser(t_dictionary *snippet);
long snippet_open_frombrowser(t_dictionary *snippet);
long snippet_copy_frombrowser(t_dictionary *snippet);
long snippet_duplicate_frombrowser(t_dictionary *snippet);
long snippet_delete_frombrowser(t_dictionary *snippet);

/* Whether the patcher takes the dragged snippet file (first item text) or "snippet:" URL (the
   dragged object's "url"): 1 or 0, answered from a one-entry cache for the same patcher and
   text. url, when given, holds 528 bytes and gets the whole URL once the answer is decided. */
long jpatcher_wantsdrag_snippet(t_object *patcher, t_object *drag);
long jpatcher_wantsdrag_url(t_object *patcher, t_object *drag, long index, char *url);
/* The patcher's "drag_url": drops the snippet the URL names. */
void jpatcher_drag_url(t_object *patcher, t_object *drag, long index, t_object *view);
/* Drops the snippet file (a path, or a file name the file database knows) 10 units above and
   left of the drag location. */
void jpatcher_snippet_drop(t_object *patcher, t_object *drag, long index, t_object *view, const char *name);
/* Pastes the file with its top-left at (x, y) through the patcher's editing controller. */
void jpatcher_snippet_do_drop(t_object *patcher, t_object *view, const char *path, double x, double y);
}

namespace zov::docs {

/* Fills the application's snippet action, the Save Snippet strip's seams and the search's
   snippet lookup. */
void installSnippetServices();
/* Registers the snippet file format (".zovsnip", 'zSnp') and adds "getsnippetinfo" and
   "drag_url" to the patcher class. */
void registerSnippetClasses();

} // namespace zov::docs

#endif
