/* Atom buffers: the counted atoms of an object box's text, with their separators and dollar
   arguments, in one memory block. */
#ifndef ZOV_ATOMBUF_H
#define ZOV_ATOMBUF_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A 64-bit count, then that many atoms; a block for no atoms still has room for one. */
typedef struct atombuf {
    t_atom_long a_argc;
    t_atom a_argv[1];
} t_atombuf;

t_atombuf *atombuf_new(long argc, t_atom *argv);
void atombuf_free(t_atombuf *x);

/* The count as a 16-bit value; counts above 32,767 answer 32,767. */
short atombuf_count(t_atombuf *x);
long atombuf_text(t_atombuf **x, char **text, long size);
long atombuf_totext(t_atombuf *x, char **text, long *size);
void atombuf_set(t_atombuf *x, long start, long num);
void atombuf_replace(t_atombuf **x, t_symbol *ignored, long argc, t_atom *argv);
void atombuf_prepend(t_atombuf **x, t_symbol *ignored, long argc, t_atom *argv);
void atombuf_append(t_atombuf **x, t_symbol *ignored, long argc, t_atom *argv);
long atombuf_replacepoundargs(t_atombuf *x, long argc, t_atom *argv);

/* Walking: 1 at the end, else 0 with the atom. */
long atombuf_next(t_atombuf *x, long *index, t_atom *out);
long atombuf_firstatom(t_atombuf *x, t_atom *out);

/* Evaluates the atoms as messages with "$0" the integer 0 and up to ATOMBUF_EVAL_ARGS
   arguments; answers the last message's result. */
void *atombuf_eval(t_atombuf *x, long argc, t_atom *argv, void *receiver);

/* 0 plain box text, 1 a subpatcher ("patcher" or "p" first), 2 text holding a semicolon or
   comma, 3 a subpatcher whose text holds one. */
long atombuf_misc(t_atombuf *x);

void atombuf_subst(t_atombuf *x, t_atom *atom, long index);

/* Writes the first min(count, max) atoms in their patcher-file form into out. */
void atombuf_save(t_atombuf *x, t_atom *out, long max);

#ifdef __cplusplus
}
#endif

#endif
