/* Atom buffers: the counted atoms of an object box's text, with their separators and dollar
   arguments, in one memory block. Boxes convert their text to an atom buffer and back,
   classify, walk, save and evaluate it. Operations that change the count replace the block and
   store the new one through the owner's pointer; a failed one leaves the old block in place. */
#ifndef ZOV_KERNEL_ATOMBUF_H
#define ZOV_KERNEL_ATOMBUF_H

#include "kernel/messagebuffer.h"
#include "kernel/types.h"
#include "zov/atombuf.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    ATOMBUF_TEXT_MAX = 4096, /* atoms a box text keeps; atombuf_text reports the rest */
    ATOMBUF_EVAL_ARGS = 19   /* arguments atombuf_eval passes after "$0" */
};

/* The atoms of b from the cursor (atom index, value offset) to its end; at most the buffer's
   count less atomsBefore, which callers pass as the cursor's atom index. */
t_atombuf *atombuf_frombinbuf(t_binbuf *b, long typeIndex, long valueOffset, long atomsBefore);

/* Text. The handles hold text without a terminating NUL. atombuf_text answers 0, or 1 (old
   buffer kept) when memory ran out; atombuf_totext answers 0, or 1 when the handle cannot
   grow (it is then 1 byte long and *size 0). flags as readatom_flags and slash_flags. */
long atombuf_text_flags(t_atombuf **x, char **text, long size, long flags);
long atombuf_totext_flags(t_atombuf *x, char **text, long *size, long flags);

/* Editing. The new atoms are converted as message buffers' "set" converts them. */
long atombuf_replaceargs(t_atombuf *x, long argc, t_atom *argv, char marker, long makeplaceholder);

/* When argv[0] is the symbol s: a new handle of the 64-bit integers that follow it, and 0;
   1 when it is not; -1 when no memory is left. */
long atombuf_gethandle(long argc, t_atom *argv, t_handle *h, long *count, t_symbol *s);

#ifdef __cplusplus
}
#endif

#endif
