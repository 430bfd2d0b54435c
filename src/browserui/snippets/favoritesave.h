/* "favoritesave": the owner of one use of a patcher window's Save Snippet strip (its view,
   the command beside whose button the strip shows, a count, the boxes), and the command
   "savesnippet" (Edit > Save Snippet..., enabled with a selection) that makes one. The save
   itself and the browser showing a saved snippet come from the snippet files' layer through
   `SnippetStripSeams`; until it installs them nothing is saved and the strip says so. Main
   thread only. */
#ifndef ZOV_BROWSERUI_SNIPPETS_FAVORITESAVE_H
#define ZOV_BROWSERUI_SNIPPETS_FAVORITESAVE_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers "favoritesave" in "nobox". */
void favoritesave_initclass(void);
/* Null within 1,000 ms of a strip's last finish; with a frame (a patcher window's frame
   component) the frame shows its strip for the new owner. */
t_object *favoritesave_new(t_object *view, void *frame, t_symbol *command, long count, t_atom *boxes);

#ifdef __cplusplus
}

namespace zov::browserui {

/* Edit > Save Snippet...: the patcher view's command "savesnippet". The view class is
   registered late in start-up, so this runs at its end. */
void addSaveSnippetCommand();

struct SnippetStripSeams {
    /* patcherview_savesnippetwithname: writes the view's selected boxes as a snippet named
       name; 0 with the snippet's database id in *id, else -1. Default: -1. */
    long (*save)(t_object *view, const char *name, long flags, long *id) = nullptr;
    /* snippet_showbrowserforid: the file browser at the snippet. Default: nothing. */
    void (*showInBrowser)(long id) = nullptr;
};
/* A null member keeps its default. */
void setSnippetStripSeams(const SnippetStripSeams &seams);
/* The serial number the next suggested name carries (1 at start). */
long favoritesaveSerial();

} // namespace zov::browserui

#endif

#endif
