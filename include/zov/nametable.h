/* The object-name table: which file defines an object class when one file defines several, and
   under which help name each is documented. */
#ifndef ZOV_NAMETABLE_H
#define ZOV_NAMETABLE_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the entry's file name into 512 bytes and answers 1; without an entry copies the
   object name and answers 0; 0 and nothing copied for a null argument. */
long nametab_filename(char *filename, t_symbol *objectname);

#ifdef __cplusplus
}
#endif

#endif
