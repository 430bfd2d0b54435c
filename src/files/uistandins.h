/* What loading needs of the window and editor layers, which sit above it: a "jwind" class in
   "nobox" (without windows until the window layer is installed), untitled names, and the text
   editor's calls, reached through the seam its layer fills. Dialogs go through filedialogs.h. */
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

/* The text editor layer (src/panels/texteditor, above the application): its jed_new,
   jed_openfile, jed_binbuf and jed_open. Installed before start-up; without it no editor
   opens (the calls below post that and answer null or -1). */
struct TextEditorLayer {
    t_object *(*newEditor)(t_object *owner, long flags) = nullptr;
    long (*openFile)(const char *name, short path) = nullptr;
    void (*openMessageBuffer)(void *binbuf) = nullptr;
    void (*openDialog)() = nullptr;
};
void setTextEditorLayer(const TextEditorLayer &layer);
/* A new text editor of the owner (may be null); bit 0 of flags keeps it hidden. */
t_object *newTextEditor(t_object *owner, long flags);
/* 0, -1 when nothing could be read, or the text conversion's error. */
long openFileAsText(const char *name, short path);
void openMessageBufferAsText(void *binbuf);
/* The open dialog, then openFileAsText. */
void openTextFileDialog();

} // namespace zov::files
#endif

#endif
