/* What loading needs of the window and editor layers, headless until those layers exist: a
   "jwind" class in "nobox" without windows, untitled names, and a text editor that names the
   file on the console instead of showing it. Dialogs go through filedialogs.h. */
#ifndef ZOV_FILES_UISTANDINS_H
#define ZOV_FILES_UISTANDINS_H

#include <stdint.h>

#include "kernel/types.h"
#include "zov/uistandins.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers "jwind" in "nobox" once: the window layer's class when it is installed, else one
   whose class method "iterate" (0, callback, data) visits no window. */
void jwind_initclass(void);
/* The window layer's count and windows; 0 and null without it. */
const char *jwind_getuntitledprefix(void);
/* A restored "Untitled" followed by n: the next name is numbered above n. */
void jwind_setuntitlednum_inuse(long n);

/* The text editor: posts the file (or untitled text) it would show. */
void jed_openfile(const char *name, short path);
void jed_binbuf(void *binbuf);
/* An untitled text window: posts its name; "inserttext" (text, encoding) adds text to it and
   its "title" attribute keeps the title it is given. */
t_object *jed_new(void);
/* Choosing a text file to open in a text editor: does nothing without the editor layer. */
void jed_open(void);

/* A start-up progress line of the about window: to the system log until that window exists. */
void sysabout_post(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}

#include <string>

namespace zov::files {

/* Where start-up progress lines go instead of the system log (tests); null restores it. */
using ProgressOutput = void (*)(const char *line);
void setStartupProgressOutput(ProgressOutput output);

/* Whether that untitled number is taken (below the counter). */
bool untitledInUse(long n);

/* The window layer, which sits above the loader: its "jwind" class and its window list. A
   null member keeps the headless answer. Installed before the first load. */
struct WindowLayer {
    void (*initClass)() = nullptr;
    long (*count)() = nullptr;
    t_object *(*at)(long index) = nullptr;
};
void setWindowLayer(const WindowLayer &layer);

/* The text of the last window jed_new made ("" before any), and that window (null before any). */
std::string lastEditorText();
t_object *lastEditor();

} // namespace zov::files
#endif

#endif
