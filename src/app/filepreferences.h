/* The File Preferences window: a locked patcher holding one "fpviewer" box, a table of
   search-path slots (number, label, folder, subfolders) that an owner object answers through
   the pathslot_ messages, or, without an owner, the program's own slots. "filepreferences"
   (nobox) keeps the window, makes it on the first "vis" and forgets it when it closes; its
   commands add, remove, list and reveal slots. Main thread only. */
#ifndef ZOV_APP_FILEPREFERENCES_H
#define ZOV_APP_FILEPREFERENCES_H

#include "kernel/types.h"
#include "zov/memory.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rows count from 1. With an owner each sends the owner the message of its own name. */
void pathslot_getname(t_object *owner, long row, t_symbol **name);
void pathslot_setname(t_object *owner, long row, t_symbol *name);
void pathslot_getpath(t_object *owner, long row, t_symbol **path);
void pathslot_setpath(t_object *owner, long row, t_symbol *path);
void pathslot_getflags(t_object *owner, long row, t_atom_long *flags);
void pathslot_setflags(t_object *owner, long row, t_atom_long flags);
long pathslot_isreadonly(t_object *owner, long row);
long pathslot_getprefsize(t_object *owner);
void pathslot_addslot(t_object *owner, long slot, t_symbol *path, t_atom_long flags, t_symbol *label, long more);
void pathslot_removeslot(t_object *owner, long row);
/* A new text handle (the caller frees it) with one folder name a line. */
t_handle pathslot_listpaths(t_object *owner);

/* Registers "filepreferences" and "fpviewer". */
void filepreferences_initclass(void);

#ifdef __cplusplus
}

namespace zov::app {

/* The window on the program's own slots (the Options menu's "File Preferences..."), made on
   first use and kept. */
void showFilePreferences();

/* The first selected row of a File Preferences object's window, 0 for none (tests select
   through the data view of the window's view). */
long filePreferencesSelectedRow(t_object *preferences);

/* The window's "fpviewer" object, or null before the window is made. */
t_object *filePreferencesViewer(t_object *preferences);
/* The data view of a viewer. */
t_object *fpviewerDataView(t_object *viewer);

/* The text of a viewer's cell, cut to size bytes on a character boundary. */
void fpviewerCellText(t_object *viewer, t_symbol *column, long row, char *buffer, long size);

} // namespace zov::app
#endif

#endif
