/* Pseudo-random integers: the minimal standard multiplicative congruential generator (multiplier
   16807, modulus 2^31 - 1, Schrage's method), its output shuffled through a table of 32 entries.
   */
#ifndef ZOV_RANDOM_H
#define ZOV_RANDOM_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The next number of the main generator; while another draw of the main generator is under
   way (on another thread), the next number of the second generator instead. */
long rerand(void);

#ifdef __cplusplus
}
#endif

#endif
