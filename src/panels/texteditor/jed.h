/* The class "jed" in "nobox": the document behind every plain-text window. It owns its window
   object and the frame inside it (find bar, code editor, status line) and may have an owner,
   the object that made it, which can choose the syntax, take over saving and closing, and
   intercept commands. Without an owner it reads and writes text files itself. Main thread. */
#ifndef ZOV_PANELS_TEXTEDITOR_JED_H
#define ZOV_PANELS_TEXTEDITOR_JED_H

#include <string>

#include "kernel/types.h"

namespace zov::texteditor {
class JedFrameComponent;
}

#include "zov/linklist.h"

typedef struct _jed {
    t_object ob;
    t_object *owner;
    t_object *wind;
    zov::texteditor::JedFrameComponent *frame;
    void *texteditor; /* the frame's JedTextEditor */
    t_symbol *filename;
    t_symbol *title;
    short path;
    double rect[4];
    char dirty;
    char visible;
    char scratch;
    t_symbol *fontname;
    double fontsize;
    char fontface;
    t_symbol *syntax;
    t_linklist *errors;
} t_jed;

extern "C" {

/* Registers "jed" (then the code box) once. */
void jed_initclass(void);
/* "jed_fontname" and "jed_fontsize" on the application's class, once it exists. */
void jed_definepreferences(void);
/* A new editor of the owner (may be null); bit 0 of flags keeps its window hidden. */
t_object *jed_new(t_object *owner, long flags);
/* The open dialog, then jed_openfile. */
void jed_open(void);
/* 0, -1 when nothing could be read, or the text conversion's error. */
long jed_openfile(const char *name, short path);
/* The message buffer's text in a new untitled editor. */
void jed_binbuf(void *binbuf);

}

namespace zov::texteditor {

/* The syntax a jed's editor would colour by now: the owner's answer, else the file suffix. */
t_symbol *jedCurrentSyntax(t_jed *x);
/* A changed syntax rebuilds the editor components (text, errors and a clean state kept). */
void jedUpdateSyntax(t_jed *x);
/* The editor jed_new made last, while it lives; null before any. */
t_object *newestEditor();
/* The whole text of an editor as UTF-8; "" for null. */
std::string editorText(t_object *editor);

} // namespace zov::texteditor

#endif
