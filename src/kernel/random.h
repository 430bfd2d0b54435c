/* Pseudo-random integers: the minimal standard multiplicative congruential generator
   (multiplier 16807, modulus 2^31 - 1, Schrage's method), its output shuffled through a table
   of 32 entries. Two process-wide generators, and a draw on state that the caller owns.
   Every draw answers an integer from 1 to 2147483646. */
#ifndef ZOV_KERNEL_RANDOM_H
#define ZOV_KERNEL_RANDOM_H

#include <stdint.h>

#include "kernel/types.h"
#include "zov/random.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { RANDOM_TABLE_SIZE = 32 };

/* Sets the seed of both process-wide generators to the low 32 bits of seed; 0 takes the
   system tick count instead. The shuffle tables carry on: a positive seed only restarts the
   sequence of seeds, while a negative one makes the next draw refill the table from its
   absolute value. */
void rand_setseed(long seed);

/* One draw with the caller's seed cell and the table and last output of the main generator
   (ran1) or of the second generator (ran2). Answers 0 for a null seed cell. */
long ran1(int32_t *seed);
long ran2(int32_t *seed);

/* One draw on the caller's state: the seed cell, a table of RANDOM_TABLE_SIZE entries and the
   last output cell. A seed of 0 or below, or a last output of 0, refills the table first from
   the seed's absolute value (1 for 0). Answers 0 when a pointer is null. */
long ran1s(int32_t *seed, int32_t *table, int32_t *last);

#ifdef __cplusplus
}
#endif

#endif
