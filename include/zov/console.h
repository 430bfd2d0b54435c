/* Posting lines to the console, with or without the object that speaks; cpost writes to the
   system log only. */
#ifndef ZOV_CONSOLE_H
#define ZOV_CONSOLE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void object_post(t_object *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void object_error(t_object *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void object_warn(t_object *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

void post(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void cpost(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif

#endif
