/* Console posting: the entry every console line passes through (object_poststring, installed
   into the kernel's console seam), the list that keeps posts made before the console exists,
   the locked ring through which any thread hands lines to the main thread, and the drain
   that assembles them into rows (consolerows.h). One console per process. */
#ifndef ZOV_APP_CONSOLE_H
#define ZOV_APP_CONSOLE_H

#include "kernel/types.h"
#include "zov/appconsole.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _jzovwindow t_jzovwindow;

/* Line-assembly flags of a console entry; a whole line is 7. */
enum {
    CONSOLE_LINE_START = 1,
    CONSOLE_LINE_APPEND = 2,
    CONSOLE_LINE_END = 4,
    CONSOLE_LINE_START_OTHER = 8
};

/* Appends a record to the pre-console list and answers its text copy (null when the list is
   full and the record was dropped). */
char *prepost_new(t_object *x, long kind, long flags, const char *text);
/* Replays the pre-console list into the ring, in order, and asks for a drain. */
void prepost_empty(void);

/* Makes the console on first use (replaying the pre-console list) and answers it. */
t_jzovwindow *jzovwindow_getinstance(void);
void jzovwindow_enqueue(t_jzovwindow *x, t_object *obj, t_symbol *name, long kind, long flags, const char *text);
/* Takes the oldest entry: 0 with it (the text passes to the caller, who frees it with
   sysmem_freeptr), -1 when the ring is empty. */
long jzovwindow_dequeue(t_jzovwindow *x, t_object **obj, t_symbol **name, char *kind, char *flags, char **text);
/* The drain: at most 10,000 entries a pass, on the main thread. */
void jzovwindow_qfn(t_jzovwindow *x);
/* The drain clock's function. */
void jzovwindow_tick(t_jzovwindow *x);

#ifdef __cplusplus
}

namespace zov::app {

/* Hands the kernel's console entry to this console. From then on posts wait in the
   pre-console list until jzovwindow_getinstance makes the console. */
void console_install();
/* Gives the kernel's sink the entry back. The console itself lives on, so a thread still
   inside a post never meets freed state. */
void console_uninstall();
/* The last drain at exit: every pending entry becomes a row and is handed over. */
void console_drainall();

/* Tests and benchmarks: empties the ring, the pending line and the pre-console list and
   forgets the console, as if it had never been made. Nothing may post meanwhile. */
void console_reset();

} // namespace zov::app
#endif

#endif
