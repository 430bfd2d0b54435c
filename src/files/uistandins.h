/* What loading needs of the window and editor layers, headless until those layers exist: a
   "jwind" class in "nobox" without windows, untitled names, and a text editor that names the
   file on the console instead of showing it. Dialogs go through filedialogs.h. */
#ifndef ZOV_FILES_UISTANDINS_H
#define ZOV_FILES_UISTANDINS_H

#include <stdint.h>

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers "jwind" in "nobox" once; its class method "iterate" (0, callback, data) visits
   every top-level window, of which there are none. */
void jwind_initclass(void);
long jwind_getcount(void);
t_object *jwind_getat(long index);
const char *jwind_getuntitledprefix(void);
void jwind_setuntitlednum_inuse(long n);
/* "Untitled1", "Untitled2", ...: the lowest number not in use, now in use. */
t_symbol *jwind_nextuntitled(void);

/* The text editor: posts the file (or untitled text) it would show. */
void jed_openfile(const char *name, short path);
void jed_binbuf(void *binbuf);
/* An untitled text window: posts its name; "inserttext" (text, encoding) adds text to it. */
t_object *jed_new(void);

/* A start-up progress line of the about window: to the system log until that window exists. */
void sysabout_post(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}

#include <string>

namespace zov::files {

/* Where start-up progress lines go instead of the system log (tests); null restores it. */
using ProgressOutput = void (*)(const char *line);
void setStartupProgressOutput(ProgressOutput output);

/* Whether that untitled number is in use. */
bool untitledInUse(long n);

/* The text of the last window jed_new made ("" before any). */
std::string lastEditorText();

} // namespace zov::files
#endif

#endif
