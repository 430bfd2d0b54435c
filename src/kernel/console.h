/* Posting lines to the console: post, error, warning and bug lines, with or without
   the object that speaks, and the mirror into the system log. */
#ifndef ZOV_KERNEL_CONSOLE_H
#define ZOV_KERNEL_CONSOLE_H

#include <stdarg.h>

#include "kernel/types.h"
#include "zov/console.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CONSOLE_POST = 0,
    CONSOLE_ERROR = 1,
    CONSOLE_WARNING = 2,
    CONSOLE_BUG = 3
};

void warn(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void bug(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

/* Posts the atom's plain text (appendatom) unless it is empty. */
void postlong(t_atom_long v);
void post_init(void);
void post_show(void);
void post_shownew(void);
void post_mayshow(void);

#ifdef __cplusplus
}
#endif

#endif
