/* Posting lines to the console, with or without the object that speaks; cpost writes to the
   system log only. */
#ifndef ZOV_CONSOLE_H
#define ZOV_CONSOLE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The attribute has the compiler check the arguments from the third on against the conversions in
   fmt: a long needs %ld, and a literal percent sign is written %%. Text that may contain percent
   signs goes in as an argument to "%s", not as fmt. */
void object_post(t_object *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void object_error(t_object *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void object_warn(t_object *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

/* With no object in front, the format is the first parameter, hence 1, 2 here. */
void post(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void cpost(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

void object_bug(t_object *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void object_error_obtrusive(t_object *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void poststring(const char *s);
void postatom(const t_atom *atom);
void xsetpost(void);

void post_displayrecent(void);
t_atom_long errorcount_get(void);
void errorcount_set(t_atom_long value);

#ifdef __cplusplus
}
#endif

#endif
