/* Console rows: one row per line the console's drain assembles, with the name shown for its
   posting object, and where rows go. Until a console window takes them, each row is written
   to standard output as one line and freed. Main thread, except postrow_refname. */
#ifndef ZOV_APP_CONSOLEROWS_H
#define ZOV_APP_CONSOLEROWS_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A console row ("postrow" in "nobox"). */
typedef struct _postrow {
    t_object p_ob;
    t_object *p_object;     /* the posting object, or null; checked with the live-object
                               registry before any use, as the object may be gone */
    t_symbol *p_name;       /* the name shown ("jpatcher" is stored as "patcher") */
    char *p_text;           /* owned, terminated */
    char p_kind;            /* 0 post, 1 error, 2 warning, 3 bug */
    t_atom_long p_namewidth; /* width of the drawn name in pixels, -1 until drawn */
    t_atom_long p_order;    /* order number */
} t_postrow;

/* The name shown for a posting object: its non-empty "postname" answer, else its class name;
   the empty symbol for anything that is not a live object. Any thread. */
t_symbol *postrow_refname(t_object *x);

t_postrow *postrow_new(t_object *obj, t_symbol *name, const char *text, long kind);
/* Joins the text to the row's with one blank. */
void postrow_append(t_postrow *row, const char *text);

/* Makes a row and puts it into the batch (handed over at 128 rows); answers the row. With no
   console viewer (none exists yet) the console's rows are used; viewer is ignored. */
t_postrow *zovviewer_addrow(t_object *viewer, t_object *obj, t_symbol *name, const char *text, long kind);
/* Hands over the batch, then joins the text to the row and hands over the change. */
void zovviewer_appendtorow(t_object *viewer, t_postrow *row, const char *text);
/* Hands over a non-empty batch when it holds 128 rows or force is set. */
void zovviewer_flushrows(t_object *viewer, long force);

#ifdef __cplusplus
}

#include <cstddef>
#include <string>

namespace zov::app {

/* Where rows go. A member left null keeps standard output. Rows handed to added are freed
   after the call unless the drain still extends one (the current row), or the output keeps
   them (the console window's row list, which frees them itself). */
struct ConsoleRowOutput {
    void (*added)(t_postrow **rows, long count) = nullptr;
    bool keepsRows = false;
    /* The row after the text was joined to it, and the text joined. */
    void (*appended)(t_postrow *row, const char *text) = nullptr;
    /* An object that posted is being freed, on any thread: rows kept must forget it. */
    void (*objectGone)(t_object *object) = nullptr;
};
void setConsoleRowOutput(const ConsoleRowOutput &output);
/* Tells the output that an object that posted is being freed (the console's purge). */
void rowObjectGone(t_object *object);

/* Standard output: "[error] ", "[warning] " or "[bug] " by kind, "name: " unless the name is
   empty, the text; an appended text is one more such line under the row's name. A write
   that fails for good (the reader went away) stops standard output, nothing else. */
bool standardOutputStopped();
/* Tests: writes to this descriptor instead of 1 and forgets a stop. */
void setStandardOutputForTests(int fd);

/* The rows as the console shows them, one line each: "name: " unless the name is empty, then
   the whole text (what copying and saving the console write). */
std::string rowsText(t_postrow *const *rows, long count);

/* The drain tells the rows which row it extends; a row freed while current is forgotten. */
void setCurrentRow(t_postrow *row);
t_postrow *currentRow();

/* zovviewer_addrow for a text the row takes over (a sysmem block, freed with the row; freed
   at once when no row can be made): the drain hands a whole line's copy on without copying. */
t_postrow *addRowKeepingText(t_object *obj, t_symbol *name, char *text, long kind);

/* Rows made so far (the process-wide counter behind order numbers). */
t_atom_long rowsMade();

} // namespace zov::app
#endif

#endif
