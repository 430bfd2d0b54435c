/* Moving values between atom lists and other forms: lists built from a format and values,
   lists unpacked into variables, one line of text from atoms, atoms parsed from text, the
   atoms of a message buffer, another object's value, and plain arrays.

   Functions that produce atoms take a pointer to a count and a pointer to an array: when both
   the count and the array passed in are non-zero, the caller's array is used and the count is
   its capacity; otherwise a new array is allocated (freed by the caller with sysmem_freeptr)
   and its address stored. Either way the count becomes the number of atoms produced. */
#ifndef ZOV_OBJECT_ATOMFORMATS_H
#define ZOV_OBJECT_ATOMFORMATS_H

#include <stdarg.h>

#include "kernel/types.h"
#include "zov/atomformats.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The most atoms the format builder makes when it allocates, and the size of each of its
   work arrays. */
enum { ATOM_FORMAT_WORK_SIZE = 2048 };

/* Builds atoms from a format, one letter for each kind of value:
     a atom*  b message buffer  c char  l 32-bit int  x 64-bit int  f d double  s symbol
     o object  z C text (a symbol; "<NULL>" for null)  p C text parsed into atoms
     v object's value  @ symbol then object: that attribute's value
     A C X L F D S O Z  32-bit count, then an array of atoms, unsigned chars, 64-bit ints,
     longs, floats, doubles, symbols, objects or C texts.
   Other characters are skipped. Output stops when full. 0; -2 for a null count or array
   pointer; -4 when the result cannot be allocated. */
t_zov_err atom_setformat_va(long *ac, t_atom **av, const char *fmt, va_list args);
/* Unpacks atoms into variables by a format: each of a c l x f d s z o takes one pointer
   (null skips the atom); each of A C X L F D S O Z takes a 32-bit count and an array. Letters
   left when the atoms run out are not processed. Always 0. */
t_zov_err atom_getformat_va(long ac, t_atom *av, const char *fmt, va_list args);

/* The atoms as one line of text, into the caller's buffer when *textsize > 0 and *text are
   given (cut to fit), else into a new buffer of the length plus 1 (the size stored). 0; -1 for
   a negative count, null atoms or a null out-pointer; -4 when the text cannot be allocated. */
/* The atoms of the text by the message tokenizer; at most 1,048,576 when allocating. Always 0;
   the count tells what was parsed. */

/* The first min(ac, count) atoms converted into a plain array of count places. -1 when count
   is smaller than ac (after filling what fits), else 0. Nothing is written when either number
   is below 1 or either array is null. */
t_zov_err atom_getplatformlong_array(long ac, t_atom *av, long count, long *vals);

/* The other way: the first min(ac, count) of count plain values set into an atom array of ac
   places (atom_setatom_array copies whole atoms). -1 when count is larger than ac (after
   filling what fits), else 0. Nothing is written when either number is below 1 or either
   array is null. */
t_zov_err atom_setplatformlong_array(long ac, t_atom *av, long count, long *vals);

#ifdef __cplusplus
}
#endif

#endif
