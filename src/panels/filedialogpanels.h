/* The three file dialogs that the file layer and external code call, on the panels of
   filepanel.h, and their installation behind the file layer's DialogPanels seam. */
#ifndef ZOV_PANELS_FILEDIALOGPANELS_H
#define ZOV_PANELS_FILEDIALOGPANELS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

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
