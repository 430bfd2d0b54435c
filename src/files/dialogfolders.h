/* The folders remembered for file dialogs, one per four-character dialog key ('mopn' for the
   Open command, 'fold' for the choose-folder dialog, callers' own codes otherwise), kept
   across runs in the preferences folder's "zovdialogpaths.txt" as "setdialogpath" lines. */
#ifndef ZOV_FILES_DIALOGFOLDERS_H
#define ZOV_FILES_DIALOGFOLDERS_H

#include <stdint.h>

#include "kernel/messagebuffer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One remembered folder. */
typedef struct _dialogpath {
    uint32_t d_key;
    short d_path;
    char d_cancelled; /* a cancelled dialog's record serves this run but is not saved */
} t_dialogpath;

/* Start-up: binds dialog_setkey to "dialog_setkey" and reads "zovdialogpaths.txt". */
void fileutils_init(void);
/* Shut-down: writes "zovdialogpaths.txt"; 0 or the error (the folder's, or the write's). */
short fileutils_saveprefs(void);
/* The application object's "setdialogpath": a key of one to four characters (blank-padded)
   and a full path name that resolves; anything else remembers nothing. */
void fileutils_setdialogpath(const char *key, const char *pathname);
/* Sets the key's record, making it when new. */
void fileutils_savedialogpath(uint32_t key, short path, char cancelled);
/* Adds the record's line to a text preferences buffer, unless it was cancelled or its
   folder has no full name any more. */
void fileutils_savepref(const t_dialogpath *record, t_binbuf *b);
/* The key's folder: 0, or -1 when the key has no record. */
short fileutils_getdialogpath(uint32_t key, short *path);
/* The key's record, or null; valid until the records change. */
t_dialogpath *fileutils_findpathkey(uint32_t key);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace zov::files {

/* The folder name of a "setdialogpath" line marked "urlencoded"; false when the text is not
   a well-formed encoding (a "%00" included) or the name would be too long. */
bool decodeDialogPathName(const char *encoded, std::string &name);
/* The words of a "setdialogpath" message: key and path name, or key, encoded name and
   "urlencoded"; anything else (other counts, words that are not symbols) remembers nothing. */
void setDialogPathFromAtoms(long argc, const t_atom *argv);
/* A copy of the records in the order their keys were first used. */
std::vector<t_dialogpath> dialogFolders();
/* Forgets every record (tests start from none). */
void clearDialogFolders();

} // namespace zov::files
#endif

#endif
