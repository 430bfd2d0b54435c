/* Quit tasks (functions run once at shut-down, newest first), the quit sequence that closes every
   window and ends the main loop, and the alerts every layer uses to tell the user something or
   ask a question. */
#ifndef ZOV_QUIT_H
#define ZOV_QUIT_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct quittask t_quittask;

t_quittask *quittask_install(method m, void *a);
void quittask_remove(method m);
long wind_clean(t_object *w);
short advise(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
short advise_explain(const char *message, const char *explanation, const char *b1, const char *b2, const char *b3);
short wind_advise(t_object *w, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
short wind_advise_explain(t_object *w, const char *message, const char *explanation, const char *b1,
                          const char *b2, const char *b3);
char *wind_nocancel(void);

void quittask_remove2(method m, void *a);

#ifdef __cplusplus
}
#endif

#endif
