/* Modal open, save-as and choose-folder dialogs for the program and external objects: the
   settings that the next dialog reads, the remembered folder per dialog key, and the seam to
   the panels that the interface layer installs. Dialogs belong to the main thread. */
#ifndef ZOV_FILES_FILEDIALOGS_H
#define ZOV_FILES_FILEDIALOGS_H

#include <stdint.h>
#include "zov/filedialogs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The type of a file: decided from its name and content, or a collective volume's entry;
   0 when found. */
short getfiletype(const char *name, short path, uint32_t *type);

#ifdef __cplusplus
}

namespace zov::files {

/* The panels' answers: 0 chosen, 1 cancelled, -1 not shown (suppressed or no display). A
   panel holds off the scheduler's cancel key (sched_ignorecancel) while its modal loop runs. */
struct DialogPanels {
    long (*openFile)(char *name, short *path, uint32_t *type, const uint32_t *types, long count, short start,
                     const char *message, const char *prompt) = nullptr;
    long (*saveFile)(char *name, short *path, uint32_t *type, const uint32_t *types, long count, short start,
                     const char *prompt, const char *message, long autosuffix) = nullptr;
    long (*chooseFolder)(short *path, short start) = nullptr;
};
/* Installs the panels; a null member leaves that panel not shown. Before any is installed
   no panel is shown. */
void setDialogPanels(const DialogPanels &panels);
DialogPanels dialogPanels();

/* The application object's "testing_dialogsuppress": nonzero suppresses every dialog. */
void setDialogSuppress(long value);
long dialogSuppress();
/* The application object's "setdlgtofilepath"; on at start. */
void setDialogToFilePath(bool on);
bool dialogToFilePath();

} // namespace zov::files
#endif

#endif
