/* The small objects that store, compare or transform numbers: accum, bag, change, random,
   float ("f", made by the object maker), swap and fswap (made by the object maker),
   stripnote, bangbang ("b") and abs; and the comparison of two number atoms they share. */
#ifndef ZOV_OBJECTS_NUMBERS_H
#define ZOV_OBJECTS_NUMBERS_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when a is greater, -1 when less, 0 when equal: two integers compare as integers, any
   other pair as doubles (so a NaN equals everything). A null atom counts as the integer 0. */
long atom_compare(const t_atom *a, const t_atom *b);

void absval_initclass(void);
void *absval_new(t_symbol *s, long argc, t_atom *argv);
void accum_initclass(void);
void *accum_new(t_symbol *s, long argc, t_atom *argv);
void bag_initclass(void);
void *bag_new(t_symbol *dup);
void bangbang_initclass(void);
void *bangbang_new(long count);
void change_initclass(void);
void *change_new(t_symbol *s, long argc, t_atom *argv);
void random_initclass(void);
void *random_new(long range, long seed);
void stripnote_initclass(void);
void *stripnote_new(void);

/* Made only by the object maker; the classes are built on first use. */
void c_real(void);
void *real_new(double f);
void c_swap(void);
void *swap_new(t_symbol *s, long argc, t_atom *argv);
void *fswap_new(t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif
