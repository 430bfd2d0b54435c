/* The text form of atoms: the tokenizer that cuts message text into atoms (current and older
   dialect), the writers that turn atoms back into text that reads back the same, and the small
   atom utilities everything else uses (comparison, conversion, copying, diagnostics texts,
   placeholder replacement). */
#ifndef ZOV_ATOMTEXT_H
#define ZOV_ATOMTEXT_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

long readatom(char *token, char **text, long *position, long length, t_atom *atom);
char *atom_string(const t_atom *atom);
long atom_equal(const t_atom *a, const t_atom *b);
t_zov_err atom_alloc(long *count, t_atom **atoms, char *allocated);
t_zov_err atom_alloc_array(long n, long *count, t_atom **atoms, char *allocated);

/* Writes atoms as plain space-separated text (no escaping, floats "%f"); the caller's buffer
   must hold it. Answers the length the text had before its final space was removed. */
long atoms_totext(char *text, long count, const t_atom *atoms);

#ifdef __cplusplus
}
#endif

#endif
