/* The three file dialogs that the file layer and external code call, on the panels of
   filepanel.h, and their installation behind the file layer's DialogPanels seam. */
#ifndef ZOV_PANELS_FILEDIALOGPANELS_H
#define ZOV_PANELS_FILEDIALOGPANELS_H

#include <stdint.h>

#include "zov/linklist.h"
#include "zov/pathnames.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One item chosen in the several-items panel: its folder, its name, its type ('fold' for a
   folder). */
typedef struct chosenfile {
    short path;
    char name[MAX_FILENAME_CHARS];
    uint32_t type;
} t_chosenfile;

/* Files and folders, several at once, no type filter; never suppressed for testing. 0 and a
   new list of t_chosenfile records (the caller frees it with object_free, which frees them),
   or 1 with *list null when cancelled or without a display. */
long jdialog_choosefilesandfolders(t_linklist **list, short startfolder);

/* 0 chosen (name, folder and type filled), 1 cancelled, -1 suppressed or headless. */
long jdialog_getfile(char *name, short *outpath, uint32_t *outtype, const uint32_t *types, long count,
                     short startfolder, const char *message, const char *prompt);
/* 0 chosen, 1 cancelled, -1 suppressed or headless. */
long jdialog_choosefolder(short *outpath, short startfolder);
/* 0 saved (name, folder and type filled), -1 cancelled, suppressed or headless. */
long jdialog_savefile(char *name, short *outpath, uint32_t *type, const uint32_t *types, long count,
                      short startfolder, const char *defaultname, const char *prompt, const char *message,
                      long autosuffix);

#ifdef __cplusplus
}

namespace zov::panels {

/* Installs the panels behind the file layer's dialogs; a headless process (no display, or
   "--headless") shows none and every dialog answers as suppressed, without touching X. */
void installFilePanels(bool headless);

/* Whether the panels were installed headless (or not at all): no dialog can show. */
bool panelsHeadless();

/* Whether a suppressible dialog may show now: not suppressed, not headless, on the main
   thread (off it, an error line naming the dialog). */
bool dialogMayShow(const char *which);

} // namespace zov::panels
#endif

#endif
